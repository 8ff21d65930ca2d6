// The inventory panel, 2, and items dragged out of it to be combined or
// used in the scene.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "game/DialoguePlayer.h"
#include "game/GameEngine_Menu.h"
#include "game/MiniScript.h"
#include "interface/InterfaceFinger.h"
#include "interface/InterfaceMenu.h"
#include "interface/InterfaceObjects.h"
#include "platform/Clock.h"
#include "platform/TextCase.h"
#include "scene/NodeArchive.h"
#include "scene/TEAction.h"
#include "scene/TEAnchor.h"
#include "scene/TECondition.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"

namespace {

// Slot pictures stand 80 points apart along the panel and 90 points apart between its two rows.
// itemPosition, clampedOffset and the hit test all depend on these numbers, so a change here moves
// the pictures, the scroll limit and the touch areas together.
constexpr float kCell = 80, kMargin = 20, kColumnStep = 80, kRowStep = 90;
// Half of kColumnStep, so the pick circles of neighbouring columns meet at one point at most; the
// rows, 90 apart, leave a gap of 10 points between theirs.
constexpr float kPickRadius = 40;
constexpr float kScreenHeight = 320;
constexpr float kDragDelay = 0.3f;
constexpr float kDragCancelDistance = 10;
// Points between the finger and the picture it carries. It is added wherever the picture is placed
// and taken off again in inventoryUseInSceneGlow, so both directions have to use the same value.
constexpr float kCarryAbove = 40;
// Where a touch the engine cannot place is taken to be.
constexpr CGPoint kOffScreen{-10000, -10000};
constexpr float kReturnEdge = 60;
constexpr float kReturnSecondsPerPoint = 0.002f;
constexpr float kGlowFar2 = 140 * 140;
constexpr float kGlowFarAlpha = 0.6f;
constexpr float kGlowRate = 2;
constexpr float kHighlightFade = 0.5f;
constexpr int kSoundSelect = 3;
constexpr const char* kPhoneCombination = "VuzirerCard+Phone";
constexpr const char* kPhoneNumber = "577465992";

// Null when there is no flow or no script. The callers take null as permission: a feature is
// blocked only when a script exists and says that it is off.
MiniScript* script() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    return flow ? flow->sceneMiniScript() : nullptr;
}

void playSelectSound() {
    GameEngine* engine = GameEngine::instance();
    if (SoundEngine* s = engine ? engine->soundEngine() : nullptr) s->startSoundIdent(kSoundSelect);
}

void placeAt(TERenderNode* node, CGPoint p) {
    if (TEAnchor* a = node ? node->anchor() : nullptr) a->setPosition(p);
}

// A missing node or anchor gives the origin. dragItemCancel relies on getting some point here:
// with no picture its start and target are then equal and the return takes no distance.
CGPoint positionOf(const TERenderNode* node) {
    const TEAnchor* a = node ? node->anchor() : nullptr;
    return a ? a->position() : CGPoint{0, 0};
}

// The loaded picture's own name comes first and the table's name is the fallback. A null item, or
// an index past the end of the table, gives an empty string.
std::string meshName(const InventoryItem* item) {
    if (!item) return {};
    if (item->mesh) return item->mesh->name();
    return item->item < kInventoryItemNames.size() ? std::string(kInventoryItemNames[item->item]) : std::string();
}

std::string upperItemName(const InventoryItem* item) {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    return upperCase(flow ? flow->localizedItemName(meshName(item)) : meshName(item));
}

}  // namespace

// ---- The list

TERenderNode* InterfaceMenu::nodeItemHighlight() const { return nodeItemHighlight_; }

// Anything loaded before is dropped first, so this can be called again at any time. Pictures are
// stored by their index in kInventoryItemNames, and a picture missing from the archive leaves a
// null in its place so that the later indices still match the table.
void InterfaceMenu::loadInterfaceItems() {
    const double start = Clock::absoluteTime();
    unloadInterfaceItems();
    interfaceItems_ = loadNodeArchive<TERenderNode>("InterfaceItems");
    arrayOfMeshItem_.assign(kInventoryItemCount, nullptr);
    if (interfaceItems_) {
        for (size_t i = 0; i < kInventoryItemCount; ++i)
            arrayOfMeshItem_[i] =
                Ref<TERenderMesh>(dynamic_cast<TERenderMesh*>(interfaceItems_->firstChildMeshNamed(kInventoryItemNames[i])));
        nodeItemHighlight_ = dynamic_cast<TERenderMesh*>(interfaceItems_->firstChildMeshNamed("Highlight"));
    }
    arrayOfInventoryItem_.clear();
    arrayOfInventoryItem_.reserve(kInventoryItemCount);
    std::fprintf(stderr, "%s = %f\n", "loadInterfaceItems", (Clock::absoluteTime() - start) * 1000.0);
}

void InterfaceMenu::unloadInterfaceItems() {
    // The highlight was found inside the archive's tree, so the pointer is cleared before that
    // tree is unloaded.
    nodeItemHighlight_ = nullptr;
    arrayOfMeshItem_.clear();
    arrayOfInventoryItem_.clear();
    if (!interfaceItems_) return;
    // A picture the finger carries into the scene outlives the archive.
    auto finger = InterfaceObjects::shared().finger.get();
    // This has to happen before unload, while the picture is still a child of the archive. The
    // finger got the item in inventoryDragTouchMoved and goes on showing it after the panel is
    // gone.
    if (InventoryItem* carried = finger ? finger->inventoryItem() : nullptr; carried && carried->mesh)
        interfaceItems_->removeChild(carried->mesh.get());
    interfaceItems_->unload();
    interfaceItems_ = nullptr;
}

// Negative when a has the larger order, so the list runs from the latest place in the saved order
// to the earliest: orders 5 and 2 give 2 - 5 = -3, and the item with order 5 comes first.
// kInventoryOrderNotFound takes part like any other value, read as a signed number.
int32_t InterfaceMenu::compareInventoryItemOrder(const InventoryItem& a, const InventoryItem& b) {
    return static_cast<int32_t>(b.order) - static_cast<int32_t>(a.order);
}

// The list is derived from the game's variables each time: an item appears when its picture was
// loaded and its variable is not zero. Code that changes those variables has to build the list
// again before the change shows.
void InterfaceMenu::buildArrayOfInventoryItem() {
    arrayOfInventoryItem_.clear();
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    if (!flow) return;
    const std::vector<std::string>& order = flow->inventoryItemOrderArray();
    for (size_t i = 0; i < arrayOfMeshItem_.size() && i < kInventoryItemCount; ++i) {
        const Ref<TERenderMesh>& mesh = arrayOfMeshItem_[i];
        if (!mesh) continue;
        // The saved order holds variable names, not plain item names, so the same string serves
        // for the held test and for the search in the order.
        const std::string variable = GameEngine_Menu::itemVariable(mesh->name());
        if (flow->variableValueInteger(variable) == 0) continue;
        auto item = makeRef<InventoryItem>();
        item->item = static_cast<uint32_t>(i);
        // A name saved twice counts at its first place.
        const auto at = std::find(order.begin(), order.end(), variable);
        item->order = at == order.end() ? kInventoryOrderNotFound : static_cast<uint32_t>(at - order.begin());
        item->mesh = mesh;
        arrayOfInventoryItem_.push_back(std::move(item));
    }
    // Stable: equal orders keep table order.
    std::stable_sort(arrayOfInventoryItem_.begin(), arrayOfInventoryItem_.end(),
                     [](const Ref<InventoryItem>& a, const Ref<InventoryItem>& b) {
                         return compareInventoryItemOrder(*a, *b) < 0;
                     });
}

// Slots fill column by column, the upper row first, with y growing upward. Index 3 at offset -50
// is in column 1, row 1: x = 37 + 20 + 40 - 50 + 80 = 127 and y = 320 - 80 - 90 = 150.
CGPoint InterfaceMenu::itemPosition(uint32_t index, float offset) {
    constexpr float kContentX = 37;
    return {kContentX + kMargin + kCell / 2 + offset + static_cast<float>(index / 2) * kColumnStep,
            kScreenHeight - kCell - static_cast<float>(index % 2) * kRowStep};
}

// Zero shows the first column and negative values scroll toward the last one. Ten items make 5
// columns; with a content width of 400 the span is 4 * 80 - (400 - 40 - 80) = 40, so the offset
// may run from -40 to 0. A list that fits gets a minimum of 0 and cannot scroll.
float InterfaceMenu::clampedOffset(float offset) const {
    const float columns = std::ceil(static_cast<float>(arrayOfInventoryItem_.size()) / 2);
    const float span = (columns - 1) * kColumnStep - (contentRect_.size.width - 2 * kMargin - kCell);
    const float minimum = span > 0 ? -span : 0;
    return std::clamp(offset, minimum, 0.0f);
}

// Returns the first item in list order whose slot centre is within kPickRadius of the point,
// measured at the current scroll. The item being dragged is passed over, so it cannot become its
// own target, and a point outside the content rectangle finds nothing.
InventoryItem* InterfaceMenu::closestInventoryItemFromLocation(CGPoint p) const {
    if (!CGRectContainsPointInclusive(contentRect_, p)) return nullptr;
    const float offset = inventoryOffset_.value.x;
    for (size_t i = 0; i < arrayOfInventoryItem_.size(); ++i) {
        InventoryItem* item = arrayOfInventoryItem_[i].get();
        if (item == inventoryDragItem_.get()) continue;
        if (CGPointDistance2(p, itemPosition(static_cast<uint32_t>(i), offset)) <= kPickRadius * kPickRadius)
            return item;
    }
    return nullptr;
}

// Items are compared by address, so an item kept from before a rebuild is not found in the new
// list. Null is not found either, which dragItemCancel uses when nothing is being dragged.
uint32_t InterfaceMenu::inventoryIndexOf(const InventoryItem* item) const {
    for (size_t i = 0; i < arrayOfInventoryItem_.size(); ++i)
        if (arrayOfInventoryItem_[i].get() == item) return static_cast<uint32_t>(i);
    return kInventoryNoItem;
}

// A fresh KtTiming drops a running scroll along with the target and selector it was started with.
// The value has to be set after that, because the assignment resets it; x alone carries the
// scroll.
void InterfaceMenu::inventoryStopOffset(float value) {
    inventoryOffset_ = KtTiming{};
    inventoryOffset_.value = {value, 0, 0};
}

// Meant for a list whose contents have changed. It has to come before the panel is loaded again,
// since inventoryLoad keeps whatever offset it finds.
void InterfaceMenu::resetItemOffset() {
    inventoryStopOffset(0);
    needRefreshItemBatch_ = true;
}

// ---- Loading

void InterfaceMenu::inventoryLoad() {
    // The order matters: the list is made from the loaded pictures, and clampedOffset further down
    // counts the items of the finished list.
    loadInterfaceItems();
    buildArrayOfInventoryItem();
    nodeItemUseInScene_ = root_ ? dynamic_cast<TERenderMesh*>(root_->firstChildMeshNamed("UseInScene")) : nullptr;
    // The batch is made once and kept between openings; inventoryUnload only empties it.
    if (!itemBatch_) {
        itemBatch_ = makeRef<TEMeshBatch>();
        itemBatch_->setTextureFilterMode(GL_NEAREST);
    }
    // The scroll survives closing and reopening, within the new list's limits.
    inventoryStopOffset(clampedOffset(inventoryOffset_.value.x));
    needRefreshItemBatch_ = true;
    if (arrayOfInventoryItem_.empty())
        if (GameEngine_Menu* flow = GameEngine_Menu::instance())
            if (std::optional<std::string> empty = flow->localizedMenuString("InventoryEmpty"))
                setPanelBoxString(*empty);
}

void InterfaceMenu::inventoryUnload() {
    // The batch was filled with nodes from the archive, so it is emptied before
    // unloadInterfaceItems lets them go.
    if (itemBatch_) itemBatch_->reset();
    // A press may still be waiting for its delay. Without this cancel startDragging would be
    // called on a panel that is already closed.
    if (GameEngine* engine = GameEngine::instance())
        engine->cancelPreviousPerformRequestsWithTarget(this, ::selector(&InterfaceMenu::startDragging));
    draggingTimer_ = false;
    inventoryMoveTouch_ = nullptr;
    inventoryDragTouch_ = nullptr;
    inventoryDragItem_ = nullptr;
    inventoryHighlightedItem_ = nullptr;
    // A return still flying ends with the panel.
    if (inventoryOffset_.animating) inventoryStopOffset(inventoryOffset_.value.x);
    unloadInterfaceItems();
}

void InterfaceMenu::inventoryFadeOut() {
    // Drops only a press that has not yet become a drag. An item already being carried is left to
    // the other paths.
    if (draggingTimer_) cancelDragging();
}

void InterfaceMenu::inventorySceneWillUnload() {
    // A combination whose action changed the scene never hears its end.
    if (!combining_) return;
    // Cleared first, so that a late dragItemCombineActionDidStop returns at once. The button was
    // switched off in dragItemCombine, and the item goes back without a flight.
    combining_ = false;
    enableMenuButton(true);
    dragItemCancel(false);
}

// ---- Each frame

void InterfaceMenu::inventoryUpdate(TEMeshBatch*, TEMeshBatch* above) {
    forgetLiftedInventoryTouches();
    // Read before the step, because the step may be the one that ends the scroll. The batch still
    // has to be filled once more at the final offset.
    const bool wasScrolling = inventoryOffset_.animating;
    inventoryOffset_.step(GameEngine::deltaTime());
    if (wasScrolling) needRefreshItemBatch_ = true;
    // While there is a highlight the batch is filled again on each frame, so that the highlight's
    // fade is seen.
    if (needRefreshItemBatch_ || inventoryHighlightedItem_) inventoryRefillItemBatch();
    // The end is handled after the refill. If it clears the dragged item, the refresh that
    // dragItemCancelDidStop asks for is served on the next frame.
    inventoryOffset_.finishIfDone();
    if (TERenderMesh* carried = inventoryDragItem_ ? inventoryDragItem_->mesh.get() : nullptr) carried->update();
    inventoryUseInSceneGlow(above);
}

void InterfaceMenu::inventoryRefillItemBatch() {
    needRefreshItemBatch_ = false;
    if (!itemBatch_) return;
    itemBatch_->reset();
    const float offset = inventoryOffset_.value.x;
    // The highlight goes into the batch ahead of the pictures. A target that is no longer in the
    // list gets no highlight.
    if (nodeItemHighlight_ && inventoryHighlightedItem_) {
        const uint32_t target = inventoryIndexOf(inventoryHighlightedItem_.get());
        if (target != kInventoryNoItem) {
            placeAt(nodeItemHighlight_, itemPosition(target, offset));
            nodeItemHighlight_->update();
            itemBatch_->addNode(nodeItemHighlight_);
        }
    }
    for (size_t i = 0; i < arrayOfInventoryItem_.size(); ++i) {
        InventoryItem* item = arrayOfInventoryItem_[i].get();
        TERenderMesh* mesh = item->mesh.get();
        TEAnchor* anchor = mesh ? mesh->anchor() : nullptr;
        if (!anchor || item == inventoryDragItem_.get()) continue;
        const CGPoint p = itemPosition(static_cast<uint32_t>(i), offset);
        // The position is set even for a picture that turns out to lie outside the panel, because
        // the visibility test below needs the box at the new place.
        anchor->setPosition(p);
        const CGSize size = anchor->size();
        // The anchor is a fraction of the size, so the box's corner lies that share back from the
        // position. A picture of 80 by 60 anchored at 0.5, 0.5 and placed at 97, 240 has its
        // corner at 57, 210.
        const CGRect box{{p.x - size.width * anchor->anchor().x, p.y - size.height * anchor->anchor().y}, size};
        if (!CGRectIntersectsRect(box, contentRect_)) continue;
        mesh->update();
        itemBatch_->addNode(mesh);
    }
}

// Works on squared distances, so no root is needed. With a reach of 40, r2 is 1600; at d2 = 10600
// the share is 9000 / 18000 = 0.5 and the result 0.6 + 0.4 * 0.5 = 0.8. The two early returns also
// keep the divisor above zero when the reach is 140 or more.
float InterfaceMenu::useInSceneTargetAlpha(float d2, float r2) {
    if (d2 > kGlowFar2) return kGlowFarAlpha;
    if (d2 <= r2) return 1;
    return kGlowFarAlpha + (1 - kGlowFarAlpha) * (1 - (d2 - r2) / (kGlowFar2 - r2));
}

// The centre of the picture, whatever its anchor: at position 400 with anchor 0 and width 60 the
// centre is 430. Without the picture the point is far off screen, so no finger comes near it.
CGPoint InterfaceMenu::inventoryItemToBeUsed_location() const {
    const TEAnchor* a = nodeItemUseInScene_ ? nodeItemUseInScene_->anchor() : nullptr;
    if (!a) return {-10000, -10000};
    return {a->position().x + (0.5f - a->anchor().x) * a->size().width,
            a->position().y + (0.5f - a->anchor().y) * a->size().height};
}

// Half of the longer side, used as a radius about the centre. The glow and the handover in
// inventoryDragTouchMoved share it, so the target alpha is 1 exactly where the item is handed
// over.
float InterfaceMenu::inventoryItemToBeUsed_reach() const {
    const TEAnchor* a = nodeItemUseInScene_ ? nodeItemUseInScene_->anchor() : nullptr;
    return a ? std::max(a->size().width, a->size().height) / 2 : 0;
}

void InterfaceMenu::inventoryUseInSceneGlow(TEMeshBatch* above) {
    TERenderMesh* carried = inventoryDragItem_ ? inventoryDragItem_->mesh.get() : nullptr;
    if (!nodeItemUseInScene_ || !carried || !inventoryDragTouch_) return;
    if (MiniScript* s = script(); s && !s->menuUseWithEnabled()) return;
    const CGPoint picture = positionOf(carried);
    // The carried picture hangs above the finger, so taking off kCarryAbove gives the finger's own
    // place, which is the point the handover tests.
    const CGPoint f{picture.x, picture.y - kCarryAbove};
    const float reach = inventoryItemToBeUsed_reach();
    const float target = useInSceneTargetAlpha(CGPointDistance2(f, inventoryItemToBeUsed_location()), reach * reach);
    // Alpha changes by at most 2 per second, about 0.033 in a frame of 1/60 second. The min and
    // max stop it at the target, so it does not swing around it.
    const float step = kGlowRate * GameEngine::deltaTime();
    float alpha = nodeItemUseInScene_->alphaFloat();
    alpha = alpha < target ? std::min(alpha + step, target) : std::max(alpha - step, target);
    nodeItemUseInScene_->setAlphaFloat(std::clamp(alpha, 0.0f, 1.0f));
    nodeItemUseInScene_->update();
    if (above) above->addNode(nodeItemUseInScene_);
}

void InterfaceMenu::inventoryRender() {
    if (itemBatch_ && !itemBatch_->isEmpty()) itemBatch_->render();
}

void InterfaceMenu::inventoryRenderAbove() {
    if (closed_ || currentMenu_ != 2) return;
    // The carried picture is left out of itemBatch_ and drawn here by itself. After the handover
    // inventoryDragItem_ is null and the panel draws it no more.
    if (TERenderMesh* carried = inventoryDragItem_ ? inventoryDragItem_->mesh.get() : nullptr) carried->render();
}

// ---- Touches on the list

void InterfaceMenu::inventoryTouchesBegan(const TouchSet& touches, Event* event) {
    forgetLiftedInventoryTouches();
    // One finger at a time drives the list. Further fingers are ignored during a scroll or a drag,
    // and also while an item is still flying back to its slot.
    if (inventoryMoveTouch_ || inventoryDragItem_) return;
    for (const Ref<Touch>& t : touches)
        if (t && CGRectContainsPointInclusive(contentRect_, GameEngine::touchLocation(t.get(), kOffScreen)))
            inventoryMoveTouch_ = t;
    if (!inventoryMoveTouch_) return;
    inventoryMoveTouchStart_ = GameEngine::touchLocation(inventoryMoveTouch_.get(), kOffScreen);
    // Counts all fingers on the screen and not just the new ones, so a press beside another
    // resting finger can scroll but starts neither a drag nor a tap.
    const size_t onScreen = event ? event->allTouches().size() : touches.size();
    if (onScreen != 1 || !closestInventoryItemFromLocation(inventoryMoveTouchStart_)) return;
    // Set even when the script forbids dragging, because the flag also marks the press as a
    // possible tap. inventoryMoveTouchEnded needs it to open the 3D view.
    draggingTimer_ = true;
    if (MiniScript* s = script(); s && !s->menuItemDragEnabled()) return;
    if (GameEngine* engine = GameEngine::instance())
        engine->performTarget(this, ::selector(&InterfaceMenu::startDragging), kDragDelay);
}

void InterfaceMenu::inventoryTouchesMoved(const TouchSet& touches, Event*) {
    if (inventoryDragTouch_ && touchSetContains(touches, inventoryDragTouch_.get())) {
        inventoryDragTouchMoved();
        return;
    }
    if (!inventoryMoveTouch_ || !touchSetContains(touches, inventoryMoveTouch_.get())) return;
    const CGPoint p = GameEngine::touchLocation(inventoryMoveTouch_.get(), kOffScreen);
    // A press that is still waiting does not scroll. Once it has moved 10 points it is given up as
    // a drag, and the same event goes on to scroll the list.
    if (draggingTimer_) {
        if (CGPointDistance2(p, inventoryMoveTouchStart_) >= kDragCancelDistance * kDragCancelDistance)
            cancelDragging();
        if (draggingTimer_) return;
    }
    const float previous = GameEngine::previousTouchLocation(inventoryMoveTouch_.get(), p).x;
    inventoryStopOffset(clampedOffset(inventoryOffset_.value.x + (p.x - previous)));
    needRefreshItemBatch_ = true;
}

void InterfaceMenu::inventoryTouchesEnded(const TouchSet& touches, Event*) {
    if (inventoryDragTouch_ && touchSetContains(touches, inventoryDragTouch_.get())) inventoryDragTouchEnded(false);
    if (inventoryMoveTouch_ && touchSetContains(touches, inventoryMoveTouch_.get())) inventoryMoveTouchEnded(false);
}

void InterfaceMenu::inventoryTouchesCancelled(const TouchSet& touches, Event*) {
    if (inventoryDragTouch_ && touchSetContains(touches, inventoryDragTouch_.get())) inventoryDragTouchEnded(true);
    if (inventoryMoveTouch_ && touchSetContains(touches, inventoryMoveTouch_.get())) inventoryMoveTouchEnded(true);
}

// A finger lifted while input was locked reaches no handler: the list lets
// it go as a cancelled one, so that no drag starts on it and nothing rides it.
void InterfaceMenu::forgetLiftedInventoryTouches() {
    if (TouchSet lifted = GameEngine::liftedTouches({inventoryDragTouch_, inventoryMoveTouch_}); !lifted.empty())
        inventoryTouchesCancelled(lifted, nullptr);
}

void InterfaceMenu::inventoryMoveTouchEnded(bool cancelled) {
    // The touch is moved to a local, so its place can still be read while the member is already
    // free for the next finger.
    Ref<Touch> touch = std::move(inventoryMoveTouch_);
    inventoryMoveTouch_ = nullptr;
    // Without a pending press this finger was scrolling, or was held past the delay, and lifting
    // it is no tap.
    if (!draggingTimer_) return;
    cancelDragging();
    if (cancelled) return;
    InventoryItem* item = closestInventoryItemFromLocation(GameEngine::touchLocation(touch.get(), kOffScreen));
    if (!item) return;
    if (MiniScript* s = script(); s && !s->menuItem3dEnabled()) return;
    // The name has to be set before the panel changes, because item3dLoad returns at once without
    // one.
    inventoryItem3dName_ = meshName(item);
    switchPanel(3, false);
    playSelectSound();
}

// ---- Dragging

void InterfaceMenu::startDragging() {
    forgetLiftedInventoryTouches();
    draggingTimer_ = false;
    if (!inventoryMoveTouch_) return;
    const CGPoint f = GameEngine::touchLocation(inventoryMoveTouch_.get(), kOffScreen);
    // The slot is looked up again, since the finger may have moved a few points during the delay.
    // This must come before inventoryDragItem_ is set, because the search skips the dragged item.
    // When nothing is found the finger stays the list's and scrolls from now on.
    InventoryItem* item = closestInventoryItemFromLocation(f);
    if (!item) return;
    // The finger changes its role here: from now on its moves carry the item and no longer scroll.
    inventoryDragTouch_ = std::move(inventoryMoveTouch_);
    inventoryMoveTouch_ = nullptr;
    inventoryDragItem_ = Ref<InventoryItem>(item);
    placeAt(item->mesh.get(), {f.x, f.y + kCarryAbove});
    if (nodeItemUseInScene_) nodeItemUseInScene_->setAlphaFloat(0);
    needRefreshItemBatch_ = true;
    setPanelBoxString(upperItemName(item));
}

void InterfaceMenu::cancelDragging() {
    // Clearing the flag alone is not enough: the delayed call would still arrive and turn a scroll
    // into a drag.
    if (GameEngine* engine = GameEngine::instance())
        engine->cancelPreviousPerformRequestsWithTarget(this, ::selector(&InterfaceMenu::startDragging));
    draggingTimer_ = false;
    hidePanelBoxString();
}

void InterfaceMenu::inventoryDragTouchMoved() {
    const CGPoint f = GameEngine::touchLocation(inventoryDragTouch_.get(), kOffScreen);
    const CGPoint p{f.x, f.y + kCarryAbove};
    if (inventoryDragItem_) placeAt(inventoryDragItem_->mesh.get(), p);
    // Items are matched at the picture's place, 40 points above the finger, while the handover to
    // the scene below is tested at the finger itself.
    InventoryItem* target = closestInventoryItemFromLocation(p);
    if (target && target != inventoryHighlightedItem_.get()) {
        inventoryHighlightedItem_ = Ref<InventoryItem>(target);
        if (nodeItemHighlight_) {
            // Each new target starts its fade from nothing, even when the highlight was fully
            // visible on the slot before.
            nodeItemHighlight_->setAlphaFloat(0);
            nodeItemHighlight_->alphaTo(1, 1, 0, kHighlightFade);
        }
        needRefreshItemBatch_ = true;
        setPanelBoxString(upperItemName(inventoryDragItem_.get()) + " + " + upperItemName(target));
    } else if (!target && inventoryHighlightedItem_) {
        inventoryHighlightedItem_ = nullptr;
        needRefreshItemBatch_ = true;
        setPanelBoxString(upperItemName(inventoryDragItem_.get()));
    }
    if (MiniScript* s = script(); s && !s->menuUseWithEnabled()) return;
    if (!nodeItemUseInScene_ || !inventoryDragItem_) return;
    const float reach = inventoryItemToBeUsed_reach();
    if (CGPointDistance2(f, inventoryItemToBeUsed_location()) > reach * reach) return;
    // Handed to the scene: the same finger goes on carrying it there.
    if (auto finger = InterfaceObjects::shared().finger.get())
        finger->setInventoryItem(inventoryDragItem_.get(), inventoryDragTouch_.get());
    // The members are cleared before the menu closes, so that nothing here sends the item back to
    // its slot. The finger has to hold it by then, because unloadInterfaceItems asks the finger
    // which picture to spare.
    inventoryMoveTouch_ = nullptr;
    inventoryDragTouch_ = nullptr;
    inventoryDragItem_ = nullptr;
    inventoryHighlightedItem_ = nullptr;
    closeMenu();
}

void InterfaceMenu::inventoryDragTouchEnded(bool cancelled) {
    inventoryDragTouch_ = nullptr;
    // A cancelled touch puts the item back at once; a real release either combines it or lets it
    // fly back.
    if (cancelled) {
        dragItemCancel(false);
        return;
    }
    if (inventoryDragItem_ && inventoryHighlightedItem_ &&
        inventoryDragItem_->item != inventoryHighlightedItem_->item)
        dragItemCombine();
    else
        dragItemCancel(true);
}

// ---- Combining

Ref<TEAction> InterfaceMenu::combineAction() const {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    if (!flow || !inventoryDragItem_ || !inventoryHighlightedItem_) return nullptr;
    return flow->itemCombine(meshName(inventoryHighlightedItem_.get()), meshName(inventoryDragItem_.get()));
}

void InterfaceMenu::dragItemCombine() {
    // The button stays off until one of the end handlers or inventorySceneWillUnload switches it
    // on again, so a new way out of here has to do the same.
    enableMenuButton(false);
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    if (flow) flow->saveGameState();
    // The fade in may still be running when the finger lifts, so the target is shown in full for
    // the time of the action.
    if (nodeItemHighlight_) nodeItemHighlight_->setAlphaFloat(1);
    if (Ref<TEAction> action = combineAction()) {
        FingerCursor* runner = flow ? flow->interfaceFinger() : nullptr;
        if (runner) {
            // Set before the action starts, because the end handler does nothing while this is
            // false.
            combining_ = true;
            runner->triggerAction(action.get(), "---", this, ::selector(&InterfaceMenu::dragItemCombineActionDidStop));
            playSelectSound();
            return;
        }
    }
    // Reached when the pair has no action or there is nothing to run it. A reply without a valid
    // dialogue goes straight to the end handler, which gives back the button and the item.
    Ref<TEAction> reply = flow ? flow->randomActionItemNoUse() : nullptr;
    DialoguePlayer* player = flow ? flow->dialogEngine() : nullptr;
    if (reply && reply->hasValidDialog() && player) {
        player->startDialogFromAction(reply.get(), false, false, true, this,
                                      ::selector(&InterfaceMenu::dragItemCombineDialogDidStop));
        playSelectSound();
    } else {
        dragItemCombineDialogDidStop();
    }
}

void InterfaceMenu::dragItemCombineDialogDidStop() {
    enableMenuButton(true);
    dragItemCancel(true);
}

void InterfaceMenu::dragItemCombineActionDidStop() {
    // Dropped already when the action's scene change unloaded the scene.
    if (!combining_) return;
    combining_ = false;
    // Looked up before dragItemCancel, which clears both items. A condition without content does
    // not equal the text and takes the ordinary path.
    Ref<TEAction> action = combineAction();
    const TECondition* condition = action ? action->condition() : nullptr;
    if (condition && condition->content() == std::optional<std::string>(kPhoneCombination)) {
        const std::string number = kPhoneNumber;
        requestCellphone(&number);
        enableMenuButton(true);
        // The item flies home first; dragItemCancelDidStop then closes the menu if
        // triggerCellphone_ is set. The list is not rebuilt on this path.
        dragItemCancel(true);
        return;
    }
    enableMenuButton(true);
    dragItemCancel(false);
    // The list is built again from what the action changed.
    resetItemOffset();
    unloadCurrentMenu();
    switchPanel(2, false);
}

// ---- The item flies back to its slot

void InterfaceMenu::dragItemCancel(bool animated) {
    // Paired with the unlock in dragItemCancelDidStop, which both branches below lead to.
    lock();
    hidePanelBoxString();
    inventoryDragTouch_ = nullptr;
    inventoryHighlightedItem_ = nullptr;
    const float o = inventoryOffset_.value.x;
    float o2 = o;
    TERenderMesh* mesh = inventoryDragItem_ ? inventoryDragItem_->mesh.get() : nullptr;
    const uint32_t i = inventoryIndexOf(inventoryDragItem_.get());
    const CGPoint from = positionOf(mesh);
    CGPoint t = from;
    if (i != kInventoryNoItem) {
        // A slot too near the panel's edge is scrolled into view. With content from 37 to 437 the
        // limits are 97 and 377; index 0 at offset -40 stands at x = 57, so the offset becomes -40
        // + 40 = 0 and the slot lands on 97.
        t = itemPosition(i, o);
        const float low = contentRect_.origin.x + kReturnEdge;
        const float high = contentRect_.origin.x + contentRect_.size.width - kReturnEdge;
        if (t.x < low || t.x > high) {
            o2 = clampedOffset(o + ((t.x < low ? low : high) - t.x));
            t = itemPosition(i, o2);
        }
    }
    // The longer of the two paths sets the time, so the flight and the scroll end together: 300
    // points take 0.6 seconds.
    const float d = std::max(std::sqrt(CGPointDistance2(from, t)), std::fabs(o2 - o));
    const float duration = kReturnSecondsPerPoint * d;
    TEAnchor* anchor = mesh ? mesh->anchor() : nullptr;
    if (animated) {
        if (anchor) anchor->positionTo(t, 3, duration);
        // The scroll's timing carries the end selector, and it is started even when the offset
        // does not change, since the unlock depends on it.
        inventoryOffset_.start(3, 0, duration, {o, 0, 0}, {o2, 0, 0}, this,
                               ::selector(&InterfaceMenu::dragItemCancelDidStop));
    } else {
        if (anchor) anchor->setPosition(t);
        inventoryStopOffset(o2);
        dragItemCancelDidStop();
    }
}

void InterfaceMenu::dragItemCancelDidStop() {
    // Until now the refill left this item out. With the member cleared it is drawn in its slot
    // again.
    inventoryDragItem_ = nullptr;
    needRefreshItemBatch_ = true;
    unlock();
    // The close waits until the picture is back in its slot and the lock has been released.
    if (triggerCellphone_) closeMenu();
}
