// One action of a scene, carried out by the action runner: its condition,
// its variable (with any commands), its animation specs, its first line's
// sound mode and text, and the condition and variable of the scene's script
// action ("_AUTO", "_LOAD" or "_SHOW", by the input's length) come from the
// input, one per line. The finger composes the desk's popup (and a carried
// item's use) for a quick tap on it; the runner runs the action twice (with a completion, in that
// script's loop, and as the player's), the frames bounded, and the exit
// lookups run over the scene; then a direct touch lifted on the zone runs it.
//
// Each time: the runner never holds more than its one unit of the input
// lock, input is open once it is idle and once it is gone, no chain outlives
// the frame bound unless it waits on purpose, and the lookups leave every
// variable and the inventory order as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "game/DialoguePlayer.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceObjects.h"
#include "interface/InventoryItem.h"
#include "platform/Touch.h"
#include "platform/Clock.h"
#include "platform/GLRecorder.h"
#include "platform/KeyedArchive.h"
#include "platform/PropertyList.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/Url.h"
#include "scene/SceneArchive.h"
#include "scene/TEExitHotspot.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"
#include "tests/support/RecordPool.h"
#include "ScratchFolder.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    fprintf(stderr, "fuzz_action: %s\n", what);
    abort();
}

using fixture::Pool;
using fixture::Record;

struct Fields {
    std::string condition, variable, animationIn, animationOut, mode, text, autoCondition, autoVariable;
};

Fields fieldsOf(const uint8_t* data, size_t size) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size && parts.size() <= 8; ++i) {
        if (data[i] == '\n') parts.emplace_back();
        else parts.back() += static_cast<char>(data[i]);
    }
    parts.resize(8);
    return {parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6], parts[7]};
}

// The scene "Fuzz": a mesh "Door" with a two-key animation (and "Inner"
// under it), the zone "Desk" linked to the exit "Out" with the action, and an
// "_AUTO" zone with one action; an empty field leaves its key out.
std::string sceneFile(const Fields& f) {
    Pool p;
    Record& scene = p.make("TEScene");
    Record& camera = p.make("TEAnchor").num("AnchorDepth", 1).num("AnchorDepthRatio", 1).num("AnchorSizeW", 960)
                         .num("AnchorSizeH", 320).num("AnchorScaleX", 1).num("AnchorScaleY", 1);
    auto key = [&](int frame) {
        return &p.make("TEMeshAnimKey").num("MeshAnimKeyDurationMin", 0.05).num("MeshAnimKeyDurationMax", -1)
                    .num("MeshAnimKeyFrame", frame).num("MeshAnimKeyOpacity", 100);
    };
    Record& anim = p.make("TEMeshAnim").list("RenderMeshAnimKeys", {key(0), key(0)});
    Record& inner = p.make("TERenderMesh").str("RenderNodeName", "Inner").dict("RenderMeshDictionaryOfMeshAnim", {{"Open", &anim}});
    Record& door = p.make("TERenderMesh").str("RenderNodeName", "Door").list("RenderNodeChilds", {&inner})
                       .dict("RenderMeshDictionaryOfMeshAnim", {{"Open", &anim}});
    Record& root = p.make("TERenderNode").str("RenderNodeName", "Root").obj("RenderNodeAnchor", &camera)
                       .list("RenderNodeChilds", {&door});
    scene.obj("SceneRootNode", &root);

    auto condition = [&](const std::string& content) {
        return &p.make("TECondition").obj("ConditionScene", &scene).str("ConditionContent", content);
    };
    Record& desk = p.make("TEZone").str("ZoneIdent", "Desk").obj("ZoneScene", &scene).str("ZoneLinkedExitHotspotName", "Out");
    desk.list("ZonePoints", {&p.make("TEPoint").num("PointX", 100).num("PointY", 100),
                             &p.make("TEPoint").num("PointX", 200).num("PointY", 100),
                             &p.make("TEPoint").num("PointX", 200).num("PointY", 200)});
    Record& action = p.make("TEAction").str("ActionIdent", "Use").obj("ActionZone", &desk);
    if (!f.condition.empty()) action.obj("ActionCondition", condition(f.condition));
    if (!f.variable.empty()) action.obj("ActionVariable", condition(f.variable));
    if (!f.animationIn.empty()) action.str("ActionAnimationIn", f.animationIn);
    if (!f.animationOut.empty()) action.str("ActionAnimationOut", f.animationOut);
    Record& line = p.make("TEDialogLine").str("DialogLineIdent", "Line1").obj("DialogLineAction", &action);
    if (!f.mode.empty())
        line.obj("DialogLineSoundObject",
                 &p.make("TESound").str("SoundName", f.mode == "---" ? "---" : "Bell").str("SoundMode", f.mode)
                      .str("SoundVolume", "NORMAL"));
    action.list("ActionDialogLines", {&line});
    desk.list("ZoneActions", {&action});

    Record& autoZone = p.make("TEZone").str("ZoneIdent", "_AUTO").obj("ZoneScene", &scene).flag("ZoneScript", true);
    Record& follow = p.make("TEAction").str("ActionIdent", "Follow").obj("ActionZone", &autoZone);
    if (!f.autoCondition.empty()) follow.obj("ActionCondition", condition(f.autoCondition));
    if (!f.autoVariable.empty()) follow.obj("ActionVariable", condition(f.autoVariable));
    autoZone.list("ZoneActions", {&follow});
    scene.list("SceneZones", {&desk, &autoZone});
    scene.list("SceneExitHotspots", {&p.make("TEExitHotspot").obj("ExitHotspotScene", &scene)
                                          .str("ExitHotspotName", "Out").num("ExitHotspotPositionX", 0.5)
                                          .num("ExitHotspotPositionY", 0.5)});
    const std::optional<Data> archive = KeyedArchiver::archivedDataWithRootObject(&scene);
    return std::string(Utility::writeGameData(Utility::kGameDataIdentifier, archive ? *archive : Data{}).view());
}

// The script zone's name (it is "_AUTO", "_LOAD" or "_SHOW" to the scene).
std::string textsFile(const Fields& f, const std::string& scriptName) {
    PlistDict d;
    d.set("Desk_ZoneName", std::string("Desk"));
    d.set("_AUTO_ZoneName", scriptName);
    if (!f.text.empty()) d.set("Desk_Use_Line1_DialogLine_Dialog", f.text);
    // Text that is no UTF-8 makes no table: the zones are then nameless.
    const std::optional<std::vector<uint8_t>> table = PlistValue(std::move(d)).toBinary();
    return std::string(Utility::writeGameData(Utility::kGameDataIdentifier, table ? Data(*table) : Data{}).view());
}

// A dialogue that ends by itself in the next frame.
class QuickDialogue : public DialoguePlayer {
public:
    ~QuickDialogue() override {
        if (GameEngine* engine = GameEngine::instance()) engine->cancelPreviousPerformRequestsWithTarget(this);
    }
    void startDialogFromAction(TEAction*, bool, bool, bool, Object* target, SEL selector) override {
        done_ = Callback{Weak<Object>(target), selector};
        playing_ = true;
        if (GameEngine* engine = GameEngine::instance())
            engine->performTarget(this, ::selector(&QuickDialogue::finish), 0);
    }
    void finish() {
        playing_ = false;
        Callback done = done_;
        done_.clear();
        done.perform();
    }
    void update() override {}
    void render() override {}
    void viewTouchUpInside(TEView*) override {}
    bool dialog() const override { return playing_; }
    float sceneBlur() const override { return 0; }
    TEDialogCharacter* mainCharacter() const override { return nullptr; }
    const std::map<std::string, Ref<TEDialogCharacter>>& dialogCharacters() const override { return none_; }
    void touchesBegan(const TouchSet&, Event*) override {}
    void touchesMoved(const TouchSet&, Event*) override {}
    void touchesEnded(const TouchSet&, Event*) override {}
    void touchesCancelled(const TouchSet&, Event*) override {}

private:
    Callback done_;
    bool playing_ = false;
    std::map<std::string, Ref<TEDialogCharacter>> none_;
};

// The real screens, recorded where the runner finds them.
class Screens : public GameObjectFactory {
public:
    Ref<DialoguePlayer> makeDialogEngine() override { return makeRef<QuickDialogue>(); }
    Ref<AlertView> makeAlertView(TERenderNode* root) override { return keep(InterfaceObjects::shared().alertView, root); }
    Ref<GameOverScreen> makeGameOver() override { return keep(InterfaceObjects::shared().gameOver); }
    Ref<FingerCursor> makeFinger(TERenderNode* root) override { return keep(InterfaceObjects::shared().finger, root); }
    Ref<ChoiceDialog> makeDialog() override { return keep(InterfaceObjects::shared().dialog); }
    Ref<Cellphone> makeCellphone() override { return keep(InterfaceObjects::shared().cellphone); }
    Ref<CrowbarInteraction> makeCrowbar() override { return keep(InterfaceObjects::shared().crowbar); }
    Ref<PullDownMenu> makeMenu(TERenderNode* root) override { return keep(InterfaceObjects::shared().menu, root); }
    Ref<MiniGame> makeMiniGame(std::string_view) override { return nullptr; }
    Ref<MiniScript> makeMiniScript(std::string_view) override { return nullptr; }

private:
    template <class T, class... Args>
    static Ref<T> keep(Weak<T>& slot, Args&&... args) {
        Ref<T> made = makeRef<T>(std::forward<Args>(args)...);
        slot = made;
        return made;
    }
};

class QuietSound : public SoundEngine {
public:
    void startSoundVolumeLoop(const std::string&, float, bool) override {}
    void loadSound(const std::string&) override {}
};

class Completion : public Object {
public:
    void done() { ++count; }
    int count = 0;
};

struct Rig {
    Rig() {
        root = makeScratchFolder("fuzz_action");
        platformSettings().bundlePath = root + "/bundle";
        platformSettings().documentsPath = root + "/Documents";
        platformSettings().network = NetworkReachability::No;
        // A store page is only written down.
        urlSettings().openCommand = root + "/no-opener";
        std::filesystem::create_directories(platformSettings().bundlePath);
        registerSceneArchiveClasses();
        Clock::setSource(&clock);
        engine = std::make_unique<GameEngine>([] { return Ref<FlowController>(); });
        engine->setSoundEngine(makeRef<QuietSound>());
    }
    // The frame's delayed calls, then the game's step (no renderer: nothing
    // is drawn, and the text engine's font set-up stays out of the inputs).
    void frame() {
        clock.advance(1.0 / 60);
        engine->update();
        flow->update();
    }
    std::string root;
    GLRecorder gl;
    ManualClock clock{100.0};
    Ref<GameEngine_Menu> flow;
    std::unique_ptr<GameEngine> engine;
};

Rig& rig() {
    static Rig* r = new Rig;  // lives for the whole run
    return *r;
}

bool sameVariables(const GameVariablesSnapshot& a, const GameVariablesSnapshot& b) {
    return a.variables == b.variables && a.inventoryItemOrder == b.inventoryItemOrder;
}

// Frames until the runner and the scene change are idle, at most `limit`
// (a long WAIT or DIALOGWAIT may hold the runner longer, on purpose).
// A screen the runner handed the game to (an alert asking about a store link,
// the game-over screen) holds input itself until the player answers it.
bool aScreenHoldsInput() {
    InterfaceObjects& screens = InterfaceObjects::shared();
    return (screens.alertView && screens.alertView->active()) || (screens.gameOver && screens.gameOver->active());
}

// How a waiting crowbar is answered: shaken, or given up by the back button.
bool gCrowbarUsed = true;

void settle(Rig& r, int limit) {
    InterfaceFinger* runner = InterfaceObjects::shared().finger.get();
    for (int i = 0; i < limit; ++i) {
        if (InterfaceCrowbar* crowbar = InterfaceObjects::shared().crowbar.get();
            crowbar && crowbar->started() && !crowbar->triggered()) {
            if (gCrowbarUsed) crowbar->didShake();
            else crowbar->buttonBackTouchUpInside();
        }
        check(r.engine->userInteraction() >= -2, "more than one unit of the lock for the runner");
        if (!runner->holdsInputLock() && !r.flow->sceneChangeRunning() && r.engine->pendingRequestCount() == 0) break;
        r.frame();
    }
}

// A finger put down on the zone in a direct-interaction scene, moved and
// lifted: its TOUCH mesh is lit and dimmed, and the action runs after its
// "touchupinside" (or at once). Input must come back once it is done.
void directTouch(Rig& r, GameEngine_Menu& flow, InterfaceFinger* finger) {
    TEScene* scene = flow.scene();
    if (!scene) return;
    scene->setDirectInteraction(true);
    // Drawing-space (150, 120), inside the zone; the touch's own space is portrait.
    Ref<Touch> touch = makeRef<Touch>(CGPoint{120, 150}, r.clock.now());
    Ref<Event> event = makeRef<Event>(TouchSet{touch});
    finger->touchesBegan({touch}, event.get());
    r.frame();
    touch->moveTo(CGPoint{125, 160}, r.clock.now());
    finger->touchesMoved({touch}, event.get());
    r.frame();
    touch->end(CGPoint{125, 160}, r.clock.now());
    finger->touchesEnded({touch}, event.get());
    settle(r, 600);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 4096) return 0;
    Rig& r = rig();
    const Fields f = fieldsOf(bytes, size);
    // The input's length picks the script zone, and with it the loop the action runs in.
    const char* const kLoops[] = {"_AUTO", "_LOAD", "_SHOW"};
    const std::string script = kLoops[size % 3];
    {
        std::ofstream(platformSettings().bundlePath + "/Fuzz.dat", std::ios::binary | std::ios::trunc) << sceneFile(f);
        std::ofstream(platformSettings().bundlePath + "/Fuzz-French.dat", std::ios::binary | std::ios::trunc)
            << textsFile(f, script);
    }
    // A flow controller of its own for each input: a scene change that an
    // input leaves going (a movie's long fade) ends with it.
    r.flow = makeRef<GameEngine_Menu>(std::make_shared<Screens>());
    r.engine->setGameEngineMenu(r.flow);
    GameEngine_Menu& flow = *r.flow;
    flow.allocGame();
    flow.resetGameState();
    flow.setSceneName("Fuzz");
    flow.setScene(TEScene::sceneNamed("Fuzz"));
    InterfaceFinger* runner = InterfaceObjects::shared().finger.get();
    check(runner != nullptr, "no runner");
    // The crowbar is used or given up.
    gCrowbarUsed = size % 2 == 0;
    if (flow.scene() && !flow.scene()->zones().empty() && !flow.scene()->zones()[0]->actions().empty()) {
        Ref<TEAction> action = flow.scene()->zones()[0]->actions()[0];
        flow.setVariable("ItemKey", 1);
        flow.setVariable("ItemPen", 1);

        // The lookups first, then the action as a script's and as the player's.
        const GameVariablesSnapshot before = flow.allVariables();
        (void)runner->actionWillTriggerAutoAction(action.get());
        (void)runner->exitHotspotActionFromZone(flow.scene()->zones()[0].get());
        (void)runner->exitHotspotArray();
        if (!flow.scene()->exitHotspots().empty())
            (void)runner->exitHotspotActionFromExitHotspot(flow.scene()->exitHotspots()[0].get());
        check(sameVariables(before, flow.allVariables()), "a lookup changed the variables");

        // A quick tap on the desk composes its popup, and a carried item its use.
        for (bool carried : {false, true}) {
            auto touch = makeRef<Touch>(CGPoint{120, 180}, 0.0);
            auto event = makeRef<Event>(TouchSet{touch});
            runner->touchesBegan({touch}, event.get());
            if (carried) {
                auto item = makeRef<InventoryItem>();
                item->item = 11;
                runner->setInventoryItem(item.get(), touch.get());
            }
            touch->end(CGPoint{120, 180}, 0.1);
            runner->touchesEnded({touch}, event.get());
            unsigned offered = 0;
            for (unsigned i = 1; i <= 4; ++i) offered += runner->fingerPopupAction(i) != nullptr;
            check(runner->renderFingerPopup() == (offered > 0), "a popup without choices");
            check(!carried || offered <= 1, "a carried item with more than one use");
            check(flow.variableValueString("USE") == "0", "the item's name left in USE");
            runner->hideMagGlass();
            check(!runner->renderFingerPopup() && !runner->renderMagGlass(), "the glass stayed");
        }

        Ref<Completion> done = makeRef<Completion>();
        runner->triggerAction(action.get(), script == "_AUTO" ? "---" : script, done.get(), selector(&Completion::done));
        settle(r, 600);
        check(done->count <= 1, "a completion performed twice");
        if (!runner->holdsInputLock() && !flow.sceneChangeRunning() && !aScreenHoldsInput())
            check(r.engine->userInteraction() == 0, "input left locked by an idle runner");
        if (flow.scene() && !flow.scene()->zones().empty() && !flow.scene()->zones()[0]->actions().empty()) {
            runner->triggerAction(flow.scene()->zones()[0]->actions()[0].get());
            settle(r, 600);
            if (!runner->holdsInputLock() && !flow.sceneChangeRunning() && !aScreenHoldsInput())
                check(r.engine->userInteraction() == 0, "input left locked after the player's action");
        }
        if (flow.sceneName() == "Fuzz" && r.engine->userInteraction() == 0 && !flow.sceneChangeRunning()) {
            directTouch(r, flow, runner);
            if (!runner->holdsInputLock() && !flow.sceneChangeRunning() && !aScreenHoldsInput())
                check(r.engine->userInteraction() == 0, "input left locked after a direct touch");
        }
    }
    // The runner and the screens go; so must every unit of the lock the
    // runner held. Only a scene change still on its way (a movie's fade
    // may take minutes) may keep its own.
    const bool changing = flow.sceneChangeRunning();
    flow.releaseGame();
    flow.setScene(nullptr);
    check(InterfaceObjects::shared().finger.get() == nullptr, "the runner outlived the game");
    check(r.engine->userInteraction() == 0 || (changing && r.engine->userInteraction() == -1),
          "the runner's lock outlived it");
    r.engine->cancelPreviousPerformRequestsWithTarget(r.flow.get());
    r.engine->setGameEngineMenu(nullptr);
    r.flow = nullptr;
    r.engine->setUserInteraction(0);
    RunLoop::main().reset();
    return 0;
}
