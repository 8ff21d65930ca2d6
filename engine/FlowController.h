#pragma once
// What the engine calls of the game above it. The game's flow controller and
// finger cursor implement these; the program hands the real ones to the
// engine, and the engine's own tests hand it small fakes.

#include <functional>
#include <optional>
#include <string>

#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/Touch.h"

class TEView;

// The finger cursor as the frame render asks it about the magnifying glass.
class MagnifyingGlassCursor {
public:
    virtual ~MagnifyingGlassCursor() = default;
    // YES while the glass is shown; a plain read.
    virtual bool needRenderWithMagGlass() const = 0;
    // The scene point under the finger that the lens magnifies (drawing space).
    virtual CGPoint renderMagGlassTouchLocation() const = 0;
    // Where the lens is drawn (drawing space).
    virtual CGPoint renderMagGlassLocation() const = 0;
};

class FlowController : public Object {
public:
    // ---- Touches that no view element took, and every move and cancellation;
    // a drag of a scrolling view (the move as a point) and a tap on a view.
    virtual void touchesBegan(const TouchSet& touches, Event* event) = 0;
    virtual void touchesMoved(const TouchSet& touches, Event* event) = 0;
    virtual void touchesEnded(const TouchSet& touches, Event* event) = 0;
    virtual void touchesCancelled(const TouchSet& touches, Event* event) = 0;
    virtual void viewTouchMoved(TEView* view, CGPoint move) = 0;
    virtual void viewTouchUpInside(TEView* view) = 0;

    // ---- The game's part of a frame
    virtual void update() = 0;
    virtual void render() = 0;
    // The scene layers alone, for the magnifying glass's capture.
    virtual void renderScene() {}

    // ---- Launch and lifecycle, forwarded by the engine
    virtual void loadSettings() = 0;
    virtual void startMainMenu() = 0;
    virtual void applicationDidFinishLaunching() = 0;
    virtual void applicationDidBecomeActive() = 0;
    virtual void applicationWillResignActive() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual void applicationWillTerminate() = 0;
    virtual void didReceiveMemoryWarning() = 0;

    // ---- Movie playback as the engine reports it
    virtual void moviePlayBackWillStart(const std::string& name) = 0;
    virtual void moviePlayBackDidStart() = 0;
    virtual void moviePlayBackDidFinish() = 0;

    // ---- The tell-a-friend texts
    virtual std::string tellAFriend_gameName() = 0;
    virtual std::string tellAFriend_gameAppId() = 0;
    virtual std::string tellAFriend_message() = 0;
    virtual std::optional<std::string> tellAFriend_moregames() = 0;

    // The finger cursor; null while there is none.
    virtual MagnifyingGlassCursor* interfaceFinger() const = 0;
};

// Makes the flow controller at its place in the engine's construction; the
// program supplies it, and an engine without one runs with no game.
using FlowControllerFactory = std::function<Ref<FlowController>()>;
