#pragma once
// The application object: launches the delegate, runs the main run loop with a
// backend, delivers touches to the key window and the platform's lifecycle to
// the delegate, and keeps the key window, the interaction-events switch, the
// status bar flags and the bundle's information property list.

#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/Object.h"
#include "platform/PropertyList.h"
#include "platform/Window.h"

class Application;

// The delegate's callbacks. The launch comes in one of two forms; the one with
// options, unless overridden, passes on to the plain one.
class ApplicationDelegate : public Object {
public:
    virtual bool applicationDidFinishLaunchingWithOptions(Application& app, const PlistDict& options) {
        applicationDidFinishLaunching(app);
        return true;
    }
    virtual void applicationDidFinishLaunching(Application& app) {}
    virtual void applicationDidBecomeActive(Application& app) {}
    virtual void applicationWillResignActive(Application& app) {}
    virtual void applicationDidEnterBackground(Application& app) {}
    virtual void applicationWillEnterForeground(Application& app) {}
    virtual void applicationWillTerminate(Application& app) {}
    virtual void applicationDidReceiveMemoryWarning(Application& app) {}
};

enum class StatusBarStyle { Default = 0, BlackOpaque = 1, BlackTranslucent = 2 };

class Application : public BackendEvents {
public:
    enum class State { NotLaunched, Inactive, Active, Background, Terminated };

    // The one application; it makes itself the shared one until destroyed.
    Application(Backend& backend, Ref<ApplicationDelegate> delegate);
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* shared();

    // Launches, then turns the main run loop until the backend quits; then the
    // application resigns and terminates. Answers the backend's exit status.
    int run();
    // The launch alone: finished launching, then the first activation.
    void launch();
    // Resignation (when active) and termination, once.
    void terminate();

    Backend& backend() const { return backend_; }
    ApplicationDelegate* delegate() const { return delegate_.get(); }
    State state() const { return state_; }

    Window* keyWindow() const { return keyWindow_; }
    void setKeyWindow(Window* window) { keyWindow_ = window; }
    void windowGone(Window* window);

    // While ignoring, touches are dropped before they reach a window. Nests.
    void beginIgnoringInteractionEvents() { ++ignoring_; }
    void endIgnoringInteractionEvents() {
        if (ignoring_ > 0) --ignoring_;
    }
    bool isIgnoringInteractionEvents() const { return ignoring_ > 0; }

    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }
    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle style) { statusBarStyle_ = style; }
    // The interface orientation (3 or 4): from "UIInterfaceOrientation" at
    // launch, then following the device when the key window's controller
    // accepts the turn.
    int statusBarOrientation() const { return statusBarOrientation_; }
    int deviceOrientationValue() const { return deviceOrientation_; }
    // The screen less the status bar while it shows (20 points on the
    // landscape top edge, a portrait side).
    CGRect applicationFrame() const;

    // "Info.plist" of the main bundle, read once at construction.
    const PlistValue& infoDictionary() const { return info_; }

    // The latest accelerometer sample, and who hears each new one (posted on
    // the main run loop). Audio-session interruptions are posted the same way.
    Acceleration acceleration() const { return acceleration_; }
    void setAccelerometerListener(Object* target, SEL selector) { accelerometer_ = {target, selector}; }
    void setInterruptionListener(Object* target, SEL began, SEL ended);

    // ---- BackendEvents
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void acceleration(double x, double y, double z) override;
    void lifecycle(LifecycleEvent event) override;
    void deviceOrientation(bool landscapeLeft) override;

private:
    // The responder that receives touches now: the view under the first touch
    // in the key window (kept for the whole gesture).
    Responder* touchTarget(const TouchSet& touches);
    void becomeActive();
    void resignActive();
    void enterBackground();
    void enterForeground();
    void memoryWarning();

    Backend& backend_;
    Ref<ApplicationDelegate> delegate_;
    State state_ = State::NotLaunched;
    Window* keyWindow_ = nullptr;
    Ref<Responder> gestureTarget_;
    int ignoring_ = 0;
    bool statusBarHidden_ = false;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    int statusBarOrientation_ = InterfaceOrientationLandscapeRight;
    int deviceOrientation_ = InterfaceOrientationLandscapeRight;
    PlistValue info_;
    Acceleration acceleration_;
    Callback accelerometer_;
    Callback interruptionBegan_, interruptionEnded_;
};
