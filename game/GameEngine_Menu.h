#pragma once
// The game flow controller as far as the engine core calls it. The scenes,
// interface and puzzles that it drives come with the game flow; until then it
// owns only the finger cursor (made by the factory it is given) and does
// nothing with what it receives.

#include <optional>
#include <string>

#include "engine/FlowController.h"
#include "game/GameInterface.h"

class GameEngine_Menu : public FlowController {
public:
    explicit GameEngine_Menu(FingerCursorFactory makeFinger = {});
    ~GameEngine_Menu() override;

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void viewTouchMoved(TEView* view, CGPoint move) override;
    void viewTouchUpInside(TEView* view) override;

    void update() override;
    void render() override;

    void loadSettings() override;
    void startMainMenu() override;
    void applicationDidFinishLaunching() override;
    void applicationDidBecomeActive() override;
    void applicationWillResignActive() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationWillTerminate() override;
    void didReceiveMemoryWarning() override;

    void moviePlayBackWillStart(const std::string& name) override;
    void moviePlayBackDidStart() override;
    void moviePlayBackDidFinish() override;

    std::string tellAFriend_gameName() override;
    std::string tellAFriend_gameAppId() override;
    std::string tellAFriend_message() override;
    std::optional<std::string> tellAFriend_moregames() override;

    MagnifyingGlassCursor* interfaceFinger() const override { return interfaceFinger_.get(); }
    FingerCursor* fingerCursor() const { return interfaceFinger_.get(); }

private:
    Ref<FingerCursor> interfaceFinger_;
};
