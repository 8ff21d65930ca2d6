// Construction, lifecycle forwarding, the frame loop, game time and the
// delayed invocations.
#include "engine/GameEngine.h"

#include <algorithm>
#include <cmath>

#include "engine/GameEngine_Localization.h"
#include "engine/GameEngine_Services.h"
#include "engine/SoundEngine.h"
#include "engine/Utility.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/MovieAudio.h"
#include "platform/MoviePlayer.h"
#include "render/MovieLayer.h"
#include "render/Renderer.h"
#include "render/TileStringEngine.h"
#include "render/TEView.h"
#include "render/Texture2D.h"

namespace {
GameEngine* gEngine = nullptr;

constexpr float kFrameInterval60 = 1.0f / 60.0f;
constexpr float kFrameInterval30 = 1.0f / 30.0f;
constexpr float kMaxStep = 0.05f;
constexpr double kSlowDownInterval = 0.1;

// Frame loop and game time (one copy per process).
int gLoopMode = 0;
float gFrameInterval = kFrameInterval60;
float gDeltaTime = kFrameInterval60;
float gSmoothedStep = kFrameInterval60;
double gRawStep = 0;
double gLastFrameTime = 0;
unsigned gFrameNumber = 1;
int gPauseCounter = -1;
int gSpeedCounter = 0;

// Application shell.
float gScreenWidth = 480, gScreenHeight = 320;
int gActivationCounter = -1;
bool gAppActive = false;
bool gBlackScreen = false;

void nextFrameHandler(Object* target, SEL selector) {
    if (gEngine) gEngine->performTarget(target, selector, 0);
}

// What the renderer reads of the engine each frame.
class EngineRendererHost : public RendererHost {
public:
    explicit EngineRendererHost(GameEngine& engine) : engine_(engine) {}
    float deltaTime() const override { return GameEngine::deltaTime(); }
    bool needRefreshViews() const override { return engine_.needRefreshViews(); }
    bool needRefreshStrings() const override { return engine_.needRefreshStrings(); }
    bool isOrientationLandscapeLeft() const override { return engine_.isOrientationLandscapeLeft(); }
    CGSize screenSize() const override { return {GameEngine::screenWidth(), GameEngine::screenHeight()}; }
    CGSize surfaceSize() const override {
        if (GLSurfaceView* view = engine_.glView()) return view->surfaceSize();
        return {GameEngine::screenHeight(), GameEngine::screenWidth()};
    }
    void updateGame() override {
        if (FlowController* menu = engine_.gameEngineMenu()) menu->update();
    }

private:
    GameEngine& engine_;
};
}  // namespace

CGSize GLSurfaceView::surfaceSize() const { return {GameEngine::screenHeight(), GameEngine::screenWidth()}; }

// ---------------------------------------------------------------- requests

TEDelayedInvocation::TEDelayedInvocation(Object* target, SEL selector, float delay) : time_(delay) {
    // Without a target or a selector the request fires as nothing.
    if (target && selector) invocation_ = Callback{target, selector};
}

bool TEDelayedInvocation::updateAndInvoke(float dt) {
    time_ -= dt;
    if (time_ > 0) return false;
    // Taken out first, so that the callback's own cancels never match it and
    // it may schedule the same target and selector again.
    Callback call = invocation_;
    invocation_.clear();
    call.perform();
    return true;
}

// ---------------------------------------------------------------- construction

GameEngine* GameEngine::instance() { return gEngine; }

GameEngine::GameEngine(FlowControllerFactory makeFlowController) {
    Utility::OS_init();
    gEngine = this;
    // A new engine starts the run's clocks afresh.
    gLoopMode = 0;
    gFrameInterval = gDeltaTime = gSmoothedStep = kFrameInterval60;
    gRawStep = 0;
    gLastFrameTime = 0;
    gFrameNumber = 1;
    gPauseCounter = -1;
    gSpeedCounter = 0;
    gActivationCounter = -1;
    gAppActive = false;
    Utility::setNextFrameHandler(&nextFrameHandler);

    Utility::initRandom(true);
    movieStartTime_ = -1.0;
    movieSkip_ = false;
    allocWindowAndView();
    soundEngine_ = makeRef<SoundEngine>();
    accelerometer_ = std::make_unique<AccelerometerService>();
    arrayOfDelayedInvocation_.reserve(10);
    arrayOfDelayedInvocationToUpdate_.reserve(10);
    userInteraction_ = 0;
    arrayOfView_.reserve(100);
    arrayOfViewToUpdate_.reserve(100);
    viewSelectionDetection_ = false;
    if (makeFlowController) gameEngineMenu_ = makeFlowController();
    gameEngineLocalization_ = makeRef<GameEngine_Localization>();
}

GameEngine::~GameEngine() {
    unloadMoviePlayer();
    stopAccelerometer();
    didStopInvocation_.clear();
    if (mailComposer_) mailComposer_->setMailComposeDelegate(nullptr);
    mailComposer_.reset();
    if (mailTimer_) mailTimer_->invalidate();
    mailTimer_.reset();
    movieLayer_.reset();
    movieAudio_.reset();
    // The delegate may have released the renderer already.
    if (renderer_ && Renderer::shared() == renderer_ && renderer_->host() == rendererHost_.get())
        renderer_->setHost(nullptr);
    // The run loop does not retain its targets.
    if (displayLink_) displayLink_->invalidate();
    if (animationTimer_) animationTimer_->invalidate();
    displayLink_.reset();
    animationTimer_.reset();

    dictOfTouches_.clear();
    viewTouchMoveTouch_.reset();
    gameEngineMenu_.reset();
    gameEngineLocalization_.reset();
    viewTouchUpInsideView_.reset();
    viewTouchMoveView_.reset();
    arrayOfViewToUpdate_.clear();
    arrayOfView_.clear();
    dictOfView_.clear();
    arrayOfDelayedInvocationToUpdate_.clear();
    arrayOfDelayedInvocation_.clear();
    soundEngine_.reset();
    unloadMagGlass();
    releaseWindowAndView();
    if (gEngine == this) {
        gEngine = nullptr;
        Utility::setNextFrameHandler(nullptr);
    }
}

// allocWindowAndView and releaseWindowAndView: GameEngine_Window.cpp; the
// magnifying glass: GameEngine_MagGlass.cpp.

void GameEngine::setGameEngineMenu(Ref<FlowController> menu) { gameEngineMenu_ = std::move(menu); }
void GameEngine::setSoundEngine(Ref<SoundEngine> sound) { soundEngine_ = std::move(sound); }

void GameEngine::setRenderer(Renderer* renderer) {
    renderer_ = renderer;
    if (glView_) glView_->layoutIfNeeded();
    if (renderer_) {
        if (!rendererHost_) rendererHost_ = std::make_unique<EngineRendererHost>(*this);
        renderer_->setHost(rendererHost_.get());
        renderer_->configure();
        renderer_->initView();
    }
}

// ---------------------------------------------------------------- process-wide values

float GameEngine::deltaTime() { return gDeltaTime; }
unsigned GameEngine::frameNumber() { return gFrameNumber; }
bool GameEngine::lowFPS() { return Utility::OS_isLowFPSModel(); }
float GameEngine::frameInterval() { return gFrameInterval; }
float GameEngine::screenWidth() { return gScreenWidth; }
float GameEngine::screenHeight() { return gScreenHeight; }
void GameEngine::setScreenSize(float width, float height) {
    gScreenWidth = width;
    gScreenHeight = height;
}
bool GameEngine::isAppActive() { return gAppActive; }
bool GameEngine::blackScreen() { return gBlackScreen; }
void GameEngine::setBlackScreen(bool black) { gBlackScreen = black; }
int GameEngine::loopMode() { return gLoopMode; }
int GameEngine::pauseCounter() const { return gPauseCounter; }
int GameEngine::speedCounter() const { return gSpeedCounter; }

// ---------------------------------------------------------------- launch and lifecycle

void GameEngine::applicationDidFinishLaunching() {
    initAnimation();
    if (gameEngineLocalization_) gameEngineLocalization_->applicationDidFinishLaunching();
    if (gameEngineMenu_) gameEngineMenu_->loadSettings();
    if (gameEngineLocalization_) gameEngineLocalization_->loadInitialLocale();
    if (gameEngineMenu_) gameEngineMenu_->applicationDidFinishLaunching();
    initRenderWithMagGlass();
    if (soundEngine_) soundEngine_->applicationDidFinishLaunching();
}

void GameEngine::start() {
    if (TileStringEngine* strings = TileStringEngine::getInstance()) strings->releaseAllStrings();
    arrayOfViewToUpdate_.clear();
    releaseDrag();
    viewTouchMoveTriggerTap_ = false;
    std::vector<Ref<TEView>> views;
    views.swap(arrayOfView_);
    dictOfView_.clear();
    views.clear();
    userInteraction_ = 0;
    setNeedRefreshViews(true);
    setNeedRefreshStrings(true);
    if (gameEngineMenu_) gameEngineMenu_->startMainMenu();
}

void GameEngine::applicationDidBecomeActive() {
    if (++gActivationCounter != 0) return;
    if (soundEngine_) soundEngine_->setMute(soundEngine_->mute() + 1);
    if (gameEngineMenu_) gameEngineMenu_->applicationDidBecomeActive();
    resumeAnimation();
    gAppActive = true;
}

void GameEngine::applicationWillResignActive() {
    if (--gActivationCounter != -1) return;
    gAppActive = false;
    if (gameEngineMenu_) gameEngineMenu_->applicationWillResignActive();
    pauseAnimation();
    if (soundEngine_) soundEngine_->setMute(soundEngine_->mute() - 1);
}

void GameEngine::applicationDidEnterBackground() {
    if (glView_) glView_->flush();
    if (gameEngineMenu_) gameEngineMenu_->applicationDidEnterBackground();
    if (glView_) {
        glView_->releaseBuffers();
        glView_->flush();
    }
}

void GameEngine::applicationWillEnterForeground() {
    if (glView_) glView_->reallocBuffers();
    if (gameEngineMenu_) gameEngineMenu_->applicationWillEnterForeground();
    if (glView_) glView_->flush();
}

void GameEngine::applicationWillTerminate() {
    if (soundEngine_) soundEngine_->applicationWillTerminate();
    if (gameEngineMenu_) gameEngineMenu_->applicationWillTerminate();
}

void GameEngine::didReceiveMemoryWarning() {
    if (gameEngineLocalization_) gameEngineLocalization_->didReceiveMemoryWarning();
    if (gameEngineMenu_) gameEngineMenu_->didReceiveMemoryWarning();
    if (soundEngine_) soundEngine_->didReceiveMemoryWarning();
}

// ---------------------------------------------------------------- loop control

void GameEngine::initAnimation() {
    if (gLoopMode != 0) return;
    const bool slow = lowFPS();
    gLoopMode = !slow && RunLoop::main().displayLinkAvailable() ? 2 : 1;
    gFrameInterval = slow ? kFrameInterval30 : kFrameInterval60;
    gDeltaTime = gSmoothedStep = gFrameInterval;
}

void GameEngine::startAnimation() {
    gPauseCounter = 0;
    gLastFrameTime = 0;
    RunLoop& loop = RunLoop::main();
    if (gLoopMode == 2) {
        if (!displayLink_) {
            displayLink_ = loop.displayLink(this, selector(&GameEngine::update));
            if (displayLink_) {
                displayLink_->setFrameInterval(static_cast<int>(std::floor(gFrameInterval * 60)));
                displayLink_->addToRunLoop(loop);
            }
        }
    } else if (gLoopMode == 1) {
        if (!animationTimer_)
            animationTimer_ = loop.scheduledTimer(gFrameInterval, this, selector(&GameEngine::update), true);
    }
}

void GameEngine::stopAnimation() {
    gPauseCounter = 0;
    if (displayLink_) displayLink_->invalidate();
    displayLink_.reset();
    if (animationTimer_) animationTimer_->invalidate();
    animationTimer_.reset();
    gLastFrameTime = 0;
}

void GameEngine::pauseAnimation() {
    if (gPauseCounter == 0) stopAnimation();
    --gPauseCounter;
}

void GameEngine::resumeAnimation() {
    if (++gPauseCounter != 0) return;
    startAnimation();
    gLastFrameTime = 0;
}

void GameEngine::slowDownAnimation() {
    if (gLoopMode != 2) {
        if (gSpeedCounter == 0) {
            if (animationTimer_) {
                animationTimer_->invalidate();
                animationTimer_ = RunLoop::main().scheduledTimer(kSlowDownInterval, this,
                                                                 selector(&GameEngine::update), true);
            }
            gLastFrameTime = 0;
        }
    }
    --gSpeedCounter;
}

void GameEngine::speedUpAnimation() {
    if (++gSpeedCounter != 0) return;
    if (gLoopMode != 2 && animationTimer_) {
        animationTimer_->invalidate();
        animationTimer_ =
            RunLoop::main().scheduledTimer(gFrameInterval, this, selector(&GameEngine::update), true);
    }
    gLastFrameTime = 0;
}

// ---------------------------------------------------------------- one frame

void GameEngine::gameTimeStep() {
    const double now = Clock::absoluteTime();
    if (gLastFrameTime == 0) {
        gRawStep = gFrameInterval;
        gDeltaTime = gFrameInterval;
    } else {
        gRawStep = now - gLastFrameTime;
        // A frame that uploaded a texture counts as a long one, whatever it took.
        if (Texture2D::resetTextureUploaded()) gRawStep = kMaxStep;
        gSmoothedStep = static_cast<float>((gRawStep + 10.0 * static_cast<double>(gSmoothedStep)) / 11.0);
        const float capped = std::min(gSmoothedStep, kMaxStep);
        gDeltaTime = capped < gFrameInterval ? gFrameInterval : capped;
    }
    gLastFrameTime = now;
}

void GameEngine::updateDelayedInvocations() {
    arrayOfDelayedInvocationToUpdate_ = arrayOfDelayedInvocation_;
    for (size_t i = 0; i < arrayOfDelayedInvocationToUpdate_.size(); ++i) {
        TEDelayedInvocation* request = arrayOfDelayedInvocationToUpdate_[i].get();
        // Cancelled or replaced by an earlier callback of this pass.
        if (!request->queued_) continue;
        if (request->targetDied()) {
            removeRequest(request);
            continue;
        }
        if (request->updateAndInvoke(gDeltaTime)) removeRequest(request);
    }
    arrayOfDelayedInvocationToUpdate_.clear();
}

void GameEngine::updateViews() {
    arrayOfViewToUpdate_ = arrayOfView_;
    for (const Ref<TEView>& view : arrayOfViewToUpdate_) view->update();
    arrayOfViewToUpdate_.clear();
}

void GameEngine::update() {
    ++gFrameNumber;
    gameTimeStep();
    updateDelayedInvocations();
    updateViews();
    // Only while it lives: the delegate releases the renderer before the engine.
    if (renderer_ && Renderer::shared() == renderer_) {
        renderer_->update();
        renderer_->refresh();
    }
    refreshTaken_ = true;
    if (soundEngine_) soundEngine_->update();
    // The player runs between the game's step and its drawing, so that the
    // frame shows the movie's current picture and a request the player's
    // notifications schedule counts down from the next frame on.
    updateMoviePlayer();
    render();
    // What changed after the refresh (the movie player's notifications) is
    // drawn by the next frame's.
    needRefreshViews_ = viewsChangedAfterRefresh_;
    needRefreshStrings_ = stringsChangedAfterRefresh_;
    viewsChangedAfterRefresh_ = stringsChangedAfterRefresh_ = refreshTaken_ = false;
    movieStartWatchdog();
    arrayOfViewReplaced_.clear();
}

void GameEngine::render() {
    MagnifyingGlassCursor* finger = gameEngineMenu_ ? gameEngineMenu_->interfaceFinger() : nullptr;
    if (finger && finger->needRenderWithMagGlass())
        renderWithMagGlass();
    else if (gameEngineMenu_)
        gameEngineMenu_->render();
    if (gBlackScreen && glView_) glView_->clearToBlack();
    // The player's view lies above the GL layer: it is composed in last.
    drawMovie();
    if (glView_) glView_->swapBuffers();
}

// ---------------------------------------------------------------- delayed invocations

void GameEngine::performTarget(Object* target, SEL selector, float delay) {
    cancelPreviousPerformRequestsWithTarget(target, selector);
    arrayOfDelayedInvocation_.push_back(makeRef<TEDelayedInvocation>(target, selector, delay));
}

void GameEngine::removeRequest(TEDelayedInvocation* request) {
    auto it = std::find_if(arrayOfDelayedInvocation_.begin(), arrayOfDelayedInvocation_.end(),
                           [request](const Ref<TEDelayedInvocation>& r) { return r.get() == request; });
    request->queued_ = false;
    if (it != arrayOfDelayedInvocation_.end()) arrayOfDelayedInvocation_.erase(it);
}

void GameEngine::cancelPreviousPerformRequestsWithTarget(Object* target) {
    for (size_t i = arrayOfDelayedInvocation_.size(); i-- > 0;) {
        if (arrayOfDelayedInvocation_[i]->isTarget(target)) {
            arrayOfDelayedInvocation_[i]->queued_ = false;
            arrayOfDelayedInvocation_.erase(arrayOfDelayedInvocation_.begin() + static_cast<long>(i));
        }
    }
}

void GameEngine::cancelPreviousPerformRequestsWithTarget(Object* target, SEL selector) {
    for (auto it = arrayOfDelayedInvocation_.begin(); it != arrayOfDelayedInvocation_.end(); ++it) {
        if ((*it)->isTarget(target, selector)) {
            (*it)->queued_ = false;
            arrayOfDelayedInvocation_.erase(it);
            return;
        }
    }
}
