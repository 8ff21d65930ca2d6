// The ways into play on the fixed-step clock, frame by frame: the launch
// behind the start-up picture, a new game, the game in progress and a save
// slot loaded from the main menu, the way back to it, and requests that come
// while one is on its way.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../scene/SceneFixtures.h"
#include "game/GameEngine_Menu.h"
#include "platform/Image.h"
#include "platform/Settings.h"
#include "render/Texture2D.h"
#include "scene/SceneArchive.h"
#include "tests/game/GameDoubles.h"
#include "tests/game/SoundObserver.h"

using namespace scene_test;
using game_test::CallLog;

namespace {

// The room is twice the screen's width, so that its camera can move.
SceneSpec roomSpec() {
    SceneSpec spec;
    spec.camera->size = {960, 320};
    ZoneSpec door;
    door.ident = "Door";
    door.points = rect(100, 100, 50, 50);
    door.actions = {{"Open", std::nullopt, "GOTO=Hallway"}};
    // Played when the room is entered, never when a game resumes in it.
    ZoneSpec from;
    from.ident = "_SOUNDFROM";
    from.script = true;
    from.actions = {{"Steps", std::nullopt, std::nullopt, {LineSpec(std::string("Footsteps"))}}};
    spec.zones = {door, from};
    return spec;
}

class StartPaths : public SceneRig {
protected:
    StartPaths() {
        registerSceneArchiveClasses();
        savedDocuments_ = platformSettings().documentsPath;
        platformSettings().documentsPath = documents.file("Documents");
        engine->setSoundEngine(makeRef<game_test::SoundObserver>(calls));
        write("MainMenuStreet", {});
        write("Room0907Day", roomSpec());
        write("Hallway", {});
        flow = makeRef<GameEngine_Menu>(factory);
        engine->setGameEngineMenu(flow);
    }
    ~StartPaths() override {
        engine->setGameEngineMenu(nullptr);
        flow.reset();
        platformSettings().documentsPath = savedDocuments_;
    }

    // Frames, writing each new call (the per-frame ones left out) with the
    // frame it came in, and the input lock and the files of slot 0 whenever
    // they change.
    void run(int frames) {
        for (int i = 0; i < frames; ++i) {
            frame();
            ++frameNumber;
            take();
        }
    }
    void take() {
        for (; seen < calls.size(); ++seen) {
            const std::string& c = calls[seen];
            auto endsWith = [&](std::string_view tail) {
                return c.size() >= tail.size() && c.compare(c.size() - tail.size(), tail.size(), tail) == 0;
            };
            if (endsWith(".update") || endsWith(".updateBelow") || endsWith(".render") || endsWith(".renderAbove") ||
                c.rfind("trackVolume:1", 0) == 0)
                continue;
            timeline.push_back(std::to_string(frameNumber) + " " + c);
        }
        auto note = [&](auto& last, auto now, const std::string& what) {
            if (now == last) return;
            last = now;
            timeline.push_back(std::to_string(frameNumber) + " " + what);
        };
        note(lastLock, engine->userInteraction(), "lock " + std::to_string(engine->userInteraction()));
        note(lastSlot0, exists("gameState0"), exists("gameState0") ? "slot 0 written" : "slot 0 gone");
        note(lastPicture, flow->fullScreenTexture() != nullptr,
             flow->fullScreenTexture() ? "picture shown" : "picture gone");
        note(lastBlack, flow->needRenderFadeView(), flow->needRenderFadeView() ? "black up" : "black down");
    }
    template <class F>
    void now(F&& f) {
        f();
        take();
    }
    // Runs until the change in hand is over, then starts a fresh timeline.
    void settle() {
        run(200);
        ASSERT_FALSE(flow->sceneChangeRunning());
        ASSERT_FALSE(flow->startPathRunning());
        restart();
    }
    void restart() {
        timeline.clear();
        seen = calls.size();
        frameNumber = 0;
    }

    // The launch, the main menu shown.
    void launch() {
        now([&] { flow->startMainMenu(); });
        settle();
    }
    // A new game from the main menu, played into the room.
    void newGame() {
        now([&] { flow->newGameFromMainMenu(); });
        settle();
        ASSERT_EQ(flow->sceneName(), "Room0907Day");
    }

    std::string bytes(const std::string& name) const { return documents.read("Documents/" + name); }
    bool exists(const std::string& name) const {
        return std::filesystem::exists(documents.file("Documents/" + name));
    }
    void put(const std::string& name, const std::string& content) const {
        documents.write("Documents/" + name, content);
    }
    void writeState(int slot, const std::string& scene, const std::string& marker) const {
        PlistDict d;
        d.set("scene", scene);
        PlistDict vars;
        vars.set("Marker", marker);
        d.set("variables", vars);
        d.set("sceneX", -300.0f);
        d.set("sceneY", 0.0f);
        ASSERT_TRUE(engine->writePropertyList(PlistValue(d), GameEngine_Menu::gameStateSlotFileName(slot)));
    }

    TempDir documents;
    CallLog calls;
    std::shared_ptr<game_test::DoubleFactory> factory = std::make_shared<game_test::DoubleFactory>(calls);
    Ref<GameEngine_Menu> flow;
    std::vector<std::string> timeline;
    size_t seen = 0;
    int frameNumber = 0;
    int lastLock = 0;
    bool lastSlot0 = false, lastPicture = false, lastBlack = false;

private:
    std::string savedDocuments_;
};

TEST_F(StartPaths, TheLaunchShowsTheMainMenuBehindTheStartUpPicture) {
    const std::vector<uint8_t> white(16 * 24 * 4, 0xFF);
    const Data png = Image::encodePNG(white.data(), 16, 24);
    bundle.write("Default.png", std::string_view(reinterpret_cast<const char*>(png.bytes()), png.length()));
    now([&] { flow->startMainMenu(); });
    // The picture is up from the first frame, over a screen without a scene.
    ASSERT_NE(flow->fullScreenTexture(), nullptr);
    EXPECT_FALSE(flow->fullScreenTextureBlended()) << "the start-up picture is drawn opaque";
    EXPECT_EQ(flow->fullScreenTexture()->pixelsWide(), 16u);
    EXPECT_EQ(flow->renderMode(), 0);
    EXPECT_TRUE(flow->saveDisabled());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "make.finger"), 1);
    run(100);
    // The scene loads a frame later without a fade; the picture goes under
    // black (30 frames, then two for the end), and black fades off the menu.
    EXPECT_EQ(timeline, (std::vector<std::string>{
                            "0 make.dialog",
                            "0 make.alert",
                            "0 make.gameOver",
                            "0 make.finger",
                            "0 make.choice",
                            "0 make.cellphone",
                            "0 make.crowbar",
                            "0 make.menu",
                            "0 lock -1",
                            "0 picture shown",
                            "1 make.MiniGameMainMenu",
                            "1 finger.sceneDidLoad",
                            "1 menu.sceneDidLoad",
                            "1 music:0",
                            "1 music:0",
                            "1 black up",
                            "31 picture gone",
                            "62 puzzle.sceneDidShow",
                            "62 lock 0",
                            "62 black down",
                        }));
    EXPECT_EQ(flow->sceneName(), "MainMenuStreet");
    EXPECT_TRUE(flow->isMainMenu());
    EXPECT_TRUE(flow->saveDisabled());
    EXPECT_FALSE(flow->saveGameState()) << "nothing is saved from the main menu";
    EXPECT_FALSE(exists("gameState0"));

    // Another start keeps the game objects, and with them the state it reset.
    now([&] { flow->newGame("Hallway"); });
    settle();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "make.finger"), 1);
    flow->setVariable("Marker", 1);
    EXPECT_EQ(flow->variableValueString("Marker"), "1");
    EXPECT_EQ(engine->userInteraction(), 0);
}

TEST_F(StartPaths, ANewGameErasesTheGameInProgressBeforeItsMovie) {
    launch();
    // A skippable movie played earlier, and a scene to go back to: neither
    // belongs to the new game.
    now([&] { flow->playMovie("Trailer", std::string("MainMenuStreet"), true); });
    settle();
    ASSERT_TRUE(engine->movieSkip());
    ASSERT_EQ(flow->previousSceneName(), "MainMenuStreet");
    flow->setVariable("ItemKey", 1);
    put("gameState0", "the old game");
    put("gameState0Camera", "its photo");
    put("gameState2", "a saved slot");
    restart();
    lastSlot0 = true;

    now([&] { flow->newGameFromMainMenu(); });
    run(100);
    // Fade to black (0.5 s, ends two frames later), unload; the next frame
    // erases and queues the movie, which is missing here: the room loads a
    // frame after that.
    EXPECT_EQ(timeline, (std::vector<std::string>{
                            "0 puzzle.sceneWillHide",
                            "0 stopAllSoundLooping",
                            "0 trackVolume:0.00",
                            "0 lock -1",
                            "0 black up",
                            "32 finger.sceneWillUnload",
                            "32 menu.sceneWillUnload",
                            "32 puzzle.unload",
                            "32 stopMusicNow",
                            "32 stopAllSoundNow",
                            "32 resetAllCurrentTime",
                            "33 menu.resetItemOffset",
                            "33 stopMusicNow",
                            "33 stopAllSoundNow",
                            "33 slot 0 gone",
                            "34 finger.sceneDidLoad",
                            "34 menu.sceneDidLoad",
                            "34 music:0",
                            "34 music:0",
                            "65 lock 0",
                            "65 black down",
                        }));
    EXPECT_EQ(flow->sceneName(), "Room0907Day");
    EXPECT_EQ(flow->inventoryItemOrderArray(), (std::vector<std::string>{"ItemVuzirerCard"}));
    EXPECT_EQ(flow->variableValueString("ItemKey"), "0");
    EXPECT_EQ(flow->characterInfoOrderArray(),
              (std::vector<std::string>{"Varer", "Anna", "Felicity", "Stranger", "Don", "Todd", "Vuzirer"}));
    EXPECT_FALSE(exists("gameState0Camera"));
    EXPECT_EQ(bytes("gameState2"), "a saved slot") << "the save slots are left alone";
    EXPECT_FALSE(flow->previousSceneName().has_value());
    EXPECT_FALSE(engine->movieSkip()) << "the new game's movie cannot be skipped";
    EXPECT_FALSE(flow->saveDisabled());
    EXPECT_EQ(flow->slotToLoad(), GameEngine_Menu::kSlotNewGame);
    EXPECT_EQ(engine->userInteraction(), 0);
    // Saving is on again: the first autosave writes the new game.
    EXPECT_TRUE(flow->saveGameState());
    EXPECT_TRUE(exists("gameState0"));
}

// Continue after a game was played: the game in progress comes back in
// place, with its camera and variables, without the entry sound.
TEST_F(StartPaths, ContinueResumesTheGameInProgress) {
    launch();
    newGame();
    put("gameState1", "slot one");
    flow->setVariable("doorknocked", 1);
    flow->scene()->initialPosition({-300, 0});
    // Coming from the hallway, the room's entry sound would play.
    flow->setPreviousSceneName(std::string("Hallway"));
    ASSERT_TRUE(flow->saveGameState());
    const std::string saved = bytes("gameState0");
    now([&] { flow->goBackToMainMenu(); });
    settle();
    ASSERT_TRUE(flow->isMainMenu());
    EXPECT_TRUE(flow->saveDisabled());
    EXPECT_EQ(flow->variableValueString("doorknocked"), "0");

    now([&] { flow->loadGameStateSlotFromMainMenu(0); });
    run(100);
    // The same fade as a new game, then the room at once: no movie.
    EXPECT_EQ(timeline, (std::vector<std::string>{
                            "0 puzzle.sceneWillHide",
                            "0 stopAllSoundLooping",
                            "0 trackVolume:0.00",
                            "0 lock -1",
                            "0 black up",
                            "32 finger.sceneWillUnload",
                            "32 menu.sceneWillUnload",
                            "32 puzzle.unload",
                            "32 stopMusicNow",
                            "32 stopAllSoundNow",
                            "32 resetAllCurrentTime",
                            "33 menu.resetItemOffset",
                            "33 menu.resetItemOffset",
                            "33 finger.sceneDidLoad",
                            "33 menu.sceneDidLoad",
                            "33 music:0",
                            "33 music:0",
                            "64 lock 0",
                            "64 black down",
                        }));
    EXPECT_EQ(std::count_if(timeline.begin(), timeline.end(),
                            [](const std::string& c) { return c.find("Footsteps") != c.npos; }),
              0)
        << "a resumed game does not play the room's entry sound";
    EXPECT_EQ(flow->previousSceneName(), "Hallway");
    EXPECT_EQ(flow->sceneName(), "Room0907Day");
    EXPECT_EQ(flow->variableValueString("doorknocked"), "1");
    EXPECT_EQ(flow->scene()->anchor()->position(), (CGPoint{-300, 0}));
    EXPECT_TRUE(flow->sceneToResume().empty());
    EXPECT_FALSE(flow->saveDisabled());
    EXPECT_EQ(bytes("gameState0"), saved);
    EXPECT_EQ(bytes("gameState1"), "slot one");
    EXPECT_EQ(engine->userInteraction(), 0);
}

TEST_F(StartPaths, ASaveSlotBecomesTheGameInProgressAndLaterSavesGoToSlotZeroOnly) {
    // The first and the last of the player's slots.
    for (int slot : {1, 6}) {
        SCOPED_TRACE(slot);
        launch();
        std::filesystem::remove_all(documents.file("Documents"));
        const std::string name = GameEngine_Menu::gameStateSlotFileName(slot);
        writeState(slot, "Hallway", name);
        put(name + "Camera", "the photo of " + name);
        const std::string saved = bytes(name);

        now([&] { flow->loadGameStateSlotFromMainMenu(slot); });
        EXPECT_EQ(flow->slotToLoad(), slot);
        settle();
        EXPECT_EQ(flow->sceneName(), "Hallway");
        EXPECT_EQ(flow->variableValueString("Marker"), name);
        EXPECT_EQ(bytes("gameState0"), saved);
        EXPECT_EQ(bytes("gameState0Camera"), "the photo of " + name);
        EXPECT_FALSE(flow->saveDisabled());

        flow->setVariable("Marker", "changed");
        ASSERT_TRUE(flow->saveGameState());
        EXPECT_NE(bytes("gameState0"), saved);
        EXPECT_EQ(bytes(name), saved);
        EXPECT_EQ(engine->userInteraction(), 0);
    }
}

// The main menu's load menu grows the slot's picture over the screen: the
// load waits 0.5 s under it, never goes through black, and the picture fades
// off the loaded scene.
TEST_F(StartPaths, ALoadUnderTheSlotPictureNeverShowsBlack) {
    launch();
    writeState(0, "Hallway", "zero");
    Ref<Texture2D> picture = makeRef<Texture2D>();
    flow->setFullScreenTexture(picture.get());
    restart();
    lastPicture = true;
    lastSlot0 = true;

    now([&] { flow->loadGameStateSlotFromMainMenu(0); });
    run(100);
    EXPECT_EQ(timeline, (std::vector<std::string>{
                            "0 puzzle.sceneWillHide",
                            "0 stopAllSoundLooping",
                            "0 trackVolume:0.00",
                            "0 lock -1",
                            "30 finger.sceneWillUnload",
                            "30 menu.sceneWillUnload",
                            "30 puzzle.unload",
                            "30 stopMusicNow",
                            "30 stopAllSoundNow",
                            "30 resetAllCurrentTime",
                            "31 menu.resetItemOffset",
                            "31 menu.resetItemOffset",
                            "31 finger.sceneDidLoad",
                            "31 menu.sceneDidLoad",
                            "31 music:0",
                            "31 music:0",
                            "62 lock 0",
                            "62 picture gone",
                        }));
    EXPECT_EQ(flow->sceneName(), "Hallway");
}

// Under the black layer at rest the old scene goes at once, and the loaded
// one a frame later.
TEST_F(StartPaths, ALoadUnderBlackGoesOnAtOnce) {
    launch();
    writeState(0, "Hallway", "zero");
    flow->startFadeIn(nullptr, nullptr, 0.5f);
    run(40);
    restart();
    lastSlot0 = lastBlack = true;

    now([&] { flow->loadGameStateSlotFromMainMenu(0); });
    run(1);
    EXPECT_EQ(timeline, (std::vector<std::string>{
                            "0 puzzle.sceneWillHide",
                            "0 stopAllSoundLooping",
                            "0 trackVolume:0.00",
                            "0 finger.sceneWillUnload",
                            "0 menu.sceneWillUnload",
                            "0 puzzle.unload",
                            "0 stopMusicNow",
                            "0 stopAllSoundNow",
                            "0 resetAllCurrentTime",
                            "0 lock -1",
                            "1 menu.resetItemOffset",
                            "1 menu.resetItemOffset",
                            "1 finger.sceneDidLoad",
                            "1 menu.sceneDidLoad",
                            "1 music:0",
                            "1 music:0",
                        }));
    run(60);
    EXPECT_EQ(flow->sceneName(), "Hallway");
    EXPECT_FALSE(flow->needRenderFadeView());
    EXPECT_EQ(engine->userInteraction(), 0);
}

// Nothing to resume: back to the main menu, saving off, a fresh state, and
// the game in progress as it was.
TEST_F(StartPaths, ASlotThatCannotBeResumedLeadsBackToTheMainMenu) {
    struct Case {
        const char* what;
        int slot;
        const char* scene;  // written into the slot; null: no file
        bool fromAGame;     // asked from the game's own menu, saving on
    };
    const Case cases[] = {
        {"no game in progress", 0, nullptr, false},
        {"an empty slot", 4, nullptr, false},
        {"a slot whose scene is gone", 5, "Gone", false},
        {"a slot naming a path", 5, "../Hallway", false},
        {"an empty slot, from a game", 4, nullptr, true},
        {"a slot whose scene is gone, from a game", 6, "Gone", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        launch();
        if (c.fromAGame) {
            newGame();
            ASSERT_FALSE(flow->saveDisabled());
        }
        std::filesystem::remove_all(documents.file("Documents"));
        if (c.slot != 0) writeState(0, "Hallway", "kept");
        if (c.scene) writeState(c.slot, c.scene, "lost");
        const std::string slot0 = c.slot != 0 ? bytes("gameState0") : std::string();
        flow->setVariable("Leftover", 1);

        now([&] { flow->loadGameStateSlotFromMainMenu(c.slot); });
        settle();
        EXPECT_EQ(flow->sceneName(), "MainMenuStreet");
        EXPECT_TRUE(flow->isMainMenu());
        EXPECT_TRUE(flow->saveDisabled());
        EXPECT_EQ(flow->variableValueString("Leftover"), "0");
        EXPECT_EQ(flow->variableValueString("Marker"), "0");
        EXPECT_EQ(exists("gameState0"), c.slot != 0);
        if (c.slot != 0) {
            EXPECT_EQ(bytes("gameState0"), slot0);
        }
        // The menu's autosave must not write its fresh state over the game.
        EXPECT_FALSE(flow->saveGameState());
        if (c.slot != 0) {
            EXPECT_EQ(bytes("gameState0"), slot0);
        }
        EXPECT_EQ(engine->userInteraction(), 0);
    }
}

TEST_F(StartPaths, BackToTheMainMenuStopsTheMusicAndSaving) {
    launch();
    newGame();
    now([&] { flow->goBackToMainMenu(); });
    run(100);
    EXPECT_NE(std::find(timeline.begin(), timeline.end(), "0 black up"), timeline.end());
    EXPECT_NE(std::find(timeline.begin(), timeline.end(), "32 stopMusicNow"), timeline.end());
    EXPECT_EQ(flow->sceneName(), "MainMenuStreet");
    EXPECT_TRUE(flow->isMainMenu());
    EXPECT_TRUE(flow->saveDisabled());
    EXPECT_EQ(flow->inventoryItemOrderArray(), std::vector<std::string>{});
    EXPECT_EQ(engine->userInteraction(), 0);
}

// A request made while another is on its way is ignored, whenever it comes:
// the first one is carried out once, the lock is taken once and given back.
TEST_F(StartPaths, ASecondRequestWhileOneIsOnItsWayIsIgnored) {
    struct Case {
        const char* what;
        bool newGameFirst;
        int secondAt;  // frame of the second request
    };
    const Case cases[] = {
        {"load, then new game at once", false, 0},
        {"load, then new game during the fade", false, 10},
        {"load, then new game on the unload frame", false, 32},
        {"new game, then load at once", true, 0},
        {"new game, then load on the unload frame", true, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        launch();
        writeState(0, "Hallway", "kept");
        const std::string slot0 = bytes("gameState0");

        auto first = [&] {
            if (c.newGameFirst) flow->newGameFromMainMenu();
            else flow->loadGameStateSlotFromMainMenu(0);
        };
        auto second = [&] {
            if (c.newGameFirst) flow->loadGameStateSlotFromMainMenu(0);
            else flow->newGameFromMainMenu();
        };
        now(first);
        const int slotAsked = flow->slotToLoad();
        for (int f = 0; f < 200; ++f) {
            if (f == c.secondAt) {
                now(second);
                if (flow->startPathRunning()) {
                    EXPECT_EQ(flow->slotToLoad(), slotAsked) << "the first slot is kept";
                }
                EXPECT_GE(engine->userInteraction(), -1) << "one lock at most";
            }
            run(1);
        }
        EXPECT_FALSE(flow->startPathRunning());
        EXPECT_FALSE(flow->sceneChangeRunning());
        EXPECT_EQ(engine->userInteraction(), 0);
        if (c.newGameFirst) {
            EXPECT_EQ(flow->sceneName(), "Room0907Day");
            EXPECT_FALSE(exists("gameState0"));
        } else {
            EXPECT_EQ(flow->sceneName(), "Hallway");
            EXPECT_EQ(bytes("gameState0"), slot0) << "no stale step erased the game";
            EXPECT_EQ(flow->variableValueString("Marker"), "kept");
        }
    }
}

}  // namespace
