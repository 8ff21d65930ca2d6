#include "engine/Project0907e02AppDelegate.h"

#include "engine/Utility.h"
#include "platform/Bundle.h"

namespace {
bool gFirstRun = true;
bool gConfigured = false;
bool gPendingActivation = false;
}  // namespace

bool Project0907e02AppDelegate::firstRun() { return gFirstRun; }
bool Project0907e02AppDelegate::configured() { return gConfigured; }
bool Project0907e02AppDelegate::pendingActivation() { return gPendingActivation; }
void Project0907e02AppDelegate::resetLaunchStateForTesting() {
    gFirstRun = true;
    gConfigured = false;
    gPendingActivation = false;
}

Project0907e02AppDelegate::~Project0907e02AppDelegate() {
    // A configureDelayed still waiting on the run loop must not find us gone.
    RunLoop::main().cancelPerforms(this);
    if (gameEngine_) gameEngine_->stopAnimation();
    renderer_.reset();
    gameEngine_.reset();
    splash_.reset();
}

Ref<GameEngine> Project0907e02AppDelegate::createEngine() { return makeRef<GameEngine>(makeFlowController_); }

bool Project0907e02AppDelegate::applicationDidFinishLaunchingWithOptions(Application&, const PlistDict&) {
    configure();
    return true;
}

void Project0907e02AppDelegate::applicationDidFinishLaunching(Application&) { configure(); }

void Project0907e02AppDelegate::configure() {
    if (!gFirstRun) return;
    gFirstRun = false;
    Utility::OS_init();
    Application* app = Application::shared();
    if (GameEngine::lowFPS() && app) {
        app->beginIgnoringInteractionEvents();
        const std::optional<std::string> image = Bundle::main().pathForResource("Default", "png");
        splash_ = makeRef<Window>(Screen::bounds());
        splash_->addSubview(makeRef<ImageView>(Screen::bounds(), image.value_or("")).get());
        splash_->makeKeyAndVisible();
        app->setStatusBarHidden(true);
        // The splash shows for one turn of the run loop first.
        RunLoop::main().perform(this, selector(&Project0907e02AppDelegate::configureDelayed));
        return;
    }
    configureDelayed();
}

void Project0907e02AppDelegate::configureDelayed() {
    if (gameEngine_) return;
    Application* app = Application::shared();
    if (Window* key = app ? app->keyWindow() : nullptr; key && !key->subviews().empty()) {
        View* first = key->subviews().front().get();
        if (auto* splash = dynamic_cast<ImageView*>(first)) splash->setImage("");
        first->removeFromSuperview();
    }
    gameEngine_ = createEngine();
    renderer_ = makeRef<Renderer>();
    gameEngine_->setRenderer(renderer_.get());

    gameEngine_->applicationDidFinishLaunching();
    gameEngine_->start();
    // The first frame, drawn and presented before the frame loop runs.
    gameEngine_->update();
    gameEngine_->firstUpdate();

    if (app) {
        Window* main = gameEngine_->mainWindow();
        if (main && app->keyWindow() != main) main->makeKeyAndVisible();
        app->setStatusBarStyle(StatusBarStyle::BlackTranslucent);
        app->setStatusBarHidden(true);
    }
    if (gPendingActivation) gameEngine_->applicationDidBecomeActive();
    gConfigured = true;
    if (app && GameEngine::lowFPS()) app->endIgnoringInteractionEvents();
}

void Project0907e02AppDelegate::applicationDidBecomeActive(Application&) {
    if (!gConfigured) {
        gPendingActivation = true;
        return;
    }
    if (gameEngine_) gameEngine_->applicationDidBecomeActive();
}

void Project0907e02AppDelegate::applicationWillResignActive(Application&) {
    if (!gConfigured) {
        gPendingActivation = false;
        return;
    }
    if (gameEngine_) gameEngine_->applicationWillResignActive();
}

void Project0907e02AppDelegate::applicationDidEnterBackground(Application&) {
    if (gameEngine_ && Utility::OS_isMultitaskingSupported()) gameEngine_->applicationDidEnterBackground();
}

void Project0907e02AppDelegate::applicationWillEnterForeground(Application&) {
    if (gameEngine_) gameEngine_->applicationWillEnterForeground();
}

void Project0907e02AppDelegate::applicationWillTerminate(Application&) {
    if (!gameEngine_) return;
    gameEngine_->stopAnimation();
    gameEngine_->applicationWillTerminate();
}

void Project0907e02AppDelegate::applicationDidReceiveMemoryWarning(Application&) {
    if (gameEngine_) gameEngine_->didReceiveMemoryWarning();
}
