#pragma once
// A whole game on the fixed-step clock for the dialogue player: the engine,
// the flow controller with recording screens and the game's own dialogue
// player, a sound engine that writes down the voices, a bundle holding
// portraits and a scene "Talk" whose zone "Desk" carries the test dialogues,
// and a log of what a running dialogue shows, frame by frame.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MagGlassRig.h"
#include "PortraitFixtures.h"
#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "game/GameEngine_Dialog.h"
#include "game/GameEngine_Menu.h"
#include "platform/Clock.h"
#include "platform/GLRecorder.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "render/TEString.h"
#include "render/TEView.h"
#include "render/TileStringEngine.h"
#include "scene/SceneArchive.h"
#include "scene/TEAnchor.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"
#include "tests/game/GameDoubles.h"
#include "tests/scene/SceneRecordFixtures.h"
#include "tests/support/TempDir.h"

namespace dialog_test {

using game_test::CallLog;

// A speaker of the scene: its ident, the portrait it names and its shown name.
struct Speaker {
    const char* ident;
    const char* portrait;
    const char* name;
};

struct Line {
    const char* speaker;  // nullptr: no character
    const char* text;
    const char* sound = nullptr;
    const char* volume = "NORMAL";
};

struct Dialogue {
    const char* action;
    std::vector<Line> lines;
};

// Portraits in the bundle: "Varer", "Secretary" and "Clerk" slide in,
// "GuardWarehouse" fades in place, "Broken" is no archive, "Headless" has no
// "Body", "Anchorless" has a root without anchor; "Ghost" has no file.
inline const std::vector<Speaker>& speakers() {
    static const std::vector<Speaker> s = {
        {"chrSecretary", "Secretary", "Miss Ada"},  {"chrClerk", "Clerk", "clerk"},
        {"chrGuard", "GuardWarehouse", "guard"},   {"chrGhost", "Ghost", "Ghost"},
        {"chrBroken", "Broken", "broken"},         {"chrHeadless", "Headless", "headless"},
        {"chrAnchorless", "Anchorless", "Anchorless"}, {"chrNarrator", "Clerk", "_NoName narrator"},
        {"chrCafe", "Clerk", "café"},             {"chrLowNoname", "Clerk", "_noname"},
        {"chrOddNoname", "Clerk", "_nONamE Bob"},  {"chrAlmost", "Clerk", "_NONAM"},
    };
    return s;
}

constexpr const char* kLongLine =
    "This second line is long enough to run over more than one line of the text box below.";

inline const std::vector<Dialogue>& dialogues() {
    static const std::vector<Dialogue> d = {
        // Two lines of one speaker with voices, then a line without character.
        {"Talk",
         {{"chrSecretary", "Hello there.", "voice1", "HIGH"},
          {"chrSecretary", kLongLine, "voice2"},
          {nullptr, "Me.", nullptr}}},
        {"Change", {{"chrSecretary", "First.", "voiceA"}, {"chrClerk", "Second.", "voiceB"}}},
        {"Word", {{"chrSecretary", "Where is the *askedkey*key* now?", "voiceW"}, {"chrSecretary", "Fine."}}},
        {"Guard", {{"chrGuard", "Stop!", "shout"}}},
        {"Ghost", {{"chrGhost", "Boo.", "boo"}}},
        {"Broken", {{"chrBroken", "Crack."}}},
        {"Headless", {{"chrHeadless", "Hm."}}},
        {"Anchorless", {{"chrAnchorless", "Here."}}},
        {"Narrator", {{"chrNarrator", "Once."}}},
        {"Empty", {}},
        {"Names",
         {{"chrSecretary", "a"},
          {"chrCafe", "b"},
          {"chrNarrator", "c"},
          {"chrLowNoname", "d"},
          {"chrOddNoname", "e"},
          {"chrAlmost", "f"},
          {nullptr, "g"}}},
    };
    return d;
}

// The scene archive: the speakers and one zone "Desk" with an action per dialogue.
inline Data talkScene() {
    scene_test::ArchiveBuilder b;
    scene_test::Archived& scene = b.make("TEScene");
    std::map<std::string, const Object*> characters;
    scene_test::Archived::Objects sceneCharacters;
    for (const Speaker& s : speakers()) {
        auto& c = b.make("TECharacter")
                      .set("CharacterIdent", std::string(s.ident))
                      .set("CharacterIdentifier", std::string(s.portrait))
                      .set("CharacterScene", &scene);
        characters[s.ident] = &c;
        sceneCharacters.push_back(&c);
    }
    scene_test::Archived& zone = b.make("TEZone").set("ZoneIdent", std::string("Desk")).set("ZoneScene", &scene);
    scene_test::Archived::Objects actions;
    for (const Dialogue& d : dialogues()) {
        auto& action = b.make("TEAction").set("ActionIdent", std::string(d.action)).set("ActionZone", &zone);
        scene_test::Archived::Objects lines;
        int n = 0;
        for (const Line& l : d.lines) {
            auto& line = b.make("TEDialogLine")
                             .set("DialogLineIdent", "L" + std::to_string(++n))
                             .set("DialogLineAction", &action);
            if (l.sound)
                line.set("DialogLineSoundObject", &b.make("TESound")
                                                       .set("SoundName", std::string(l.sound))
                                                       .set("SoundVolume", std::string(l.volume)));
            if (l.speaker) line.set("DialogLineCharacter", characters.at(l.speaker));
            lines.push_back(&line);
        }
        action.set("ActionDialogLines", lines);
        actions.push_back(&action);
    }
    zone.set("ZoneActions", actions);
    scene.set("SceneCharacters", sceneCharacters).set("SceneZones", scene_test::Archived::Objects{&zone});
    return scene_test::ArchiveBuilder::archive(scene);
}

inline std::string talkTexts() {
    PlistDict d;
    d.set("Desk_ZoneName", "Desk");
    for (const Speaker& s : speakers()) d.set(std::string(s.ident) + "_CharacterName", s.name);
    for (const Dialogue& dialogue : dialogues()) {
        int n = 0;
        for (const Line& l : dialogue.lines)
            d.set(std::string("Desk_") + dialogue.action + "_L" + std::to_string(++n) + "_DialogLine_Dialog", l.text);
    }
    return std::string(Utility::writeGameData(Utility::kGameDataIdentifier, Data(*PlistValue(std::move(d)).toBinary()))
                           .view());
}

// The voices, written down with the frame they start or stop in.
class VoiceLog : public SoundEngine {
public:
    VoiceLog(CallLog& log, const int& frame) : log_(log), frame_(frame) {}
    void startSoundVolumeLoop(const std::string& name, float volume, bool loop) override {
        char line[96];
        std::snprintf(line, sizeof line, "f%d voice %s %.1f%s", frame_, name.c_str(), volume, loop ? " loop" : "");
        log_.push_back(line);
    }
    void stopSound(const std::string& name) override {
        log_.push_back("f" + std::to_string(frame_) + " voice stop " + name);
    }
    void applicationDidFinishLaunching() override {}
    void applicationWillTerminate() override {}
    void update() override {}

private:
    CallLog& log_;
    const int& frame_;
};

// The game's player, laid out upright while the phone double is switched on.
class PhoneAwareDialog : public GameEngine_Dialog {
protected:
    bool readDialogOrientationIsPortrait() const override {
        GameEngine_Menu* menu = GameEngine_Menu::instance();
        Cellphone* phone = menu ? menu->interfaceCellphone() : nullptr;
        return phone && phone->isSwitchedOn();
    }
};

class DialogFactory : public game_test::DoubleFactory {
public:
    explicit DialogFactory(CallLog& log) : DoubleFactory(log, false) {}
    Ref<DialoguePlayer> makeDialogEngine() override {
        Ref<GameEngine_Dialog> made = makeRef<PhoneAwareDialog>();
        player = made.get();
        return made;
    }
    Weak<GameEngine_Dialog> player;
};

// Counts the completions it gets.
class Completion : public Object {
public:
    void done() { ++count; }
    int count = 0;
};

class DialogRig {
public:
    // With a framebuffer the game draws into it on the shared GL context;
    // without one into a GL recorder.
    // Portrait archives in `portraits` (a bundle folder) replace the drawn ones.
    explicit DialogRig(OffscreenFramebuffer* fb = nullptr, const char* machine = "iPhone3,1",
                       const std::string& portraits = {}) {
        if (!fb) gl_ = std::make_unique<GLRecorder>();
        Clock::setSource(&clock);
        RunLoop::main().reset();
        savedMachine_ = platformSettings().machineName;
        platformSettings().machineName = machine;
        Utility::OS_resetForTesting();
        registerSceneArchiveClasses();
        savedBundle_ = platformSettings().bundlePath;
        platformSettings().bundlePath = bundle.path();
        writeBundle();
        if (!portraits.empty())
            for (const auto& entry : std::filesystem::directory_iterator(portraits))
                if (entry.path().filename().string().starts_with("Character"))
                    std::filesystem::copy_file(entry.path(), bundle.file(entry.path().filename().string()),
                                               std::filesystem::copy_options::overwrite_existing);

        engine = std::make_unique<GameEngine>(
            [this] { return Ref<FlowController>(makeRef<GameEngine_Menu>(factory)); });
        sound = makeRef<VoiceLog>(log, frameCount);
        engine->setSoundEngine(sound);
        view = makeRef<glass_test::PresentingView>(fb);
        view->keepFrames = false;
        engine->setGlView(view);
        renderer = makeRef<Renderer>();
        engine->setRenderer(renderer.get());
        menu().allocGame();
        menu().resetGameState();
        scene = TEScene::sceneNamed("Talk");
        menu().setScene(scene);
    }
    ~DialogRig() {
        engine.reset();
        renderer.reset();
        scene.reset();
        RunLoop::main().reset();
        Clock::setSource(nullptr);
        platformSettings().bundlePath = savedBundle_;
        platformSettings().machineName = savedMachine_;
        Utility::OS_resetForTesting();
    }

    GameEngine_Menu& menu() const { return *static_cast<GameEngine_Menu*>(engine->gameEngineMenu()); }
    GameEngine_Dialog& player() const { return *factory->player.get(); }
    game_test::MenuDouble& pullDown() const { return *factory->menu.get(); }
    game_test::CellphoneDouble& phone() const { return *factory->cellphone.get(); }
    TileStringEngine& strings() const { return *renderer->tileStringEngine(); }
    // The recorder the game draws into without a framebuffer.
    GLRecorder* gl() const { return gl_.get(); }

    TEAction* action(const std::string& ident) const {
        if (scene)
            for (const Ref<TEZone>& zone : scene->zones())
                for (const Ref<TEAction>& a : zone->actions())
                    if (a->ident() == ident) return a.get();
        return nullptr;
    }

    // Starts the dialogue of an action with the completion counter.
    void start(const std::string& ident, bool portraits = true, bool blur = true, bool firstSound = true) {
        player().startDialogFromAction(action(ident), portraits, blur, firstSound, completion.get(),
                                       selector(&Completion::done));
        if (watch) watchFrame();
    }

    void frame() {
        ++frameCount;
        clock.advance(1.0 / 60);
        // Every frame is 1/60 s of game time: a frame that uploaded the string
        // texture would otherwise count as a long one.
        Texture2D::resetTextureUploaded();
        engine->update();
        if (alsoUpdate) alsoUpdate->update();
        if (watch) watchFrame();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Runs frames until the condition holds (at most `limit`); answers whether it did.
    template <class Condition>
    bool runUntil(Condition done, int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            frame();
        }
        return done();
    }
    bool lineRevealing() const {
        TEString* text = strings().stringWithIdent(GameEngine_Dialog::kStringText);
        return text && text->lineAnimating();
    }
    // Until input opens again (a line has started, or the dialogue has ended).
    bool runUntilInputOpen() {
        return runUntil([this] { return engine->userInteraction() == 0; });
    }
    bool runUntilEnded() {
        return runUntil([this] { return !player().dialog(); });
    }

    // A tap on a view as the engine delivers it: nothing while input is locked.
    bool tap(int viewIdent) {
        TEView* v = engine->viewWithIdent(viewIdent);
        if (!v || engine->userInteraction() != 0) {
            note("tap ignored");
            return false;
        }
        note("tap " + std::to_string(viewIdent));
        player().viewTouchUpInside(v);
        if (watch) watchFrame();
        return true;
    }
    // Leaves the current line: the first tap of a revealing line shows it whole.
    void leaveLine() {
        if (lineRevealing()) tap(GameEngine_Dialog::kViewSkip);
        tap(GameEngine_Dialog::kViewSkip);
    }
    // Taps through a whole dialogue: whole line, next line, ..., until it ends.
    void playThrough() {
        for (int i = 0; i < 40 && player().dialog(); ++i) {
            runUntilInputOpen();
            if (!player().dialog()) break;
            tap(GameEngine_Dialog::kViewSkip);
            frame();
        }
        runUntilEnded();
    }

    void note(const std::string& what) { log.push_back("f" + std::to_string(frameCount) + " " + what); }

    // ---- The frame log: what changed since the last frame.
    void startWatching() {
        watch = true;
        seen_ = Seen{};
        watchFrame();
    }

    CallLog log;
    CallLog calls;
    std::shared_ptr<DialogFactory> factory = std::make_shared<DialogFactory>(calls);
    ManualClock clock{100.0};
    int frameCount = 0;
    bool watch = false;
    // A player of the test's own, stepped after the game's frame.
    GameEngine_Dialog* alsoUpdate = nullptr;
    std::unique_ptr<GameEngine> engine;
    Ref<VoiceLog> sound;
    Ref<glass_test::PresentingView> view;
    Ref<Renderer> renderer;
    Ref<TEScene> scene;
    Ref<Completion> completion = makeRef<Completion>();
    TempDir bundle;

private:
    struct Seen {
        int lock = 1;
        bool dialog = false, revealing = false, nameMoving = false, portraitMoving = false, viewSkip = false,
             viewWord = false;
        float darkness = -1;
        int completions = 0;
        std::string name;
    };

    void watchFrame() {
        GameEngine_Dialog& p = player();
        auto changed = [this](auto& old, auto now, const std::string& what) {
            if (old == now) return;
            old = now;
            note(what);
        };
        changed(seen_.dialog, p.dialog(), p.dialog() ? "dialog" : "dialog NO");
        changed(seen_.lock, engine->userInteraction(), "lock " + std::to_string(engine->userInteraction()));
        changed(seen_.viewSkip, engine->viewWithIdent(9) != nullptr, engine->viewWithIdent(9) ? "view 9" : "view 9 gone");
        changed(seen_.viewWord, engine->viewWithIdent(8) != nullptr, engine->viewWithIdent(8) ? "view 8" : "view 8 gone");
        TEString* name = strings().stringWithIdent(GameEngine_Dialog::kStringName);
        const bool nameMoving = name && name->positionAnimation().animating;
        if (name && nameMoving != seen_.nameMoving) {
            char at[64];
            std::snprintf(at, sizeof at, " at (%.0f, %.0f)", name->position().x, name->position().y);
            note((nameMoving ? "name moves \"" : "name rests \"") + name->string() + "\"" + at);
        }
        seen_.nameMoving = nameMoving;
        TEDialogCharacter* c = p.currentCharacter();
        TEAnchor* anchor = c && c->rootNode() ? c->rootNode()->anchor() : nullptr;
        const bool portraitMoving = (anchor && anchor->timingPosition().animating) || (c && c->alphaAnimating());
        if (c && portraitMoving != seen_.portraitMoving) {
            char at[96];
            std::snprintf(at, sizeof at, "%s %s at x %.0f alpha %.1f", portraitMoving ? "moves" : "rests",
                          c->name().c_str(), anchor ? anchor->position().x : 0.0f, c->alphaFloat());
            note(std::string("portrait ") + at);
        }
        seen_.portraitMoving = portraitMoving;
        changed(seen_.revealing, lineRevealing(), lineRevealing() ? "reveal" : "reveal ends");
        const float dark = p.renderGradient() ? p.gradientBlack().value.x : p.blur().value.x;
        const bool atEnd = dark == 0 || dark == 1;
        if (atEnd && dark != seen_.darkness) {
            seen_.darkness = dark;
            note(dark == 1 ? "darkness 1" : "darkness 0");
        } else if (!atEnd) {
            seen_.darkness = dark;
        }
        changed(seen_.completions, completion->count, "completion " + std::to_string(completion->count));
    }

    void writeBundle() {
        using namespace portrait_test;
        auto add = [this](const std::string& name, const Ref<mesh_test::Record>& root) {
            bundle.write("Character" + name + ".dat", containerOf(root.get()));
        };
        for (const char* name : {"Varer", "Secretary", "Clerk", "GuardWarehouse"})
            add(name, portrait({{"Body1", animOf({0})}}));
        bundle.write("CharacterBroken.dat", "not a portrait");
        add("Headless", rootOf({layerNode(kEye1), layerNode(kMouth1)}));
        Ref<mesh_test::Record> anchorless = portrait({{"Body1", animOf({0})}});
        anchorless->objects.erase("RenderNodeAnchor");
        add("Anchorless", anchorless);
        bundle.write("Talk.dat", std::string(Utility::writeGameData(Utility::kGameDataIdentifier, talkScene()).view()));
        bundle.write("Talk-French.dat", talkTexts());
    }

    std::unique_ptr<GLRecorder> gl_;
    std::string savedBundle_;
    std::string savedMachine_;
    Seen seen_;
};

}  // namespace dialog_test
