#pragma once
// The game flow controller as far as the engine core calls it. The scenes,
// interface and puzzles that it drives come with the game flow; until then it
// owns only the finger cursor (made by the factory it is given) and does
// nothing with what it receives.

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Data.h"
#include "platform/Geometry.h"
#include "platform/PropertyList.h"
#include "platform/Touch.h"
#include "engine/FlowController.h"
#include "game/GameInterface.h"
#include "game/MiniGame.h"
#include "scene/SceneHost.h"
#include "scene/SceneVariables.h"
#include "scene/TERenderNode.h"
#include "scene/TEScene.h"
#include "scene/TESound.h"

class TEView;

// Game variables: string values by exact name. Hashed, since every condition
// piece of every frame looks one up.
using GameVariables = std::unordered_map<std::string, std::string>;

// The game variables together with the inventory order they imply, exchanged
// whole so that undoing a trial run of actions also undoes its pick-ups.
struct GameVariablesSnapshot {
    GameVariables variables;
    std::vector<std::string> inventoryItemOrder;
};

// The flow controller is the game's one variable store: it installs itself as
// the scene model's store while it lives.
// It is also what the current scene asks of the game (SceneHost), installed
// the same way.
class GameEngine_Menu : public FlowController, public SceneVariables, public SceneHost {
public:
    using InterfaceCrowbarFactory = std::function<Ref<SceneCrowbar>()>;

    explicit GameEngine_Menu(FingerCursorFactory makeFinger = {});
    ~GameEngine_Menu() override;

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void viewTouchMoved(TEView* view, CGPoint move) override;
    void viewTouchUpInside(TEView* view) override;

    void update() override;
    // With a scene: the scene, then the lens while the finger cursor shows the glass.
    void render() override;
    void renderScene() override;
    // Until scenes are loaded here, the tree drawn as the live scene.
    void setRenderSceneTree(Ref<TERenderNode> tree) { renderSceneTree_ = std::move(tree); }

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

    // Game state. Until the first reset there are no containers: every read
    // gives "0" (or nothing) and every write does nothing.
    void resetGameState();

    // Game variables: string values by exact name; unset reads "0".
    std::string variableValueString(const std::string& name) const override;
    // Leading whitespace, an optional sign and the leading digits; 0 when none.
    int variableValueInteger(const std::string& name) const override;
    bool variable(const std::string& name, bool equalsBoolean) const override;
    // An empty name is ignored. Storing an "Item" variable whose integer value
    // changes moves it to the end of the inventory order, or out of it at 0.
    void setVariable(const std::string& name, const std::string& value) override;
    void setVariable(const std::string& name, int value) override;
    // No value removes the variable (a scene change may have no other scene to name).
    void setVariableValueString(const std::string& name, const std::optional<std::string>& value);
    // The variable reads "0" again and leaves the inventory order.
    void removeVariable(const std::string& name) override;
    GameVariablesSnapshot allVariables() const;
    // Replaces every variable and the inventory order by the snapshot's.
    void restorVariablesFrom(const GameVariablesSnapshot& snapshot);
    static std::string itemVariable(const std::string& item) { return "Item" + item; }

    // The items held, in the order obtained or last changed.
    const std::vector<std::string>& inventoryItemOrderArray() const;
    // Characters in the order first met, each once.
    const std::vector<std::string>& characterInfoOrderArray() const;
    void dialogWithCharacter(const std::string& name);

    // Byte blocks by key, for puzzle state that is not a short string. A null
    // Data when the key holds none.
    Data miscDataForKey(const std::string& key) const;
    // Storing a null Data removes the key.
    void setMiscData(const Data& data, const std::string& key);
    void removeMiscDataForKey(const std::string& key);

    // ---- What the scene asks (GameEngine_Menu_Scene.cpp). Plain values the
    // scene change and the render composition will drive.
    std::string sceneName() const override { return sceneName_; }
    void setSceneName(std::string name) { sceneName_ = std::move(name); }
    int renderMode() const override { return renderMode_; }
    void setRenderMode(int mode) { renderMode_ = mode; }
    MiniGame* sceneMiniGame() const override { return sceneMiniGame_.get(); }
    void setSceneMiniGame(Ref<MiniGame> game) { sceneMiniGame_ = std::move(game); }
    // The crowbar is made by the factory the program hands over (the
    // interface lies above the flow controller); none without one.
    SceneCrowbar* interfaceCrowbar() const override { return interfaceCrowbar_.get(); }
    void setInterfaceCrowbarFactory(InterfaceCrowbarFactory factory);
    // Answers the lists last set.
    void ambianceToStart(std::vector<Ref<TESound>>& start, std::vector<Ref<TESound>>& stop,
                         const std::optional<std::string>& previousSceneName, const std::string& sceneName,
                         bool testCurrentScene) override;
    void setAmbiance(std::vector<Ref<TESound>> start, std::vector<Ref<TESound>> stop);
    void refreshMusic() override {}

    // ---- Showing a scene, until the scene change exists: startMainMenu
    // loads the start scene and shows it live (render mode 1); update and
    // render drive it under the view elements and strings.
    TEScene* scene() const { return scene_.get(); }
    const std::string& startSceneName() const { return startSceneName_; }
    void setStartSceneName(std::string name) { startSceneName_ = std::move(name); }
    // The demo's first scene.
    static constexpr const char* kDefaultStartScene = "Room0907Day";

private:
    // Installs the controller as the scene's host for its own lifetime.
    struct HostInstallation {
        explicit HostInstallation(SceneHost* host) : host(host) { SceneHost::setCurrent(host); }
        ~HostInstallation() {
            if (SceneHost::current() == host) SceneHost::setCurrent(nullptr);
        }
        SceneHost* host;
    };

    Ref<FingerCursor> interfaceFinger_;
    Ref<TERenderNode> renderSceneTree_;

    std::string sceneName_;
    std::string startSceneName_ = kDefaultStartScene;
    Ref<TEScene> scene_;
    int renderMode_ = 0;
    Ref<MiniGame> sceneMiniGame_;
    InterfaceCrowbarFactory makeInterfaceCrowbar_;
    Ref<SceneCrowbar> interfaceCrowbar_;
    std::vector<Ref<TESound>> ambianceToStart_;
    std::vector<Ref<TESound>> ambianceToStop_;
    HostInstallation hostInstallation_{this};

    // The game-state containers, all present or all absent.
    std::optional<GameVariables> variables_;
    std::optional<std::vector<std::string>> inventoryItemOrderArray_;
    std::optional<std::vector<std::string>> characterInfoOrderArray_;
    std::optional<PlistDict> miscDataDictionary_;
};
