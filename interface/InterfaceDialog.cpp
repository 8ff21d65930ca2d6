/*
 * Shows a dialog scene's questions as a list with its picture, and carries out the one the player
 * taps. showCharacter builds the rows and slides them in, a tap slides them out, and the step
 * stored in didStopSelector_ then plays the answer or closes; after an answer the list is built
 * afresh or the dialog ends. The steps are chained by timed calls to this object. A slide locks
 * input and its closing step unlocks it, with heldLocks_ counting what is owed. stopChoice is the
 * common end: it unloads and performs the caller's callback last.
 */
#include "interface/InterfaceDialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "game/DialoguePlayer.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceObjects.h"
#include "platform/Clock.h"
#include "render/TEString.h"
#include "render/TEView.h"
#include "render/TileStringEngine.h"
#include "scene/NodeArchive.h"
#include "scene/TEAction.h"
#include "scene/TEAnchor.h"
#include "scene/TECondition.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"
#include "scene/TERenderNode.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"

namespace {

constexpr int kCurveLinear = 1;
constexpr int kCurveOut = 2;
constexpr int kCurveIn = 3;
constexpr int kCurveRowOut = 5;
constexpr int kCurveRowIn = 9;

constexpr float kOpeningPause = 0.1f;
constexpr float kFadeDuration = 0.5f;
constexpr float kFrameDuration = 0.5f;
constexpr float kRowDuration = 0.4f;
constexpr float kRowFirstDelay = 0.4f;
constexpr float kRowStep = 0.1f;
constexpr float kShortFrameDelay = 0.5f;
// On the way out the frame starts after 0.5 seconds and moves for 0.5, so a total of 1.1 leaves a
// tenth to spare before the views are removed.
constexpr float kShortTotal = 1.1f;
constexpr float kTailAfterLastRow = 0.6f;
constexpr float kWordFadeDuration = 0.2f;

constexpr float kRowFontSize = 20;
constexpr tagGLColor kWhite{255, 255, 255, 255};
constexpr tagGLColor kGrey{128, 128, 128, 255};
constexpr tagGLColor kHighlight{255, 203, 41, 255};
constexpr int kSoundRowTap = 3;

GameEngine* engine() { return GameEngine::instance(); }
GameEngine_Menu* flow() { return GameEngine_Menu::instance(); }
TileStringEngine* strings() { return TileStringEngine::getInstance(); }

TEView* view(int ident) { return engine() ? engine()->viewWithIdent(ident) : nullptr; }
TEString* string(int ident) { return strings() ? strings()->stringWithIdent(ident) : nullptr; }

// A missing root, a missing child or one that is not a mesh ends up as null; the measuring helpers
// below accept null and answer 0.
Ref<TERenderMesh> childMesh(TERenderNode* root, std::string_view name) {
    return Ref<TERenderMesh>(root ? dynamic_cast<TERenderMesh*>(root->firstChildMeshNamed(name)) : nullptr);
}

// The node's anchor, made when the archive gave it none; none without a node.
TEAnchor* anchorOf(TERenderNode* node) { return node ? node->ensureAnchor() : nullptr; }
float widthOf(TERenderMesh* mesh) { return mesh && mesh->anchor() ? mesh->anchor()->size().width : 0; }
float heightOf(TERenderMesh* mesh) { return mesh && mesh->anchor() ? mesh->anchor()->size().height : 0; }

// The picture's opacity lives on the first child of its root.
TERenderMesh* pictureMesh(TEScene* scene) {
    TERenderNode* root = scene ? scene->rootNode() : nullptr;
    if (!root || !root->hasChilds() || root->childs().empty()) return nullptr;
    return dynamic_cast<TERenderMesh*>(root->childs().front().get());
}

// No condition counts as fulfilled.
bool holds(const TECondition* condition) { return !condition || condition->evaluate(); }

// Leading digits after an optional sign, as a number text reads; 0 without.
long leadingInteger(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

bool meets(CGRect a, CGRect b) {
    return a.origin.x <= b.origin.x + b.size.width && b.origin.x <= a.origin.x + a.size.width &&
           a.origin.y <= b.origin.y + b.size.height && b.origin.y <= a.origin.y + a.size.height;
}

CGRect viewRect(const TEView* v) {
    return v ? InterfaceDialog::rectFromPosition(v->position(), v->getFrame(), v->scale()) : CGRectNull;
}

}  // namespace

InterfaceDialog::InterfaceDialog() = default;

InterfaceDialog::~InterfaceDialog() { unload(); }

void InterfaceDialog::lock() {
    // Counted here besides the engine's counter, so that unload can return just the units this
    // dialog took.
    ++heldLocks_;
    if (GameEngine* e = engine()) e->setUserInteraction(e->userInteraction() - 1);
}

void InterfaceDialog::unlock() {
    if (heldLocks_ <= 0) return;
    --heldLocks_;
    if (GameEngine* e = engine()) e->setUserInteraction(e->userInteraction() + 1);
}

void InterfaceDialog::after(SEL step, float delay) {
    if (GameEngine* e = engine()) e->performTarget(this, step, delay);
}

TERenderMesh* InterfaceDialog::node(std::string_view name) const {
    if (name == "Keyboard") return nodeKeyboard_.get();
    if (name == "TitleBox") return nodeTitleBox_.get();
    if (name == "LeftUp") return nodeLeftUp_.get();
    if (name == "LeftDown") return nodeLeftDown_.get();
    if (name == "Left") return nodeLeft_.get();
    if (name == "Cursor") return nodeCursor_.get();
    return nullptr;
}

float InterfaceDialog::sceneBlur() const { return choice_ ? alpha_.value.x : 0.0f; }

// ---- Opening

void InterfaceDialog::loadDialog(const std::string& ident, Object* target, SEL didStop) {
    Ref<InterfaceDialog> keep(this);
    // A dialog already open is dropped without performing its callback. unload also clears
    // didStopInvocation_, so the new callback has to be stored after it.
    unload();
    if (target && didStop) didStopInvocation_ = Callback{Weak<Object>(target), didStop};
    dialogIdent_ = ident;
    alpha_ = KtTiming{};

    const double start = Clock::absoluteTime();
    nodeInterface_ = loadNodeArchive<TERenderNode>("InterfaceDialog");
    meshBatch_ = makeRef<TEMeshBatch>();
    TERenderNode* root = nodeInterface_.get();
    nodeKeyboard_ = childMesh(root, "Keyboard");
    nodeTitleBox_ = childMesh(root, "TitleBox");
    nodeLeftUp_ = childMesh(root, "LeftUp");
    nodeLeftDown_ = childMesh(root, "LeftDown");
    nodeLeft_ = childMesh(root, "Left");
    nodeCursor_ = childMesh(root, "Cursor");
    gatherKeyNodes();
    std::fprintf(stderr, "%s = %f\n", "loadInterfaceDialog", (Clock::absoluteTime() - start) * 1000.0);

    scene_ = TEScene::sceneNamed("Dialog" + ident);
    if (TERenderNode* picture = scene_ ? scene_->rootNode() : nullptr) {
        TEAnchor* anchor = picture->ensureAnchor();
        anchor->setAnchor({1, 0});
        anchor->setPosition({GameEngine::screenWidth(), 0});
    }
    customWords_ = TEScene::sceneNamed("DialogCustomWords");

    choice_ = true;
    interface_ = false;
    if (GameEngine_Menu* f = flow()) f->setRenderMode(2);
    // Without the scene the dialog ends at once, by the same path as a normal close, so the
    // caller's callback still comes.
    if (!scene_) {
        stopChoice();
        return;
    }
    if (TERenderMesh* picture = pictureMesh(scene_.get())) picture->setAlphaFloat(0);
    lock();
    after(selector(&InterfaceDialog::loadDialogDidStop), kOpeningPause);
}

void InterfaceDialog::loadDialogDidStop() {
    unlock();
    showCharacter();
}

// ---- The panel

void InterfaceDialog::showCharacter() {
    // Runs at the opening and again after an answer, when removeView has freed the idents it uses.
    // The lock taken here goes back in characterMoveInDidStop, once the last visible row has
    // arrived.
    if (!choice_ || !scene_) return;
    lock();
    const float w = GameEngine::screenWidth();
    const float h = GameEngine::screenHeight();
    GameEngine* e = engine();

    // The hidden panel draws nothing itself; it is the clip area for the scroll view, the rows and
    // the texts, and buildRows measures against it.
    if (TEView* panel = e ? e->allocViewWithIdent(kViewPanel) : nullptr) {
        panel->setHidden(true);
        panel->setNoTexture(true);
        panel->setAnchor(6);
        panel->setPosition({kColumnX, h - 47});
        panel->setSize({kPanelWidth, kPanelHeight});
    }
    float glyphW = 0;
    if (TileStringEngine* s = strings()) {
        if (TEString* word = s->allocStringUsingPreRenderedFont(kStringWord)) {
            word->setAnchor(1);
            word->setPosition({w / 2, h - 12});
            word->setRenderOutline(true);
            word->setRenderShadow(false);
            word->setString("");
            word->setAlpha(0);
        }
        if (TEString* cursor = s->allocString(kStringCursor, TileStringEngine::kDefaultFontName, kRowFontSize, 40, 1)) {
            cursor->setAnchor(4);
            if (TEString* word = string(kStringWord)) cursor->setPosition(word->position());
            cursor->setRenderOutline(true);
            cursor->setRenderShadow(false);
            cursor->setString("_");
            cursor->setHidden(true);
        }
        if (auto g = s->glyph("W")) glyphW = static_cast<float>(g->width);
    }
    keyboardInputMaxCount_ = keyboardInputMaxCountForWidth(glyphW);
    interface_ = true;
    keyboardAvailable_ = false;
    keyboardInputAvailable_ = false;

    // The conditions are checked anew for each showing, so an answer that changed variables can
    // add or remove questions. Both loops stop at kMaxRows, since the loops that move and remove
    // rows cover that many.
    sentences_.clear();
    for (const Ref<TEZone>& zone : scene_->zones()) {
        if (sentences_.size() >= kMaxRows) break;
        if (!zone || zone->localizedName() == "_CUSTOM") continue;
        for (const Ref<TEAction>& action : zone->actions()) {
            if (sentences_.size() >= kMaxRows) break;
            if (action && holds(action->condition())) sentences_.push_back(action);
        }
    }

    alpha_.start(kCurveLinear, 0, kFadeDuration, {0, 0, 0}, {1, 0, 0});

    // If a row were 30 high and the panel 150, seven rows would give a height of 210 and a surplus
    // of 60, while three would give 150 and 0: the list is at least as high as the panel.
    scrollHeight_ = std::max(kRowHeight * static_cast<float>(sentences_.size()), kPanelHeight);
    const float surplus = scrollHeight_ - kPanelHeight;
    if (TEView* scroll = e ? e->allocViewWithIdent(kViewScroll) : nullptr) {
        scroll->setNoTexture(true);
        scroll->setHidden(false);
        scroll->setEnabled(true);
        scroll->setTouchMove(true);
        scroll->setClip(view(kViewPanel));
        scroll->setAnchor(6);
        scroll->setPosition({kColumnX, h - 47});
        scroll->setSize({kPanelWidth, scrollHeight_});
        // The offset has to start at -surplus: refreshChoicesFromScroll subtracts it, which gives
        // the same row places as buildRows with its added surplus, so the first drag makes no
        // jump.
        scroll->initSubviewsOffsetWithDelta(-surplus);
    }
    // Four visible rows have delays of 0.4, 0.5, 0.6 and 0.7, so input returns after 0.7 + 0.6 =
    // 1.3 seconds, when the last row has finished its 0.4. With one or two rows 1.1 is enough.
    const float lastDelay = buildRows(surplus), d = lastDelay > 0.5f ? lastDelay + kTailAfterLastRow : kShortTotal;

    if (e) {
        if (TEView* toggle = e->allocViewWithIdent(kViewToggle)) {
            toggle->setAnchor(6);
            toggle->setSize({45, 47});
            toggle->setTextureMapping({{934, 392}, {45, 47}});
            toggle->setNormalStateNoTexture(true);
            toggle->setRollover(true);
            toggle->setEnabled(true);
        }
        if (TEView* leave = e->allocViewWithIdent(kViewLeave)) {
            leave->setAnchor(6);
            leave->setSize({36, 40});
            leave->setTextureMapping({{952, 439}, {36, 40}});
            leave->setNormalStateNoTexture(true);
            leave->setRollover(true);
            leave->setEnabled(true);
        }
    }
    refreshButtons();
    slideFrameIn();
    after(selector(&InterfaceDialog::characterMoveInDidStop), d);
}

// Rows and their texts, sliding up from below the panel; answers the delay
// of the last row that shows in the panel (0 without one).
float InterfaceDialog::buildRows(float surplus) {
    const float h = GameEngine::screenHeight();
    GameEngine* e = engine();
    TEView* panel = view(kViewPanel);
    const CGRect panelRect = viewRect(panel);
    float lastDelay = 0;
    int visible = 0;
    // The index ties three things together: question i has view kViewRowFirst + i and text
    // kStringRowFirst + i, and a tap turns the ident back into i. Skipping a number here would
    // pick the wrong question.
    for (size_t i = 0; i < sentences_.size(); ++i) {
        const int n = static_cast<int>(i);
        const float y = h - (kTopOffset + kRowHeight * static_cast<float>(n)) + surplus;
        TEView* row = e ? e->allocViewWithIdent(kViewRowFirst + n) : nullptr;
        if (row) {
            row->setClip(panel);
            row->setAnchor(6);
            row->setSize({kPanelWidth, kRowHeight});
            row->setPosition({kColumnX, y});
            row->setNoTexture(true);
            row->setRollover(true);
            row->setEnabled(true);
            row->removeAllSounds();
            row->setSoundViewTouchUpInside(kSoundRowTap);
        }
        TileStringEngine* s = strings();
        TEString* text =
            s ? s->allocString(kStringRowFirst + n, TileStringEngine::kDefaultFontName, kRowFontSize, kPanelWidth, 1)
              : nullptr;
        // A text that cannot be had is left out: nothing waits on it.
        if (!text) continue;
        const TEAction* action = sentences_[i].get();
        text->setRenderOutline(true);
        text->setRenderShadow(false);
        text->setClip(panel);
        text->setRollover(row);
        // Grey marks a question already asked; it can still be tapped.
        text->setColor(isActionVariableTrue(action) ? kGrey : kWhite);
        text->setHighlightedColor(kHighlight);
        text->setAnchor(row ? row->anchor() : 6);
        text->setString("- " + action->localizedVerb());
        // Starts a whole list height below its place. The test further down uses the target, not
        // this start, to decide whether the row will show.
        text->setPosition({kColumnX, y - scrollHeight_});
        const CGPoint target{kColumnX, y};
        if (panel && meets(rectFromPosition(target, text->getFrame(), text->scale()), panelRect)) {
            const float delay = kRowFirstDelay + kRowStep * static_cast<float>(visible++);
            text->moveTo(target, kCurveRowIn, delay, kRowDuration, nullptr, nullptr);
            lastDelay = delay;
        } else {
            // Rows outside the panel are put in place within one frame and take no part in the
            // stagger, so a long list does not lengthen the wait.
            text->moveTo(target, kCurveRowIn, kRowFirstDelay, GameEngine::frameInterval(), nullptr, nullptr);
        }
    }
    return lastDelay;
}

void InterfaceDialog::slideFrameIn() {
    const float h = GameEngine::screenHeight();
    // LeftUp starts turned by 90 degrees, so its height is what reaches sideways. The larger of
    // the two measures pushes the three side pieces out by the same distance.
    const float m = std::max(widthOf(nodeLeft_.get()), heightOf(nodeLeftUp_.get()));
    if (TEAnchor* a = anchorOf(nodeKeyboard_.get())) {
        a->setPosition({0, -heightOf(nodeKeyboard_.get())});
        a->positionTo({0, -kKeyboardOffset}, kCurveIn, 0, kFrameDuration);
    }
    if (TEAnchor* a = anchorOf(nodeTitleBox_.get())) a->setPosition({a->position().x, h + heightOf(nodeTitleBox_.get())});
    const struct {
        TERenderMesh* mesh;
        float turn;
    } sides[] = {{nodeLeft_.get(), 0}, {nodeLeftUp_.get(), 90}, {nodeLeftDown_.get(), -90}};
    for (const auto& side : sides) {
        TEAnchor* a = anchorOf(side.mesh);
        if (!a) continue;
        const float y = a->position().y;
        a->setPosition({-m, y});
        a->positionTo({0, y}, kCurveIn, 0, kFrameDuration);
        if (side.turn != 0) {
            a->setRotation(side.turn);
            a->rotateTo(0, kCurveIn, 0, kFrameDuration);
        }
    }
    if (TEAnchor* a = anchorOf(nodeCursor_.get())) {
        const float y = a->position().y;
        a->setPosition({-widthOf(nodeCursor_.get()), y});
        a->positionTo({kCursorRestX, y}, kCurveIn, 0, kFrameDuration);
    }
}

void InterfaceDialog::characterMoveInDidStop() { unlock(); }

// ---- Taps and the list

void InterfaceDialog::viewTouchUpInside(TEView* v) {
    if (!v || !choice_ || !interface_) return;
    const int ident = v->ident();
    if (ident >= kViewRowFirst && ident < kViewRowFirst + kMaxRows) {
        const size_t i = static_cast<size_t>(ident - kViewRowFirst);
        if (keyboardAvailable_ || i >= sentences_.size()) return;
        Ref<TEAction> chosen = sentences_[i];
        // The list is cut down to the chosen question, which is how triggerChoice finds it after
        // the slide. The local reference keeps it alive while assign replaces the list.
        sentences_.assign(1, chosen);
        hideCharacterDidStopSelector(selector(&InterfaceDialog::triggerChoice));
    } else if (ident >= kViewKeyFirst && ident <= kViewKeyLast) {
        refreshKeyboardInput(v);
    } else if (ident == kViewToggle) {
        switchKeyboard();
    } else if (ident == kViewLeave) {
        hideCharacterDidStopSelector(selector(&InterfaceDialog::stopChoice));
    }
}

void InterfaceDialog::viewTouch(TEView* v, CGPoint) {
    if (v && v->ident() == kViewScroll && choice_) refreshChoicesFromScroll(v);
}

void InterfaceDialog::refreshChoicesFromScroll(TEView* scroll) {
    if (!scroll) return;
    // A growing offset moves the rows down. View and text are set to the same point, as the text
    // is what shows and the view is what takes the tap. Row numbers without a view or text are
    // passed over.
    const float o = scroll->getSubviewsOffsetValue();
    const float h = GameEngine::screenHeight();
    for (int i = 0; i < kMaxRows; ++i) {
        const CGPoint at{kColumnX, h - (kTopOffset + kRowHeight * static_cast<float>(i)) - o};
        if (TEView* row = view(kViewRowFirst + i)) row->setPosition(at);
        if (TEString* text = string(kStringRowFirst + i)) text->setPosition(at);
    }
}

CGRect InterfaceDialog::rectFromPosition(CGPoint p, CGRect f, CGPoint s) {
    // The frame's size is read as its far corner, measured from the position. With p.x 100, scale
    // 2, origin -10 and width 40 the result starts at 80 and is 2 * 50 = 100 wide, so it ends at
    // 180.
    return CGRectMake(p.x + s.x * f.origin.x, p.y + s.y * f.origin.y, s.x * (f.size.width - f.origin.x),
                      s.y * (f.size.height - f.origin.y));
}

// ---- The slide-out

void InterfaceDialog::hideCharacterDidStopSelector(SEL step) {
    // The step waits in didStopSelector_ until characterMoveOutDidStop; the lock keeps a second
    // tap from replacing it during the slide.
    lock();
    didStopSelector_ = step;
    dropKeyboardTouch();
    if (TEView* scroll = view(kViewScroll)) {
        // The rows are placed for the reset offset first, because the loop below reads the texts'
        // positions to tell which ones show and where they go.
        scroll->resetSubviewsOffset();
        refreshChoicesFromScroll(scroll);
    }
    float s = kShortFrameDelay, t = kShortTotal;
    if (!keyboardAvailable_) {
        const CGRect panelRect = viewRect(view(kViewPanel));
        const bool panel = view(kViewPanel) != nullptr;
        int visible = 0;
        float v = -1;
        for (int i = 0; i < kMaxRows; ++i) {
            TEString* text = string(kStringRowFirst + i);
            if (!text) continue;
            text->setRollover(nullptr);
            const CGPoint at = text->position();
            const CGPoint target{at.x, at.y + scrollHeight_};
            if (panel && meets(rectFromPosition(at, text->getFrame(), text->scale()), panelRect)) {
                const float delay = kRowStep * static_cast<float>(visible++);
                text->moveTo(target, kCurveRowOut, delay, kRowDuration, nullptr, nullptr);
                // v is the time at which the latest visible row finishes: with three rows the
                // delays are 0, 0.1 and 0.2, so v is 0.6. The frame then waits for it and the
                // whole slide ends at 1.2. With one or two rows the short times hold.
                v = kRowFirstDelay + delay;
            } else {
                text->moveTo(target, kCurveRowOut, 0, GameEngine::frameInterval(), nullptr, nullptr);
            }
        }
        if (v > 0.5f) {
            s = v;
            t = v + kTailAfterLastRow;
        }
    }
    alpha_.start(kCurveLinear, s, kFadeDuration, {1, 0, 0}, {0, 0, 0});
    if (TEString* word = string(kStringWord)) word->alphaTo(0, kCurveLinear, s, kWordFadeDuration, nullptr, nullptr);
    if (TEString* cursor = string(kStringCursor)) cursor->setHidden(true);

    const float h = GameEngine::screenHeight();
    const float m = std::max(widthOf(nodeLeft_.get()), heightOf(nodeLeftUp_.get()));
    if (TEAnchor* a = anchorOf(nodeKeyboard_.get()))
        a->positionTo({0, -heightOf(nodeKeyboard_.get())}, kCurveOut, s, kFrameDuration);
    if (TEAnchor* a = anchorOf(nodeTitleBox_.get()))
        a->positionTo({a->position().x, h + heightOf(nodeTitleBox_.get())}, kCurveOut, s, kFrameDuration);
    const struct {
        TERenderMesh* mesh;
        float turn;
    } sides[] = {{nodeLeft_.get(), 0}, {nodeLeftUp_.get(), 90}, {nodeLeftDown_.get(), -90}};
    for (const auto& side : sides) {
        TEAnchor* a = anchorOf(side.mesh);
        if (!a) continue;
        a->positionTo({-m, a->position().y}, kCurveOut, s, kFrameDuration);
        if (side.turn != 0) a->rotateTo(side.turn, kCurveOut, s, kFrameDuration);
    }
    if (TEAnchor* a = anchorOf(nodeCursor_.get()))
        a->positionTo({-widthOf(nodeCursor_.get()), a->position().y}, kCurveOut, s, kFrameDuration);

    keyboardInputAvailable_ = false;
    after(selector(&InterfaceDialog::characterMoveOutDidStop), t);
}

void InterfaceDialog::characterMoveOutDidStop() {
    Ref<InterfaceDialog> keep(this);
    interface_ = false;
    removeView();
    unlock();
    // Taken out before it runs, since the step may unload the dialog. The reference held above
    // keeps the object alive when the step is stopChoice and the caller lets go of the dialog in
    // its callback.
    const SEL step = didStopSelector_;
    didStopSelector_ = nullptr;
    if (step) (this->*step)();
}

void InterfaceDialog::removeView() {
    // The texts go before the views they are clipped by and take their highlight from. The last
    // loop relies on the idents from kViewToggle to kViewScroll being one unbroken block of this
    // dialog's views.
    if (TileStringEngine* s = strings()) {
        for (int i = 0; i < kMaxRows; ++i) s->releaseString(kStringRowFirst + i);
        s->releaseString(kStringWord);
        s->releaseString(kStringCursor);
    }
    if (GameEngine* e = engine()) {
        for (int i = 0; i < kMaxRows; ++i) e->removeViewWithIdent(kViewRowFirst + i);
        for (int k = kViewKeyFirst; k <= kViewKeyLast; ++k) e->removeViewWithIdent(k);
        for (int v = kViewToggle; v <= kViewScroll; ++v) e->removeViewWithIdent(v);
    }
}

// ---- Carrying out a question

void InterfaceDialog::triggerChoice() {
    removeView();
    GameEngine_Menu* f = flow();
    // Saved before the answer plays, so the stored game does not yet contain this question's
    // effects or its mark.
    if (f) f->saveGameState();
    TEAction* action = sentences_.empty() ? nullptr : sentences_.front().get();
    DialoguePlayer* player = f ? f->dialogEngine() : nullptr;
    if (action && player)
        player->startDialogFromAction(action, this, selector(&InterfaceDialog::triggerChoiceDidStop));
    else
        triggerChoiceDidStop();
}

void InterfaceDialog::triggerChoiceDidStop() {
    if (!choice_) return;
    Ref<InterfaceDialog> keep(this);
    Ref<TEAction> action = sentences_.empty() ? nullptr : sentences_.front();
    // Emptying the list marks the question as dealt with. When items are handed over without an
    // exit, this method is called a second time, finds no action and goes straight on to
    // showListAgain.
    sentences_.clear();
    GameEngine_Menu* f = flow();
    if (action) {
        TECondition* variable = action->variable();
        // The effects are applied the first time only, and the mark is set with them. The jumps,
        // items and store below are looked at on repeats too.
        if (!isActionVariableTrue(action.get())) {
            if (variable) variable->apply();
            actionVariableSetTrue(action.get());
        }
        if (TEScene* current = f ? f->scene() : nullptr) current->refreshFromVariables();
        // The order below decides when several are set: a scene change wins, and items are then
        // not handed over; an exit hands over its items first; a store request comes last. An exit
        // text of "1" closes, while "0" or a plain word reads as 0 and does not.
        const std::optional<std::string> gotoScene = variable ? variable->actionGoto() : std::nullopt;
        const std::optional<std::string> exitDialog = variable ? variable->actionExitDialog() : std::nullopt;
        const std::optional<std::string> item = variable ? variable->actionItem() : std::nullopt;
        const std::optional<std::string> store = variable ? variable->actioniTunes() : std::nullopt;
        if (gotoScene) {
            stopChoice();
            if (GameEngine_Menu* now = flow()) now->loadScene(*gotoScene);
            return;
        }
        if (exitDialog && leadingInteger(*exitDialog) == 1) {
            if (item)
                handOverItems(*item, selector(&InterfaceDialog::triggerChoiceDidStopStopChoie));
            else
                triggerChoiceDidStopStopChoie();
            return;
        }
        if (item) {
            handOverItems(*item, selector(&InterfaceDialog::triggerChoiceDidStop));
            return;
        }
        if (store) {
            // The store request never says that its page opened: the list
            // comes back at once, or once the store's alert has gone when
            // one shows (its buttons must stay on top and take the tap).
            if (f) f->launchiTunes(*store, 1);
            storeDidAsk();
            return;
        }
    }
    showListAgain();
}

void InterfaceDialog::storeDidAsk() {
    GameEngine_Menu* f = flow();
    const AlertView* alert = f ? f->interfaceAlertView() : nullptr;
    // Looks again next frame as long as the alert is up; with no alert the list comes back
    // directly.
    if (alert && alert->active())
        after(selector(&InterfaceDialog::storeDidAsk), 0);
    else
        showListAgain();
}

void InterfaceDialog::showListAgain() {
    // This lock bridges the wait until triggerChoiceDidStopDelay, which returns it just before
    // showCharacter takes its own.
    lock();
    if (GameEngine_Menu* f = flow()) f->setRenderMode(2);
    after(selector(&InterfaceDialog::triggerChoiceDidStopDelay), 0);
}

void InterfaceDialog::handOverItems(const std::string& names, SEL then) {
    // The step follows in either case: without a menu the dialog would otherwise be left with its
    // views gone and nothing to continue it.
    if (Ref<InterfaceMenu> menu{InterfaceObjects::shared().menu.get()})
        menu->pickedUpItem(names, this, then);
    else
        after(then, 0);
}

void InterfaceDialog::triggerChoiceDidStopStopChoie() { stopChoice(); }

void InterfaceDialog::triggerChoiceDidStopDelay() {
    unlock();
    showCharacter();
}

void InterfaceDialog::stopChoice() {
    Ref<InterfaceDialog> keep(this);
    // Copied before unload, which clears it, and performed last, so that the caller finds the
    // dialog closed and can open another one from the callback.
    const Callback done = didStopInvocation_;
    unload();
    choice_ = false;
    if (GameEngine_Menu* f = flow()) f->setRenderMode(1);
    done.perform();
}

void InterfaceDialog::unload() {
    // Cancelled first, so that no timed step runs on the emptied dialog. choice_ is left alone
    // here: loadDialog and stopChoice set it themselves afterwards.
    if (GameEngine* e = engine()) e->cancelPreviousPerformRequestsWithTarget(this);
    // The steps just cancelled would have given their locks back.
    while (heldLocks_ > 0) unlock();
    didStopInvocation_.clear();
    didStopSelector_ = nullptr;
    dialogIdent_.clear();
    sentences_.clear();
    if (Ref<TEScene> s = std::move(scene_)) s->unload();
    if (Ref<TEScene> s = std::move(customWords_)) s->unload();
    meshBatch_ = nullptr;
    nodeInterface_ = nullptr;
    nodeKeyboard_ = nodeTitleBox_ = nodeLeftUp_ = nodeLeftDown_ = nodeLeft_ = nodeCursor_ = nullptr;
    keyboardKeyNodes_.clear();
    keyboardTouch_ = nullptr;
    keyboardAvailable_ = false;
    keyboardInputAvailable_ = false;
    removeView();
    interface_ = false;
}

// ---- Marks

std::string InterfaceDialog::actionVariable(const TEAction* action) const {
    // Dialog "Bob" and key "Q1" give "Bob_Q1", so the same key in two dialogs has separate marks.
    // unload clears dialogIdent_, so a mark has to be read or set before that.
    return dialogIdent_ + "_" + (action ? action->keyForLocalization() : std::string());
}

bool InterfaceDialog::isActionVariableTrue(const TEAction* action) const {
    GameEngine_Menu* f = flow();
    return f && action && f->variableValueInteger(actionVariable(action)) == 1;
}

void InterfaceDialog::actionVariableSetTrue(const TEAction* action) {
    if (GameEngine_Menu* f = flow(); f && action) f->setVariable(actionVariable(action), 1);
}

// ---- Per frame

void InterfaceDialog::update() {
    if (!choice_) return;
    // A finger lifted while input was locked reaches no handler: its key goes dark.
    if (TouchSet lifted = GameEngine::liftedTouches({keyboardTouch_}); !lifted.empty()) touchesCancelled(lifted, nullptr);
    alpha_.step(GameEngine::deltaTime());
    if (TERenderMesh* picture = pictureMesh(scene_.get())) picture->setAlphaFloat(alpha_.value.x);
    alpha_.finishIfDone();
    GameEngine* e = engine();
    // Follows the list while it scrolls by itself. With input locked this is left out, since
    // setting positions would disturb the rows' slides.
    if (TEView* scroll = view(kViewScroll); scroll && e && e->userInteraction() == 0 &&
                                            scroll->getSubviewsOffset().animating)
        refreshChoicesFromScroll(scroll);
    if (TERenderNode* picture = scene_ ? scene_->rootNode() : nullptr) picture->update();
    // Rebuilt each frame. While the player has a dialog on, the interface nodes stay out of the
    // batch, so the frame is not drawn.
    if (meshBatch_) {
        meshBatch_->reset();
        GameEngine_Menu* f = flow();
        const DialoguePlayer* player = f ? f->dialogEngine() : nullptr;
        if (nodeInterface_ && !(player && player->dialog())) {
            nodeInterface_->update();
            meshBatch_->addNode(nodeInterface_.get());
        }
    }
    blinkCursor();
}

void InterfaceDialog::render() {
    // interface_ is false from the end of the slide-out until the list is built again, so neither
    // picture nor frame is drawn here while an answer plays.
    if (!choice_ || !interface_) return;
    if (TERenderNode* picture = scene_ ? scene_->rootNode() : nullptr) picture->render();
    if (meshBatch_) meshBatch_->render();
}
