/*
 * Runs a modal alert box through show, answer and hide, driven by three timings that update steps
 * each frame. showWithType creates the message, the touch blocker and the buttons, then locks
 * input; showDidStop unlocks it. A tap on a button stores its ident in result_ and starts the
 * hide, which locks input again until hideDidStop clears the alert, unlocks and calls the stored
 * callback. active_, shown_ and result_ tell these phases apart, and the destructor uses them to
 * see whether a lock is still held.
 */
#include "interface/InterfaceAlertView.h"

#include <algorithm>

#include "engine/GameEngine.h"
#include "platform/GL.h"
#include "render/Renderer.h"
#include "render/TEString.h"
#include "render/TEView.h"
#include "render/TileStringEngine.h"
#include "scene/TEAnchor.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"
#include "scene/TERenderNode.h"

namespace {

constexpr int kCurveLinear = 1;
constexpr int kCurveBounceOut = 11;

// The show: the dimming and the box's fade, the grow-in, the message last.
constexpr float kShowDuration = 1.0f;
// The strings outside the alert are gone by 0.5, before the message begins to appear at 0.8.
constexpr float kStringsOutDuration = 0.5f;
// Delay and duration add up to kShowDuration (0.2 + 0.8 = 1), as do those of the message (0.8 +
// 0.2). Input opens when the fade of that length ends, so a longer sum would leave the box moving
// while it takes taps.
constexpr float kScaleDelay = 0.2f;
constexpr float kScaleDuration = 0.8f;
constexpr float kScaleStart = 0.01f;
constexpr float kMessageDelay = 0.8f;
constexpr float kMessageDuration = 0.2f;
// The hide: the other strings come back in its second half.
constexpr float kHideDuration = 0.3f;
constexpr float kMessageOutDuration = 0.2f;
// Again the sum matches the whole phase: 0.15 + 0.15 = 0.3, the hide's duration.
constexpr float kStringsBackDelay = 0.15f;
constexpr float kStringsBackDuration = 0.15f;

// On the 0 to 255 scale, reached when the fade value is 1.
constexpr float kDimmingAlpha = 160;

constexpr float kMessageFontSize = 16;
constexpr float kMessageBoxWidth = 190;
constexpr int kMessageLines = 5;

constexpr float kButtonY = 65;
// The continue button starts at kNoX and spans both others: 149 + 172 = 321, which is also the
// right edge of the yes button, 264 + 57.
constexpr float kYesX = 264, kNoX = 149;
constexpr CGSize kYesSize{57, 39}, kNoSize{56, 39}, kContinueSize{172, 39};
constexpr CGPoint kMessageAt{234, 170};

TileStringEngine* strings() { return TileStringEngine::getInstance(); }

TERenderMesh* childMesh(TERenderNode* node, std::string_view name) {
    // The cast is unchecked, so it relies on the named child mesh being a TERenderMesh.
    return node ? static_cast<TERenderMesh*>(node->firstChildMeshNamed(name)) : nullptr;
}

// The frame a mesh shows now gets that alpha byte; a change says so.
bool setFrameAlpha(TERenderMesh* mesh, uint8_t alpha) {
    TEMesh* frame = mesh ? mesh->currentMesh() : nullptr;
    // Reporting no change for an equal alpha keeps update from rebuilding the batch every frame.
    if (!frame || frame->alpha() == alpha) return false;
    frame->setAlpha(alpha);
    return true;
}

}  // namespace

InterfaceAlertView::InterfaceAlertView(TERenderNode* root) : batch_(makeRef<TEMeshBatch>()) {
    nodeRoot_ = Ref<TERenderNode>(root ? root->firstChildNamed("AlertView") : nullptr);
    if (TERenderNode* node = nodeRoot_.get()) {
        TEAnchor* anchor = node->ensureAnchor();
        // The box moves by the same offset that showWithType adds to the message and the buttons,
        // so picture and touch areas stay aligned.
        anchor->setPosition({anchor->position().x, anchor->position().y + verticalOffset_});
        meshFrame_ = childMesh(node, "Frame");
        meshButtonContinue_ = childMesh(node, "ButtonContinue");
        meshButtonContinueHighlight_ = childMesh(node, "ButtonContinueHighlight");
        meshButtonYesNo_ = childMesh(node, "ButtonYesNo");
        meshButtonNoHighlight_ = childMesh(node, "ButtonNoHighlight");
        meshButtonYesHighlight_ = childMesh(node, "ButtonYesHighlight");
        meshGlass_ = childMesh(node, "Glass");
    }
}

InterfaceAlertView::~InterfaceAlertView() {
    // An alert that goes mid-show or mid-hide gives its lock back.
    if (GameEngine* engine = active_ ? GameEngine::instance() : nullptr) {
        // The lock is held before showDidStop has run and again once an answer is stored. Between
        // the two, while the alert waits for a tap, there is nothing to give back. This must be
        // read before releaseResources clears the flags.
        if (!shown_ || result_ != kNoResult) engine->setUserInteraction(engine->userInteraction() + 1);
        engine->cancelPreviousPerformRequestsWithTarget(this);
    }
    releaseResources();
    timingFade_ = KtTiming{};
    timingStringAlpha_ = KtTiming{};
    timingScale_ = KtTiming{};
}

// The engine's value is a running count, changed by a delta and not overwritten, so locks taken
// elsewhere survive. Each -1 here needs exactly one +1 later.
void InterfaceAlertView::lockInput(int delta) {
    if (GameEngine* engine = GameEngine::instance()) engine->setUserInteraction(engine->userInteraction() + delta);
}

// ---- Show

void InterfaceAlertView::showWithType(int type, const std::string& message, Object* target, SEL1 selectorYes,
                                      SEL1 selectorNo, Object* context) {
    if (active_) {
        // A second alert is neither queued nor shown: its caller gets the "no" answer at once and
        // the running alert goes on untouched.
        performSelector(target, selectorNo, context);
        return;
    }
    releaseResources();
    active_ = true;
    type_ = type;
    // Target and context are held weakly, so an open alert does not keep them alive. Without a
    // target or selector the invocation stays empty, as releaseResources left it.
    if (target && selectorYes) didStopInvocationYes_ = {Weak<Object>(target), selectorYes, Weak<Object>(context)};
    if (target && selectorNo) didStopInvocationNo_ = {Weak<Object>(target), selectorNo, Weak<Object>(context)};

    if (TileStringEngine* engineStrings = strings()) {
        if (TEString* text = engineStrings->allocString(kStringMessage, TileStringEngine::kDefaultFontName,
                                                        kMessageFontSize, kMessageBoxWidth, kMessageLines)) {
            text->setRenderOutline(true);
            text->setRenderShadow(false);
            text->setAnchor(1);
            text->setPosition({kMessageAt.x, verticalOffset_ + kMessageAt.y});
            text->setString(message);
            // Starts invisible; the alphaTo further down brings it in after kMessageDelay.
            text->setAlpha(0);
        }
    }
    if (GameEngine* engine = GameEngine::instance()) {
        // Covers the whole screen. Its ident is none of the answers, so viewTouchUpInside ignores
        // a tap on it.
        if (TEView* blocker = engine->allocViewWithIdent(kViewBlocker)) {
            blocker->setAnchor(8);
            blocker->setPosition({0, 0});
            blocker->setSize({GameEngine::screenWidth(), GameEngine::screenHeight()});
            blocker->setNoTexture(true);
            blocker->setRollover(true);
            blocker->setEnabled(true);
            blocker->removeAllSounds();
        }
    }
    const float y = verticalOffset_ + kButtonY;
    // Type 0 has the single continue button; every other value asks yes or no.
    if (type_ == 0) {
        makeButton(kViewContinue, {kNoX, y}, kContinueSize);
    } else {
        makeButton(kViewYes, {kYesX, y}, kYesSize);
        makeButton(kViewNo, {kNoX, y}, kNoSize);
    }
    // fadeBoxNodes fades both button meshes alike, so the choice between them is made with the
    // alpha byte of their frames.
    setFrameAlpha(meshButtonContinue_, type_ == 0 ? 255 : 0);
    setFrameAlpha(meshButtonYesNo_, type_ == 0 ? 0 : 255);
    for (TERenderMesh* highlight : {meshButtonContinueHighlight_, meshButtonYesHighlight_, meshButtonNoHighlight_})
        setFrameAlpha(highlight, 0);

    // render draws only what the batch holds, so the next update must rebuild it for the new
    // buttons.
    batchRefresh_ = true;
    // Taken once per show and given back by showDidStop, or by the destructor if the alert goes
    // first.
    lockInput(-1);

    if (TEString* text = strings() ? strings()->stringWithIdent(kStringMessage) : nullptr)
        text->alphaTo(1, kCurveLinear, kMessageDelay, kMessageDuration, nullptr, nullptr);
    fadeBoxNodes(0, 1, kShowDuration);
    // This timing drives the dimming and also ends the show through its callback.
    timingFade_.start(kCurveLinear, 0, kShowDuration, {0, 0, 0}, {1, 0, 0}, this,
                      selector(&InterfaceAlertView::showDidStop));
    timingStringAlpha_.start(kCurveLinear, 0, kStringsOutDuration, {1, 0, 0}, {0, 0, 0});
    timingScale_.start(kCurveBounceOut, kScaleDelay, kScaleDuration, {kScaleStart, kScaleStart, 0}, {1, 1, 0});
    // The box is drawn small until its grow-in starts.
    if (TEAnchor* anchor = nodeRoot_ ? nodeRoot_->anchor() : nullptr) anchor->setScale({kScaleStart, kScaleStart});
}

void InterfaceAlertView::makeButton(int ident, CGPoint position, CGSize size) {
    GameEngine* engine = GameEngine::instance();
    TEView* view = engine ? engine->allocViewWithIdent(ident) : nullptr;
    if (!view) return;
    view->setAnchor(8);
    view->setPosition(position);
    view->setSize(size);
    view->setNoTexture(true);
    view->setRollover(true);
    view->setTouchUpInsideState(true);
    view->setEnabled(true);
}

// Fades the four lasting parts of the box; the highlights are left out because update sets them by
// touch. A negative start value keeps the present opacity, which is how hide calls it.
void InterfaceAlertView::fadeBoxNodes(float from, float to, float duration) {
    for (TERenderMesh* mesh : {meshFrame_, meshButtonContinue_, meshButtonYesNo_, meshGlass_}) {
        if (!mesh) continue;
        if (from >= 0) mesh->setAlphaFloat(from);
        mesh->alphaTo(to, kCurveLinear, 0, duration);
    }
}

void InterfaceAlertView::showDidStop() {
    // The callback comes deferred, so the state is checked again: a call after the alert has gone,
    // or a second one, would raise the input count once too often.
    if (!active_ || shown_) return;
    shown_ = true;
    lockInput(+1);
}

// ---- Per frame

void InterfaceAlertView::update() {
    if (!active_) return;
    const float dt = GameEngine::deltaTime();

    // Read before the step, so the frame in which the fade reaches its end still refreshes the
    // batch.
    const bool fading = timingFade_.animating;
    timingFade_.step(dt);
    if (fading) batchRefresh_ = true;

    const bool stringsFading = timingStringAlpha_.animating;
    timingStringAlpha_.step(dt);
    // Applied only while the timing runs, so outside a fade the alert leaves the alpha of the
    // strings alone. The message has its own fade, started in showWithType and hide.
    if (stringsFading)
        if (TileStringEngine* engineStrings = strings())
            engineStrings->setAlpha(timingStringAlpha_.value.x, kStringMessage);

    const bool scaling = timingScale_.animating;
    timingScale_.step(dt);
    if (scaling) {
        if (TEAnchor* anchor = nodeRoot_ ? nodeRoot_->anchor() : nullptr)
            anchor->setScale({timingScale_.value.x, timingScale_.value.y});
        batchRefresh_ = true;
    }
    // The end callbacks (showDidStop, hideDidStop) come in a later frame.
    timingFade_.finishIfDone();
    timingStringAlpha_.finishIfDone();
    timingScale_.finishIfDone();

    if (GameEngine* engine = GameEngine::instance()) {
        auto lit = [engine](int ident) {
            // A button that this type did not create has no view and counts as not lit.
            TEView* view = engine->viewWithIdent(ident);
            return view && view->rolloverHighlighted();
        };
        const bool continueType = type_ == 0;
        bool changed = false;
        // With |= all three calls run; a short-circuiting || would skip the remaining highlights
        // after the first change.
        changed |= setFrameAlpha(meshButtonContinueHighlight_, continueType && lit(kViewContinue) ? 255 : 0);
        changed |= setFrameAlpha(meshButtonYesHighlight_, !continueType && lit(kViewYes) ? 255 : 0);
        changed |= setFrameAlpha(meshButtonNoHighlight_, !continueType && lit(kViewNo) ? 255 : 0);
        if (changed) batchRefresh_ = true;
    }

    if (TERenderNode* node = nodeRoot_.get()) {
        node->update();
        // The rebuild comes after the node's update, so the batch takes in this frame's state, and
        // only when something visible has changed.
        if (batchRefresh_) {
            batchRefresh_ = false;
            batch_->reset();
            batch_->addNode(node);
        }
    } else {
        batchRefresh_ = false;
    }
}

void InterfaceAlertView::render() {
    if (!active_) return;
    Renderer* renderer = Renderer::shared();
    if (!renderer) return;
    if (const float dimming = timingFade_.value.x; dimming > 0) {
        // Halfway through the fade, at 0.5, this gives 160 * 0.5 = 80. The clamp keeps the value
        // within a byte for the cast below.
        const float a = std::clamp(kDimmingAlpha * dimming, 0.0f, 255.0f);
        const auto w = static_cast<GLshort>(GameEngine::screenWidth());
        const auto h = static_cast<GLshort>(GameEngine::screenHeight());
        const GLshort vertices[] = {0, 0, w, 0, 0, h, w, h};
        // Black premultiplied: only the alpha darkens what lies below.
        renderer->enableBlendNormalPremultipliedAlpha();
        renderer->enableTexture(false);
        renderer->enableClientStateVertexArray(true, false, false, false);
        gl::Color4ub(0, 0, 0, static_cast<GLubyte>(a));
        gl::VertexPointer(2, GL_SHORT, 0, vertices);
        gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // The current colour is GL state that outlasts this draw; left black, it could tint what
        // is drawn next.
        gl::Color4ub(255, 255, 255, 255);
    }
    // Drawn after the dimming, so the box itself is not darkened.
    batch_->render();
}

// ---- Taps and the hide

void InterfaceAlertView::viewTouchUpInside(TEView* view) {
    if (!view || !answering()) return;
    const int ident = view->ident();
    const bool continueType = type_ == 0;
    // Only buttons of the current type count as an answer.
    const bool ours = continueType ? ident == kViewContinue : ident == kViewYes || ident == kViewNo;
    if (!ours) return;
    // Stored before the hide starts, because hideDidStop needs it to pick the callback and the
    // destructor to know that input is locked again.
    result_ = ident;
    hide();
}

void InterfaceAlertView::hide() {
    lockInput(-1);
    if (TEString* text = strings() ? strings()->stringWithIdent(kStringMessage) : nullptr)
        text->alphaTo(0, kCurveLinear, 0, kMessageOutDuration, nullptr, nullptr);
    fadeBoxNodes(-1, 0, kHideDuration);
    // Mirrors the show: the dimming runs back from 1 to 0, and the callback ends the alert.
    timingFade_.start(kCurveLinear, 0, kHideDuration, {1, 0, 0}, {0, 0, 0}, this,
                      selector(&InterfaceAlertView::hideDidStop));
    timingStringAlpha_.start(kCurveLinear, kStringsBackDelay, kStringsBackDuration, {0, 0, 0}, {1, 0, 0});
}

void InterfaceAlertView::hideDidStop() {
    if (!active_ || result_ == kNoResult) return;
    // Copied, because releaseResources clears both invocations and result_. Continue has no
    // callback of its own and uses the yes one.
    const Invocation done = result_ == kViewNo ? didStopInvocationNo_ : didStopInvocationYes_;
    releaseResources();
    lockInput(+1);
    // Last: the alert is gone and input open, so the callback may show another.
    done.invoke();
}

// Ends the alert's state and removes its string and views, but leaves the input count to the
// caller. It runs before a show as well as after a hide, so it must work when nothing is there to
// release.
void InterfaceAlertView::releaseResources() {
    active_ = false;
    shown_ = false;
    type_ = 0;
    didStopInvocationYes_ = {};
    didStopInvocationNo_ = {};
    result_ = kNoResult;
    if (TileStringEngine* engineStrings = strings()) {
        engineStrings->releaseString(kStringMessage);
        // Also covers an alert destroyed before its hide could bring the other strings back.
        engineStrings->resetAlphaAllStrings();
    }
    if (GameEngine* engine = GameEngine::instance())
        for (int ident : {kViewYes, kViewNo, kViewContinue, kViewBlocker}) engine->removeViewWithIdent(ident);
}

std::optional<CGPoint> InterfaceAlertView::buttonCentre(Button button) const {
    if (!active_) return std::nullopt;
    const bool continueType = type_ == 0;
    int ident = kViewContinue;
    if (button == Button::Yes) ident = kViewYes;
    if (button == Button::No) ident = kViewNo;
    // Rejects a button the current type lacks: asking for Yes on type 0 compares true with false
    // and returns nothing.
    if (continueType != (ident == kViewContinue)) return std::nullopt;
    GameEngine* engine = GameEngine::instance();
    const TEView* view = engine ? engine->viewWithIdent(ident) : nullptr;
    if (!view) return std::nullopt;
    const CGPoint at = view->position();
    const CGSize size = view->size();
    // Anchor code 8: the view extends right and up from its position.
    return CGPoint{at.x + size.width / 2, at.y + size.height / 2};
}
