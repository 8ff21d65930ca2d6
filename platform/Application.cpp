#include "platform/Application.h"

#include "platform/AudioSession.h"
#include "platform/Bundle.h"

namespace {
Application* gShared = nullptr;
constexpr float kStatusBarHeight = 20;

// Interruptions reach the audio session on the main run loop unless someone
// else listens.
class InterruptionForwarder : public Object {
public:
    void began() { AudioSession::beginInterruption(); }
    void ended() { AudioSession::endInterruption(); }
};

InterruptionForwarder& interruptionForwarder() {
    static InterruptionForwarder forwarder;
    return forwarder;
}
}  // namespace

Application* Application::shared() { return gShared; }

Application::Application(Backend& backend, Ref<ApplicationDelegate> delegate)
    : backend_(backend), delegate_(std::move(delegate)) {
    gShared = this;
    info_ = Bundle::main().infoDictionary();
    const PlistValue& orientation = info_["UIInterfaceOrientation"];
    const bool left = orientation.isString() && orientation.stringValue() == "UIInterfaceOrientationLandscapeLeft";
    statusBarOrientation_ = deviceOrientation_ = left ? InterfaceOrientationLandscapeLeft
                                                      : InterfaceOrientationLandscapeRight;
    // The game draws for the orientation it starts in; the view hierarchy
    // follows later turns of the device, so the picture keeps its way up.
    backend_.setLandscapeLeft(left);
    const PlistValue& hidden = info_["UIStatusBarHidden"];
    statusBarHidden_ = hidden.isBool() && hidden.boolValue();
    setInterruptionListener(&interruptionForwarder(), selector(&InterruptionForwarder::began),
                            selector(&InterruptionForwarder::ended));
}

Application::~Application() {
    accelerometer_.clear();
    interruptionBegan_.clear();
    interruptionEnded_.clear();
    gestureTarget_.reset();
    // The delegate owns the game, which owns windows that ask for us on the way out.
    delegate_.reset();
    if (gShared == this) gShared = nullptr;
}

void Application::windowGone(Window* window) {
    if (keyWindow_ == window) keyWindow_ = nullptr;
}

CGRect Application::applicationFrame() const {
    CGRect frame = Screen::bounds();
    if (statusBarHidden_) return frame;
    // The landscape top edge is the portrait right side in landscape right.
    frame.size.width -= kStatusBarHeight;
    if (statusBarOrientation_ == InterfaceOrientationLandscapeLeft) frame.origin.x = kStatusBarHeight;
    return frame;
}

void Application::setInterruptionListener(Object* target, SEL began, SEL ended) {
    interruptionBegan_ = {target, began};
    interruptionEnded_ = {target, ended};
}

// ---------------------------------------------------------------- run

int Application::run() {
    launch();
    RunLoop& loop = RunLoop::main();
    while (!backend_.quitRequested()) {
        backend_.pollEvents(*this);
        if (backend_.quitRequested()) break;
        backend_.runLoopTurn(loop);
    }
    terminate();
    return backend_.exitStatus();
}

void Application::launch() {
    if (state_ != State::NotLaunched) return;
    state_ = State::Inactive;
    if (delegate_) delegate_->applicationDidFinishLaunchingWithOptions(*this, PlistDict{});
    becomeActive();
}

void Application::terminate() {
    if (state_ == State::Terminated || state_ == State::NotLaunched) return;
    if (state_ == State::Active) resignActive();
    state_ = State::Terminated;
    if (delegate_) delegate_->applicationWillTerminate(*this);
}

// ---------------------------------------------------------------- lifecycle

void Application::becomeActive() {
    if (state_ != State::Inactive) return;
    state_ = State::Active;
    if (delegate_) delegate_->applicationDidBecomeActive(*this);
}

void Application::resignActive() {
    if (state_ != State::Active) return;
    state_ = State::Inactive;
    if (delegate_) delegate_->applicationWillResignActive(*this);
}

void Application::enterBackground() {
    if (state_ == State::Active) resignActive();
    if (state_ != State::Inactive) return;
    state_ = State::Background;
    if (delegate_) delegate_->applicationDidEnterBackground(*this);
}

void Application::enterForeground() {
    if (state_ != State::Background) return;
    state_ = State::Inactive;
    if (delegate_) delegate_->applicationWillEnterForeground(*this);
    becomeActive();
}

void Application::memoryWarning() {
    if (delegate_) delegate_->applicationDidReceiveMemoryWarning(*this);
    // Every controller hears it as well.
    for (ViewControllerBase* c : ViewControllerBase::allControllers()) c->didReceiveMemoryWarning();
}

void Application::lifecycle(LifecycleEvent event) {
    if (state_ == State::Terminated) return;
    switch (event) {
        case LifecycleEvent::Activate: return becomeActive();
        case LifecycleEvent::Resign: return resignActive();
        case LifecycleEvent::Background: return enterBackground();
        case LifecycleEvent::Foreground: return enterForeground();
        case LifecycleEvent::MemoryWarning: return memoryWarning();
        case LifecycleEvent::Terminate:
        case LifecycleEvent::Quit: return backend_.requestQuit();
        case LifecycleEvent::InterruptionBegin:
            if (interruptionBegan_.isSet())
                RunLoop::main().perform(interruptionBegan_.target.get(), interruptionBegan_.selector);
            return;
        case LifecycleEvent::InterruptionEnd:
            if (interruptionEnded_.isSet())
                RunLoop::main().perform(interruptionEnded_.target.get(), interruptionEnded_.selector);
            return;
    }
}

void Application::acceleration(double x, double y, double z) {
    acceleration_ = {x, y, z};
    if (accelerometer_.isSet()) RunLoop::main().perform(accelerometer_.target.get(), accelerometer_.selector);
}

void Application::deviceOrientation(bool landscapeLeft) {
    const int o = landscapeLeft ? InterfaceOrientationLandscapeLeft : InterfaceOrientationLandscapeRight;
    deviceOrientation_ = o;
    if (!keyWindow_ || o == statusBarOrientation_) return;
    for (const Ref<View>& v : keyWindow_->subviews()) {
        if (ViewControllerBase* c = v->viewController(); c && c->shouldAutorotateToInterfaceOrientation(o)) {
            statusBarOrientation_ = o;
            return;
        }
    }
}

// ---------------------------------------------------------------- touches

Responder* Application::touchTarget(const TouchSet& touches) {
    if (!gestureTarget_ && keyWindow_ && !touches.empty()) {
        View* hit = keyWindow_->hitTest(touches.front()->location());
        gestureTarget_ = Ref<Responder>(hit);
    }
    return gestureTarget_.get();
}

void Application::touchesBegan(const TouchSet& touches, Event* event) {
    if (isIgnoringInteractionEvents()) return;
    if (Responder* r = touchTarget(touches)) r->touchesBegan(touches, event);
}

void Application::touchesMoved(const TouchSet& touches, Event* event) {
    if (isIgnoringInteractionEvents() || !gestureTarget_) return;
    gestureTarget_->touchesMoved(touches, event);
}

namespace {
bool endsGesture(const TouchSet& touches, Event* event) {
    if (!event) return true;
    for (const Ref<Touch>& t : event->allTouches())
        if (!touchSetContains(touches, t.get())) return false;
    return true;
}
}  // namespace

void Application::touchesEnded(const TouchSet& touches, Event* event) {
    if (isIgnoringInteractionEvents() || !gestureTarget_) return;
    Ref<Responder> target = gestureTarget_;
    if (endsGesture(touches, event)) gestureTarget_.reset();
    target->touchesEnded(touches, event);
}

void Application::touchesCancelled(const TouchSet& touches, Event* event) {
    if (!gestureTarget_) return;
    Ref<Responder> target = gestureTarget_;
    if (endsGesture(touches, event)) gestureTarget_.reset();
    target->touchesCancelled(touches, event);
}
