// The finger cursor's share of InterfaceFinger: the magnifying glass that a
// held finger raises, and the action popup that lifting it opens.

#include "interface/InterfaceFinger.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <utility>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "game/GameEngine_Menu.h"
#include "platform/TextCase.h"
#include "render/TEString.h"
#include "render/TileStringEngine.h"
#include "scene/TEAction.h"
#include "scene/TECondition.h"
#include "scene/TERenderNode.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"

namespace {

// Seconds a finger must rest before renderMagGlassDelayed raises the glass. A finger lifted sooner
// is a quick tap, and setInventoryItem skips the wait altogether.
constexpr float kHoldDelay = 0.2f;
// A waiting finger that wanders this far (squared, from where it went down) pans instead.
constexpr float kPanDistanceSquared = 100.0f;
// The tilt: the sides begin at these x, the top band above this y.
constexpr float kTiltRight = 410.0f;
constexpr float kTiltLeft = 60.0f;
// The top tilt is chosen so that the glass stops rising: its height above the finger is
// kGlassOffset times the cosine of the tilt, which keeps it at y 183 + 70 = 253 however much
// higher the finger goes, until the turn reaches 180 degrees.
constexpr float kTiltTop = 183.0f;
constexpr float kTiltTopLeftSide = 130.0f;
// Beyond this x of the glass the popup opens to the left.
constexpr float kFlipX = 280.0f;
// Swing time grows with distance, so the glass crosses at an even pace: 200 points take 0.4 s.
constexpr float kSwingSecondsPerPoint = 0.002f;
constexpr float kCaptionAbove = 50.0f;
constexpr float kBoxShift = 23.0f;
// Labels sit left of each box's right end; the middle boxes bulge out with the glass.
constexpr float kLabelInset = 102.0f;
constexpr float kLabelBelowTop = 13.0f;
// Extra shift to the right for each label, in the order of choices 1 to 4, added once to the
// resting offsets in cursorInit.
constexpr float kLabelShift[4] = {0, 16, 16, 2};
constexpr float kChoiceGrow = 4.0f;
// Added beyond kChoiceGrow only on the outer edges of the column of choices and at its far end,
// where no neighbouring box competes for the touch.
constexpr float kChoiceMargin = 30.0f;
constexpr float kChoiceDelay = 0.1f;
constexpr float kChoiceGrowSeconds = 0.2f;
constexpr int kLabelAnchor = 5;         // right end at the position
constexpr int kLabelAnchorFlipped = 4;  // left end
constexpr int kCaptionAnchor = 1;
constexpr int kSoundLitChoice = 1;
constexpr int kSoundTakeChoice = 3;
// Stands for "no touch": the fallback handed to GameEngine::touchLocation, and the value of
// touchLocation_ once the glass is hidden.
constexpr CGPoint kNoTouch{-1, -1};

CGPoint rounded(CGPoint p) { return {std::round(p.x), std::round(p.y)}; }

// Null when the string engine or the string itself is missing, so callers test the result before
// using it.
TEString* stringWithIdent(int ident) {
    TileStringEngine* strings = TileStringEngine::getInstance();
    return strings ? strings->stringWithIdent(ident) : nullptr;
}

// A child of that name which is not a mesh counts as missing, because the cast then gives null.
Ref<TERenderMesh> childMesh(TERenderNode* node, std::string_view name) {
    return Ref<TERenderMesh>(node ? dynamic_cast<TERenderMesh*>(node->firstChildMeshNamed(name)) : nullptr);
}

void setAlpha(TERenderMesh* mesh, float alpha) {
    if (mesh) mesh->setAlphaFloat(alpha);
}

void playSound(int ident) {
    if (GameEngine* engine = GameEngine::instance())
        if (SoundEngine* sounds = engine->soundEngine()) sounds->startSoundIdent(ident);
}

// Looked up anew at each call and not stored, since the script belongs to the current scene and
// goes with it. Callers that run a hook hold it in a Ref for the length of the call.
MiniScript* script() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    return flow ? flow->sceneMiniScript() : nullptr;
}

TEScene* scene() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    return flow ? flow->scene() : nullptr;
}

}  // namespace

// ---- Set-up

void InterfaceFinger::cursorInit(TERenderNode* root) {
    // Without a root, or with parts missing from the tree, the references stay null; the code
    // below tests them at each use, so touches and choices still work with nothing to draw.
    finger_ = Ref<TERenderNode>(root ? root->firstChildNamed("Finger") : nullptr);
    TERenderNode* f = finger_.get();
    fingerPendulum_ = childMesh(f, "Pendulum");
    fingerRingBottom_ = childMesh(f, "RingBottom");
    fingerGear_ = childMesh(f, "Gear");
    fingerRingTop_ = childMesh(f, "RingTop");
    fingerGlass_ = childMesh(f, "Glass");
    fingerBoxLeft_ = childMesh(f, "BoxLeft");
    fingerBoxRight_ = childMesh(f, "BoxRight");
    setAlpha(fingerPendulum_.get(), 0);
    auto turn = [](TERenderMesh* mesh, float degreesPerSecond) {
        if (TEAnchor* a = mesh ? mesh->anchor() : nullptr) a->setAutoRotation(degreesPerSecond);
    };
    turn(fingerRingBottom_.get(), 20);
    turn(fingerGear_.get(), 40);
    turn(fingerRingTop_.get(), 20);
    // Moves a box from where it is now, not to a fixed place, so set-up must run once for a tree:
    // a second pass would put the boxes 46 points out instead of 23.
    auto shift = [](TERenderMesh* mesh, float dx) {
        if (TEAnchor* a = mesh ? mesh->anchor() : nullptr) a->setPosition({a->position().x + dx, a->position().y});
    };
    shift(fingerBoxLeft_.get(), -kBoxShift);
    shift(fingerBoxRight_.get(), kBoxShift);

    // Placed at the touch and turned by the tilt, it tells where the glass goes.
    fingerAnchor_ = makeRef<TEAnchor>();
    // The pivot sits kGlassOffset points below the glass node's own anchor. Anchors are fractions
    // of the size, hence the division by the height, which is skipped for a height of zero. The
    // anchor object exists even without a "Finger" node, and refreshMagGlassTouchLocation relies
    // on that.
    if (TEAnchor* a = f ? f->anchor() : nullptr) {
        const CGSize size = a->size();
        fingerAnchor_->setSize(size);
        fingerAnchor_->setAnchor({a->anchor().x, size.height != 0 ? a->anchor().y - kGlassOffset / size.height
                                                                   : a->anchor().y});
    } else {
        const CGSize size = fingerAnchor_->size();
        fingerAnchor_->setAnchor({0, size.height != 0 ? -kGlassOffset / size.height : 0});
    }

    fingerPopup_ = Ref<TERenderNode>(root ? root->firstChildNamed("FingerPopup") : nullptr);
    for (unsigned i = 0; i < 4; ++i) {
        fingerPopupPopup_[i] = childMesh(fingerPopup_.get(), "Popup" + std::to_string(i + 1));
        fingerPopupPopupHighlight_[i] = childMesh(fingerPopup_.get(), "PopupHighlight" + std::to_string(i + 1));
        // The resting place of each label, worked out once from its box. A box at x 10 and 200
        // wide gives choice 2 the x 10 + 200 - 102 + 16 = 124. placePopupLabels later carries it
        // through the popup's transform.
        if (TEAnchor* a = fingerPopupPopup_[i] ? fingerPopupPopup_[i]->anchor() : nullptr)
            fingerPopupOffset_[i] = {a->position().x + a->size().width - kLabelInset + kLabelShift[i],
                                     a->position().y - kLabelBelowTop};
    }
}

void InterfaceFinger::cursorRelease() {
    if (TileStringEngine* strings = TileStringEngine::getInstance()) strings->releaseString(kCaptionStringIdent);
}

void InterfaceFinger::cursorSceneDidLoad() {
    // Forgetting the last positions forces the next frame to write them again, as the strings may
    // be newly allocated and not yet placed.
    captionPosition_.reset();
    for (std::optional<CGPoint>& at : labelPosition_) at.reset();
    TileStringEngine* strings = TileStringEngine::getInstance();
    if (!strings) return;
    // Covers idents 55 to 59: the caption, then the four labels. A string that already exists is
    // left as it is, so only new ones get the outline, the anchor and the hidden state.
    for (int ident = kCaptionStringIdent; ident <= kLabelStringIdent + 3; ++ident) {
        if (strings->stringWithIdent(ident)) continue;
        TEString* s = strings->allocStringUsingPreRenderedFont(ident);
        if (!s) continue;
        s->setRenderOutline(true);
        s->setRenderShadow(false);
        s->setHidden(true);
        s->setAnchor(ident == kCaptionStringIdent ? kCaptionAnchor : kLabelAnchor);
    }
}

// A scene change ends whatever the cursor was doing.
void InterfaceFinger::cursorSceneWillUnload() { hideMagGlassBeforeTriggerAction(true); }

// ---- Accessors

bool InterfaceFinger::needSceneBlur() const { return renderFingerPopup_; }
Touch* InterfaceFinger::getTouch() const { return fingerTouch_.get(); }
InventoryItem* InterfaceFinger::inventoryItem() const { return inventoryItem_.get(); }
float InterfaceFinger::fingerTilt() const { return fingerAnchor_ ? fingerAnchor_->rotation() : 0; }

// Choices count from 1 towards callers and from 0 in the arrays; 0 or anything above 4 gives null.
TEAction* InterfaceFinger::fingerPopupAction(unsigned index) const {
    return index >= 1 && index <= 4 ? fingerPopupAction_[index - 1].get() : nullptr;
}

// The absolute value folds obtuse angles back: (1, 0) and (-1, 1) give 45 degrees, not 135. The
// cap at 1 keeps a rounding excess out of acos, which would return NaN, and a zero vector gives 0
// instead of a division by zero.
float InterfaceFinger::triangleAngleFromVectorA(CGPoint a, CGPoint b) {
    const float la = std::hypot(a.x, a.y), lb = std::hypot(b.x, b.y);
    if (la == 0 || lb == 0) return 0;
    const float c = std::min(1.0f, std::fabs(a.x * b.x + a.y * b.y) / (la * lb));
    return std::acos(c) * 180.0f / std::numbers::pi_v<float>;
}

float InterfaceFinger::triangleAngleFromA(CGPoint a, CGPoint b, CGPoint c) {
    return triangleAngleFromVectorA({a.x - c.x, a.y - c.y}, {b.x - c.x, b.y - c.y});
}

// ---- Touches

bool InterfaceFinger::cursorTakesTouches(const Event* event, const TouchSet& touches) const {
    // Counts all fingers on the screen, not just those that changed in this event, so a second
    // finger landing later is refused too. Without an event the given set has to do.
    const size_t onScreen = event ? event->allTouches().size() : touches.size();
    if (onScreen != 1) return false;
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    if (!flow) return false;
    if (PullDownMenu* menu = flow->interfaceMenu(); menu && !menu->closed()) return false;
    if (ChoiceDialog* choice = flow->interfaceDialog(); choice && choice->choice()) return false;
    if (DialoguePlayer* player = flow->dialogEngine(); player && player->dialog()) return false;
    if (AlertView* alert = flow->interfaceAlertView(); alert && alert->active()) return false;
    if (CrowbarInteraction* crowbar = flow->interfaceCrowbar(); crowbar && crowbar->started()) return false;
    if (Cellphone* phone = flow->interfaceCellphone(); phone && phone->isSwitchedOn()) return false;
    return !exitHotspotOverlayShown();
}

// A touch takes one of three roles: waiting for the glass (fingerTouchTemp_), holding it
// (fingerTouch_) or pressing a choice (fingerPopupTouch_). All three are cleared before one is
// given out, so a touch-down never leaves an older finger in charge.
void InterfaceFinger::cursorTouchesBegan(const TouchSet& touches, Event* event) {
    if (touches.empty()) return;
    if (!cursorTakesTouches(event, touches)) {
        // A refused touch takes down a waiting finger or an open popup, but a glass already held
        // by a finger stays up when a second one lands.
        if (!fingerTouch_) hideMagGlass();
        return;
    }
    TEScene* current = scene();
    if (!current) return;
    Ref<Touch> touch = touches.front();
    if (current->directInteraction()) {
        directTouchBegan(touch.get());
        return;
    }
    // Leaves before the roles are cleared, so a script that has switched the glass off also leaves
    // an open popup as it was.
    if (MiniScript* s = script(); s && !s->fingerMagGlassEnabled()) return;
    fingerTouch_ = nullptr;
    fingerTouchTemp_ = nullptr;
    fingerPopupTouch_ = nullptr;
    // A press on a choice must not start the hold timer, or the popup would be replaced by a new
    // glass after 0.2 s. A press beside the choices falls through and waits: a quick lift closes
    // the popup, a longer hold raises the glass at the new place.
    if (renderFingerPopup_ && fingerPopupIndexFromLocation(GameEngine::touchLocation(touch.get(), kNoTouch))) {
        fingerPopupTouch_ = touch;
        fingerPopupTouchPhase_ = 0;
        refreshFingerPopupHighlight(false);
        return;
    }
    fingerTouchTemp_ = touch;
    if (GameEngine* engine = GameEngine::instance())
        engine->performTarget(this, selector(&InterfaceFinger::renderMagGlassDelayed), kHoldDelay);
}

void InterfaceFinger::cursorTouchesMoved(const TouchSet& touches, Event* event) {
    GameEngine* engine = GameEngine::instance();
    // Only a waiting finger can turn into a pan; once the glass is up the finger may travel
    // freely. Moving by (6, 8) gives 36 + 64 = 100 and just reaches the limit. hideMagGlass also
    // cancels the pending hold request.
    if (fingerTouchTemp_ && engine) {
        const size_t onScreen = event ? event->allTouches().size() : touches.size();
        bool panning = onScreen >= 2;
        const auto& down = engine->dictOfTouches();
        if (auto it = down.find(fingerTouchTemp_.get()); it != down.end()) {
            const CGPoint now = engine->locationInGLView(fingerTouchTemp_.get());
            panning = panning || CGPointDistance2(now, it->second) >= kPanDistanceSquared;
        }
        if (panning) hideMagGlass();
    }
    if (fingerTouch_ && touchSetContains(touches, fingerTouch_.get()))
        if (Ref<MiniScript> s{script()}) s->fingerDidMove(fingerTouch_.get());
    // Only the phase is noted here; cursorUpdateBelow does the highlighting in the next frame,
    // however many moves arrive before it.
    if (fingerPopupTouch_ && touchSetContains(touches, fingerPopupTouch_.get())) fingerPopupTouchPhase_ = 1;
}

void InterfaceFinger::cursorTouchesEnded(const TouchSet& touches, Event*) {
    MiniScript* s = script();
    // Without a script the popup is allowed.
    const bool popupAllowed = !s || s->fingerPopupEnabled();
    if (fingerTouchTemp_ && touchSetContains(touches, fingerTouchTemp_.get())) {
        if (!renderFingerPopup_ && popupAllowed) {
            // A quick tap: glass and popup at once.
            if (GameEngine* engine = GameEngine::instance())
                engine->cancelPreviousPerformRequestsWithTarget(this,
                                                                selector(&InterfaceFinger::renderMagGlassDelayed));
            // Called directly, with the timed request cancelled first, so it does not run a second
            // time. It turns the waiting touch into the holding one and sets touchLocation_, from
            // which showPopup finds the zone; the touch is then let go so that the glass stays
            // put.
            renderMagGlassDelayed();
            fingerTouch_ = nullptr;
            showPopup();
        } else {
            hideMagGlass();
        }
    } else if (fingerTouch_ && touchSetContains(touches, fingerTouch_.get())) {
        fingerTouch_ = nullptr;
        if (popupAllowed) showPopup();
        else hideMagGlass();
    }
    if (fingerPopupTouch_ && touchSetContains(touches, fingerPopupTouch_.get())) {
        // The phase must differ from 2, or refreshFingerPopupHighlight would return at once and
        // the choice would be lost, since the last move may already have been handled.
        fingerPopupTouchPhase_ = 3;
        refreshFingerPopupHighlight(true);
    }
}

// Losing any one of the held touches ends everything. The loop stops at the first match because
// hideMagGlass has by then cleared all three.
void InterfaceFinger::cursorTouchesCancelled(const TouchSet& touches, Event*) {
    for (const Ref<Touch>* held : {&fingerTouchTemp_, &fingerTouch_, &fingerPopupTouch_})
        if (*held && touchSetContains(touches, held->get())) {
            hideMagGlass();
            return;
        }
}

// ---- The glass

void InterfaceFinger::renderMagGlassDelayed() {
    // The touch is taken over first, so the waiting role is empty whatever the calls below do. If
    // it was dropped in the meantime there is nothing to raise.
    Ref<Touch> touch = std::move(fingerTouchTemp_);
    fingerTouchTemp_ = nullptr;
    if (!touch) return;
    exitHotspotHide();
    hidePopup();
    fingerTouch_ = touch;
    // Passing true puts the glass straight at the finger; otherwise it could swing over from where
    // it stood for an earlier touch.
    refreshMagGlassTouchLocation(GameEngine::touchLocation(touch.get(), kNoTouch), true);
    renderMagGlass_ = true;
    if (TEString* caption = stringWithIdent(kCaptionStringIdent)) caption->setHidden(false);
    if (Ref<MiniScript> s{script()}) s->fingerDidAppear();
}

void InterfaceFinger::refreshMagGlassTouchLocation(CGPoint p, bool began) {
    touchLocation_ = p;
    renderMagGlassTouchLocation_ = p;
    TEAnchor* anchor = fingerAnchor_.get();
    anchor->setPosition(p);

    const float top = p.y + kGlassOffset;
    float tilt = 0;
    // Near a side, the glass turns by the angle between straight up and the direction to the
    // band's edge at the glass's height. At x 450 the directions are (-40, 70) and (0, 70), about
    // 29.7 degrees, negative to lean left; x 20 gives the same turn to the right.
    if (p.x > kTiltRight) tilt = -triangleAngleFromA({kTiltRight, top}, {p.x, top}, p);
    else if (p.x < kTiltLeft) tilt = triangleAngleFromA({kTiltLeft, top}, {p.x, top}, p);
    // In the top band the cosine shrinks with height: at y 218 it is (70 - 35) / 70 = 0.5, a turn
    // of 60 degrees. The clamp keeps acos in range far up the screen. Where side and top both
    // apply, the greater turn wins: 29.7 and 60 give 60.
    if (p.y > kTiltTop) {
        const float c = std::clamp((kGlassOffset - (p.y - kTiltTop)) / kGlassOffset, -1.0f, 1.0f);
        const float v = std::acos(c) * 180.0f / std::numbers::pi_v<float>;
        tilt = p.x <= kTiltTopLeftSide ? std::max(tilt, v) : std::min(tilt, -v);
    }
    const float before = anchor->rotation();
    // Only a jump from one lean straight to the other counts; going to or from upright (0) does
    // not.
    const bool sideChanged = (before > 0 && tilt < 0) || (before < 0 && tilt > 0);
    anchor->setRotation(tilt);
    // The transform read below has to include the new position and rotation, so the update comes
    // first.
    anchor->update();
    const CGPoint top0{anchor->anchor().x * anchor->size().width, kGlassOffset};
    renderMagGlassTargetLocation_ = rounded(CGPointApplyAffineTransform(top0, anchor->affineTransform()));

    const CGPoint to = renderMagGlassTargetLocation_;
    // Normally the glass is glued to the finger. Any running swing is stopped here as well, since
    // cursorUpdateBelow would otherwise overwrite the location with the swing's value in the same
    // frame.
    if (began || (!sideChanged && (!fingerPosition_.animating || tilt <= 0))) {
        fingerPosition_.animating = false;
        fingerPosition_.performSelector = false;
        fingerPosition_.value = {to.x, to.y, 0};
        renderMagGlassLocation_ = to;
    } else {
        // Starts from where the glass is drawn now, not from the old target, so a swing redirected
        // halfway does not jump.
        const CGPoint from = renderMagGlassLocation_;
        const float distance = CGPointDistance(to, from);
        fingerPosition_.start(1, 0, distance * kSwingSecondsPerPoint, {from.x, from.y, 0}, {to.x, to.y, 0});
    }

    // Runs each frame while the finger is held, so the string is set only when the zone's name has
    // changed. Without a scene the caption is "-".
    if (TEString* caption = stringWithIdent(kCaptionStringIdent)) {
        const std::string name = scene() ? scene()->zoneNameUnderLocation(p) : std::string("-");
        if (caption->string() != name) caption->setString(name);
    }
}

void InterfaceFinger::hideMagGlass() { hideMagGlassBeforeTriggerAction(false); }

void InterfaceFinger::hideMagGlassBeforeTriggerAction(bool trigger) {
    // Read before the item is let go below, because the script is told about a cancelled use only
    // when something was being carried. With trigger true it hears nothing, as the action or the
    // scene change takes over.
    const bool carried = inventoryItem_ != nullptr;
    hidePopup();
    fingerTouch_ = nullptr;
    fingerTouchTemp_ = nullptr;
    fingerPopupTouch_ = nullptr;
    inventoryItem_ = nullptr;
    if (GameEngine* engine = GameEngine::instance())
        engine->cancelPreviousPerformRequestsWithTarget(this, selector(&InterfaceFinger::renderMagGlassDelayed));
    touchLocation_ = kNoTouch;
    renderMagGlass_ = false;
    if (TEString* caption = stringWithIdent(kCaptionStringIdent)) caption->setHidden(true);
    if (!trigger && carried)
        if (Ref<MiniScript> s{script()}) s->fingerUseWithDidCancel();
}

void InterfaceFinger::setInventoryItem(InventoryItem* item, Touch* touch) {
    if (!touch) return;
    // Goes through the waiting role because renderMagGlassDelayed takes its touch from there. The
    // item is stored only afterwards, so the script's fingerDidAppear runs before inventoryItem_
    // is set. A null item simply raises an empty glass.
    fingerTouchTemp_ = Ref<Touch>(touch);
    renderMagGlassDelayed();
    inventoryItem_ = Ref<InventoryItem>(item);
}

// ---- The popup

void InterfaceFinger::showPopup() {
    // Chooses the actions first and touches the display only once there is something to offer.
    // With no zone or no choice the glass goes as well, and a carried item then counts as a
    // cancelled use.
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    TEScene* current = scene();
    TEZone* zone = flow && current ? current->zoneUnderLocation(touchLocation_) : nullptr;
    std::vector<Ref<TEAction>> choices;
    const InventoryItem* item = inventoryItem_.get();
    std::string itemName;
    if (zone && item) {
        // An item without a mesh is named from the table by its number; a number outside the table
        // leaves the name empty.
        if (item->mesh) itemName = item->mesh->name();
        else if (item->item < kInventoryItemNames.size()) itemName = std::string(kInventoryItemNames[item->item]);
        // "USE" exists only while the conditions are tested: they read the item's name from it,
        // and it is removed right after the loop so that no later condition sees it. The first
        // action that both asks for an item and holds is taken. If none does, a random refusal,
        // where there is one, becomes the single choice.
        flow->setVariable("USE", itemName);
        for (const Ref<TEAction>& action : zone->actions()) {
            TECondition* condition = action ? action->condition() : nullptr;
            if (condition && condition->conditionUse() && condition->evaluate()) {
                choices.push_back(action);
                break;
            }
        }
        current->removeVariable("USE");
        if (choices.empty())
            if (Ref<TEAction> reply = flow->randomActionItemNoUse()) choices.push_back(reply);
    } else if (zone) {
        choices = current->zoneActions(zone);
    }
    if (!zone || choices.empty()) {
        hideMagGlass();
        return;
    }

    // Mirroring the node turns the boxes to the left side. The labels are separate strings that
    // only take their position from the node, so their text stays readable and just needs the
    // opposite anchor.
    const bool flipped = renderMagGlassTargetLocation_.x > kFlipX;
    if (TEAnchor* a = fingerPopup_ ? fingerPopup_->anchor() : nullptr) a->setScale({flipped ? -1.0f : 1.0f, 1.0f});
    std::string labels[4];
    for (unsigned i = 0; i < 4 && i < choices.size(); ++i) labels[i] = upperCase(choices[i]->localizedVerb());
    if (item) {
        const std::string name = upperCase(flow->localizedItemName(itemName));
        // The item's name replaces the verb of the only choice, and the plus stays on the side of
        // the glass: "+ NAME" when the popup opens to the right, "NAME +" when it opens to the
        // left.
        labels[0] = flipped ? name + " +" : "+ " + name;
    }

    flow->setRenderMode(2);
    renderFingerPopup_ = true;
    // All four slots are reset, also those without a choice, so nothing of an earlier popup with
    // more choices remains. Clearing the stored position makes placePopupLabels write it again.
    for (unsigned i = 0; i < 4; ++i) {
        setAlpha(fingerPopupPopup_[i].get(), 0);
        setAlpha(fingerPopupPopupHighlight_[i].get(), 0);
        if (TEString* label = stringWithIdent(kLabelStringIdent + static_cast<int>(i))) {
            label->setAlpha(0);
            label->setString("");
            label->setAnchor(flipped ? kLabelAnchorFlipped : kLabelAnchor);
        }
        fingerPopupAction_[i] = i < choices.size() ? choices[i] : nullptr;
        labelPosition_[i].reset();
    }
    const SEL kShows[4] = {selector(&InterfaceFinger::showPopupDidStop1),
                                      selector(&InterfaceFinger::showPopupDidStop2),
                                      selector(&InterfaceFinger::showPopupDidStop3),
                                      selector(&InterfaceFinger::showPopupDidStop4)};
    GameEngine* engine = GameEngine::instance();
    for (unsigned i = 0; i < 4; ++i) {
        if (!fingerPopupAction_[i]) continue;
        if (TEString* label = stringWithIdent(kLabelStringIdent + static_cast<int>(i))) label->setString(labels[i]);
        // The choices appear one after another, at 0, 0.1, 0.2 and 0.3 s.
        if (engine) engine->performTarget(this, kShows[i], kChoiceDelay * static_cast<float>(i));
    }
}

// A timed request carries only a selector and no index, so each choice has its own entry point;
// hidePopup can then cancel them one by one.
void InterfaceFinger::showPopupDidStop1() { showPopupDidStop(1); }
void InterfaceFinger::showPopupDidStop2() { showPopupDidStop(2); }
void InterfaceFinger::showPopupDidStop3() { showPopupDidStop(3); }
void InterfaceFinger::showPopupDidStop4() { showPopupDidStop(4); }

void InterfaceFinger::showPopupDidStop(unsigned index) {
    const unsigned i = index - 1;
    // The box becomes visible at 60 % of its width and grows to full size; its height does not
    // change.
    if (TERenderMesh* box = fingerPopupPopup_[i].get()) {
        box->setAlphaFloat(1);
        if (TEAnchor* a = box->anchor()) {
            a->setScale({0.6f, 1.0f});
            a->scaleTo({1, 1}, 1, kChoiceGrowSeconds);
        }
    }
    if (TEString* label = stringWithIdent(kLabelStringIdent + static_cast<int>(i)))
        label->alphaTo(1, 1, kChoiceDelay, kChoiceGrowSeconds, nullptr, nullptr);
}

void InterfaceFinger::hidePopup() {
    // Pending appearances are cancelled first, or a box would still show up after the popup has
    // gone. Clearing the actions also makes fingerPopupIndexFromLocation find nothing from here
    // on.
    if (GameEngine* engine = GameEngine::instance())
        for (SEL show : {selector(&InterfaceFinger::showPopupDidStop1), selector(&InterfaceFinger::showPopupDidStop2),
                         selector(&InterfaceFinger::showPopupDidStop3), selector(&InterfaceFinger::showPopupDidStop4)})
            engine->cancelPreviousPerformRequestsWithTarget(this, show);
    for (unsigned i = 0; i < 4; ++i) {
        setAlpha(fingerPopupPopupHighlight_[i].get(), 0);
        if (TEString* label = stringWithIdent(kLabelStringIdent + static_cast<int>(i))) label->setAlpha(0);
        fingerPopupAction_[i] = nullptr;
    }
    // The render mode is put back only by the call that really closes the popup, and not while the
    // menu is open. Calls with no popup shown, such as those from renderMagGlassDelayed, leave the
    // mode alone.
    if (!renderFingerPopup_) return;
    renderFingerPopup_ = false;
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    PullDownMenu* menu = flow ? flow->interfaceMenu() : nullptr;
    if (flow && (!menu || menu->closed())) flow->setRenderMode(1);
}

std::optional<CGRect> InterfaceFinger::popupBoxRect(unsigned index) const {
    if (index < 1 || index > 4) return std::nullopt;
    const TERenderMesh* box = fingerPopupPopup_[index - 1].get();
    const TEAnchor* a = box ? box->anchor() : nullptr;
    if (!a) return std::nullopt;
    const CGPoint p = a->position();
    const CGSize s = a->size();
    // The position is the box's top left corner with y pointing up, so the origin lies one height
    // lower: a top at 40 and a height of 30 give y 10 to 40.
    return CGRectMake(p.x, p.y - s.height, s.width, s.height);
}

std::optional<unsigned> InterfaceFinger::fingerPopupIndexFromLocation(CGPoint location) const {
    const TEAnchor* popup = fingerPopup_ ? fingerPopup_->anchor() : nullptr;
    if (!popup) return std::nullopt;
    // The highest choice present, not the number of choices; it decides which box gets the margin
    // below. With no choices it stays 0 and the search loop does not run.
    unsigned last = 0;
    for (unsigned i = 1; i <= 4; ++i)
        if (fingerPopupAction_[i - 1]) last = i;
    const CGAffineTransform t = popup->affineTransform();
    for (unsigned i = 1; i <= last; ++i) {
        const std::optional<CGRect> box = fingerPopupAction_[i - 1] ? popupBoxRect(i) : std::nullopt;
        if (!box) continue;
        // The touch area is larger than the box: 4 points all round, 30 more at the right end,
        // above choice 1 and below the last. A single box from (0, 0) to (100, 30) takes touches
        // from (-4, -34) to (134, 64). Where grown areas overlap, the lower number wins.
        float x0 = box->origin.x - kChoiceGrow, y0 = box->origin.y - kChoiceGrow;
        float x1 = box->origin.x + box->size.width + kChoiceGrow + kChoiceMargin;
        float y1 = box->origin.y + box->size.height + kChoiceGrow;
        if (i == 1) y1 += kChoiceMargin;
        if (i == last) y0 -= kChoiceMargin;
        float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
        // All four corners are transformed and their bounds taken afresh, because a mirrored popup
        // swaps left and right and would leave x0 greater than x1.
        for (CGPoint corner : {CGPoint{x0, y0}, CGPoint{x1, y0}, CGPoint{x0, y1}, CGPoint{x1, y1}}) {
            const CGPoint q = CGPointApplyAffineTransform(corner, t);
            minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
        }
        if (location.x >= minX && location.x <= maxX && location.y >= minY && location.y <= maxY) return i;
    }
    return std::nullopt;
}

std::optional<CGPoint> InterfaceFinger::popupChoiceLocation(unsigned index) const {
    if (!renderFingerPopup_ || !fingerPopupAction(index)) return std::nullopt;
    const TEAnchor* popup = fingerPopup_ ? fingerPopup_->anchor() : nullptr;
    const std::optional<CGRect> box = popupBoxRect(index);
    if (!popup || !box) return std::nullopt;
    // The middle of the box itself, without the touch margins, carried into drawing space by the
    // same transform as the hit test, so the point also falls on the right side of a mirrored
    // popup.
    const CGPoint centre{box->origin.x + box->size.width / 2, box->origin.y + box->size.height / 2};
    return CGPointApplyAffineTransform(centre, popup->affineTransform());
}

// Does the work for one change of the pressing touch and then marks it handled with phase 2, so
// frames without news cost nothing. The position is read before a release drops the touch.
void InterfaceFinger::refreshFingerPopupHighlight(bool release) {
    if (fingerPopupTouchPhase_ == 2) return;
    const std::optional<unsigned> index =
        fingerPopupTouch_ ? fingerPopupIndexFromLocation(GameEngine::touchLocation(fingerPopupTouch_.get(), kNoTouch))
                          : std::nullopt;
    // Remembers which choice was lit before all highlights go out, to tell whether the finger has
    // moved to another one.
    std::optional<unsigned> lit;
    for (unsigned i = 0; i < 4; ++i) {
        TERenderMesh* highlight = fingerPopupPopupHighlight_[i].get();
        if (highlight && highlight->alphaFloat() > 0 && !lit) lit = i + 1;
        setAlpha(highlight, 0);
    }
    if (release) {
        fingerPopupTouch_ = nullptr;
        if (index) {
            playSound(kSoundTakeChoice);
            fingerPopupTouchPhase_ = 2;
            // Held in a Ref of its own, since starting the action hides the popup and empties
            // fingerPopupAction_. Releasing beside the choices runs nothing and leaves the popup
            // open.
            Ref<TEAction> action = fingerPopupAction_[*index - 1];
            // The game in progress is kept as it was when the player chose.
            if (GameEngine_Menu* flow = GameEngine_Menu::instance()) flow->saveGameState();
            triggerAction(action.get());
            return;
        }
    } else {
        if (index) setAlpha(fingerPopupPopupHighlight_[*index - 1].get(), 1);
        // Sounds when the lit choice changes, also when the finger slides off all of them, but not
        // for the first touch-down (phase 0).
        if (fingerPopupTouchPhase_ != 0 && lit != index) playSound(kSoundLitChoice);
    }
    fingerPopupTouchPhase_ = 2;
}

// ---- The frame

void InterfaceFinger::placePopupLabels() {
    const TEAnchor* popup = fingerPopup_ ? fingerPopup_->anchor() : nullptr;
    if (!popup) return;
    const CGAffineTransform t = popup->affineTransform();
    const float shift = popup->anchor().x * popup->size().width;
    for (unsigned i = 0; i < 4; ++i) {
        TEString* label = stringWithIdent(kLabelStringIdent + static_cast<int>(i));
        if (!label) continue;
        // Taken through the popup's transform, so the labels follow the glass and the mirroring.
        // The comparison with the stored position avoids rewriting a string that has not moved.
        const CGPoint at = CGPointApplyAffineTransform({fingerPopupOffset_[i].x + shift, fingerPopupOffset_[i].y}, t);
        if (labelPosition_[i] == at) continue;
        labelPosition_[i] = at;
        label->setPosition(at);
    }
}

// The order matters: the finger's position sets target and tilt, the swing then moves the drawn
// location, and the nodes, labels, caption and item are placed from that. After the finger is
// lifted fingerTouch_ is null, so the glass rests where it was while the popup is open.
void InterfaceFinger::cursorUpdateBelow(TEMeshBatch*, TEMeshBatch* above) {
    if (!renderMagGlass_) return;
    if (fingerTouch_) refreshMagGlassTouchLocation(GameEngine::touchLocation(fingerTouch_.get(), kNoTouch), false);
    if (fingerPopupTouch_) refreshFingerPopupHighlight(false);
    if (fingerPosition_.animating) {
        fingerPosition_.update(GameEngine::deltaTime());
        renderMagGlassLocation_ = rounded({fingerPosition_.value.x, fingerPosition_.value.y});
    }
    if (TEAnchor* a = finger_ ? finger_->anchor() : nullptr) a->setPosition(renderMagGlassLocation_);
    if (finger_) finger_->update();
    if (renderFingerPopup_ && fingerPopup_) {
        if (TEAnchor* a = fingerPopup_->anchor()) a->setPosition(renderMagGlassLocation_);
        // Must come before placePopupLabels, which reads the transform this update refreshes.
        fingerPopup_->update();
        placePopupLabels();
    }
    const CGPoint captionAt{renderMagGlassLocation_.x, renderMagGlassLocation_.y + kCaptionAbove};
    // An empty captionPosition_ differs from any point, so the first frame after a scene load sets
    // the position.
    if (TEString* caption = stringWithIdent(kCaptionStringIdent); caption && captionPosition_ != captionAt) {
        captionPosition_ = captionAt;
        caption->setPosition(captionAt);
    }
    if (TERenderMesh* mesh = inventoryItem_ ? inventoryItem_->mesh.get() : nullptr)
        if (TEAnchor* a = mesh->anchor()) a->setPosition(renderMagGlassLocation_);
    if (above) {
        // The popup is added ahead of the glass, which keeps their order in the batch fixed.
        if (renderFingerPopup_ && fingerPopup_) above->addNode(fingerPopup_.get());
        if (finger_) above->addNode(finger_.get());
    }
}

void InterfaceFinger::cursorRender() {
    if (!renderMagGlass_) return;
    // The carried item is not part of the batch filled in cursorUpdateBelow, so it is drawn here,
    // at the position set there.
    if (TERenderMesh* mesh = inventoryItem_ ? inventoryItem_->mesh.get() : nullptr) mesh->render();
}
