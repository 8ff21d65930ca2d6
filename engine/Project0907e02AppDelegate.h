#pragma once
// The application delegate: configures the game once, from whichever launch
// callback arrives, creates the engine and the renderer, runs the launch
// sequence that draws the first frame, and forwards the platform's lifecycle
// to the engine. On the slow models a splash window shows first and the
// configuration waits for the next turn of the run loop.

#include "engine/GameEngine.h"
#include "platform/Application.h"
#include "render/Renderer.h"

class Project0907e02AppDelegate : public ApplicationDelegate {
public:
    // The factory goes to the engine, which makes the flow controller with it.
    explicit Project0907e02AppDelegate(FlowControllerFactory makeFlowController = {})
        : makeFlowController_(std::move(makeFlowController)) {}
    ~Project0907e02AppDelegate() override;

    bool applicationDidFinishLaunchingWithOptions(Application& app, const PlistDict& options) override;
    void applicationDidFinishLaunching(Application& app) override;
    void applicationDidBecomeActive(Application& app) override;
    void applicationWillResignActive(Application& app) override;
    void applicationDidEnterBackground(Application& app) override;
    void applicationWillEnterForeground(Application& app) override;
    void applicationWillTerminate(Application& app) override;
    void applicationDidReceiveMemoryWarning(Application& app) override;

    void configure();
    void configureDelayed();

    GameEngine* gameEngine() const { return gameEngine_.get(); }
    Renderer* renderer() const { return renderer_.get(); }
    Window* splashWindow() const { return splash_.get(); }

    // The process-wide launch flags.
    static bool firstRun();
    static bool configured();
    static bool pendingActivation();
    // For tests: a fresh process's flags.
    static void resetLaunchStateForTesting();

protected:
    // Makes the engine; tests override it to listen to the engine's services.
    virtual Ref<GameEngine> createEngine();

private:
    FlowControllerFactory makeFlowController_;
    Ref<GameEngine> gameEngine_;
    Ref<Renderer> renderer_;
    Ref<Window> splash_;
};
