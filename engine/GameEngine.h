#pragma once
// The engine core: one instance for the whole run. It owns the sound engine,
// the flow controller (seen through the engine's own FlowController), the
// localization object, the delayed invocations, the touch table and the view
// registry, and runs the frame loop.

#include <cfloat>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/FlowController.h"
#include "engine/MagGlassAssets.h"
#include "platform/Data.h"
#include "platform/GL.h"
#include "platform/Geometry.h"
#include "platform/Mail.h"
#include "platform/Motion.h"
#include "platform/Object.h"
#include "platform/PropertyList.h"
#include "platform/RunLoop.h"
#include "platform/Touch.h"
#include "platform/Window.h"

class AccelerometerService;
class GameEngine_Localization;
class MovieLayer;
class MoviePlayer;
class OpenALMovieAudio;
class Renderer;
class RendererHost;
class SoundEngine;
class TEView;
class Texture2D;

// The OpenGL surface view as the engine drives it (EAGLView in the window layer).
class GLSurfaceView : public View {
public:
    explicit GLSurfaceView(CGRect frame = {}) : View(frame) {}
    virtual void apply() = 0;
    virtual void swapBuffers() = 0;
    virtual void releaseBuffers() = 0;
    virtual void reallocBuffers() = 0;
    void layoutIfNeeded() override = 0;
    // The surface in pixels (portrait); by default the drawing space turned upright.
    virtual CGSize surfaceSize() const;
    // Clears colour and depth of the bound surface (the black frames).
    virtual void clearToBlack() = 0;
    // Finishes the GL work sent so far.
    virtual void flush() = 0;
    // The surface's framebuffer object, bound again after drawing into a texture.
    virtual GLuint framebuffer() const { return 0; }
};

// One pending deferred call: target (weak, not retained), selector and a
// countdown in game time.
class TEDelayedInvocation : public Object {
public:
    TEDelayedInvocation(Object* target, SEL selector, float delay);
    // Counts down by dt; when due, takes the call out of itself, makes it and answers YES.
    bool updateAndInvoke(float dt);
    bool isTarget(const Object* target) const { return invocation_.isSet() && invocation_.target == target; }
    bool isTarget(const Object* target, SEL selector) const {
        return isTarget(target) && invocation_.selector == selector;
    }
    float time() const { return time_; }
    // The target has died: the request is dropped without counting down.
    bool targetDied() const { return invocation_.targetDied(); }

private:
    friend class GameEngine;
    Callback invocation_;
    float time_;
    bool queued_ = true;
};

class GameEngine : public Object, public MailComposeDelegate {
public:
    // The factory makes the game's flow controller (the program's composition
    // root supplies it); without one the engine runs with no game.
    explicit GameEngine(FlowControllerFactory makeFlowController = {});
    ~GameEngine() override;

    // The one engine; null before it is made and after it is destroyed.
    static GameEngine* instance();

    // ---- Game time
    static float deltaTime();
    static unsigned frameNumber();
    // The four slowest models: 30 frames per second on a timer.
    static bool lowFPS();
    // 1/60 s, or 1/30 s on the slow models once the loop is set up; the lower clamp of the step.
    static float frameInterval();

    // ---- Process-wide values of the application shell
    static float screenWidth();
    static float screenHeight();
    // The application layer writes the size it reads back from the GL viewport.
    static void setScreenSize(float width, float height);
    static bool isAppActive();
    // While set, every presented frame is cleared to black after it is drawn.
    static bool blackScreen();
    static void setBlackScreen(bool black);
    static bool orientationDetection() { return true; }

    // ---- Owned services. allocWindowAndView makes the window, the view
    // controller and the GL view (null when no GL context could be made; tests
    // install their own with setGlView).
    Window* mainWindow() const { return mainWindow_.get(); }
    GLSurfaceView* glView() const { return glView_.get(); }
    void setGlView(Ref<GLSurfaceView> view) { glView_ = std::move(view); }
    ViewControllerBase* viewController() const { return viewController_.get(); }
    int renderOrientation() const { return renderOrientation_; }
    bool isOrientationLandscapeLeft() const { return renderOrientation_ == 4; }
    Renderer* renderer() const { return renderer_; }
    SoundEngine* soundEngine() const { return soundEngine_.get(); }
    FlowController* gameEngineMenu() const { return gameEngineMenu_.get(); }
    GameEngine_Localization* gameEngineLocalization() const { return gameEngineLocalization_.get(); }
    // Replace the flow controller or the sound engine (tests listen to them this way).
    void setGameEngineMenu(Ref<FlowController> menu);
    void setSoundEngine(Ref<SoundEngine> sound);

    // ---- Launch and lifecycle
    void allocWindowAndView();
    // Not owned: the application delegate owns the renderer. The engine
    // becomes the renderer's host (game time, refresh flags, sizes, the game's update).
    void setRenderer(Renderer* renderer);
    void applicationDidFinishLaunching();
    void start();
    void firstUpdate() {}
    void applicationDidBecomeActive();
    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate();
    void didReceiveMemoryWarning();

    // ---- Frame loop
    void initAnimation();
    void startAnimation();
    void stopAnimation();
    void pauseAnimation();
    void resumeAnimation();
    void slowDownAnimation();
    void speedUpAnimation();
    void update();
    void render();
    // 0 not chosen, 1 repeating timer, 2 display link.
    static int loopMode();
    int pauseCounter() const;
    int speedCounter() const;
    bool animationRunning() const { return displayLink_ || animationTimer_; }
    RunLoop::Timer* animationTimer() const { return animationTimer_.get(); }
    RunLoop::DisplayLink* displayLink() const { return displayLink_.get(); }

    // Set from a change until the end of the frame whose refresh rebuilt the
    // batch; a change after that frame's refresh lasts into the next frame.
    bool needRefreshViews() const { return needRefreshViews_; }
    void setNeedRefreshViews(bool v) {
        needRefreshViews_ = v;
        viewsChangedAfterRefresh_ = v && refreshTaken_;
    }
    bool needRefreshStrings() const { return needRefreshStrings_; }
    void setNeedRefreshStrings(bool v) {
        needRefreshStrings_ = v;
        stringsChangedAfterRefresh_ = v && refreshTaken_;
    }

    // ---- Delayed invocations (game time; 0 = the next frame). One pending
    // request per target and selector: a new one replaces the old.
    void performTarget(Object* target, SEL selector, float delay);
    void cancelPreviousPerformRequestsWithTarget(Object* target);
    void cancelPreviousPerformRequestsWithTarget(Object* target, SEL selector);
    size_t pendingRequestCount() const { return arrayOfDelayedInvocation_.size(); }

    // ---- View registry
    TEView* allocViewWithIdent(int ident);
    void assignSoundsToView(TEView* view);
    TEView* viewWithIdent(int ident) const;
    void removeViewWithIdent(int ident);
    // Sorted by descending ident: the last element lies on top.
    const std::vector<Ref<TEView>>& arrayOfView() const { return arrayOfView_; }

    // ---- Touches
    bool viewSelectionDetection() const { return viewSelectionDetection_; }
    int userInteraction() const { return userInteraction_; }
    void setUserInteraction(int v) { userInteraction_ = v; }
    size_t touchCount() const { return dictOfTouches_.size(); }
    CGPoint lastTouchLocation() const { return lastTouchLocation_; }
    TEView* viewTouchMoveView() const { return viewTouchMoveView_.get(); }
    CGPoint locationInGLView(const Touch* touch) const;
    CGPoint previousLocationInGLView(const Touch* touch) const;
    // The same through the running engine, for the screens and puzzles;
    // `none` (the origin unless told) without an engine or without a touch.
    static CGPoint touchLocation(const Touch* touch, CGPoint none = {});
    static CGPoint previousTouchLocation(const Touch* touch, CGPoint none = {});
    // The first location of a touch in the table; (FLT_MAX, FLT_MAX) when unknown.
    CGPoint initialLocationInGLView(const Touch* touch) const;
    // Replaces the start point of a touch in the table (the pinch moves them
    // on); a touch not in the table is left out.
    void setInitialLocationInGLView(const Touch* touch, CGPoint location);
    const std::unordered_map<const Touch*, CGPoint>& dictOfTouches() const { return dictOfTouches_; }
    // Whether a touch is on the screen now. Its end or cancel leaves the table
    // even while input is locked, when no screen hears of it: a screen that
    // keeps a touch asks here to learn that it has gone.
    bool isTouchDown(const Touch* touch) const { return touch && dictOfTouches_.count(touch) != 0; }
    // Of the touches a screen keeps (null ones skipped), those that have left
    // the screen unheard; the screen lets them go as it does cancelled ones.
    // None without an engine.
    static TouchSet liftedTouches(const TouchSet& kept);

    void touchesBegan(const TouchSet& touches, Event* event);
    void touchesMoved(const TouchSet& touches, Event* event);
    void touchesEnded(const TouchSet& touches, Event* event);
    void touchesCancelled(const TouchSet& touches, Event* event);

    // ---- Scrolling containers
    bool viewTouchMoveEnded(TEView* view, CGPoint move, CGPoint location);
    // The correction that brings the view's scroll offset back into
    // [clip height - view height, 0]; *bouncing tells whether it is out of range.
    float autoAnimatingSubviewsOffsetValue(TEView* view, bool* bouncing) const;
    void autoAnimatingSubviewsOffsetDidStop(TEView* view);

    // A double tap with every finger lifted: skips a skippable movie.
    void viewDidDoubleTap(Object* sender);

    // ---- Saved files in Documents (each holds the file-access lock)
    // Writes a binary property list whose "bplist00" header is replaced by "0907".
    bool writePropertyList(const PlistValue& plist, const std::string& name);
    // Reads a file written by writePropertyList, or any standard property list.
    std::optional<PlistValue> readPropertyListFromFile(const std::string& name);
    bool copyFile(const std::string& source, const std::string& destination);
    bool removeFile(const std::string& name);
    bool fileExists(const std::string& name);

    // ---- Bundle resources
    // Full path of "<name>.<ext>" in the bundle; an empty extension means "dat".
    static std::optional<std::string> pathForResource(std::string_view name, std::string_view ext = {});
    // Reads a bundle file, its "-<locale>" (then "-French") variant when
    // `localized`, and unwraps the game-data container when `gameData`.
    static Data loadDataLocalized(bool localized, bool gameData, std::string_view name,
                                  std::string_view ext = {});

    // The 4-byte tag that replaces the 8-byte binary property-list header.
    static constexpr std::string_view kSavedFileTag = "0907";

    // ---- Movies (GameEngine_Movie.cpp)
    // Plays the bundle movie "<name>.mp4" and calls target's selector once it
    // has ended and the sound is back; a missing movie calls it in the next frame.
    void playMovie(const std::string& name, bool skip, Object* target, SEL selector);
    // Ends the movie early, as an end.
    void stopMovie();
    // Seconds into the movie; -1 without a player or with the full-screen kind.
    double movieCurrentPlaybackTime() const;
    // Puts a view (retained) above the movie; nothing without a player. Views
    // that draw themselves (MovieOverlayDrawable) are drawn over the picture.
    void movieAddSubview(Object* view);
    // Takes a view off the movie (released); it is not drawn from the next
    // frame. Nothing for a view that is not there.
    void movieRemoveSubview(Object* view);
    MoviePlayer* moviePlayer() const { return moviePlayer_.get(); }
    double movieStartTime() const { return movieStartTime_; }
    bool movieSkip() const { return movieSkip_; }
    View* movieOverlayView() const { return movieOverlayView_.get(); }
    // The full-screen-only player's own window, key while its movie plays.
    Window* moviePlayerWindow() const { return moviePlayerWindow_.get(); }
    const std::vector<Ref<Object>>& movieSubviews() const { return movieSubviews_; }
    // A movie of the embeddable kind waits for its prepared-to-play notification.
    static bool moviePlayPending();
    // Where movie sound goes; made on the sound engine's device kind at the
    // first movie unless installed first (tests give a loopback one).
    void setMovieAudio(std::unique_ptr<OpenALMovieAudio> audio);
    OpenALMovieAudio* movieAudio() const { return movieAudio_.get(); }

    // Player notifications (selectors of one argument: the player).
    void movieIsPreparedToPlayDidFinish(Object* player);
    void moviePreloadDidFinish(Object* player);
    void moviePlaybackDidFinish(Object* player);
    void moviePlaybackStateDidChange(Object* player) {}
    void movieLoadStateDidChange(Object* player) {}

    // ---- Magnifying glass (GameEngine_MagGlass.cpp)
    // The one-time set-up at launch: mask, capture texture, lens anchor and
    // lens vertices. Later calls do nothing.
    void initRenderWithMagGlass();
    // The frame while the finger cursor shows the glass: the scene into the
    // capture around the touched point, then the usual frame.
    void renderWithMagGlass();
    // The lens: the capture cut out by the mask, at the cursor's lens location.
    void renderMagGlassMesh();
    Texture2D* magGlassMaskTexture() const { return magGlassMaskTexture_.get(); }
    Texture2D* magGlassTexture() const { return magGlassTexture_.get(); }
    MagGlassLens* magGlassAnchor() const { return magGlassAnchor_.get(); }
    const tagGLboVT* magGlassVertexBuffer() const { return magGlassVertexBuffer_.get(); }
    size_t magGlassVertexBufferSize() const { return magGlassVertexBufferSize_; }
    unsigned magGlassVertexCount() const { return magGlassVertexCount_; }
    // Releases all of it; the set-up does not run again.
    void unloadMagGlass();

    // ---- Tell a friend (GameEngine_Mail.cpp)
    static bool isTellAFriendAvailable();
    // Shows the mail composer; target's selector runs once when it has gone,
    // or at once when mail is unavailable.
    void tellAFriendDidStopTarget(Object* target, SEL selector);
    void mailComposeController(MailComposeViewController* controller, MailComposeResult result,
                               const std::string& error) override;
    MailComposeViewController* mailComposer() const { return mailComposer_.get(); }

    // ---- Store links, accelerometer and vibration (GameEngine_Motion.cpp)
    void launchiTunes(const std::string& string, unsigned type);
    static std::optional<std::string> AppStoreIdFromAppName(std::string_view key);
    void startAccelerometer();
    void startAccelerometerShakeTarget(Object* target, SEL selector);
    void stopAccelerometer();
    void accelerometerRawValue(double out[3]) const;
    void accelerometerValue(double out[3]) const;
    void startVibration();
    bool accelerometerEnabled() const;
    // The shake low-pass vector; (0, 0, -1) while stopped.
    Acceleration accelerometerShake() const;
    AccelerometerService* accelerometerService() const { return accelerometer_.get(); }

private:
    void gameTimeStep();
    void updateDelayedInvocations();
    void updateViews();
    void removeRequest(TEDelayedInvocation* request);
    void sortViews();
    void releaseWindowAndView();

    void movieStartWatchdog();

    // Movie playback.
    void unloadMoviePlayer();
    void playMovieDidStop();
    void playMovieDidStopDelayed();
    void updateMoviePlayer();
    void drawMovie();
    void observeMovie(bool observe);
    // Mail.
    void tellAFriendComposerSheet();
    void mailUpdate();
    // Accelerometer samples between frames.
    void accelerometerUpdate();
    void scheduleAccelerometerTimer();

    // Touch dispatch helpers.
    void viewTouchMoveBegan(TEView* view, CGPoint location);
    bool viewTouchMoved(TEView* view, CGPoint move);
    bool viewTouchMoveNoMove() const;
    void releaseDrag();
    void clearAllHighlights();
    void playSound(int ident);
    void startSoundViewTouchInsideDelayed(TEView* view);
    void startSoundViewTouchInsideDelayedSelector();
    void cancelStartSoundViewTouchInsideDelayed();
    void viewTouchUpInside(TEView* view);
    void viewTouchUpInsideSelector();

    Ref<Window> mainWindow_;
    Ref<GLSurfaceView> glView_;
    Ref<ViewControllerBase> viewController_;
    Renderer* renderer_ = nullptr;
    std::unique_ptr<RendererHost> rendererHost_;
    int renderOrientation_ = 3;
    Ref<SoundEngine> soundEngine_;
    Ref<FlowController> gameEngineMenu_;
    Ref<GameEngine_Localization> gameEngineLocalization_;

    Ref<RunLoop::DisplayLink> displayLink_;
    Ref<RunLoop::Timer> animationTimer_;

    std::vector<Ref<TEDelayedInvocation>> arrayOfDelayedInvocation_;
    std::vector<Ref<TEDelayedInvocation>> arrayOfDelayedInvocationToUpdate_;
    bool needRefreshViews_ = false;
    bool needRefreshStrings_ = false;
    bool refreshTaken_ = false;  // this frame's refresh has run
    bool viewsChangedAfterRefresh_ = false;
    bool stringsChangedAfterRefresh_ = false;

    std::unordered_map<const Touch*, CGPoint> dictOfTouches_;
    CGPoint lastTouchLocation_{0, 0};
    std::map<int, Ref<TEView>> dictOfView_;
    std::vector<Ref<TEView>> arrayOfView_;
    // Views replaced by a second allocation of their ident, kept to the end
    // of the frame for callers still holding them.
    std::vector<Ref<TEView>> arrayOfViewReplaced_;
    std::vector<Ref<TEView>> arrayOfViewToUpdate_;
    bool viewSelectionDetection_ = false;
    Ref<TEView> viewTouchMoveView_;
    Ref<Touch> viewTouchMoveTouch_;
    CGPoint viewTouchMoveLastLocation_{0, 0};
    bool viewTouchMoveTriggerTap_ = false;
    int userInteraction_ = 0;
    int soundViewTouchInsideIdent_ = 0;
    Ref<TEView> viewTouchUpInsideView_;

    Ref<MoviePlayer> moviePlayer_;
    double movieStartTime_ = -1.0;
    bool movieSkip_ = false;
    Ref<View> movieOverlayView_;
    Ref<Window> moviePlayerWindow_;
    Callback didStopInvocation_;
    bool movieViewShown_ = false;  // the player's picture lies over the game
    bool movieSoundBackPending_ = false;  // an ended movie waits to give the sound back
    std::vector<Ref<Object>> movieSubviews_;
    std::unique_ptr<OpenALMovieAudio> movieAudio_;
    std::unique_ptr<MovieLayer> movieLayer_;

    Ref<MailComposeViewController> mailComposer_;
    Ref<RunLoop::Timer> mailTimer_;

    std::unique_ptr<AccelerometerService> accelerometer_;
    Ref<RunLoop::Timer> accelerometerTimer_;

    // The magnifying glass.
    struct AlignedFree {
        void operator()(tagGLboVT* p) const;
    };
    bool magGlassSetUpPending_ = true;
    Ref<Texture2D> magGlassMaskTexture_;
    Ref<Texture2D> magGlassTexture_;  // the capture; its framebuffer is nameA
    Ref<MagGlassLens> magGlassAnchor_;
    std::unique_ptr<tagGLboVT[], AlignedFree> magGlassVertexBuffer_;
    size_t magGlassVertexBufferSize_ = 0;
    unsigned magGlassVertexCount_ = 0;
};
