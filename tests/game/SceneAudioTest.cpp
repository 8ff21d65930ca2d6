// Music, ambience loops and passage sounds chosen by the script zones of
// "Misc" and of the scenes, as the flow controller hands them to the sound
// engine.

#include <gtest/gtest.h>

#include <cstdio>

#include "../scene/SceneFixtures.h"
#include "../support/SoundFixtures.h"
#include "SoundObserver.h"
#include "engine/SoundTables.h"
#include "game/GameEngine_GameDesc.h"
#include "game/GameEngine_Menu.h"
#include "platform/AudioSession.h"

using namespace scene_test;
using game_test::SoundObserver;
using game_test::fixed;

namespace {

ZoneSpec script(std::string name, std::vector<ActionSpec> actions) {
    ZoneSpec zone;
    zone.ident = std::move(name);
    zone.actions = std::move(actions);
    zone.script = true;
    return zone;
}

LineSpec loop(std::string sound, std::string volume = "NORMAL") { return {std::move(sound), std::move(volume), "LOOP"}; }

std::vector<std::string> names(const std::vector<Ref<TESound>>& sounds) {
    std::vector<std::string> out;
    for (const Ref<TESound>& s : sounds) out.push_back(s->name() + "@" + fixed(s->volumeFloat()));
    return out;
}

using Names = std::vector<std::string>;

// A flow controller with "Misc" loaded from a bundle, a current scene, and a
// sound engine on a loopback device over a few generated sounds.
class SceneAudio : public SceneRig {
protected:
    void SetUp() override {
        saved_ = platformSettings();
        platformSettings().audioDriver = "loopback";
        AudioSession::reset();
        SoundTables::install(&GameEngine_GameDesc::soundTables());
        registerSceneArchiveClasses();
        for (const char* name : {"Rain", "Hum", "Traffic", "Wind", "Door", "Steps"})
            ASSERT_TRUE(sound_fixtures::makeLevel(bundle.path() + "/Data/Sounds/" + name + ".wav", 0.25, 2.0, 1, 8000));
        sound = makeRef<SoundObserver>(calls);
        sound->applicationDidFinishLaunching();
        sound->setMute(0);
        menu = makeRef<GameEngine_Menu>();
        menu->resetGameState();
    }
    void TearDown() override {
        menu.reset();
        sound.reset();
        SoundTables::install(nullptr);
        AudioSession::reset();
        platformSettings() = saved_;
    }

    void loadMisc(std::vector<ZoneSpec> zones) {
        SceneSpec misc;
        misc.zones = std::move(zones);
        write("Misc", misc);
        menu->allocGame();
        menu->resetGameState();
        ASSERT_NE(menu->miscActions(), nullptr);
    }
    void show(const std::string& name, std::vector<ZoneSpec> zones = {}) {
        SceneSpec spec;
        spec.zones = std::move(zones);
        write(name, spec);
        menu->setScene(TEScene::sceneNamed(name));
        ASSERT_NE(menu->scene(), nullptr);
        menu->setSceneName(name);
    }
    bool sceneVariableGone() const { return menu->allVariables().variables.count("SCENE") == 0; }

    Log calls;
    Ref<SoundObserver> sound;
    Ref<GameEngine_Menu> menu;

private:
    PlatformSettings saved_;
};

// Track 6 is chosen (pending) before each case; "Misc"'s "_MUSIC" decides.
TEST_F(SceneAudio, MusicOfTheFirstConditionalActionWithACommand) {
    loadMisc({script("_MUSIC", {
                                   {"Free", std::nullopt, "MUSIC=MusicTheme"},  // no condition: never chosen
                                   {"Hall", "SCENE=Hall", "MUSIC=MusicHallway#150"},
                                   {"Cellar", "SCENE=Cellar", "MUSIC=MusicYard#-20"},
                                   {"Machine", "SCENE=Machine", "MUSIC=CURRENT#50"},
                                   {"Quiet", "SCENE=Quiet", "volume=low"},  // no command: passed over
                                   {"QuietToo", "SCENE=Quiet", "MUSIC=NoSuchTrack"},
                                   {"Night", "SCENE=Office,night=1", "MUSIC=MusicYard#10#90"},
                                   {"Office", "SCENE=Office", "MUSIC=musicoffice#33.5"},
                                   {"Broken", "SCENE=Broken,x", "MUSIC=MusicOffice"},
                                   {"Lost", "SCENE=Lost"},
                                   {"Nowhere", "SCENE=0", "MUSIC=MusicCredits# 25"},
                               })});
    struct Case {
        const char* scene;
        const char* night;
        int ident;
        float volume;
    } cases[] = {
        {"Hall", "0", 4, 1.0f},       {"Cellar", "0", 5, 0.0f},  {"Machine", "0", 6, 0.5f},
        {"Quiet", "0", 0, 1.0f},      {"Office", "0", 3, 0.335f}, {"Office", "1", 5, 0.1f},
        {"Broken", "0", 0, 1.0f},     {"Lost", "0", 0, 1.0f},     {"Street", "0", 0, 1.0f},
        {"", "0", 7, 0.25f},  // without a name the scripts see "SCENE" unset
    };
    for (const Case& c : cases) {
        sound->startMusic(6);
        menu->setVariable("night", c.night);
        menu->setVariable("SCENE", "Old");
        int ident = -2;
        float volume = -1;
        menu->music(&ident, &volume, c.scene);
        EXPECT_EQ(ident, c.ident) << c.scene << " night=" << c.night;
        EXPECT_FLOAT_EQ(volume, c.volume) << c.scene << " night=" << c.night;
        EXPECT_TRUE(sceneVariableGone()) << c.scene;
    }
    // Either output may be left out.
    int ident = 0;
    menu->music(&ident, nullptr, "Hall");
    EXPECT_EQ(ident, 4);
    float volume = 0;
    menu->music(nullptr, &volume, "Machine");
    EXPECT_EQ(volume, 0.5f);
    menu->music(nullptr, nullptr, "Hall");
}

TEST_F(SceneAudio, ForcedStartStopsAnotherTrackAndAsksForAFrame) {
    loadMisc({script("_MUSIC", {
                                   {"Hall", "SCENE=Hall", "MUSIC=MusicHallway#40"},
                                   {"Machine", "SCENE=Machine", "MUSIC=CURRENT#50"},
                               })});
    struct Case {
        const char* scene;
        int playing;  // the track chosen before
        bool force;
        bool answer;
        Names calls;
        int after;  // the current track afterwards
    } cases[] = {
        {"Hall", 5, true, true, {"stopMusicNow", "music:4", "trackVolume:0.40"}, 4},
        {"Hall", 4, true, false, {"music:4", "trackVolume:0.40"}, 4},
        {"Street", 5, true, false, {"stopMusicNow", "music:0", "trackVolume:1.00"}, 0},
        {"Hall", 5, false, false, {"music:4", "trackVolume:0.40"}, 4},
        {"Machine", 5, true, false, {"music:5", "trackVolume:0.50"}, 5},
    };
    for (const Case& c : cases) {
        show(c.scene);
        sound->startMusic(c.playing);
        calls.clear();
        EXPECT_EQ(menu->refreshMusicForceStartNow(c.force), c.answer) << c.scene << c.force;
        EXPECT_EQ(calls, c.calls) << c.scene << c.force;
        EXPECT_EQ(sound->currentMusicIdent(), c.after) << c.scene << c.force;
    }
    // The scene's variable refresh asks without force.
    show("Hall");
    sound->startMusic(5);
    calls.clear();
    menu->scene()->refreshFromVariables();
    EXPECT_EQ(calls, (Names{"music:4", "trackVolume:0.40"}));
    EXPECT_TRUE(sceneVariableGone());
}

TEST_F(SceneAudio, TrackFallsSilentBeforeASceneWithOtherMusic) {
    loadMisc({script("_MUSIC", {
                                   {"Hall", "SCENE=Hall", "MUSIC=MusicHallway#40"},
                                   {"Lobby", "SCENE=Lobby", "MUSIC=MusicHallway"},
                               })});
    struct Case {
        const char* next;
        Names calls;
    } cases[] = {
        {"Lobby", {}},  // the same track plays on
        {"Yard", {"trackVolume:0.00"}},
        {"", {"trackVolume:0.00"}},
    };
    for (const Case& c : cases) {
        sound->startMusic(4);
        sound->musicChangeTrackVolume(0.4f);
        calls.clear();
        menu->refreshMusicSceneWillLoad(c.next, "Hall");
        EXPECT_EQ(calls, c.calls) << c.next;
        EXPECT_EQ(sound->currentMusicIdent(), 4) << "the track itself is not changed";
    }
}

// "Misc" plays rain in the yard (a storm in it louder), wind everywhere,
// traffic and horns in the hall, a clock at night; the current scene hums
// while the power is on and drips always.
class Ambience : public SceneAudio {
protected:
    void SetUp() override {
        SceneAudio::SetUp();
        loadMisc({script("_SOUNDS", {
                                        {"Rain", "SCENE=Yard", std::nullopt, {loop("Rain", "QUIET")}},
                                        {"Storm", "SCENE=Yard,storm=1", std::nullopt, {loop("Rain", "LOUD")}},
                                        {"Wind", std::nullopt, std::nullopt, {loop("Wind", "SUBTLE")}},
                                        {"Traffic", "SCENE=Hall", std::nullopt, {loop("Traffic")}},
                                        {"Horns", "SCENE=Hall,rush=1", std::nullopt, {loop("Traffic"), {}, loop("Horn")}},
                                        {"Clock", "night=1", std::nullopt, {loop("Clock")}},
                                    })});
        show("Room", {script("_SOUNDS", {
                                            {"Hum", "power=1", std::nullopt, {loop("Hum")}},
                                            {"Drip", std::nullopt, std::nullopt, {loop("Drip", "HIGH")}},
                                        })});
    }
};

TEST_F(Ambience, StartAndStopListsByConditionAndSceneTag) {
    struct Case {
        std::optional<std::string> previous;
        const char* scene;
        bool testCurrent;
        const char* variables;  // "storm rush night power", each 0 or 1
        Names start, stop;
    } cases[] = {
        // The storm does not hold, but its rain starts anyway: never stopped.
        {std::nullopt, "Yard", false, "0000", {"Rain@0.40", "Wind@0.20"}, {}},
        {std::nullopt, "Yard", false, "1000", {"Rain@0.40", "Rain@1.00", "Wind@0.20"}, {}},
        // Leaving the yard for the hall: the yard's rain stops (once, though
        // two actions name it), and the horns but not the traffic they share
        // with the hall; the night clock has no tag and is left alone.
        {"Yard", "Hall", false, "0000", {"Wind@0.20", "Traffic@0.60"}, {"Rain@0.40", "Horn@0.60"}},
        {"Hall", "Yard", false, "0000", {"Rain@0.40", "Wind@0.20"}, {"Traffic@0.60", "Horn@0.60"}},
        // Testing the current scene adds its own, and untagged conditions stop.
        {std::nullopt, "Hall", true, "0000", {"Wind@0.20", "Traffic@0.60", "Drip@0.80"},
         {"Horn@0.60", "Clock@0.60", "Hum@0.60"}},
        {std::nullopt, "Hall", true, "0111",
         {"Wind@0.20", "Traffic@0.60", "Traffic@0.60", "Horn@0.60", "Clock@0.60", "Hum@0.60", "Drip@0.80"},
         {}},
    };
    for (const Case& c : cases) {
        const char* keys[] = {"storm", "rush", "night", "power"};
        for (int i = 0; i < 4; ++i) menu->setVariable(keys[i], std::string(1, c.variables[i]));
        std::vector<Ref<TESound>> start{nullptr}, stop{nullptr};
        menu->ambianceToStart(start, stop, c.previous, c.scene, c.testCurrent);
        const std::string label = c.previous.value_or("-") + ">" + c.scene + (c.testCurrent ? "+current " : " ") + c.variables;
        EXPECT_EQ(names(start), c.start) << label;
        EXPECT_EQ(names(stop), c.stop) << label;
        EXPECT_TRUE(sceneVariableGone()) << label;
    }
    // The current scene's loops, whatever their conditions.
    std::vector<Ref<TESound>> looping;
    menu->loopingSounds(looping, "Room");
    EXPECT_EQ(names(looping), (Names{"Hum@0.60", "Drip@0.80"}));
}

// The scene's own sound refresh runs the selection for itself.
TEST_F(Ambience, SceneRefreshStopsThenStartsLooping) {
    menu->setSceneName("Hall");
    menu->setVariable("power", "1");
    calls.clear();
    menu->scene()->refreshSounds();
    EXPECT_EQ(calls, (Names{"stop:Horn", "stop:Clock", "loop:Wind@0.20", "loop:Traffic@0.60", "loop:Hum@0.60",
                            "loop:Drip@0.80"}));
    EXPECT_TRUE(sound->isSoundLooping("Hum"));
}

// Leaving the room for the yard with loops running: those the yard does not
// choose stop, a kept loop is lowered to the yard's volume when it runs
// louder, and nothing new starts.
TEST_F(Ambience, LoopsKeptOrStoppedBeforeTheNextScene) {
    struct Case {
        const char* rain;  // how the rain plays before
        Names calls;
    } cases[] = {
        {"loop 1.0", {"stop:Hum", "stop:Drip", "loop:Rain@0.40"}},
        {"loop 0.4", {"stop:Hum", "stop:Drip"}},
        {"loop 0.2", {"stop:Hum", "stop:Drip"}},  // quieter: left as it is
        {"once", {"stop:Hum", "stop:Drip"}},
        {"silent", {"stop:Hum", "stop:Drip"}},
    };
    for (const Case& c : cases) {
        sound->stopAllSoundNow();
        sound->startSoundVolumeLoop("Hum", 0.6f, true);
        const std::string rain = c.rain;
        if (rain == "once") sound->startSound("Rain", 1.0f);
        if (rain.rfind("loop ", 0) == 0) sound->startSoundVolumeLoop("Rain", std::stof(rain.substr(5)), true);
        for (int i = 0; i < 8; ++i) sound->step(0.05f);  // the loops fade in
        calls.clear();
        menu->refreshAmbianceSceneWillLoad("Yard", "Room");
        EXPECT_EQ(calls, c.calls) << c.rain;
        EXPECT_FALSE(sound->isSoundPlaying("Wind")) << "new loops wait for the next scene";
        EXPECT_EQ(sound->soundTargetVolume("Hum"), 0.0f) << "fading out";
        EXPECT_TRUE(sceneVariableGone());
        if (rain == "loop 1.0") {
            EXPECT_TRUE(sound->isSoundLooping("Rain"));
            EXPECT_EQ(sound->soundTargetVolume("Rain"), 0.4f);
        }
    }

    // Leaving the hall for the yard also stops what "Misc" gave the hall.
    sound->stopAllSoundNow();
    calls.clear();
    menu->refreshAmbianceSceneWillLoad("Yard", "Hall");
    EXPECT_EQ(calls, (Names{"stop:Hum", "stop:Drip", "stop:Traffic", "stop:Horn"}));
}

// A loop of the room that "Misc" plays in the yard too runs on through the
// change: stopped and started again, the player would hear a gap.
TEST_F(Ambience, ALoopBothScenesPlayIsNeverStoppedAtTheChange) {
    show("Room", {script("_SOUNDS", {
                                        {"Hum", std::nullopt, std::nullopt, {loop("Hum")}},
                                        {"Wind", std::nullopt, std::nullopt, {loop("Wind", "SUBTLE")}},
                                    })});
    sound->startSoundVolumeLoop("Hum", 0.6f, true);
    sound->startSoundVolumeLoop("Wind", 0.2f, true);
    for (int i = 0; i < 8; ++i) sound->step(0.05f);
    calls.clear();
    menu->refreshAmbianceSceneWillLoad("Yard", "Room");
    EXPECT_EQ(calls, (Names{"stop:Hum"}));
    EXPECT_TRUE(sound->isSoundLooping("Wind"));
    EXPECT_EQ(sound->soundTargetVolume("Wind"), 0.2f);
}

TEST_F(SceneAudio, PassageSoundOfTheFirstActionThatHoldsForTheOtherScene) {
    show("Room", {script("_SOUNDTO", {
                                         {"ToHall", "SCENE=Hall", std::nullopt, {{"Door", "LOUD"}}},
                                         {"Mute", "SCENE=Yard", std::nullopt, {{}, {"Door"}}},  // first line silent
                                         {"Any", std::nullopt, std::nullopt, {{"Steps", "QUIET"}, {"Door"}}},
                                     })});
    TEZone* zone = menu->scene()->zoneScriptSoundTo();
    ASSERT_NE(zone, nullptr);
    struct Case {
        TEZone* zone;
        std::optional<std::string> other;
        Names calls;
    } cases[] = {
        {zone, "Hall", {"once:Door@1.00"}},
        {zone, "Yard", {"once:Steps@0.40"}},
        {zone, "Cellar", {"once:Steps@0.40"}},
        {zone, std::nullopt, {}},
        {nullptr, "Hall", {}},
    };
    for (const Case& c : cases) {
        calls.clear();
        menu->startSoundFromOrTo(c.zone, c.other);
        EXPECT_EQ(calls, c.calls) << c.other.value_or("nil");
        EXPECT_TRUE(sceneVariableGone());
    }
    EXPECT_TRUE(sound->isSoundPlaying("Door"));
    EXPECT_FALSE(sound->isSoundLooping("Door"));
}

// The demo content's scripts as the game plays them.
class DemoSceneAudio : public SceneAudio {
protected:
    void SetUp() override {
        SceneAudio::SetUp();
        platformSettings().bundlePath = std::string(ADVENTURE_BINARY_DIR) + "/content/bundle";
        menu->allocGame();
        menu->resetGameState();
        ASSERT_NE(menu->miscActions(), nullptr);
    }
    void showDemo(const std::string& name) {
        menu->setScene(TEScene::sceneNamed(name));
        ASSERT_NE(menu->scene(), nullptr) << name;
        menu->setSceneName(name);
    }
};

TEST_F(DemoSceneAudio, EveryMusicCommandNamesATrackOfTheTable) {
    TEZone* music = menu->miscActions()->zoneScriptMusic();
    ASSERT_NE(music, nullptr);
    ASSERT_FALSE(music->actions().empty());
    for (const Ref<TEAction>& action : music->actions()) {
        SCOPED_TRACE(action->ident());
        EXPECT_NE(action->condition(), nullptr) << "never chosen without one";
        std::optional<std::string> command = action->variable() ? action->variable()->actionMusic() : std::nullopt;
        ASSERT_TRUE(command.has_value());
        const std::string track = command->substr(0, command->find('#'));
        EXPECT_TRUE(track == "CURRENT" || GameEngine_GameDesc::musicIdentFromName(track) != 0) << track;
    }
    struct Case {
        const char* scene;
        int ident;
        float volume;
    } cases[] = {
        {"MainMenuStreet", 1, 1.0f}, {"Room0907Day", 3, 0.8f},    {"Hallway", 4, 0.6f}, {"CashMachine", 4, 0.5f},
        {"VuzirerOutside", 5, 1.0f}, {"VuzirerCrates", 6, 1.0f}, {"Nowhere", 0, 1.0f},
    };
    sound->startMusic(4);  // the hallway's, kept at the cash machine
    for (const Case& c : cases) {
        int ident = -2;
        float volume = -1;
        menu->music(&ident, &volume, c.scene);
        EXPECT_EQ(ident, c.ident) << c.scene;
        EXPECT_FLOAT_EQ(volume, c.volume) << c.scene;
    }
}

TEST_F(DemoSceneAudio, DoorsBetweenOfficeAndHallway) {
    struct Case {
        const char* scene;
        TEZone* (TEScene::*zone)() const;
        const char* other;
        Names calls;
    } cases[] = {
        {"Room0907Day", &TEScene::zoneScriptSoundTo, "Hallway", {"once:doorcreak@0.80"}},
        {"Room0907Day", &TEScene::zoneScriptSoundTo, "CashMachine", {}},
        {"Hallway", &TEScene::zoneScriptSoundFrom, "Room0907Day", {"once:footsteps@0.60"}},
        {"Hallway", &TEScene::zoneScriptSoundFrom, "VuzirerOutside", {}},
        {"Hallway", &TEScene::zoneScriptSoundTo, "VuzirerOutside", {"once:doorcreak@0.60"}},
        {"Hallway", &TEScene::zoneScriptSoundTo, "CashMachine", {"once:keypadbip@0.40"}},
    };
    for (const Case& c : cases) {
        showDemo(c.scene);
        calls.clear();
        menu->startSoundFromOrTo((menu->scene()->*c.zone)(), std::string(c.other));
        EXPECT_EQ(calls, c.calls) << c.scene << " / " << c.other;
    }
}

// The hallway's machines hum on, quieter, at the cash machine; its own hum
// stops before the fade. In the yard the wind blows until the shed is open.
TEST_F(DemoSceneAudio, LoopsFromHallwayToCashMachineAndInTheYard) {
    showDemo("Hallway");
    menu->scene()->refreshFromVariables();
    EXPECT_TRUE(sound->isSoundLooping("machinehum"));
    EXPECT_TRUE(sound->isSoundLooping("officehum"));
    calls.clear();
    menu->refreshAmbianceSceneWillLoad("CashMachine", "Hallway");
    EXPECT_EQ(calls, (Names{"stop:officehum", "loop:machinehum@0.20"}));

    showDemo("VuzirerOutside");
    calls.clear();
    menu->scene()->refreshSounds();
    EXPECT_EQ(calls, (Names{"loop:rain@0.40", "loop:wind@0.40"}));
    menu->setVariable("shedopen", "1");
    calls.clear();
    menu->scene()->refreshSounds();
    EXPECT_EQ(calls, (Names{"stop:wind", "loop:rain@0.40"}));
}

// The main menu's street: the wind and the theme through the intro, then at
// rest (the menu sets "mainmenusound") the rain, the waiting car's hum and the
// theme a little lower.
TEST_F(DemoSceneAudio, TheStreetsMusicAndAmbienceFollowTheMenusSound) {
    showDemo("MainMenuStreet");
    int ident = -2;
    float volume = -1;
    menu->music(&ident, &volume, "MainMenuStreet");
    EXPECT_EQ(ident, 1);
    EXPECT_FLOAT_EQ(volume, 1.0f);
    calls.clear();
    menu->scene()->refreshSounds();
    EXPECT_EQ(calls, (Names{"stop:rain", "stop:machinehum", "loop:wind@0.40"}));

    menu->setVariable("mainmenusound", "1");
    menu->setVariable("mainmenucar", "1");
    menu->music(&ident, &volume, "MainMenuStreet");
    EXPECT_EQ(ident, 1);
    EXPECT_FLOAT_EQ(volume, 0.8f);
    calls.clear();
    menu->scene()->refreshSounds();
    EXPECT_EQ(calls, (Names{"stop:wind", "loop:rain@0.60", "loop:machinehum@0.20"}));
}

// Without "Misc", a scene or a sound engine nothing is chosen and nothing breaks.
TEST_F(SceneAudio, NothingToChooseFrom) {
    int ident = -2;
    float volume = -1;
    menu->music(&ident, &volume, "Hall");
    EXPECT_EQ(ident, 0);
    EXPECT_EQ(volume, 1.0f);
    std::vector<Ref<TESound>> start, stop, looping;
    menu->ambianceToStart(start, stop, "Hall", "Yard", true);
    menu->loopingSounds(looping, "Hall");
    EXPECT_TRUE(start.empty() && stop.empty() && looping.empty());
    sound->startMusic(3);
    calls.clear();
    EXPECT_FALSE(menu->refreshMusicForceStartNow(true));
    EXPECT_EQ(calls, (Names{"stopMusicNow", "music:0", "trackVolume:1.00"}));
    sound.reset();
    EXPECT_FALSE(menu->refreshMusicForceStartNow(true));
    menu->refreshMusicSceneWillLoad("Yard", "Hall");
    menu->refreshAmbianceSceneWillLoad("Yard", "Hall");
}

}  // namespace
