#pragma once
// The game flow controller as far as the engine core calls it. The scenes,
// interface and puzzles that it drives come with the game flow; until then it
// owns only the finger cursor and does nothing with what it receives. The
// calls are virtual so that tests can listen to them.

#include <optional>
#include <string>

#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/Touch.h"

class InterfaceFinger;
class TEView;

class GameEngine_Menu : public Object {
public:
    GameEngine_Menu();
    ~GameEngine_Menu() override;

    // Touches that no view element took, and every move and cancellation.
    virtual void touchesBegan(const TouchSet& touches, Event* event);
    virtual void touchesMoved(const TouchSet& touches, Event* event);
    virtual void touchesEnded(const TouchSet& touches, Event* event);
    virtual void touchesCancelled(const TouchSet& touches, Event* event);
    // A drag of a scrolling view (the move as a point) and a tap on a view.
    virtual void viewTouchMoved(TEView* view, CGPoint move);
    virtual void viewTouchUpInside(TEView* view);

    virtual void update();
    virtual void render();

    virtual void loadSettings();
    virtual void startMainMenu();
    virtual void applicationDidFinishLaunching();
    virtual void applicationDidBecomeActive();
    virtual void applicationWillResignActive();
    virtual void applicationDidEnterBackground();
    virtual void applicationWillEnterForeground();
    virtual void applicationWillTerminate();
    virtual void didReceiveMemoryWarning();

    // Movie playback as the engine reports it.
    virtual void moviePlayBackWillStart(const std::string& name);
    virtual void moviePlayBackDidStart();
    virtual void moviePlayBackDidFinish();

    // The tell-a-friend texts.
    virtual std::string tellAFriend_gameName();
    virtual std::string tellAFriend_gameAppId();
    virtual std::string tellAFriend_message();
    virtual std::optional<std::string> tellAFriend_moregames();

    InterfaceFinger* interfaceFinger() const { return interfaceFinger_.get(); }

private:
    Ref<InterfaceFinger> interfaceFinger_;
};
