/*
 * Runs the phone as a state machine: off, switching on, on, switching off. An entry takes an input
 * lock and queues a step for the next frame; the blur-in follows, its end loads the art and starts
 * the slide, and the end of the slide gives the lock back. Timers and anchor moves report back by
 * selector, so the next stage starts from the previous one's completion and update() has to keep
 * stepping them. Screen changes work the same way, with a lock held while the old and new screens
 * slide. Art, views, strings and scene pointers live from loadNodes to unloadNodes, and the raw
 * pointers among them must be cleared together with their owners.
 */
#include "interface/InterfaceCellphone.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "engine/GameEngine.h"
#include "engine/GameEngine_Localization.h"
#include "engine/SoundEngine.h"
#include "game/GameEngine_Menu.h"
#include "platform/Backend.h"
#include "platform/Clock.h"
#include "platform/DateText.h"
#include "platform/Touch.h"
#include "render/TEString.h"
#include "render/TEView.h"
#include "render/TileStringEngine.h"
#include "render/Texture2D.h"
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

constexpr const char* kArchiveName = "InterfaceCellphone";
constexpr const char* kSceneName = "Cellphone";
constexpr const char* kFontName = "HelveticaNeue-Bold";

constexpr int kCurveLinear = 1;
constexpr int kCurveOut = 2;
constexpr int kCurveIn = 3;
constexpr int kCurveInOut = 4;

// The blur and the slide run one after the other on the way in, so switching on takes 0.5 + 1.0 =
// 1.5 seconds. On the way out they run together.
constexpr float kBlurInSeconds = 0.5f;
constexpr float kSlideSeconds = 1.0f;
constexpr float kScreenChangeSeconds = 1.0f;
constexpr float kSwitchOnTimerSeconds = 3.0f;
constexpr int kSoundTap = 3;

// Where the root rests: slid out to the right, and over the screen.
constexpr CGPoint kRootOut{960, 0};
constexpr CGPoint kRootIn{480, 0};

// The phone's buttons in the phone frame: ident, width, height, lower left corner.
struct ViewSpec {
    int ident;
    float width, height, x, y;
    int touchUpSound;
};
// The tabs sit 49.25 apart, at x = 64, 113.25, 162.5 and 211.75, and are 47 wide, which leaves a
// gap of 2.25. The shutter covers x 136 to 185 and y 111 to 160, so it overlaps the two middle
// tabs, which reach up to y 133.25. That works because refreshScreen enables the tabs and the
// shutter on different screens.
constexpr ViewSpec kViews[] = {
    {InterfaceCellphone::kViewShutter, 49, 49, 136, 111, 0},
    {InterfaceCellphone::kViewTabPhone, 47, 49.25f, 64, 84, kSoundTap},
    {InterfaceCellphone::kViewTabMessages, 47, 49.25f, 64 + 49.25f, 84, kSoundTap},
    {InterfaceCellphone::kViewTabContacts, 47, 49.25f, 64 + 2 * 49.25f, 84, kSoundTap},
    {InterfaceCellphone::kViewTabCamera, 47, 49.25f, 64 + 3 * 49.25f, 84, kSoundTap},
    {InterfaceCellphone::kViewHome, 42, 42, 140, 34, kSoundTap},
};

GameEngine* engine() { return GameEngine::instance(); }
GameEngine_Menu* flow() { return GameEngine_Menu::instance(); }
TileStringEngine* strings() { return TileStringEngine::getInstance(); }
// Null without an engine; callers check the result before using it.
TEView* view(int ident) { return engine() ? engine()->viewWithIdent(ident) : nullptr; }

// One NaN or infinity in the transform would spread into the position of each button computed from
// it, so all six terms are checked.
bool finite(const CGAffineTransform& t) {
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
           std::isfinite(t.tx) && std::isfinite(t.ty);
}

// The root's transform as it will be at load: none without a root or an anchor.
std::optional<CGAffineTransform> loadTransform(TERenderNode* root) {
    TEAnchor* anchor = root ? root->anchor() : nullptr;
    if (!anchor) return std::nullopt;
    // This moves the root it is given. canSwitchOn passes a throwaway copy, and the position
    // matches the one loadNodes sets before it places the buttons.
    anchor->setPosition(kRootOut);
    CGAffineTransform t = anchor->affineTransform();
    if (!finite(t)) return std::nullopt;
    return t;
}

// Today, as property-list dates count (from 2001-01-01 UTC).
PlistDate today() {
    constexpr double kUnixToReferenceDate = 978307200;
    const std::chrono::duration<double> sinceUnix = std::chrono::system_clock::now().time_since_epoch();
    // The system clock counts from 1970, so the seconds between the two epochs come off: a Unix
    // time of 978307200 gives 0, and one day later gives 86400.
    return PlistDate{sinceUnix.count() - kUnixToReferenceDate};
}

// Replaces the first "%@" and leaves later ones alone: "%@ (0)" with "Messages" gives "Messages
// (0)". A format without the mark comes back unchanged.
std::string fill(const std::string& format, const std::string& text) {
    std::string out = format;
    if (size_t at = out.find("%@"); at != std::string::npos) out.replace(at, 2, text);
    return out;
}

template <class T>
Ref<T> child(TERenderNode* root, const char* name) {
    // Gives a null Ref when the root is null, when no child has the name, or when the child is of
    // another type than T. Code that uses the node fields must allow for null.
    TERenderNode* node = root ? root->firstChildNamed(name) : nullptr;
    return Ref<T>(dynamic_cast<T*>(node));
}

}  // namespace

InterfaceCellphone::InterfaceCellphone() = default;

InterfaceCellphone::~InterfaceCellphone() {
    // Pending steps hold this object as their target, so they are cancelled before anything is
    // torn down.
    if (GameEngine* e = engine()) e->cancelPreviousPerformRequestsWithTarget(this);
    // The steps cancelled here, and those whose completions go with the
    // phone, would have given their locks back.
    while (heldLocks_ > 0) unlock();
    unload();
}

// The engine's value is a counter: 0 means input is open, and each lock lowers it by one. Two
// locks held at once bring it from 0 to -2, and both must be returned before touchesBegan accepts
// a finger again.
void InterfaceCellphone::lock() {
    ++heldLocks_;
    if (GameEngine* e = engine()) e->setUserInteraction(e->userInteraction() - 1);
}

void InterfaceCellphone::unlock() {
    // Without this check a surplus unlock would raise the engine's counter past what the phone
    // took and cancel a lock held by someone else.
    if (heldLocks_ <= 0) return;
    --heldLocks_;
    if (GameEngine* e = engine()) e->setUserInteraction(e->userInteraction() + 1);
}

// ---- Entries

bool InterfaceCellphone::canSwitchOn() const {
    // The queued flag covers the frame between an entry and switchOnDelayed, when state_ still
    // reads off. Without it a second entry in that frame would take another lock and replace the
    // first caller's completion.
    if (state_ != kStateOff || switchOnQueued_) return false;
    // The art must be there and place the phone somewhere, or the phone would
    // stay on without a home button to leave by. Read only, not started: no
    // texture is made for this look.
    Ref<Object> archived = unarchiveBundleArchive(kArchiveName);
    const bool usable = loadTransform(dynamic_cast<TERenderNode*>(archived.get())).has_value();
    discardArchiveRoot(std::move(archived));
    return usable;
}

void InterfaceCellphone::switchOn() { switchOnDidSwitchOffTarget(nullptr, nullptr); }

void InterfaceCellphone::switchOnDidSwitchOffTarget(Object* target, SEL selector) {
    // A refused entry does nothing at all: no lock is taken, and the given selector is not stored
    // or performed.
    if (canSwitchOn()) switchOnChecked(target, selector);
}

void InterfaceCellphone::switchOnChecked(Object* target, SEL selector) {
    lock();
    // A completion left from an earlier entry must not run for this one, so it is dropped even
    // when the new caller gives none.
    didSwitchOffInvocation_.clear();
    if (target && selector) didSwitchOffInvocation_ = Callback{Weak<Object>(target), selector};
    switchOnQueued_ = true;
    if (GameEngine* e = engine()) e->performTarget(this, ::selector(&InterfaceCellphone::switchOnDelayed), 0);
}

void InterfaceCellphone::checkAutoSwitchOn() {
    // A refused entry must not drop the requests of the switch-on under way.
    if (state_ != kStateOff || switchOnQueued_) return;
    // switchOnBlurDidStop picks the first screen from these two requests. A leftover would open
    // the phone on an old message or dial an old number.
    switchOnMessageReceived_.reset();
    switchOnCallNumber_.reset();
}

// ---- Switching on

void InterfaceCellphone::switchOnDelayed() {
    switchOnQueued_ = false;
    if (GameEngine_Menu* f = flow()) {
        // The mode is saved before it is overwritten, and put back by switchOffDidStop or
        // switchOnAbandon. The value -1 means nothing was saved, in which case they fall back to
        // mode 1.
        renderModeSaved_ = f->renderMode();
        PullDownMenu* menu = f->interfaceMenu();
        f->setRenderMode(!menu || menu->closed() ? 2 : 4);
    }
    blurTiming_.start(kCurveLinear, 0, kBlurInSeconds, {0, 0, 0}, {1, 0, 0}, this,
                      ::selector(&InterfaceCellphone::switchOnBlurDidStop));
    // update() returns early while the state is off, so without this change the blur would not
    // advance and its completion would never come.
    state_ = kStateSwitchingOn;
}

void InterfaceCellphone::switchOnBlurDidStop() {
    // Loading waits until the blur has finished. The root may still be missing afterwards, since
    // the archive is read again here, hence the check on the anchor.
    loadNodes();
    TEAnchor* anchor = rootNode_ ? rootNode_->anchor() : nullptr;
    if (!anchor) return switchOnAbandon();
    uint32_t first = kScreenHome;
    // A message takes precedence over a number for the first screen. With neither request the
    // phone opens at home.
    if (switchOnMessageReceived_) {
        messageArrival();
        first = kScreenMessage;
    } else if (switchOnCallNumber_) {
        keyboardInput_ = *switchOnCallNumber_;
        first = kScreenKeypad;
    }
    // Both sides start on the same screen, so no old screen is left over from the last time out.
    // refreshScreen reads currentscreen_, so it has to come after this.
    previousscreen_ = currentscreen_ = first;
    refreshScreen();
    render_ = true;
    // The phone is laid out for a device held upright: the window turns its
    // picture while the phone is out.
    screen::setUprightPortrait(true);
    anchor->positionTo(kRootIn, kCurveIn, kSlideSeconds, this, ::selector(&InterfaceCellphone::switchOnMoveDidStop));
}

void InterfaceCellphone::switchOnMoveDidStop() {
    state_ = kStateOn;
    // Gives back the lock taken in switchOnChecked. A dialled number holds a second one, returned
    // below before the call starts.
    unlock();
    if (switchOnCallNumber_) {
        unlock();  // the one callNumber took
        switchOnCallNumber_.reset();
        startCallFromKeyboard();
    }
}

// The archive went missing between the entry and its load: back off with the
// locks given back, the caller's completion performed.
void InterfaceCellphone::switchOnAbandon() {
    // This has to come before unloadNodes, which resets switchOnCallNumber_; afterwards there
    // would be no sign that a second lock is held.
    if (switchOnCallNumber_) unlock();
    unloadNodes();
    state_ = kStateOff;
    if (GameEngine_Menu* f = flow()) f->setRenderMode(renderModeSaved_ == -1 ? 1 : renderModeSaved_);
    renderModeSaved_ = -1;
    unlock();
    // The callback is copied and the field cleared before it runs, because the target may switch
    // the phone on again and store a new completion, which a later clear would wipe out.
    Callback done = didSwitchOffInvocation_;
    didSwitchOffInvocation_.clear();
    done.perform();
}

// ---- Switching off

void InterfaceCellphone::switchOff() {
    // Refused while the phone is still sliding in or already sliding out, so a repeated request
    // takes no second lock.
    if (state_ != kStateOn) return;
    lock();
    // The blur has no completion of its own. It lasts as long as the slide, and the end of the
    // slide is what finishes the switch-off.
    blurTiming_.start(kCurveLinear, 0, kSlideSeconds, {1, 0, 0}, {0, 0, 0});
    if (TEAnchor* anchor = rootNode_ ? rootNode_->anchor() : nullptr)
        anchor->positionTo(kRootOut, kCurveOut, kSlideSeconds, this, ::selector(&InterfaceCellphone::switchOffDidStop));
    state_ = kStateSwitchingOff;
}

// Only the end of the slide-out turns the phone off and gives its lock back;
// the completion is performed however this is reached.
void InterfaceCellphone::switchOffDidStop() {
    if (state_ == kStateSwitchingOff) {
        // The art goes before the completion is performed and the state is already off by then, so
        // the target finds a phone that can be switched on again.
        unloadNodes();
        state_ = kStateOff;
        if (GameEngine_Menu* f = flow()) f->setRenderMode(renderModeSaved_ == -1 ? 1 : renderModeSaved_);
        renderModeSaved_ = -1;
        switchOnTimer_ = kSwitchOnTimerSeconds;
        unlock();
    }
    Callback done = didSwitchOffInvocation_;
    didSwitchOffInvocation_.clear();
    done.perform();
}

// ---- Loading

void InterfaceCellphone::loadNodes() {
    // A loaded root means the views and strings exist already; loading again would allocate them a
    // second time under the same idents.
    if (rootNode_) return;
    scene_ = TEScene::sceneNamed(kSceneName);

    const double start = Clock::absoluteTime();
    rootNode_ = loadNodeArchive<TERenderNode>(kArchiveName);
    TERenderNode* root = rootNode_.get();
    TEAnchor* rootAnchor = root ? root->anchor() : nullptr;
    // The button positions below are computed from this resting place, so the root must be put
    // there first.
    if (rootAnchor) rootAnchor->setPosition(kRootOut);
    // Each child; one the archive left without an anchor gets a plain one over the root's frame.
    auto take = [&]<class Node>(Ref<Node>& field, const char* name) {
        field = child<Node>(root, name);
        if (field && !field->anchor()) {
            TEAnchor* a = field->ensureAnchor();
            a->setSize(rootAnchor ? rootAnchor->size() : CGSize{});
            a->setAnchor({0, 0});
            a->setPosition({0, 0});
        }
    };
    take(nodeCellphone_, "Cellphone");
    take(nodeHomeButtonHighlight_, "HomeButtonHighlight");
    take(nodeInfoView_, "InfoView");
    take(nodeTabBarView_, "TabBarView");
    take(nodeTabBarPhone_, "TabBarPhone");
    take(nodeTabBarMessages_, "TabBarMessages");
    take(nodeTabBarContacts_, "TabBarContacts");
    take(nodeTabBarCamera_, "TabBarCamera");
    take(nodeMessageSender_, "MessageSender");
    take(nodeMessageView_, "MessageView");
    take(nodeKeyboardView_, "KeyboardView");
    take(nodeKeyboardDigitHighlight_, "KeyboardDigitHighlight");
    take(nodeKeyboardCallHighlight_, "KeyboardCallHighlight");
    take(nodeContactView_, "ContactView");
    take(nodeContactHome_, "ContactHome");
    take(nodeContactAnna_, "ContactAnna");
    take(nodeContactFelicity_, "ContactFelicity");
    take(nodeContactJohn_, "ContactJohn");
    take(nodeContactDon_, "ContactDon");
    take(nodeContactTodd_, "ContactTodd");
    take(nodeContactBank_, "ContactBank");
    take(nodeContactVuzirer_, "ContactVuzirer");
    take(nodeCameraView_, "CameraView");
    take(nodeCameraButton_, "CameraButton");
    take(nodeCameraButtonHighlight_, "CameraButtonHighlight");
    // Fills the array so that the index is the digit itself: nodeDigit_[7] holds "Digit7".
    for (int d = 0; d < 10; ++d) take(nodeDigit_[d], ("Digit" + std::to_string(d)).c_str());
    take(nodeGlassEffect_, "GlassEffect");
    std::fprintf(stderr, "%s = %f\n", "load InterfaceCellphone", (Clock::absoluteTime() - start) * 1000.0);
    // Without art nothing more is made: the switch-on gives up.
    if (!rootAnchor) return;

    // The buttons, placed from the root's transform while it rests slid out.
    const CGAffineTransform t = rootAnchor ? rootAnchor->affineTransform() : CGAffineTransform{};
    if (GameEngine* e = engine())
        for (const ViewSpec& spec : kViews) {
            TEView* v = e->allocViewWithIdent(spec.ident);
            if (!v) continue;
            v->setAnchor(8);
            v->setNoTexture(true);
            v->setRollover(true);
            v->setEnabled(true);
            v->removeAllSounds();
            v->setSoundViewTouchUpInside(spec.touchUpSound);
            v->setSize({spec.width, spec.height});
            // Takes the button's corner from the phone frame through the root's transform, then
            // shifts x left by 320 and by the button's own width. The views are placed once here
            // and do not follow the root as it slides.
            v->setPosition({t.a * spec.x + t.c * spec.y + t.tx - 320 - spec.width, t.b * spec.x + t.d * spec.y + t.ty});
        }

    if (TileStringEngine* s = strings()) {
        auto make = [&](int ident, float size, float box, int lines) {
            TEString* str = s->allocString(ident, kFontName, size, box, lines);
            return Ref<TEString>(str);
        };
        infoStringPreviousScreen_ = make(kStringPreviousScreen, 18, 190, 1);
        TEString* first = infoStringPreviousScreen_.get();
        if (first) {
            first->setPerspective(false);
            first->setRenderOutline(false);
            first->setRenderShadow(false);
            first->setAnchor(1);
            first->setPosition({162, 174});
            first->setHidden(true);
            first->setString("");
        }
        // The others take the first one's flags.
        auto like = [&](TEString* str, int anchor, CGPoint position) {
            // Allocation may have failed for this string or for the first one. Without the first,
            // the fallbacks are the same values it would have been given: flags off and hidden.
            if (!str) return;
            str->setPerspective(first ? first->perspective() : false);
            str->setRenderOutline(first ? first->renderOutline() : false);
            str->setRenderShadow(first ? first->renderShadow() : false);
            str->setAnchor(anchor);
            str->setPosition(position);
            str->setHidden(first ? first->hidden() : true);
        };
        infoStringCurrentScreen_ = make(kStringCurrentScreen, 18, 190, 1);
        like(infoStringCurrentScreen_.get(), first ? first->anchor() : 1, first ? first->position() : CGPoint{162, 174});
        if (infoStringCurrentScreen_) infoStringCurrentScreen_->setString("");
        infoStringHomeScreen_ = make(kStringHomeScreen, 18, 190, 1);
        if (TEString* home = infoStringHomeScreen_.get()) {
            like(home, 1, {162, -7});
            GameEngine_Localization* l = GameEngine_Localization::instance();
            // Only the date is live; the time is fixed text. The line is built once per load, so a
            // phone left out past midnight keeps the old date.
            home->setString(fill("%@    09:07", mediumDateText(today(), l ? l->locale() : std::string())));
            s->addString(home, stringBufferHomeScreen_, 10);
        }
        infoStringMessageReceivedScreen_ = make(kStringMessageReceived, 14, 170, 8);
        like(infoStringMessageReceivedScreen_.get(), 6, {77, 124});
    }

    loadBatches();
    loadContacts();
}

void InterfaceCellphone::unloadNodes() {
    // The buttons and strings exist only with the art: while the phone is
    // off their idents may be another screen's.
    const bool loaded = rootNode_ && rootNode_->anchor();
    if (GameEngine* e = engine(); e && loaded)
        for (int ident : {kViewTabPhone, kViewTabMessages, kViewTabContacts, kViewTabCamera, kViewHome, kViewShutter})
            e->removeViewWithIdent(ident);
    if (TileStringEngine* s = strings(); s && loaded)
        for (int ident : {kStringHomeScreen, kStringMessageReceived, kStringPreviousScreen, kStringCurrentScreen})
            s->releaseString(ident);
    infoStringPreviousScreen_.reset();
    infoStringCurrentScreen_.reset();
    infoStringHomeScreen_.reset();
    infoStringMessageReceivedScreen_.reset();
    stringBooleanPreviousScreen_ = stringBooleanCurrentScreen_ = false;
    // contactArray_ and selectedContact_ are plain pointers to meshes held by the node fields, so
    // the contacts are let go before those fields are reset.
    unloadContacts();
    // A finger put down before the phone went away presses nothing on its next time out.
    cellphoneTouch_.reset();
    // render_ is set together with the upright mode in switchOnBlurDidStop. Testing it keeps an
    // abandoned switch-on, which never turned the mode on, from turning it off.
    if (render_) screen::setUprightPortrait(false);
    render_ = false;
    if (scene_) scene_->unload();
    scene_.reset();
    // These zones and actions belong to the scene just released. localizedString would go on using
    // a stale zone if its cache were not cleared.
    sceneZoneString_ = nullptr;
    sceneZoneCall_ = nullptr;
    sceneZoneCallEnded_ = nullptr;
    actionCallNumber_ = nullptr;
    actionCallEndedNumber_ = nullptr;
    switchOnMessageReceived_.reset();
    switchOnCallNumber_.reset();
    releaseCameraShot();
    if (rootNode_) rootNode_->unload();
    rootNode_.reset();
    unloadBatches();
    for (Ref<TERenderNode>* n : {&nodeCellphone_, &nodeHomeButtonHighlight_, &nodeInfoView_, &nodeTabBarView_,
                                 &nodeTabBarPhone_, &nodeTabBarMessages_, &nodeTabBarContacts_, &nodeTabBarCamera_,
                                 &nodeMessageSender_, &nodeMessageView_, &nodeKeyboardView_,
                                 &nodeKeyboardDigitHighlight_, &nodeKeyboardCallHighlight_, &nodeContactView_,
                                 &nodeCameraView_, &nodeCameraButton_, &nodeCameraButtonHighlight_, &nodeGlassEffect_})
        n->reset();
    for (Ref<TERenderMesh>* n : {&nodeContactHome_, &nodeContactAnna_, &nodeContactFelicity_, &nodeContactJohn_,
                                 &nodeContactDon_, &nodeContactTodd_, &nodeContactBank_, &nodeContactVuzirer_})
        n->reset();
    for (Ref<TERenderNode>& n : nodeDigit_) n.reset();
}

void InterfaceCellphone::unload() {
    // Dropped first, so a caller waiting for the switch-off is not called back when the phone is
    // torn down this way.
    didSwitchOffInvocation_.clear();
    unloadNodes();
    cellphoneTouch_.reset();
    keyboardInput_.clear();
    contactsTouchUnload();
}

// ---- Queries

bool InterfaceCellphone::isSwitchedOn() const { return state_ != kStateOff; }
// Reads 0 while off, whatever value the timing stopped at.
float InterfaceCellphone::sceneBlur() const { return state_ != kStateOff ? blurTiming_.value.x : 0.0f; }
TERenderNode* InterfaceCellphone::rootNode() const { return rootNode_.get(); }
void InterfaceCellphone::resetSwitchOnTimer() { switchOnTimer_ = kSwitchOnTimerSeconds; }

void InterfaceCellphone::update() {
    if (state_ == kStateOff) return;
    // Runs before the screens are rebuilt, so a finger that is gone no longer counts as a touch in
    // this frame.
    forgetLiftedTouches();
    blurTiming_.update(GameEngine::deltaTime());
    // The contacts are the root's children: its update steps them too, once.
    if (rootNode_) rootNode_->update();
    updateScreens();
}

// ---- Screens

void InterfaceCellphone::startTransitionToScreen(uint32_t screen, bool reverse) {
    // Leaves before the lock is taken, because no transition would start to give it back.
    if (screen == kScreenNone) return;
    lock();
    previousscreen_ = currentscreen_;
    currentscreen_ = screen;
    // Must follow the change of currentscreen_ and come before the slide starts: it hands the old
    // title to the outgoing side and fills in the incoming one.
    refreshScreen();
    // Going deeper runs the value from 0 to 1, and going back home runs it from 1 to 0, so the
    // same slide plays in the opposite direction.
    screentransition_.start(kCurveInOut, 0, kScreenChangeSeconds, {reverse ? 1.0f : 0.0f, 0, 0},
                            {reverse ? 0.0f : 1.0f, 0, 0}, this,
                            ::selector(&InterfaceCellphone::transitionToScreenDidStop));
}

void InterfaceCellphone::transitionToScreenDidStop() {
    unloadPreviousScreen();
    unlock();
}

void InterfaceCellphone::unloadPreviousScreen() {
    // The photo is kept until the slide has ended, because the camera screen is still visible
    // while it moves out.
    if (previousscreen_ == kScreenCamera) releaseCameraShot();
}

void InterfaceCellphone::refreshScreen() {
    const bool home = currentscreen_ == kScreenHome, camera = currentscreen_ == kScreenCamera;
    for (int ident : {kViewTabPhone, kViewTabMessages, kViewTabContacts, kViewTabCamera})
        if (TEView* v = view(ident)) {
            v->setEnabled(home);
            v->setHidden(!home);
        }
    if (TEView* v = view(kViewShutter)) {
        v->setEnabled(camera);
        v->setHidden(!camera);
    }
    // Copies the title before the current one is overwritten below; the other order would show the
    // new title on both sides.
    if (infoStringPreviousScreen_ && infoStringCurrentScreen_)
        infoStringPreviousScreen_->setString(infoStringCurrentScreen_->string());
    if (currentscreen_ == kScreenMessage) {
        // The message screen has no title. Its text goes into a string of its own, with a box of
        // up to 8 lines, and is built into its buffer here.
        if (infoStringCurrentScreen_) infoStringCurrentScreen_->setString("");
        if (TEString* text = infoStringMessageReceivedScreen_.get()) {
            text->setString(infoStringForScreen(kScreenMessage));
            if (TileStringEngine* s = strings()) s->addString(text, stringBufferMessageReceivedScreen_, 10);
        }
    } else if (infoStringCurrentScreen_) {
        infoStringCurrentScreen_->setString(infoStringForScreen(currentscreen_));
    }
    if (camera) reloadCameraShot();
}

std::string InterfaceCellphone::infoStringForScreen(uint32_t screen) const {
    switch (screen) {
        // The 0 is part of the format, as this screen is shown when no message is available. The
        // contacts title counts for real: a name X with 8 contacts gives "X (8)".
        case kScreenNoMessage: return fill("%@ (0)", localizedString("CellphoneMessages"));
        case kScreenMessage: {
            TEAction* action = firstMessageEvaluate(false);
            if (!action || action->dialogLines().empty() || !action->dialogLines().front()) return {};
            return action->dialogLines().front()->localizedDialog();
        }
        case kScreenContacts:
            return fill("%@ (", localizedString("CellphoneContacts")) + std::to_string(contactArray_.size()) + ")";
        case kScreenCalling: return localizedString("CellphoneCalling");
        default: return {};
    }
}

std::string InterfaceCellphone::localizedString(const std::string& key) const {
    // The zone is looked up on first use and cached. Only the first zone with this name is
    // searched, and unloadNodes clears the cache.
    if (!sceneZoneString_ && scene_)
        for (const Ref<TEZone>& zone : scene_->zones())
            if (zone && zone->localizedName() == "_STRING") {
                sceneZoneString_ = zone.get();
                break;
            }
    if (!sceneZoneString_) return {};
    for (const Ref<TEAction>& action : sceneZoneString_->actions()) {
        if (!action || action->dialogLines().empty() || !action->dialogLines().front()) continue;
        // The key is stored as the content of the action's condition, and the text is the action's
        // first dialog line. Actions without a line are passed over, so a later one with the same
        // key can still match.
        const TECondition* condition = action->condition();
        if (condition && condition->content() && *condition->content() == key)
            return action->dialogLines().front()->localizedDialog();
    }
    return {};
}

void InterfaceCellphone::tabBarTriggerButton(int ident) {
    // The range test relies on the four tab idents being consecutive, 11 to 14. It also lets the
    // switch below treat its default case as the camera.
    if (currentscreen_ != kScreenHome || ident < kViewTabPhone || ident > kViewTabCamera) return;
    if (SoundEngine* s = engine() ? engine()->soundEngine() : nullptr) s->startSoundIdent(kSoundTap);
    uint32_t to = kScreenNone;
    switch (ident) {
        case kViewTabPhone:
            // The keypad opens empty from the tab, whereas a number given at switch-on is put in
            // after loading and stays.
            keyboardInput_.clear();
            to = kScreenKeypad;
            break;
        case kViewTabMessages: to = firstMessageEvaluate(true) ? kScreenMessage : kScreenNoMessage; break;
        case kViewTabContacts:
            contactsTouchInit();
            to = kScreenContacts;
            break;
        default: to = kScreenCamera; break;
    }
    startTransitionToScreen(to, false);
}

void InterfaceCellphone::homeButtonTrigger() {
    // A phone that came out for a message goes straight away again from that message. If the
    // message was opened from the tab, the button leads back to the home screen first.
    if (currentscreen_ == kScreenHome || (currentscreen_ == kScreenMessage && switchOnMessageReceived_)) switchOff();
    else startTransitionToScreen(kScreenHome, true);
}

void InterfaceCellphone::viewTouchUpInside(TEView* v) {
    if (!v || state_ == kStateOff) return;
    switch (v->ident()) {
        case kViewShutter: cameraShutter(); break;
        case kViewTabPhone:
        case kViewTabMessages:
        case kViewTabContacts:
        case kViewTabCamera: tabBarTriggerButton(v->ident()); break;
        case kViewHome: homeButtonTrigger(); break;
        default: break;
    }
}

// ---- Touches

CGPoint InterfaceCellphone::cellphoneTouchLocation(Touch* touch) const {
    GameEngine* e = engine();
    TEAnchor* anchor = rootNode_ ? rootNode_->anchor() : nullptr;
    // (-1, -1) lies outside kContentRect, which starts at (65, 99), so a touch that cannot be
    // placed never grabs the contact list.
    if (!e || !touch || !anchor) return {-1, -1};
    const CGPoint g = e->locationInGLView(touch);
    const CGAffineTransform t = anchor->affineTransform();
    const float x = t.a * g.x + t.c * g.y + t.tx, y = t.b * g.x + t.d * g.y + t.ty;
    // Both axes are turned round within the 320 x 480 frame: a transformed point of (100, 300)
    // becomes (220, 180).
    return {320 - x, 480 - y};
}

void InterfaceCellphone::forgetLiftedTouches() {
    // Goes through the cancel path, so the keypad finger is dropped without pressing a key and the
    // contact list gets its cancel.
    if (TouchSet lifted = GameEngine::liftedTouches({cellphoneTouch_, contactsTouch_}); !lifted.empty())
        touchesCancelled(lifted, nullptr);
}

void InterfaceCellphone::touchesBegan(const TouchSet& touches, Event*) {
    // A kept touch whose end never arrived would block the new finger, because each slot takes one
    // touch at a time.
    forgetLiftedTouches();
    GameEngine* e = engine();
    if (state_ == kStateOff || !e || e->viewSelectionDetection() || e->userInteraction() != 0) return;
    // On the contact screen the first finger inside the list takes the list's slot. The general
    // slot below is then left empty, so one finger is not followed twice.
    if (currentscreen_ == kScreenContacts && !contactsTouch_)
        for (const Ref<Touch>& t : touches)
            if (t && CGRectContainsPoint(kContentRect, cellphoneTouchLocation(t.get()))) {
                contactsTouchBegan(t.get());
                break;
            }
    if (!contactsTouch_ && !cellphoneTouch_ && !touches.empty()) cellphoneTouch_ = *touches.begin();
}

void InterfaceCellphone::touchesMoved(const TouchSet& touches, Event*) {
    if (contactsTouch_ && touchSetContains(touches, contactsTouch_.get())) contactsTouchMoved();
}

void InterfaceCellphone::touchesEnded(const TouchSet& touches, Event*) {
    if (contactsTouch_ && touchSetContains(touches, contactsTouch_.get())) contactsTouchEndedCancel(false);
    if (cellphoneTouch_ && touchSetContains(touches, cellphoneTouch_.get())) {
        // The point is read while the touch is still held, and the slot is freed before the key
        // acts. Keys respond on release, and to where the finger is lifted rather than where it
        // came down.
        const CGPoint at = cellphoneTouchLocation(cellphoneTouch_.get());
        cellphoneTouch_.reset();
        if (currentscreen_ == kScreenKeypad) keyboardPress(at);
    }
}

void InterfaceCellphone::touchesCancelled(const TouchSet& touches, Event*) {
    if (contactsTouch_ && touchSetContains(touches, contactsTouch_.get())) contactsTouchEndedCancel(true);
    // Unlike touchesEnded, this forgets the finger without pressing the key beneath it.
    if (cellphoneTouch_ && touchSetContains(touches, cellphoneTouch_.get())) cellphoneTouch_.reset();
}
