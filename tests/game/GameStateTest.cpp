// The game in progress, the six save slots with their previews and photos,
// the settings file and the play clock, in a temporary Documents folder.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "MagGlassRig.h"
#include "engine/GameEngine.h"
#include "engine/GameEngine_Localization.h"
#include "engine/SoundEngine.h"
#include "engine/Utility.h"
#include "game/GameEngine_Menu.h"
#include "game/TEGameStateSlotInfo.h"
#include "platform/Clock.h"
#include "platform/GLRecorder.h"
#include "platform/Settings.h"
#include "tests/scene/EffectsFixtures.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/SceneArchiveFixtures.h"
#include "scene/SceneArchive.h"
#include "tests/support/GlContext.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

using game_test::CallLog;
using game_test::DoubleFactory;

namespace {

// NaN compares unequal even to itself, so no expectation in the tests looks for it. They look for
// the fallback the loader should choose: 0 for a play time or a camera corner, the volume already
// set for a sound level.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Matches whole log entries. Tests use it where other calls may be logged around the one they ask
// about, and compare the complete log where nothing else may have happened.
int count(const CallLog& log, const std::string& call) {
    return static_cast<int>(std::count(log.begin(), log.end(), call));
}

// A scene whose root anchor is the camera, as the scene change leaves it.
Ref<TEScene> cameraScene(float w, float h) {
    auto root = mesh_test::record("TERenderNode");
    // The anchor's size enters the expected numbers: the saved corner is the position minus size
    // times scale times anchor point, so w and h must match the figures the test calculates with.
    root->objects["RenderNodeAnchor"] = effects_test::anchorRecord(w, h);
    auto scene = mesh_test::record("TEScene");
    scene->objects["SceneRootNode"] = root;
    return mesh_test::decode<TEScene>(scene.get());
}

// An engine with the flow controller and the recording screens, a bundle that
// holds two scenes and a string table, and an empty Documents folder.
class GameStateTest : public ::testing::Test {
protected:
    GameStateTest() {
        // platformSettings() is shared by the whole process, so the old paths are kept here and
        // put back by the destructor. Otherwise later tests would look into deleted temporary
        // folders.
        savedDocuments_ = platformSettings().documentsPath;
        savedBundle_ = platformSettings().bundlePath;
        platformSettings().documentsPath = docs_.file("Documents");
        platformSettings().bundlePath = bundle_.path();
        // The body is not a scene archive. What counts is that the file is there: a saved state
        // naming a scene absent from the bundle is refused, as the "scene gone" case below shows.
        bundle_.write("Room0907Day.dat", "scene");
        bundle_.write("Hallway.dat", "scene");
        // The table holds the three play-time words and no others. The test for saving while it is
        // off relies on that, since its alert text has to be missing here.
        bundle_.write("localizedStrings.English",
                      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>menu</key><dict>"
                      "<key>Record_Hours</key><string>h</string><key>Record_Minutes</key><string>min</string>"
                      "<key>Record_PlayTime</key><string>Temps de jeu</string></dict></dict></plist>");
        // Installed before the engine is built, so whatever reads Clock from then on gets the
        // manual time, which the tests move with advance().
        Clock::setSource(&clock_);
        engine_ = std::make_unique<GameEngine>(
            [this] { return Ref<FlowController>(makeRef<GameEngine_Menu>(factory_)); });
        engine_->setSoundEngine(makeRef<glass_test::QuietSound>());
        menu().allocGame();
        // A menu without this first reset has no game state and refuses to save. The reset also
        // empties the scene name, which is why the name is set after it and not before.
        menu().resetGameState();
        menu().setSceneName("Room0907Day");
    }
    ~GameStateTest() override {
        // The engine goes while the clock source and both paths still point at the fixture's
        // members. The clock source is then cleared because clock_ dies right after this body and
        // the global pointer would dangle.
        engine_.reset();
        Clock::setSource(nullptr);
        platformSettings().documentsPath = savedDocuments_;
        platformSettings().bundlePath = savedBundle_;
    }

    // The cast is unchecked. It holds because the callback given to the engine in the constructor
    // makes a GameEngine_Menu as its flow controller.
    GameEngine_Menu& menu() const { return *static_cast<GameEngine_Menu*>(engine_->gameEngineMenu()); }
    game_test::AlertViewDouble& alert() const { return *factory_->alert.get(); }
    // Returns the raw file, tag included, so tests can demand that a copy or an untouched file is
    // identical byte for byte and not just equal once parsed.
    std::string bytes(const std::string& name) const { return docs_.read("Documents/" + name); }
    bool exists(const std::string& name) const { return std::filesystem::exists(docs_.file("Documents/" + name)); }
    void put(const std::string& name, const std::string& content) const { docs_.write("Documents/" + name, content); }
    // ASSERT_TRUE leaves this helper only, not the test that called it. A failed write is reported
    // here, and the test then runs on without the file.
    void write(const std::string& name, PlistDict d) const { ASSERT_TRUE(engine_->writePropertyList(PlistValue(d), name)); }
    PlistValue read(const std::string& name) const {
        // A file that can't be read turns into a default PlistValue, the same null value that
        // stands for a missing key, so callers don't have to unwrap an optional.
        std::optional<PlistValue> value = engine_->readPropertyListFromFile(name);
        return value ? *value : PlistValue();
    }

    // A game state of slot `slot` showing `scene`, with one variable.
    void writeState(int slot, const std::string& scene, const std::string& variable) const {
        // Goes straight to the property list writer and past the menu, so no range check, alert,
        // photo or preview is involved. That lets a test fill a slot with chosen content, even
        // under a number that is no slot. The 12.5 seconds are what a load is later expected to
        // report.
        PlistDict d;
        d.set("scene", scene);
        PlistDict vars;
        vars.set("Marker", variable);
        d.set("variables", vars);
        d.set("playTime", 12.5);
        write(GameEngine_Menu::gameStateSlotFileName(slot), d);
    }

    TempDir docs_, bundle_;
    ManualClock clock_{1000.0};
    // Declared before factory_, whose initialiser uses it. engine_ comes after both, so it is
    // built last and, by the reverse order of destruction, would go first even without the
    // explicit reset.
    CallLog calls_;
    std::shared_ptr<DoubleFactory> factory_ = std::make_shared<DoubleFactory>(calls_);
    std::unique_ptr<GameEngine> engine_;

private:
    std::string savedDocuments_, savedBundle_;
};

// ---- Slot 0

TEST_F(GameStateTest, FileNamesOfASlot) {
    // The names are spelled out and not built from the function under test. A changed scheme would
    // leave a player's existing saves unfound, so it has to fail here.
    EXPECT_EQ(GameEngine_Menu::gameStateSlotFileName(0), "gameState0");
    EXPECT_EQ(GameEngine_Menu::gameStateSlotFileName(6), "gameState6");
    EXPECT_EQ(GameEngine_Menu::gameStateSlotCameraFileName(3), "gameState3Camera");
    EXPECT_EQ(GameEngine_Menu::gameStateSlotInfoFileName(4), "gameState4Info");
}

TEST_F(GameStateTest, SavedGameReloadsEqualWithTheCameraCorner) {
    struct Case {
        const char* name;
        bool zoomIn;
        CGPoint anchor;
        CGPoint position;
        float scale;
    };
    const Case cases[] = {
        {"zoomed out, corner anchor", false, {0, 0}, {-120, -40}, 0.55f},
        {"zoomed in, centre anchor", true, {0.5f, 0.5f}, {-100, 20}, 1.0f},
        {"zoomed out, odd anchor", false, {0.25f, 1}, {-7.5f, 300}, 0.55f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameEngine_Menu& m = menu();
        // The cases share one menu, so each starts from an empty state. Without this the play time
        // and both order lists would carry over from the case before.
        m.resetGameState();
        m.setSceneName("Room0907Day");
        m.setPreviousSceneName("Hallway");
        m.setVariable("ItemKey", 1);
        m.setVariable("ItemPhone", 1);
        m.setVariable("ItemKey", 2);  // moves to the end of the inventory
        // Set like the items, yet the inventory order expected after the load is ItemPhone,
        // ItemKey alone. A variable of this name must be stored without turning up in the
        // inventory.
        m.setVariable("doorOpen", "1");
        m.dialogWithCharacter("Anna");
        m.dialogWithCharacter("Don");
        // The length is given because the data starts with a zero byte, at which a plain C string
        // would end. The six bytes are 0, 1, g, r, i, d, and they show that the data survives as
        // binary.
        m.setMiscData(Data::fromString(std::string("\0\1grid", 6)), "Sudoku");
        Ref<TEScene> scene = cameraScene(960, 640);
        scene->initialZoom(c.zoomIn, {0, 0});
        TEAnchor* camera = scene->anchor();
        // Scale, anchor and position follow initialZoom, so the camera ends up with the numbers of
        // the case whatever the zoom call did to it.
        camera->setScale({c.scale, c.scale});
        camera->setAnchor(c.anchor);
        camera->setPosition(c.position);
        m.setScene(scene);

        // The first update after activation marks the starting point and the second adds what
        // passed between them. The second that elapses before activation must stay out of the sum,
        // so exactly 75.25 is left. That number has an exact binary form and survives the round
        // trip unchanged.
        clock_.advance(1);
        engine_->applicationDidBecomeActive();
        m.playTime_update();
        clock_.advance(75.25);
        m.playTime_update();
        ASSERT_DOUBLE_EQ(m.playTime(), 75.25);
        // Taken before the save because the reset further down wipes the state. It is the
        // reference for what the file has to bring back.
        const GameVariablesSnapshot before = m.allVariables();
        const std::vector<std::string> characters = m.characterInfoOrderArray();

        ASSERT_TRUE(m.saveGameState());
        // Four bytes of tag stand where a binary property list has its eight-byte bplist00 header.
        // The loader refuses a file with another tag, as the damaged-slot test shows.
        ASSERT_EQ(bytes("gameState0").substr(0, 4), "0907");
        // Clears the memory between save and load, so the values checked afterwards can have come
        // from the file alone.
        m.resetGameState();
        EXPECT_EQ(m.playTime(), 0);
        EXPECT_TRUE(m.inventoryItemOrderArray().empty());

        ASSERT_TRUE(m.loadGameStateSlot(0));
        EXPECT_EQ(m.allVariables().variables, before.variables);
        EXPECT_EQ(m.inventoryItemOrderArray(), (std::vector<std::string>{"ItemPhone", "ItemKey"}));
        EXPECT_EQ(m.characterInfoOrderArray(), characters);
        EXPECT_EQ(m.miscDataForKey("Sudoku"), Data::fromString(std::string("\0\1grid", 6)));
        EXPECT_EQ(m.previousSceneName(), std::optional<std::string>("Hallway"));
        EXPECT_EQ(m.sceneToResume(), "Room0907Day");
        EXPECT_DOUBLE_EQ(m.playTime(), 75.25);
        EXPECT_TRUE(m.restoreCamera());
        EXPECT_EQ(m.restoredCameraZoom(), c.zoomIn);
        // The file keeps the corner and not the anchor, so position and anchor point are folded
        // into one number. For the second case x is -100 - 960 * 1 * 0.5 = -580 and y is 20 - 640
        // * 1 * 0.5 = -300. For the third they are -7.5 - 960 * 0.55 * 0.25 = -139.5 and 300 - 640
        // * 0.55 * 1 = -52.
        EXPECT_FLOAT_EQ(m.restoredCameraPosition().x, c.position.x - 960 * c.scale * c.anchor.x);
        EXPECT_FLOAT_EQ(m.restoredCameraPosition().y, c.position.y - 640 * c.scale * c.anchor.y);
        m.setScene(nullptr);
    }
}

TEST_F(GameStateTest, KeysAndTheirTypesAsAnotherReaderSeesThem) {
    if (!pythonInterpreter()) GTEST_SKIP() << "python3 missing";
    // Swaps the four-byte tag for the standard header before parsing. The offsets inside a binary
    // property list count from the start of that eight-byte header, so cutting the tag off without
    // putting the header back would shift each of them. For a container the script prints the set
    // of element types, sorted, so one stray type shows up.
    const char* script = R"(
import plistlib, sys
raw = open(sys.argv[1], 'rb').read()
d = plistlib.loads(b'bplist00' + raw[4:], fmt=plistlib.FMT_BINARY)
for k in sorted(d):
    v = d[k]
    if isinstance(v, dict):
        t = 'dict(' + ','.join(sorted({type(x).__name__ for x in v.values()})) + ')'
    elif isinstance(v, list):
        t = 'list(' + ','.join(sorted({type(x).__name__ for x in v})) + ')'
    else:
        t = type(v).__name__
    print(k, t)
)";
    GameEngine_Menu& m = menu();
    // Empty containers and no camera: only the three keys that are always there.
    m.setPreviousSceneName(std::nullopt);
    ASSERT_TRUE(m.saveGameState());
    auto out = runPython(script, docs_.file("Documents/gameState0"));
    ASSERT_TRUE(out);
    // Empty containers, an absent previous scene and a missing camera leave their keys out of the
    // file altogether; they aren't written as empty values. A loader therefore has to cope with
    // each of them missing.
    EXPECT_EQ(*out, "playTime float\nscene str\n");

    m.setPreviousSceneName("Hallway");
    m.setVariable("ItemKey", 1);
    m.dialogWithCharacter("Anna");
    m.setMiscData(Data::fromString("x"), "Sudoku");
    Ref<TEScene> scene = cameraScene(480, 320);
    // -0.1 has no exact binary form, and as a float it widens to about -0.1000000015. The
    // comparison at the end can therefore tell a corner kept as float from one calculated in
    // double.
    scene->anchor()->setPosition({-0.1f, 0});
    m.setScene(scene);
    ASSERT_TRUE(m.saveGameState());
    out = runPython(script, docs_.file("Documents/gameState0"));
    ASSERT_TRUE(out);
    // ItemKey was set with the number 1, yet the dictionary holds strings and nothing else. The
    // loader drops variables of other types, so writing a number here would lose it on the next
    // load.
    EXPECT_EQ(*out,
              "characterInfoOrder list(str)\ninventoryItemOrder list(str)\nmiscData dict(bytes)\nplayTime float\n"
              "previousScene str\nscene str\nsceneX float\nsceneY float\nsceneZoom bool\nvariables dict(str)\n");
    // The corner is written at float precision.
    EXPECT_EQ(read("gameState0")["sceneX"].realValue(), static_cast<double>(-0.1f));
    m.setScene(nullptr);
}

TEST_F(GameStateTest, RefusedSavesWriteNothing) {
    struct Case {
        const char* name;
        std::function<void(GameEngine_Menu&)> arrange;
    };
    // Each case brings one reason to refuse into a state that could otherwise be saved, so a
    // refusal can be put down to that reason.
    const Case cases[] = {
        {"saving off", [](GameEngine_Menu& m) { m.setSaveDisabled(true); }},
        {"the tutorial refuses",
         [this](GameEngine_Menu& m) {
             // The double answers the menu's question whether saving is allowed with its save
             // flag. It logs into the fixture's calls_, hence the captured this.
             auto script = makeRef<game_test::ScriptDouble>(calls_);
             script->save = false;
             m.setSceneMiniScript(script);
         }},
        {"no scene named", [](GameEngine_Menu& m) { m.setSceneName(""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        menu().resetGameState();
        menu().setSceneName("Room0907Day");
        c.arrange(menu());
        EXPECT_FALSE(menu().saveGameState());
        EXPECT_FALSE(exists("gameState0"));
        // Both switches are put back by hand so that neither can cause the refusal expected of the
        // next case.
        menu().setSaveDisabled(false);
        menu().setSceneMiniScript(nullptr);
    }
    // Before the first reset there is no game state at all.
    auto fresh = makeRef<GameEngine_Menu>();
    // The scene is named so that the missing game state is the one reason left for the refusal.
    fresh->setSceneName("Room0907Day");
    EXPECT_FALSE(fresh->saveGameState());
    EXPECT_FALSE(exists("gameState0"));
}

TEST_F(GameStateTest, ResetEmptiesTheStateAndScrollsTheInventoryBack) {
    GameEngine_Menu& m = menu();
    m.setVariable("ItemKey", 1);
    writeState(0, "Hallway", "1");
    ASSERT_TRUE(m.loadGameStateSlot(0));
    // Set after the load, which reads it from the file.
    m.setPreviousSceneName("Hallway");
    // Drops what loading logged, so the exact comparison below covers the reset alone.
    calls_.clear();
    m.resetGameState();
    EXPECT_EQ(calls_, (CallLog{"menu.resetItemOffset"}));
    EXPECT_EQ(m.playTime(), 0);
    // A variable that isn't set reads as "0" and not as an empty string. Tests use this to see
    // that a state was emptied.
    EXPECT_EQ(m.variableValueString("Marker"), "0");
    EXPECT_EQ(m.sceneName(), "");
    EXPECT_FALSE(m.previousSceneName());
    EXPECT_EQ(m.sceneToResume(), "");
    EXPECT_FALSE(m.restoreCamera());
}

TEST_F(GameStateTest, ReleasingTheGameForgetsTheStateToResume) {
    writeState(0, "Hallway", "1");
    PlistDict d = read("gameState0").dictValue();
    // Zoom flag and x are added without a y. That is enough for the loader to report a camera to
    // restore, so the release has something to forget.
    d.set("sceneZoom", true);
    d.set("sceneX", -40.0);
    menu().loadGameStateData(PlistValue(d));
    ASSERT_TRUE(menu().restoreCamera());
    menu().releaseGame();
    EXPECT_EQ(menu().sceneToResume(), "");
    EXPECT_FALSE(menu().restoreCamera());
    EXPECT_FALSE(menu().restoredCameraZoom());
    EXPECT_EQ(menu().restoredCameraPosition(), (CGPoint{0, 0}));
}

TEST_F(GameStateTest, EraseRemovesTheGameAndThePhotoOfSlotZeroOnly) {
    writeState(0, "Hallway", "0");
    put("gameState0Camera", "photo");
    // A second slot in the same folder, to show that erasing the game in progress leaves the
    // player's own saves alone.
    writeState(1, "Hallway", "1");
    EXPECT_TRUE(menu().gameStateExists());
    menu().eraseGameStateFiles();
    EXPECT_FALSE(menu().gameStateExists());
    EXPECT_FALSE(exists("gameState0Camera"));
    EXPECT_TRUE(menu().gameStateSlotExists(1));
    // 7 and -1 lie on either side of the range 0 to 6 and must count as absent.
    EXPECT_FALSE(menu().gameStateSlotExists(7));
    EXPECT_FALSE(menu().gameStateSlotExists(-1));
}

// ---- Saving into a slot

TEST_F(GameStateTest, SavingIntoAnEmptySlotCopiesWithoutAsking) {
    menu().setVariable("ItemKey", 1);
    // Written directly because no picture can be taken here. The slot save has to carry along
    // whatever photo slot 0 has, even if it isn't a readable one.
    put("gameState0Camera", "old photo");
    calls_.clear();
    menu().saveGameStateSlot(2);
    EXPECT_EQ(count(calls_, "alert.showWithType"), 0);
    // The notice is the last call logged, and the files checked below must be there by the time
    // saveGameStateSlot returns.
    EXPECT_EQ(calls_.back(), "menu.saveSlotDidChange");
    ASSERT_TRUE(exists("gameState2"));
    EXPECT_EQ(bytes("gameState2"), bytes("gameState0"));
    EXPECT_EQ(bytes("gameState2Camera"), "old photo");
    PlistValue info = read("gameState2Info");
    // No renderer, so no picture (GameStatePicture has the one with it).
    EXPECT_TRUE(info["screenshotsize"].isNull());
    EXPECT_TRUE(info["screenshot"].isNull());
    ASSERT_TRUE(info["date"].isDate());
    // The calendar moment of saving, not a reading of the frame clock.
    const double unixNow = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Property list dates count seconds from the start of 2001 in UTC, which is 978307200 seconds
    // into Unix time, so the difference brings both to the same origin. The margin of 60 seconds
    // leaves room for a slow run.
    EXPECT_NEAR(info["date"].dateValue().seconds, unixNow - 978307200, 60);
    EXPECT_TRUE(info["playtime"].isReal());
}

// Slot 0 is the game in progress and 1 to 6 are the player's: each saves
// (with its preview's play time), exists and loads; a number outside is
// nothing, whatever files lie in the folder.
TEST_F(GameStateTest, EverySlotFromZeroToSixSavesExistsAndLoads) {
    GameEngine_Menu& m = menu();
    clock_.advance(1);
    engine_->applicationDidBecomeActive();
    for (int slot = -1; slot <= 7; ++slot) {
        SCOPED_TRACE(slot);
        // Play time returns to 0 for each slot. The first update then marks the start, so every
        // round measures 75.25 anew and doesn't add to the last one.
        m.resetGameState();
        m.setSceneName("Room0907Day");
        m.playTime_update();
        clock_.advance(75.25);
        m.playTime_update();
        ASSERT_DOUBLE_EQ(m.playTime(), 75.25);
        const bool valid = slot >= 0 && slot <= 6, player = slot >= 1 && slot <= 6;
        const std::string name = GameEngine_Menu::gameStateSlotFileName(slot);
        // Removes the whole folder, so a file left by an earlier round can't make a later slot
        // look saved. The save that follows must therefore also succeed when the folder isn't
        // there.
        std::filesystem::remove_all(docs_.file("Documents"));
        // The marker is the slot's own file name and differs in each round, so a load that took
        // the wrong file would be noticed.
        m.setVariable("Marker", name);
        ASSERT_TRUE(m.saveGameState());
        m.saveGameStateSlot(slot);
        // Slot 0 gets no preview: it is the game in progress and not one of the player's saves.
        EXPECT_EQ(exists(name + "Info"), player);
        if (player) {
            EXPECT_EQ(bytes(name), bytes("gameState0"));
            auto info = makeRef<TEGameStateSlotInfo>();
            m.loadGameStateSlotInfo(info.get(), slot);
            EXPECT_FALSE(info->empty());
            EXPECT_DOUBLE_EQ(info->playtime(), 75.25) << "the play time at the save";
        }
        if (!valid) writeState(slot, "Hallway", name);  // lies there, but is no slot
        EXPECT_EQ(m.gameStateSlotExists(slot), valid);

        // Changes the state in memory after the save. Finding the old marker again proves that the
        // load replaced it.
        m.setVariable("Marker", "changed");
        EXPECT_EQ(m.loadGameStateSlot(slot), valid);
        if (valid) {
            EXPECT_EQ(m.variableValueString("Marker"), name);
            EXPECT_EQ(m.sceneToResume(), "Room0907Day");
        }
    }
}

TEST_F(GameStateTest, SavingIntoAUsedSlotAsksFirst) {
    writeState(4, "Hallway", "before");
    put("gameState4Camera", "slot photo");
    const std::string before = bytes("gameState4");
    menu().setVariable("Marker", "after");

    // No comes first because it has to leave the slot used, so that the second round is asked
    // again. The yes then runs against a slot that still holds the old state.
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        calls_.clear();
        menu().saveGameStateSlot(4);
        ASSERT_EQ(calls_, (CallLog{"alert.showWithType"}));
        EXPECT_EQ(alert().lastType, 1);
        // The slot number is remembered while the question is open, since the answer itself
        // doesn't carry it. It returns to 0 once the yes has been carried out.
        EXPECT_EQ(menu().saveGameStateSlotPending(), 4);
        alert().answer(yes);
        if (!yes) {
            EXPECT_EQ(bytes("gameState4"), before);
            EXPECT_EQ(count(calls_, "menu.saveSlotDidChange"), 0);
        }
    }
    EXPECT_EQ(read("gameState4")["variables"]["Marker"], PlistValue("after"));
    // No photo in slot 0: the slot keeps none either.
    EXPECT_FALSE(exists("gameState4Camera"));
    EXPECT_TRUE(exists("gameState4Info"));
    EXPECT_EQ(count(calls_, "menu.saveSlotDidChange"), 1);
    EXPECT_EQ(menu().saveGameStateSlotPending(), 0);
    // A late second yes finds no question open.
    calls_.clear();
    menu().saveGameStateSlotReplaceYes(nullptr);
    EXPECT_TRUE(calls_.empty());
}

TEST_F(GameStateTest, AQuestionRefusedWhileAnotherAlertIsUpKeepsTheOpenOne) {
    writeState(4, "Hallway", "four");
    writeState(5, "Hallway", "five");
    const std::string five = bytes("gameState5");
    menu().setVariable("Marker", "new");
    menu().saveGameStateSlot(4);
    // The double is told by hand that an alert is showing. From here on a further question has to
    // be refused.
    alert().isActive = true;  // the question for slot 4 is up
    menu().saveGameStateSlot(5);
    // If the refused question replaced the number, the yes given for slot 4 would overwrite slot
    // 5, about which the player was not asked.
    EXPECT_EQ(menu().saveGameStateSlotPending(), 4);
    alert().isActive = false;
    menu().saveGameStateSlotReplaceYes(nullptr);
    EXPECT_EQ(read("gameState4")["variables"]["Marker"], PlistValue("new"));
    EXPECT_EQ(bytes("gameState5"), five);
}

TEST_F(GameStateTest, SlotSaveWhileSavingIsOffOrRefusedOrFailing) {
    // Saving off: the one-button alert and nothing written.
    menu().setSaveDisabled(true);
    menu().saveGameStateSlot(1);
    // Type 0 is the alert with one button and type 1 the question with yes and no. No target goes
    // with it because there is no answer to deliver.
    EXPECT_EQ(alert().lastType, 0);
    EXPECT_EQ(alert().lastMessage, "---") << "a missing menu text reads as in every other alert";
    EXPECT_EQ(alert().lastTarget.get(), nullptr);
    EXPECT_FALSE(exists("gameState1"));
    menu().setSaveDisabled(false);

    // Outside 1 to 6: nothing at all.
    calls_.clear();
    // 0 is refused along with the numbers outside the range: the game in progress isn't a slot to
    // save into by choice. Neither an alert nor a notice to the menu may follow.
    for (int slot : {0, 7, -3}) menu().saveGameStateSlot(slot);
    EXPECT_TRUE(calls_.empty());

    // The tutorial refuses: nothing copied, the menu still told.
    auto script = makeRef<game_test::ScriptDouble>(calls_);
    script->save = false;
    menu().setSceneMiniScript(script);
    menu().saveGameStateSlot(1);
    EXPECT_FALSE(exists("gameState1"));
    EXPECT_FALSE(exists("gameState1Info"));
    EXPECT_EQ(count(calls_, "menu.saveSlotDidChange"), 1);
    menu().setSceneMiniScript(nullptr);

    // The slot-0 write fails: nothing copied, no preview, the page left as it was.
    writeState(5, "Hallway", "kept");
    const std::string kept = bytes("gameState5");
    // A directory with something in it sits where the state file belongs, so writing the file has
    // to fail on any platform. create_directories would throw if a plain gameState0 file existed,
    // so no step above may leave one behind.
    std::filesystem::create_directories(docs_.file("Documents/gameState0/blocked"));
    calls_.clear();
    // Calls the replacing step directly and passes over the question, which slot 5 would otherwise
    // raise because it is in use.
    menu().saveGameStateSlotReplace(5);
    EXPECT_EQ(bytes("gameState5"), kept);
    EXPECT_FALSE(exists("gameState5Info"));
    // The refusal by the tutorial still tells the menu, while a failed write doesn't. That
    // difference is intended behaviour for callers to keep.
    EXPECT_TRUE(calls_.empty());
}

// ---- Loading a slot

TEST_F(GameStateTest, LoadingASlotMakesItTheGameInProgress) {
    writeState(0, "Room0907Day", "zero");
    put("gameState0Camera", "photo zero");
    writeState(3, "Hallway", "three");
    put("gameState3Camera", "photo three");
    ASSERT_TRUE(menu().loadGameStateSlot(3));
    // Loading copies the slot over the game in progress as well as reading it, so play goes on in
    // slot 0 and the player's slot stays as it was saved.
    EXPECT_EQ(bytes("gameState0"), bytes("gameState3"));
    EXPECT_EQ(bytes("gameState0Camera"), "photo three");
    EXPECT_EQ(menu().variableValueString("Marker"), "three");
    EXPECT_EQ(menu().sceneToResume(), "Hallway");
    EXPECT_DOUBLE_EQ(menu().playTime(), 12.5);

    // A slot without a photo leaves slot 0 without one.
    writeState(2, "Room0907Day", "two");
    ASSERT_TRUE(menu().loadGameStateSlot(2));
    EXPECT_EQ(bytes("gameState0"), bytes("gameState2"));
    // The photo from slot 3 was copied to slot 0 by the load above and must now go. Kept, it would
    // show a picture belonging to another game.
    EXPECT_FALSE(exists("gameState0Camera"));
    EXPECT_TRUE(exists("gameState3Camera"));
}

TEST_F(GameStateTest, ADamagedSlotLeavesSlotZeroByteIdentical) {
    writeState(0, "Room0907Day", "zero");
    put("gameState0Camera", "photo zero");
    writeState(3, "Hallway", "three");
    const std::string good = bytes("gameState3");
    // Builds a well-formed file whose one flaw is its scene, by writing it with the engine and
    // reading the bytes back. A null value leaves the key out. The file "probe" is overwritten
    // each time and is no slot.
    auto stateWithScene = [&](PlistValue scene) {
        PlistDict d;
        if (!scene.isNull()) d.set("scene", scene);
        EXPECT_TRUE(engine_->writePropertyList(PlistValue(d), "probe"));
        return bytes("probe");
    };
    struct Case {
        const char* name;
        std::string content;  // none: the file is missing
        bool present = true;
    };
    // The cases go from the outside in: the file, its tag, its body, the type at the top, then the
    // scene entry. "foreign tag" keeps a good body behind a wrong tag, so the tag alone decides.
    // "truncated" loses the end of the file, where a binary property list keeps the trailer needed
    // to find its objects.
    const std::vector<Case> cases = {
        {"missing", "", false},
        {"empty", ""},
        {"truncated", good.substr(0, good.size() / 2)},
        {"foreign tag", "XXXX" + good.substr(4)},
        {"bad body", "0907" + std::string(200, '\x5a')},
        {"not a dictionary", [&] {
             EXPECT_TRUE(engine_->writePropertyList(PlistValue(PlistValue::Array{"Hallway"}), "probe"));
             return bytes("probe");
         }()},
        {"no scene", stateWithScene(PlistValue())},
        {"scene not a string", stateWithScene(PlistValue(7))},
        {"scene leaves the bundle", stateWithScene("../x")},
        {"scene with a folder", stateWithScene("a/b")},
        {"scene gone", stateWithScene("Room0101Night")},
    };
    const std::string zero = bytes("gameState0"), photo = bytes("gameState0Camera");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed before each case, or the missing file would be the one left over from earlier.
        std::filesystem::remove(docs_.file("Documents/gameState3"));
        if (c.present) put("gameState3", c.content);
        // A marker in memory before each attempt. A failed load doesn't return to the game that
        // was running: the variable reads "0" afterwards, so the state on disk is kept and the one
        // in memory is not.
        menu().setVariable("Marker", "in memory");
        EXPECT_FALSE(menu().loadGameStateSlot(3));
        EXPECT_EQ(bytes("gameState0"), zero);
        EXPECT_TRUE(bytes("gameState0Camera") == photo) << "the photo is byte for byte as it was";
        EXPECT_EQ(menu().variableValueString("Marker"), "0") << "the state stays reset";
        EXPECT_EQ(menu().sceneToResume(), "");
    }
    EXPECT_FALSE(menu().loadGameStateSlot(7));
}

TEST_F(GameStateTest, WrongTypesReadAsMissing) {
    struct Case {
        const char* name;
        std::function<void(PlistDict&)> damage;
        std::function<void(const GameEngine_Menu&)> check;
    };
    // Each case damages one entry of a state that otherwise holds a valid scene. The load must
    // succeed every time, with the damaged entry treated as if it weren't there.
    const Case cases[] = {
        {"variables not a dictionary", [](PlistDict& d) { d.set("variables", PlistValue::Array{"A"}); },
         [](const GameEngine_Menu& m) { EXPECT_TRUE(m.allVariables().variables.empty()); }},
        {"variables that are not strings",
         [](PlistDict& d) {
             // The filter works entry by entry. The number and the data block are dropped and the
             // good string beside them stays.
             PlistDict v;
             v.set("Good", "1");
             v.set("Number", 5);
             v.set("Blob", Data::fromString("x"));
             d.set("variables", v);
         },
         [](const GameEngine_Menu& m) {
             EXPECT_EQ(m.allVariables().variables, (GameVariables{{"Good", "1"}}));
         }},
        {"misc data that is not data",
         [](PlistDict& d) {
             PlistDict v;
             v.set("Grid", Data::fromString("g"));
             v.set("Text", "t");
             d.set("miscData", v);
         },
         [](const GameEngine_Menu& m) {
             EXPECT_EQ(m.miscDataForKey("Grid"), Data::fromString("g"));
             EXPECT_TRUE(m.miscDataForKey("Text").isNull());
         }},
        {"orders keep their strings",
         [](PlistDict& d) {
             // The 3 is skipped and its neighbours keep their order. The second list is a bare
             // string, which is not read as a list of one name.
             d.set("inventoryItemOrder", PlistValue::Array{"ItemB", 3, "ItemA"});
             d.set("characterInfoOrder", "Anna");
         },
         [](const GameEngine_Menu& m) {
             EXPECT_EQ(m.inventoryItemOrderArray(), (std::vector<std::string>{"ItemB", "ItemA"}));
             EXPECT_TRUE(m.characterInfoOrderArray().empty());
         }},
        {"play time NaN", [](PlistDict& d) { d.set("playTime", kNaN); },
         [](const GameEngine_Menu& m) { EXPECT_EQ(m.playTime(), 0); }},
        {"play time negative", [](PlistDict& d) { d.set("playTime", -30.0); },
         [](const GameEngine_Menu& m) { EXPECT_EQ(m.playTime(), 0); }},
        {"play time a string", [](PlistDict& d) { d.set("playTime", "30"); },
         [](const GameEngine_Menu& m) { EXPECT_EQ(m.playTime(), 0); }},
        {"camera not finite",
         [](PlistDict& d) {
             // The string "YES" does not count as true. The three keys are present, so there is
             // still a camera to restore, but with zoom off and the corner at (0, 0) in place of
             // values no camera could use.
             d.set("sceneZoom", "YES");
             d.set("sceneX", kNaN);
             d.set("sceneY", std::numeric_limits<double>::infinity());
         },
         [](const GameEngine_Menu& m) {
             EXPECT_TRUE(m.restoreCamera());
             EXPECT_FALSE(m.restoredCameraZoom());
             EXPECT_EQ(m.restoredCameraPosition(), (CGPoint{0, 0}));
         }},
        {"previous scene that leaves the bundle", [](PlistDict& d) { d.set("previousScene", "../Hallway"); },
         [](const GameEngine_Menu& m) { EXPECT_FALSE(m.previousSceneName()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlistDict d;
        d.set("scene", "Hallway");
        c.damage(d);
        // Loaded again and again without a reset between, so each load must also replace what the
        // previous case left behind.
        menu().loadGameStateData(PlistValue(d));
        EXPECT_EQ(menu().sceneToResume(), "Hallway");
        c.check(menu());
    }
    // A value that is not a dictionary loads nothing.
    menu().setVariable("Kept", "1");
    // The value is turned down before anything is cleared, unlike a refused slot, after which the
    // state is empty.
    menu().loadGameStateData(PlistValue("Hallway"));
    EXPECT_EQ(menu().variableValueString("Kept"), "1");
    // An unsafe "scene" is no scene to resume.
    PlistDict unsafe;
    unsafe.set("scene", "a/b");
    menu().loadGameStateData(PlistValue(unsafe));
    EXPECT_EQ(menu().sceneToResume(), "");
}

// ---- Slot summaries and the photo

PlistDict pictureDict(const char* sizeKey, const char* dataKey, PlistValue size, Data compressed) {
    // The key names are parameters so that the helper makes both previews and photos. A null size
    // or picture leaves its key out, which is how the missing-key cases are built.
    PlistDict d;
    if (!size.isNull()) d.set(sizeKey, size);
    if (!compressed.isNull()) d.set(dataKey, compressed);
    return d;
}

// A run of zeros compresses very well, so even the picture of 16 MiB makes a small file and a
// quick test.
Data zeros(size_t n) { return Data(std::vector<uint8_t>(n, 0)); }

TEST_F(GameStateTest, SlotSummaryWithADamagedPictureIsStillFilled) {
    // 131072 bytes are 256 * 256 pixels of two bytes each, the one size accepted for a preview.
    const Data good = Utility::gzipDeflate(zeros(131072));
    struct Case {
        const char* name;
        PlistValue size;
        Data picture;
    };
    // The stated size and the inflated length must both be right. 131070 and 131074 bytes miss by
    // one pixel either way, and 2^31 no longer fits a signed 32-bit integer. The huge one states
    // the right size and then inflates to 16777216 bytes, 128 times as many.
    const std::vector<Case> cases = {
        {"size 0", 0, good},
        {"size -1", -1, good},
        {"size 131071", 131071, good},
        {"size 2^31", 2147483648LL, good},
        {"size a string", "131072", good},
        {"size missing", PlistValue(), good},
        {"picture missing", 131072, Data()},
        {"short inflation", 131072, Utility::gzipDeflate(zeros(131070))},
        {"long inflation", 131072, Utility::gzipDeflate(zeros(131074))},
        {"a huge inflation", 131072, Utility::gzipDeflate(zeros(16 << 20))},
        {"bad body", 131072, Data::fromString("not a deflate stream")},
        {"truncated stream", 131072, good.subdata(0, good.length() / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlistDict d = pictureDict("screenshotsize", "screenshot", c.size, c.picture);
        d.set("date", PlistDate{12345});
        d.set("playtime", 600.0);
        write("gameState1Info", d);
        auto info = makeRef<TEGameStateSlotInfo>();
        // The summary begins with a texture of its own, so finding none afterwards shows that the
        // load removed it. A picture from another slot must not stay beside the new date.
        info->setScreenshot(mesh_test::fakeTexture(3));
        menu().loadGameStateSlotInfo(info.get(), 1);
        EXPECT_FALSE(info->empty());
        EXPECT_EQ(info->screenshot(), nullptr);
        ASSERT_TRUE(info->date());
        EXPECT_EQ(info->date()->seconds, 12345);
        EXPECT_EQ(info->playtime(), 600);
    }
}

TEST_F(GameStateTest, SlotSummaryOfAMissingOrUnreadableFileIsEmpty) {
    auto info = makeRef<TEGameStateSlotInfo>();
    // Starts out filled, so the checks fail if the load returns early without resetting the
    // summary.
    info->setEmpty(false);
    info->setPlaytime(5);
    menu().loadGameStateSlotInfo(info.get(), 2);
    EXPECT_TRUE(info->empty());
    EXPECT_EQ(info->playtime(), 0);
    for (const char* content : {"", "0907garbage", "XXXXXXXXXXXX"}) {
        put("gameState2Info", content);
        menu().loadGameStateSlotInfo(info.get(), 2);
        EXPECT_TRUE(info->empty()) << content;
    }
    // Other types than the table's read as missing.
    PlistDict d;
    // A readable dictionary with useless values still makes a filled slot. Its date is then absent
    // and its play time 0, which is a different thing from an empty slot.
    d.set("date", "yesterday");
    d.set("playtime", kNaN);
    write("gameState2Info", d);
    menu().loadGameStateSlotInfo(info.get(), 2);
    EXPECT_FALSE(info->empty());
    EXPECT_FALSE(info->date());
    EXPECT_EQ(info->playtime(), 0);
}

TEST_F(GameStateTest, AcceptedPicturesBecomeTexturesOfTheirSizes) {
    // Declared first, so it is destroyed last and is still in place when the textures held by info
    // and photo are released.
    GLRecorder gl;
    write("gameState1Info", pictureDict("screenshotsize", "screenshot", 131072, Utility::gzipDeflate(zeros(131072))));
    auto info = makeRef<TEGameStateSlotInfo>();
    menu().loadGameStateSlotInfo(info.get(), 1);
    ASSERT_NE(info->screenshot(), nullptr);
    EXPECT_EQ(info->screenshot()->pixelFormat(), Texture2D::kFormatRGB565);
    EXPECT_EQ(info->screenshot()->pixelsWide(), 256u);
    EXPECT_EQ(info->screenshot()->pixelsHigh(), 256u);
    // The content is 160 x 240 points within a texture of 256 x 256: half the 320 x 480 screen in
    // each direction, with the rest of the texture as padding.
    EXPECT_EQ(info->screenshot()->contentSize(), (CGSize{160, 240}));
    info->reset();
    EXPECT_TRUE(info->empty());
    EXPECT_EQ(info->screenshot(), nullptr);

    EXPECT_EQ(menu().loadGameStateCameraShot(), nullptr) << "no photo yet";
    // 524288 bytes are 512 * 512 pixels of two bytes each.
    write("gameState0Camera", pictureDict("camerashotsize", "camerashot", 524288, Utility::gzipDeflate(zeros(524288))));
    Ref<Texture2D> photo = menu().loadGameStateCameraShot();
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->pixelsWide(), 512u);
    EXPECT_EQ(photo->pixelsHigh(), 512u);
    EXPECT_EQ(photo->contentSize(), (CGSize{320, 480}));

    // The size has to match exactly. 131072 would be right for a preview and is still refused for
    // a photo.
    for (PlistValue size : {PlistValue(524287), PlistValue(131072), PlistValue(-1), PlistValue(2147483648LL)}) {
        write("gameState0Camera", pictureDict("camerashotsize", "camerashot", size, Utility::gzipDeflate(zeros(524288))));
        EXPECT_EQ(menu().loadGameStateCameraShot(), nullptr) << size.integerValue();
    }
    write("gameState0Camera", pictureDict("camerashotsize", "camerashot", 524288, Utility::gzipDeflate(zeros(524290))));
    EXPECT_EQ(menu().loadGameStateCameraShot(), nullptr) << "long inflation";
}

// No renderer, so the scene cannot be read back: the player's photo stays
// as it was, and a slot's preview keeps its date and play time without a
// picture, neither a black one nor the picture of the save it replaces.
TEST_F(GameStateTest, WithoutAPictureOfTheSceneNoPictureIsWritten) {
    EXPECT_TRUE(menu().camerashotTextureData().isNull());
    EXPECT_TRUE(menu().screenshotTextureData().isNull());
    // Filled with 7s and not zeros, so that a black picture written over it couldn't pass for the
    // old one.
    const Data grey(std::vector<uint8_t>(524288, 7));
    write("gameState0Camera", pictureDict("camerashotsize", "camerashot", 524288, Utility::gzipDeflate(grey)));
    const std::string photo = bytes("gameState0Camera");
    EXPECT_FALSE(menu().saveGameStateCameraShot());
    EXPECT_TRUE(bytes("gameState0Camera") == photo) << "the photo is byte for byte as it was";
    EXPECT_NE(menu().loadGameStateCameraShot(), nullptr) << "the photo still loads";

    const Data oldPreview(std::vector<uint8_t>(131072, 9));
    write("gameState6Info", pictureDict("screenshotsize", "screenshot", 131072, Utility::gzipDeflate(oldPreview)));
    calls_.clear();
    // Slot 6 already has a preview with a picture. The save must write a new one without it,
    // because the old picture would show a scene that doesn't belong to this save.
    menu().saveGameStateSlotReplace(6);
    EXPECT_EQ(calls_.back(), "menu.saveSlotDidChange");
    EXPECT_TRUE(bytes("gameState6Camera") == photo) << "the photo goes with the save";
    PlistValue info = read("gameState6Info");
    EXPECT_TRUE(info["screenshot"].isNull());
    EXPECT_TRUE(info["screenshotsize"].isNull());
    EXPECT_TRUE(info["date"].isDate());
    EXPECT_TRUE(info["playtime"].isReal());
    TEGameStateSlotInfo summary;
    menu().loadGameStateSlotInfo(&summary, 6);
    EXPECT_FALSE(summary.empty());
    EXPECT_EQ(summary.screenshot(), nullptr);
    // The result speaks of the picture and not of the preview as a whole: the one read just above
    // has a date and a play time although no picture could be taken.
    EXPECT_FALSE(menu().saveGameStateSlotInfo(6)) << "the caller hears there was no picture";
}

// ---- Settings

TEST_F(GameStateTest, SettingsRoundTripAndBadValues) {
    GameEngine_Localization* l = engine_->gameEngineLocalization();
    SoundEngine* sound = engine_->soundEngine();
    l->setLocale("English");
    // Quarters are exact in both float and double, so the stored numbers can be compared for
    // equality.
    sound->setMainVolumeMusic(0.25f);
    sound->setMainVolumeSound(0.75f);
    menu().saveSettings();
    PlistValue saved = read("settings");
    EXPECT_EQ(saved["locale"], PlistValue("English"));
    EXPECT_EQ(saved["music"], PlistValue(0.25f));
    EXPECT_EQ(saved["sound"], PlistValue(0.75f));

    // Both volumes are moved away from the saved values, so the load has to change them for the
    // checks to pass.
    sound->setMainVolumeMusic(1);
    sound->setMainVolumeSound(1);
    menu().loadSettings();
    EXPECT_FLOAT_EQ(sound->mainVolumeMusic(), 0.25f);
    EXPECT_FLOAT_EQ(sound->mainVolumeSound(), 0.75f);
    EXPECT_TRUE(l->areSettingsLoaded());

    struct Case {
        PlistValue music, sound;
        float expectMusic, expectSound;
    };
    // Numbers out of range are pulled to the nearest end, 3.0 to 1 and -2.0 to 0. Values that
    // aren't numbers change nothing. The boolean true belongs to these and isn't taken for volume
    // 1, while the integers 0 and 1 are accepted.
    const Case cases[] = {
        {3.0, -2.0, 1, 0},        // clamped
        {kNaN, "loud", 0.5f, 0.5f},  // ignored
        {true, PlistValue(), 0.5f, 0.5f},
        {0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        // 0.5 is neither end of the range, so an ignored value can be told from a clamped one.
        sound->setMainVolumeMusic(0.5f);
        sound->setMainVolumeSound(0.5f);
        PlistDict d;
        if (!c.music.isNull()) d.set("music", c.music);
        if (!c.sound.isNull()) d.set("sound", c.sound);
        // A locale that climbs out of the folder sits beside the volumes in every case. The
        // volumes must be read all the same.
        d.set("locale", "../French");
        write("settings", d);
        menu().loadSettings();
        EXPECT_FLOAT_EQ(sound->mainVolumeMusic(), c.expectMusic);
        EXPECT_FLOAT_EQ(sound->mainVolumeSound(), c.expectSound);
    }
}

TEST_F(GameStateTest, ANewLanguageReloadsTheTextsOfMiscAndOfTheSceneShown) {
    // The scenes in this test are decoded from real archives, unlike the plain text files the
    // fixture puts in the bundle, so the archive classes have to be registered first.
    registerSceneArchiveClasses();
    scene_test::SceneSpec spec;
    scene_test::ZoneSpec door;
    door.ident = "Door";
    door.points = scene_test::rect(0, 0, 10, 10);
    spec.zones = {door};
    auto table = [&](const char* name) {
        return scene_test::zoneNames(spec, {{"Door", name}});
    };
    for (const char* scene : {"Misc", "Hallway"}) {
        bundle_.write(std::string(scene) + ".dat", scene_test::gameDataFile(scene_test::sceneArchive(spec)));
        bundle_.write(std::string(scene) + "-French.dat", table("Porte"));
        bundle_.write(std::string(scene) + "-English.dat", table("Door"));
    }
    // The language is set before allocGame, so the texts of Misc are read in French from the
    // start. The fixture's own allocGame ran before there was a Misc.dat, hence the second call.
    engine_->gameEngineLocalization()->setLocale("French");
    menu().allocGame();
    ASSERT_NE(menu().miscActions(), nullptr);
    menu().setScene(TEScene::sceneNamed("Hallway"));
    ASSERT_NE(menu().scene(), nullptr);
    EXPECT_EQ(menu().miscActions()->zones()[0]->localizedName(), "Porte");
    EXPECT_EQ(menu().scene()->zones()[0]->localizedName(), "Porte");

    // This goes through the menu and not through the localization object as above. The menu
    // changes the language and also renews the texts of the two scenes already in memory.
    menu().setLocale("English");
    EXPECT_EQ(engine_->gameEngineLocalization()->locale(), "English");
    EXPECT_EQ(menu().miscActions()->zones()[0]->localizedName(), "Door");
    EXPECT_EQ(menu().scene()->zones()[0]->localizedName(), "Door");
    menu().setScene(nullptr);
}

// ---- Play time

TEST_F(GameStateTest, PlayTimeAsText) {
    engine_->gameEngineLocalization()->setLocale("English");
    struct Case {
        double seconds;
        bool prefix, upper;
        const char* text;
    };
    // Seconds are dropped and not rounded: 3725 is 3600 + 2 * 60 + 5 and gives 1h 02min, and 59.9
    // gives no minute yet. Hours run on past a day, as 90061 is 25 * 3600 + 61. Minutes have two
    // digits, hours aren't padded, and NaN or a negative time counts as 0.
    const Case cases[] = {
        {3725, false, false, "1h 02min"},
        {90061, false, false, "25h 01min"},
        {59.9, false, false, "0h 00min"},
        {3725, true, false, "Temps de jeu 1h 02min"},
        {3725, true, true, "TEMPS DE JEU 1H 02MIN"},
        {kNaN, false, false, "0h 00min"},
        {-100, false, false, "0h 00min"},
    };
    for (const Case& c : cases) EXPECT_EQ(menu().playTimeString(c.seconds, c.prefix, c.upper), c.text) << c.seconds;
    // Upper case that knows more than ASCII.
    bundle_.write("localizedStrings.German",
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>menu</key><dict>"
                  "<key>Record_Hours</key><string>Std</string><key>Record_Minutes</key><string>Min</string>"
                  "<key>Record_PlayTime</key><string>Spielzeit \xc3\xa9t\xc3\xa9 stra\xc3\x9f" "e</string></dict></dict></plist>");
    // Needs upper-casing by code point: each é becomes É, and ß grows into two letters, so the
    // result can be longer in characters than the text it came from. The units are raised too, not
    // just the prefix.
    engine_->gameEngineLocalization()->setLocale("German");
    EXPECT_EQ(menu().playTimeString(60, true, true), "SPIELZEIT \xc3\x89T\xc3\x89 STRASSE 0STD 01MIN");
}

TEST_F(GameStateTest, PlayClockCountsOnlyWhileActive) {
    GameEngine_Menu& m = menu();
    // Time passing before the first activation must not count, even though the clock is updated on
    // both sides of it.
    m.playTime_update();
    clock_.advance(60);
    m.playTime_update();
    EXPECT_EQ(m.playTime(), 0) << "not active yet";

    engine_->applicationDidBecomeActive();
    m.playTime_update();
    clock_.advance(30);
    m.playTime_update();
    EXPECT_DOUBLE_EQ(m.playTime(), 30);

    engine_->applicationWillResignActive();
    clock_.advance(600);  // ten minutes away
    // An update in the middle of the pause must neither add the ten minutes nor leave them to be
    // added on return. The update after reactivation marks a new starting point.
    m.playTime_update();
    engine_->applicationDidBecomeActive();
    m.playTime_update();
    EXPECT_DOUBLE_EQ(m.playTime(), 30);
    clock_.advance(2);
    m.playTime_update();
    EXPECT_DOUBLE_EQ(m.playTime(), 32);
}

// ---- The pictures, drawn on the offscreen context

class GameStatePicture : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_GL(glTestContext(), "no offscreen GL context");
        fb = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0);
        ASSERT_TRUE(fb);
        // Errors left by earlier GL work are cleared, so that the error check in a test reports
        // that test's own calls.
        drainGlErrors();
    }

    // The launched game showing the pattern scene live, after one frame has placed its nodes.
    static GameEngine_Menu& showPattern(glass_test::GlassRig& rig, std::vector<Ref<Texture2D>>& textures) {
        // What the launch prints to stderr is captured and thrown away, keeping the test output
        // readable.
        testing::internal::CaptureStderr();
        rig.engine->applicationDidFinishLaunching();
        testing::internal::GetCapturedStderr();
        // The view's own viewport, which a windowed view sets when laid out.
        rig.view->apply();
        rig.renderer->viewportRestore();
        GameEngine_Menu& menu = rig.menu();
        menu.setScene(patternScene(textures));
        menu.setRenderMode(1);
        // One frame has to run first, since the nodes get their places during it. A picture taken
        // earlier would not show the pattern where the tests expect it.
        rig.frame();
        rig.view->apply();
        return menu;
    }

    // A 512 x 512 checkerboard of one colour and black, one texel per point,
    // with an opaque block of another colour over the corner (0, 0)-(100, 60).
    // Both colours are exact in 565, so what the framebuffer keeps is known.
    static Ref<TEScene> patternScene(std::vector<Ref<Texture2D>>& keep) {
        std::vector<uint8_t> board(512 * 512 * 4, 0);
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) {
                uint8_t* p = &board[static_cast<size_t>(y * 512 + x) * 4];
                // These 8-bit values are what the 565 fields 3, 5 and 7 expand to: 24 >> 3 = 3, 20
                // >> 2 = 5 and 57 >> 3 = 7. The red, green and blue fields differ, so swapped
                // channels would be noticed.
                if ((x + y) % 2 == 0) p[0] = 24, p[1] = 20, p[2] = 57;
                p[3] = 255;
            }
        // The meshes below get plain pointers to these textures, so the caller's vector has to
        // outlive the scene. When a test calls this twice with one vector, indexes 0 and 1 still
        // name the first pair, which looks the same.
        keep.push_back(Texture2D::initWithBuffer8888(board.data(), static_cast<int>(board.size()), {512, 512}));
        keep.push_back(glass_test::solid(255, 0, 255));
        auto root = mesh_test::record("TERenderNode");
        for (int i = 0; i < 2; ++i) root->arrays["RenderNodeChilds"].push_back(mesh_test::record("TERenderMesh"));
        auto sceneRecord = mesh_test::record("TEScene");
        sceneRecord->objects["SceneRootNode"] = root;
        Ref<TEScene> scene = mesh_test::decode<TEScene>(sceneRecord.get());
        const auto& childs = scene->rootNode()->childs();
        static_cast<TERenderMesh*>(childs[0].get())
            ->setArrayOfMesh({mesh_test::frame(mesh_test::quadSplit(keep[0].get(), 0, 0, 512, 512))});
        // The second child is drawn after the first and so covers the corner of the board.
        static_cast<TERenderMesh*>(childs[1].get())
            ->setArrayOfMesh({mesh_test::frame(mesh_test::quadSplit(keep[1].get(), 0, 0, 100, 60))});
        scene->rootNode()->start();
        return scene;
    }

    std::optional<OffscreenFramebuffer> fb;
};

// Full red and blue without green: 31 << 11 is 0xF800 and 31 is 0x001F.
constexpr uint16_t kMagenta565 = 0xF81F;

TEST_F(GameStatePicture, PreviewIsTheFloorMeanOfEachTwoByTwoBlock) {
    glass_test::GlassRig rig(false, glass_test::Mask::Disc, &*fb);
    std::vector<Ref<Texture2D>> textures;
    GameEngine_Menu& menu = showPattern(rig, textures);
    // The full read-back, live: the reference for the halving.
    const Data photo = menu.camerashotTextureData();
    ASSERT_EQ(photo.length(), 524288u);
    const auto* in = reinterpret_cast<const uint16_t*>(photo.bytes());
    // Taken under an overlay, the picture is still the scene alone.
    menu.setRenderMode(2);
    rig.calls.clear();

    Data preview = menu.screenshotTextureData();
    ASSERT_EQ(preview.length(), 131072u);
    EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint bound = 0;
    gl::GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), fb->framebuffer()) << "the view's framebuffer again";
    EXPECT_EQ(menu.renderMode(), 2);
    for (const std::string& call : rig.calls)
        EXPECT_EQ(call.find(".render"), std::string::npos) << call << ": the scene alone is drawn";

    const auto* out = reinterpret_cast<const uint16_t*>(preview.bytes());
    int magenta = 0, board = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const uint16_t v = out[y * 256 + x];
            // The picture fills 160 x 240 of the 256 x 256 pixels. The padding must be zero and
            // not leftover memory.
            if (x >= 160 || y >= 240) {
                ASSERT_EQ(v, 0) << x << "," << y;
                continue;
            }
            // The same block of the full read-back, field by field.
            const uint16_t q[4] = {in[(2 * y) * 512 + 2 * x], in[(2 * y) * 512 + 2 * x + 1],
                                   in[(2 * y + 1) * 512 + 2 * x], in[(2 * y + 1) * 512 + 2 * x + 1]};
            unsigned r = 0, g = 0, b = 0;
            // Each field is summed and divided on its own. Averaging the packed 16-bit values
            // would let the remainder of one colour run into the next.
            for (uint16_t p : q) r += p >> 11, g += (p >> 5) & 63, b += p & 31;
            ASSERT_EQ(v, ((r / 4) << 11) | ((g / 4) << 5) | (b / 4)) << x << "," << y;
            magenta += v == kMagenta565;
            // Two of (3, 5, 7) and two black: (1.5, 2.5, 3.5) floors to (1, 2, 3).
            board += v == ((1 << 11) | (2 << 5) | 3);
        }
    // The block of 100 x 60 has even edges, so it halves to exactly 50 * 30 = 1500 pixels and no
    // block of four mixes it with the board. The other 36900 of the 38400 pixels must all be
    // board.
    EXPECT_EQ(magenta, 50 * 30);
    EXPECT_EQ(magenta + board, 160 * 240);
    menu.setScene(nullptr);
}

TEST_F(GameStatePicture, UnderAnOverlayTheFrozenPictureIsTakenAnew) {
    glass_test::GlassRig rig(false, glass_test::Mask::Disc, &*fb);
    std::vector<Ref<Texture2D>> textures;
    GameEngine_Menu& menu = showPattern(rig, textures);
    // Frozen over an empty scene on a black target: the blurred copy is black.
    menu.setScene(cameraScene(480, 320));
    // The snapshot target is blackened by hand, so nothing of the pattern shown before can get
    // into the frozen picture.
    gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, menu.textureSnapshot()->nameA());
    gl::Clear(GL_COLOR_BUFFER_BIT);
    rig.view->apply();
    menu.setRenderMode(2);
    // Counts the lit pixels of the small 64 x 64 copy made for the overlay. Zero means that the
    // frozen picture is black.
    auto mipLit = [&] {
        return std::count_if(menu.pixels3(), menu.pixels3() + 64 * 64, [](uint16_t p) { return p != 0; });
    };
    ASSERT_EQ(mipLit(), 0);

    // The pattern comes in under the overlay; saving a slot draws it alone
    // into the snapshot target, and the overlay's picture is taken again.
    menu.setScene(patternScene(textures));
    // Places the nodes of the new scene without drawing a frame, which would be another way for
    // the pattern to reach the screen.
    menu.scene()->update();
    // The returned data isn't needed. The test is after the side effect: drawing the scene alone
    // overwrites the target that the overlay's picture came from, so that picture has to be made
    // again.
    menu.screenshotTextureData();
    EXPECT_EQ(menu.renderMode(), 2);
    EXPECT_GT(mipLit(), 0);
    menu.setScene(nullptr);
}

TEST_F(GameStatePicture, PhotoKeepsEveryPixelAtARowStrideOf512) {
    glass_test::GlassRig rig(true, glass_test::Mask::Disc, &*fb);
    std::vector<Ref<Texture2D>> textures;
    GameEngine_Menu& menu = showPattern(rig, textures);

    Data photo = menu.camerashotTextureData();
    ASSERT_EQ(photo.length(), 524288u);
    const auto* out = reinterpret_cast<const uint16_t*>(photo.bytes());
    const uint16_t* in = menu.pixels();
    int magenta = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const uint16_t v = out[y * 512 + x];
            // The source rows are 320 pixels long and those of the photo 512, so a plain copy
            // would slant the picture. Pixel (0, 1) is at 320 in the source and at 512 in the
            // photo. Everything right of 320 or below 480 must be zero.
            ASSERT_EQ(v, x < 320 && y < 480 ? in[y * 320 + x] : 0) << x << "," << y;
            magenta += v == kMagenta565;
            if (x < 320 && y < 480 && v != kMagenta565) {
                ASSERT_TRUE(v == 0 || v == ((3 << 11) | (5 << 5) | 7)) << x << "," << y;
            }
        }
    EXPECT_EQ(magenta, 100 * 60);
    menu.setScene(nullptr);
}

// With the scene read back, the photo and the preview carry their pictures
// and a slot save copies the photo.
TEST_F(GameStatePicture, ThePhotoAndThePreviewAreWrittenWhenTheSceneReadsBack) {
    TempDir docs;
    const std::string savedDocuments = platformSettings().documentsPath;
    // This fixture doesn't redirect the Documents folder as the other one does, so the test does
    // it. The inner block destroys the rig before the old path returns, and nothing of the game
    // can then write there.
    platformSettings().documentsPath = docs.file("Documents");
    {
        glass_test::GlassRig rig(false, glass_test::Mask::Disc, &*fb);
        std::vector<Ref<Texture2D>> textures;
        GameEngine_Menu& menu = showPattern(rig, textures);
        menu.resetGameState();
        menu.setSceneName("Room0907Day");
        auto pictureLength = [&](const std::string& file, const char* key) {
            std::optional<PlistValue> read = rig.engine->readPropertyListFromFile(file);
            // A file that can't be read counts as length 0, so the comparison fails with a number
            // and the test doesn't stop on an empty optional.
            return read ? Utility::gzipInflate((*read)[key].dataValue()).length() : size_t{0};
        };
        EXPECT_TRUE(menu.saveGameStateCameraShot());
        EXPECT_EQ(pictureLength("gameState0Camera", "camerashot"), 524288u);
        menu.saveGameStateSlotReplace(2);
        EXPECT_EQ(docs.read("Documents/gameState2Camera"), docs.read("Documents/gameState0Camera"));
        EXPECT_EQ(pictureLength("gameState2Info", "screenshot"), 131072u);
        EXPECT_TRUE(menu.saveGameStateSlotInfo(2));
        menu.setScene(nullptr);
    }
    platformSettings().documentsPath = savedDocuments;
}

// The read-back buffers are sized for the surface of the screen the game
// objects were built for. A surface grown since, or one larger than the
// snapshot target, is not read at all.
TEST_F(GameStatePicture, ReadBacksFollowTheSurfaceAndRefuseALargerOne) {
    glass_test::GlassRig rig(false, glass_test::Mask::Disc, &*fb);
    std::vector<Ref<Texture2D>> textures;
    GameEngine_Menu& menu = showPattern(rig, textures);
    // The screen size is shared by all tests. A destructor restores it even when a failed ASSERT
    // leaves the test early, and since this object is declared after the rig, it does so before
    // the rig is taken down.
    struct ScreenBack {
        ~ScreenBack() { GameEngine::setScreenSize(480, 320); }
    } screenBack;
    auto mipLit = [&] {
        return std::count_if(menu.pixels3(), menu.pixels3() + 64 * 64, [](uint16_t p) { return p != 0; });
    };

    // Enlarges the screen without rebuilding the game objects. Their buffers still have the old
    // size, and reading the larger surface into them would run past the end.
    GameEngine::setScreenSize(512, 384);
    EXPECT_TRUE(menu.camerashotTextureData().isNull());
    EXPECT_TRUE(menu.screenshotTextureData().isNull());
    EXPECT_FALSE(menu.saveGameStateCameraShot());
    // Cleared first, so that pixels from an earlier snapshot can't be taken for a new read-back.
    std::fill(menu.pixels3(), menu.pixels3() + 64 * 64, 0);
    menu.setRenderMode(2);
    EXPECT_EQ(mipLit(), 0) << "the snapshot skips its read-back";
    menu.setRenderMode(1);

    // Built for it, the whole 384 x 512 surface is read.
    menu.allocGame();
    menu.setScene(patternScene(textures));
    menu.setRenderMode(1);
    Data photo = menu.camerashotTextureData();
    // The photo has the same 512 x 512 layout as for the small screen. The surface decides how
    // much of it is filled, not how long it is.
    ASSERT_EQ(photo.length(), 512u * 512u * 2u);
    const auto* out = reinterpret_cast<const uint16_t*>(photo.bytes());
    EXPECT_GT(std::count(out, out + 512 * 512, kMagenta565), 0);
    menu.setRenderMode(2);
    EXPECT_GT(mipLit(), 0);
    menu.setRenderMode(1);

    // Wider than the 512 x 512 target the scene is drawn into: refused.
    GameEngine::setScreenSize(640, 400);
    menu.allocGame();
    menu.setScene(patternScene(textures));
    EXPECT_TRUE(menu.camerashotTextureData().isNull());
    menu.setScene(nullptr);
}

}  // namespace
