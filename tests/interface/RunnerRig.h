/*
 * Plain structs describe a scene; sceneArchive turns them into an object archive and sceneTexts
 * into the matching text table. The rig's show() writes both into the bundle, loads the scene
 * through the flow controller and steps frames until the change is over. From then on the doubles
 * write to one shared log while the crowbar, the menu and the choice dialogue keep logs of their
 * own; take() drains them into the timeline under the current frame number. Tests act through
 * now() and run(), which call take() themselves. The factory given to the rig decides which
 * screens are real, and those are found again through InterfaceObjects.
 */
#pragma once
// The action runner with the real flow controller on scenes written into a
// test bundle: zones whose actions carry sounds, texts, animation specs,
// conditions and commands; meshes with animations under the scene root (and
// one level deeper); exit hotspots. The interface screens are the real ones,
// recorded in InterfaceObjects as the program's factory does; the dialogue
// player, the puzzle and the script are recording doubles.
//
// A timeline writes each call with the frame it came in ("12 dialog.start"),
// the sound engine's calls, the screens' calls and every change of the
// input lock ("12 lock -1").

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../game/GameDoubles.h"
#include "../game/PortraitFixtures.h"
#include "../game/SoundObserver.h"
#include "../scene/SceneFixtures.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceFinger.h"
#include "interface/InterfaceObjects.h"
#include "scene/SceneArchive.h"

namespace runner_test {

using scene_test::Archived;
using scene_test::ArchiveBuilder;
using scene_test::CameraSpec;

struct Line {
    std::optional<std::string> text{};   // none: "---"
    std::optional<std::string> sound{};  // none: a silent line
    std::string mode = "NOWAIT";
    std::string volume = "NORMAL";
};

// `condition` and `variable` hold script text such as "rang=1"; the archive wraps either in a
// TECondition. A line has no name of its own: its place in `lines` numbers it.
struct Action {
    std::string ident;
    std::optional<std::string> condition{};
    std::optional<std::string> variable{};
    std::vector<Line> lines{};
    std::optional<std::string> animationIn{}, animationOut{};
};

struct Zone {
    std::string ident;
    std::vector<Action> actions;
    bool script = false;
    // The default outline is the square from (100, 100) to (180, 180). Tests aim their touches at
    // it, so changing it moves their targets.
    std::vector<CGPoint> points{{100, 100}, {180, 100}, {180, 180}, {100, 180}};
    std::optional<std::string> linkedExit{};
};

// A mesh of one frame; its animations run `keys` keys of `seconds` each.
struct Mesh {
    std::string name;
    std::vector<std::pair<std::string, int>> anims{};  // name, keys
    double seconds = 0.1;
    std::vector<Mesh> childs{};
};

struct Exit {
    std::string name;
    CGPoint position{0.5f, 0.5f};
    float angle = 0;  // degrees
};

// A default Scene{} is a complete empty scene: a root node without children, no zones, no exits.
// Tests use it as a place to come from or go to.
struct Scene {
    CameraSpec camera{};
    std::vector<Mesh> meshes{};
    std::vector<Zone> zones{};
    std::vector<Exit> exits{};
};

// The default square is cleared, or a script zone would carry an outline like a zone meant for
// touches.
inline Zone script(std::string name, std::vector<Action> actions) {
    Zone z;
    z.ident = std::move(name);
    z.script = true;
    z.points.clear();
    z.actions = std::move(actions);
    return z;
}

inline Ref<mesh_test::Record> meshRecord(const Mesh& m) {
    std::vector<int> frames;
    auto node = mesh_test::record("TERenderMesh");
    node->strings["RenderNodeName"] = m.name;
    node->arrays["RenderMeshArrayOfMesh"].push_back(portrait_test::frameOf(portrait_test::kBody));
    // An animation is a list of `keys` zeros, so 3 keys give {0, 0, 0}: each key names the mesh's
    // single frame and the animation takes up time without changing the picture. `keys` must not
    // be negative, as the cast would turn it into a huge size.
    for (const auto& [name, keys] : m.anims)
        node->dicts["RenderMeshDictionaryOfMeshAnim"].push_back(
            {name, portrait_test::animOf(std::vector<int>(static_cast<size_t>(keys), 0), m.seconds)});
    for (const Mesh& c : m.childs) node->arrays["RenderNodeChilds"].push_back(meshRecord(c));
    return node;
}

// Objects are made before they are linked, because zones, conditions and exits point back to the
// scene and lines point back to their action. The references returned by make() are used across
// many later calls, so the builder has to keep its objects in place.
inline Data sceneArchive(const Scene& spec) {
    ArchiveBuilder b;
    // Owns the mesh records until the archive is written at the end; the child list below holds
    // bare pointers to them.
    std::vector<Ref<mesh_test::Record>> meshes;
    Archived& scene = b.make("TEScene");
    Archived& root = b.make("TERenderNode").set("RenderNodeName", std::string("Root"));
    const CameraSpec& c = spec.camera;
    Archived& camera = b.make("TEAnchor")
                           .set("AnchorDepth", 1)
                           .set("AnchorDepthRatio", 1.0f)
                           .set("AnchorSizeW", c.size.width)
                           .set("AnchorSizeH", c.size.height)
                           .set("AnchorAnchorX", c.anchor.x)
                           .set("AnchorAnchorY", c.anchor.y)
                           .set("AnchorScaleX", c.scale.x)
                           .set("AnchorScaleY", c.scale.y)
                           .set("AnchorPositionX", c.position.x)
                           .set("AnchorPositionY", c.position.y);
    root.set("RenderNodeAnchor", &camera);
    Archived::Objects childs;
    for (const Mesh& m : spec.meshes) {
        meshes.push_back(meshRecord(m));
        childs.push_back(meshes.back().get());
    }
    // A root without meshes gets no child key at all, and an action without lines gets no line
    // key. Zones, points, actions and exits are written even when empty.
    if (!childs.empty()) root.set("RenderNodeChilds", childs);
    scene.set("SceneRootNode", &root);

    Archived::Objects zones;
    for (const Zone& z : spec.zones) {
        Archived& zone = b.make("TEZone").set("ZoneIdent", z.ident).set("ZoneScene", &scene);
        if (z.linkedExit) zone.set("ZoneLinkedExitHotspotName", *z.linkedExit);
        zone.set("ZoneScript", z.script);
        Archived::Objects points;
        for (CGPoint p : z.points) points.push_back(&b.make("TEPoint").set("PointX", p.x).set("PointY", p.y));
        zone.set("ZonePoints", points);
        Archived::Objects actions;
        for (const Action& a : z.actions) {
            Archived& action = b.make("TEAction").set("ActionIdent", a.ident).set("ActionZone", &zone);
            if (a.animationIn) action.set("ActionAnimationIn", *a.animationIn);
            if (a.animationOut) action.set("ActionAnimationOut", *a.animationOut);
            // Makes a new TECondition on each call, tied to the scene. Condition and variable
            // share it because both keys take the same class.
            auto condition = [&](const std::string& content) -> const Object* {
                return &b.make("TECondition").set("ConditionScene", &scene).set("ConditionContent", content);
            };
            if (a.condition) action.set("ActionCondition", condition(*a.condition));
            if (a.variable) action.set("ActionVariable", condition(*a.variable));
            Archived::Objects lines;
            // Idents count from one: the first line is "Line1". sceneTexts builds its keys with
            // the same count, so the two must change together.
            for (size_t i = 0; i < a.lines.size(); ++i) {
                const Line& l = a.lines[i];
                Archived& line = b.make("TEDialogLine")
                                     .set("DialogLineIdent", "Line" + std::to_string(i + 1))
                                     .set("DialogLineAction", &action);
                // Without a sound the line gets no sound object, and its mode and volume are
                // dropped with it.
                if (l.sound)
                    line.set("DialogLineSoundObject", &b.make("TESound")
                                                           .set("SoundName", *l.sound)
                                                           .set("SoundMode", l.mode)
                                                           .set("SoundVolume", l.volume));
                lines.push_back(&line);
            }
            if (!lines.empty()) action.set("ActionDialogLines", lines);
            actions.push_back(&action);
        }
        zone.set("ZoneActions", actions);
        zones.push_back(&zone);
    }
    Archived::Objects exits;
    for (const Exit& e : spec.exits)
        exits.push_back(&b.make("TEExitHotspot")
                             .set("ExitHotspotScene", &scene)
                             .set("ExitHotspotName", e.name)
                             .set("ExitHotspotPositionX", e.position.x)
                             .set("ExitHotspotPositionY", e.position.y)
                             .set("ExitHotspotAngle", e.angle));
    scene.set("SceneZones", zones).set("SceneExitHotspots", exits);
    return ArchiveBuilder::archive(scene);
}

// Zone names (the ident) and line texts.
inline std::string sceneTexts(const Scene& spec) {
    PlistDict d;
    for (const Zone& z : spec.zones) {
        d.set(z.ident + "_ZoneName", z.ident);
        for (const Action& a : z.actions)
            for (size_t i = 0; i < a.lines.size(); ++i)
                if (a.lines[i].text)
                    d.set(z.ident + "_" + a.ident + "_Line" + std::to_string(i + 1) + "_DialogLine_Dialog",
                          *a.lines[i].text);
    }
    return scene_test::gameDataFile(Data(*PlistValue(std::move(d)).toBinary()));
}

// The real choice dialogue, writing down each opening ("loadDialog:IDENT").
class RecordingDialog : public InterfaceDialog {
public:
    void loadDialog(const std::string& ident, Object* target, SEL selector) override {
        // Noted before the real dialogue runs, so the entry stands ahead of any opening that this
        // one leads to.
        calls_.push_back("loadDialog:" + ident);
        InterfaceDialog::loadDialog(ident, target, selector);
    }
    // The rig remembers how many entries it has read, so this log may only grow.
    const std::vector<std::string>& calls() const { return calls_; }

private:
    std::vector<std::string> calls_;
};

// The program's real screens, recorded where the screens and the runner find
// each other; the rest are the doubles.
class ScreensFactory : public game_test::DoubleFactory {
public:
    using DoubleFactory::DoubleFactory;
    Ref<AlertView> makeAlertView(TERenderNode* root) override {
        auto made = DoubleFactory::makeAlertView(root);
        // The alert view stays a double, so the shared slot is emptied and a lookup there finds no
        // real one.
        InterfaceObjects::shared().alertView = nullptr;
        return made;
    }
    Ref<GameOverScreen> makeGameOver() override { return recorded(InterfaceObjects::shared().gameOver); }
    Ref<FingerCursor> makeFinger(TERenderNode* root) override {
        return recorded(InterfaceObjects::shared().finger, root);
    }
    Ref<ChoiceDialog> makeDialog() override {
        // recorded() makes exactly the class its slot names, which here would be the plain
        // InterfaceDialog; the recording subclass is therefore made and stored by hand.
        auto made = makeRef<RecordingDialog>();
        InterfaceObjects::shared().dialog = Weak<InterfaceDialog>(made.get());
        return made;
    }
    Ref<Cellphone> makeCellphone() override { return recorded(InterfaceObjects::shared().cellphone); }
    Ref<CrowbarInteraction> makeCrowbar() override { return recorded(InterfaceObjects::shared().crowbar); }
    Ref<PullDownMenu> makeMenu(TERenderNode* root) override { return recorded(InterfaceObjects::shared().menu, root); }

private:
    // T comes from the slot, so the class made is the one InterfaceObjects holds. The slot is
    // weak: the returned reference is what keeps the screen alive, and the caller must hold on to
    // it.
    template <class T, class... Args>
    static Ref<T> recorded(Weak<T>& slot, Args&&... args) {
        Ref<T> made = makeRef<T>(std::forward<Args>(args)...);
        slot = made;
        return made;
    }
};

// Only the runner is real: every other screen is a double, absent from
// InterfaceObjects.
class RunnerOnlyFactory : public game_test::DoubleFactory {
public:
    using DoubleFactory::DoubleFactory;
    Ref<FingerCursor> makeFinger(TERenderNode* root) override {
        auto made = makeRef<InterfaceFinger>(root);
        InterfaceObjects::shared().finger = made;
        return made;
    }
};

// Factory must be constructible from the call log and offer the dialogue player double as
// `dialog`, which player() reads.
template <class Factory = ScreensFactory>
class FlowRunnerRig : public scene_test::SceneRig {
public:
    // The sound observer is installed before the flow controller exists, so calls made during
    // set-up already reach it. Clearing the log at the end is possible only because take() has not
    // run yet and `seen` is still 0.
    FlowRunnerRig() {
        registerSceneArchiveClasses();
        factory = std::make_shared<Factory>(calls);
        sounds = makeRef<game_test::SoundObserver>(calls);
        engine->setSoundEngine(sounds);
        flow = makeRef<GameEngine_Menu>(factory);
        engine->setGameEngineMenu(flow);
        flow->allocGame();
        flow->resetGameState();
        calls.clear();
    }
    // The engine lets go of the controller before the rig does, while the factory, the sound
    // observer and the call log it may use are still alive.
    ~FlowRunnerRig() override {
        engine->setGameEngineMenu(nullptr);
        flow.reset();
    }

    // Scene "A" becomes "A.dat" and "A-French.dat", the second with the texts. Call it without
    // show() to have a further scene ready for a change the test starts itself.
    void writeScene(const std::string& name, const Scene& spec) {
        bundle.write(name + ".dat", scene_test::gameDataFile(sceneArchive(spec)));
        bundle.write(name + "-French.dat", sceneTexts(spec));
    }
    // Changes to the scene and waits until it is shown; the timeline starts afresh.
    void show(const std::string& name, const Scene& spec) {
        writeScene(name, spec);
        flow->loadScene(name);
        // The limit of 400 frames ends the wait if the change never finishes; the assertions then
        // report it. They leave show() alone, not the calling test, so the test goes on after a
        // failure here.
        for (int i = 0; i < 400 && flow->sceneChangeRunning(); ++i) frame();
        ASSERT_EQ(flow->sceneName(), name);
        ASSERT_FALSE(flow->sceneChangeRunning());
        restartTimeline();
    }
    // take() first marks everything logged so far as read and brings the known lock up to date;
    // otherwise old calls would turn up later as if made in frame 0.
    void restartTimeline() {
        take();
        timeline.clear();
        frameNumber = 0;
    }

    // These lookups give null when no such screen is registered or it has been released. With
    // RunnerOnlyFactory that is the normal case for all but the runner.
    InterfaceFinger* runner() const { return InterfaceObjects::shared().finger.get(); }
    InterfaceCrowbar* crowbar() const { return InterfaceObjects::shared().crowbar.get(); }
    InterfaceMenu* menu() const { return InterfaceObjects::shared().menu.get(); }
    InterfaceCellphone* phone() const { return InterfaceObjects::shared().cellphone.get(); }
    InterfaceDialog* choice() const { return InterfaceObjects::shared().dialog.get(); }
    // Null both without a choice dialogue and with one that does not record; take() then skips it.
    const std::vector<std::string>* choiceCalls() const {
        auto* recording = dynamic_cast<RecordingDialog*>(choice());
        return recording ? &recording->calls() : nullptr;
    }
    InterfaceGameOver* gameOver() const { return InterfaceObjects::shared().gameOver.get(); }
    game_test::DialoguePlayerDouble* player() const { return factory->dialog.get(); }

    // The first action of the zone of that ident in the current scene.
    TEAction* action(const std::string& zone, size_t index = 0) const {
        // A zone of that ident with too few actions is passed over, and null means no match. The
        // action belongs to the scene, so the pointer must not be used after a scene change.
        for (const Ref<TEZone>& z : flow->scene()->zones())
            if (z->ident() == zone && index < z->actions().size()) return z->actions()[index].get();
        return nullptr;
    }

    // Between frames, as a tap or a puzzle would.
    template <class F>
    void now(F&& f) {
        // The effects carry the number of the last frame run: right after show() that is 0, after
        // run(60) it is 60.
        f();
        take();
    }
    void run(int frames) {
        // The counter goes up after the step and before take(), so what happens in the first step
        // is stamped 1.
        for (int i = 0; i < frames; ++i) {
            frame();
            ++frameNumber;
            take();
        }
    }
    // Frames until the timeline holds `entry` (without its frame), at most `limit`.
    int runUntil(const std::string& entry, int limit = 400) {
        // The timeline is searched before a frame is run, so an entry already there costs no
        // frame. The result is the current frame, not the entry's own stamp; -1 means it was not
        // found.
        for (int i = 0; i < limit; ++i) {
            for (const std::string& t : timeline)
                if (t.substr(t.find(' ') + 1) == entry) return frameNumber;
            run(1);
        }
        return -1;
    }
    bool has(const std::string& entry) const {
        for (const std::string& t : timeline)
            if (t.substr(t.find(' ') + 1) == entry) return true;
        return false;
    }

    // Within one call the shared log comes first, then crowbar, menu and choice, then the lock.
    // Entries with the same frame number from different sources are therefore not in the order
    // they happened.
    void take() {
        for (; seen < calls.size(); ++seen) {
            const std::string& c = calls[seen];
            auto endsWith = [&](std::string_view tail) {
                return c.size() >= tail.size() && c.compare(c.size() - tail.size(), tail.size(), tail) == 0;
            };
            // Calls that come with every frame would bury the rest. Skipped entries still count as
            // read, because `continue` passes through ++seen.
            if (endsWith(".update") || endsWith(".updateBelow") || endsWith(".render") || endsWith(".renderAbove"))
                continue;
            // The scene's music, refreshed after every action, is not the runner's.
            if (c.rfind("music:", 0) == 0 || c.rfind("trackVolume:", 0) == 0) continue;
            timeline.push_back(std::to_string(frameNumber) + " " + c);
        }
        screen("crowbar", crowbar() ? &crowbar()->calls() : nullptr, seenCrowbar);
        screen("menu", menu() ? &menu()->calls() : nullptr, seenMenu);
        screen("choice", choiceCalls(), seenChoice);
        // Compares only the state at the time of the call: a lock taken and given back between two
        // calls leaves no entry.
        if (engine->userInteraction() != lastLock) {
            lastLock = engine->userInteraction();
            timeline.push_back(std::to_string(frameNumber) + " lock " + std::to_string(lastLock));
        }
    }

    // Declared before the factory and the sound observer that write to it, so it is destroyed
    // after them.
    game_test::CallLog calls;
    std::shared_ptr<Factory> factory;
    Ref<game_test::SoundObserver> sounds;
    Ref<GameEngine_Menu> flow;
    std::vector<std::string> timeline;
    int frameNumber = 0;

private:
    // Appends what is new since the last call. The index outlives the call, so the log must be the
    // same growing one each time.
    void screen(const char* name, const std::vector<std::string>* log, size_t& seenSoFar) {
        if (!log) return;
        for (; seenSoFar < log->size(); ++seenSoFar)
            timeline.push_back(std::to_string(frameNumber) + " " + name + "." + (*log)[seenSoFar]);
    }

    size_t seen = 0, seenCrowbar = 0, seenMenu = 0, seenChoice = 0;
    // Starts at 0, free input; a lock left by set-up would show at the first take().
    int lastLock = 0;
};

}  // namespace runner_test
