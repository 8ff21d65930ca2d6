// The game-over sounds as heard on a loopback device: the jail's siren loops
// from the picture's load until the fade to black, and the bar sounds once,
// half a second after the picture starts to show; the game-over music, when
// it already plays, goes on untouched.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../support/SoundFixtures.h"
#include "RunnerRig.h"
#include "engine/SoundEngine.h"
#include "engine/SoundTables.h"
#include "game/GameEngine_GameDesc.h"
#include "interface/InterfaceGameOver.h"
#include "platform/AudioDevice.h"
#include "platform/AudioPlayer.h"
#include "platform/AudioSession.h"
#include "platform/Settings.h"

using namespace runner_test;

namespace {

class GameOverSound : public FlowRunnerRig<> {
protected:
    GameOverSound() : saved_(platformSettings()) { SoundTables::install(&GameEngine_GameDesc::soundTables()); }
    ~GameOverSound() override {
        SoundTables::install(nullptr);
        sounds->applicationWillTerminate();
        AudioSession::reset();
        platformSettings().audioDriver = saved_.audioDriver;
    }
    // The loopback device in place of the quiet one.
    void openLoopback() {
        platformSettings().audioDriver = "loopback";
        AudioSession::reset();
        sounds->applicationDidFinishLaunching();
        ASSERT_NE(sounds->openALDevice(), nullptr);
        ASSERT_EQ(sounds->openALDevice()->kind(), AudioDevice::Kind::loopback);
        sounds->setMute(0);
    }
    // One frame, its step of sound heard first; the level heard.
    double hear() {
        const size_t n = static_cast<size_t>(GameEngine::deltaTime() * AudioDevice::kLoopbackRate + 0.5);
        const double level = sound_fixtures::level(sounds->openALDevice()->render(n));
        run(1);
        return level;
    }
    PlatformSettings saved_;
};

// "KILLED" over the game-over music keeps the very track playing and the
// positions remembered for the others; over another track, and always for
// the jail, the music stops and every position is forgotten.
TEST_F(GameOverSound, TheGameOverMusicPlayingKeepsTheRememberedPositions) {
    ASSERT_TRUE(sound_fixtures::makeLevel(bundle.path() + "/MusicTheme.wav", 0.2, 30, 1, 8000));
    ASSERT_TRUE(sound_fixtures::makeLevel(bundle.path() + "/MusicGameOver.wav", 0.2, 30, 1, 8000));
    writeScene("GameOverKilled", Scene{{}, {Mesh{"Screen1"}}});
    writeScene("GameOverJail", Scene{{}, {Mesh{"Screen1"}}});
    show("Yard", Scene{});
    openLoopback();
    const struct Case {
        const char* kind;
        int playing;  // the track before the game over
        bool kept;
    } cases[] = {{"KILLED", 2, true}, {"DEAD", 2, true}, {"KILLED", 1, false}, {"JAIL", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " over track " + std::to_string(c.playing));
        // The theme for a second, then the track of the case: the theme's
        // position is remembered when it goes.
        sounds->startMusic(c.playing == 1 ? 2 : 1);
        for (int i = 0; i < 90; ++i) hear();
        sounds->startMusic(c.playing);
        for (int i = 0; i < 90; ++i) hear();
        const std::string other = c.playing == 1 ? "MusicGameOver" : "MusicTheme";
        ASSERT_TRUE(sounds->storedMusicTime(other).has_value());
        ASSERT_TRUE(sounds->isCurrentMusic(c.playing));
        AudioPlayer* player = sounds->musicPlayer();
        ASSERT_NE(player, nullptr);

        gameOver()->start(c.kind);
        int quiet = 0;
        for (int i = 0; i < 400 && gameOver()->state() != 3; ++i)
            if (hear() < 100) ++quiet;
        ASSERT_EQ(gameOver()->state(), 3u);
        EXPECT_EQ(sounds->storedMusicTime(other).has_value(), c.kept);
        if (c.kept) {
            EXPECT_EQ(sounds->musicPlayer(), player) << "the same track, never restarted";
            EXPECT_EQ(quiet, 0) << "no break in the music";
        }
        gameOver()->unload();
        flow->setRenderMode(1);
        sounds->stopMusicNow();
        sounds->resetAllCurrentTime();
        for (int i = 0; i < 10; ++i) hear();
    }
}

TEST_F(GameOverSound, TheSirenLoopsUntilTheFadeAndTheBarComesHalfASecondIn) {
    // The siren quiet, the bar loud and short, so that each shows in the mix.
    const std::string dir = bundle.path() + "/Data/Sounds/";
    ASSERT_TRUE(sound_fixtures::makeLevel(dir + "gameoverjailsiren.wav", 0.1, 0.3));
    ASSERT_TRUE(sound_fixtures::makeLevel(dir + "gameoverjailbar.wav", 0.4, 0.2));
    Scene jail;
    jail.meshes = {Mesh{"Screen1"}, Mesh{"Screen2"}};
    writeScene("GameOverJail", jail);
    Scene yard;
    show("Yard", yard);

    openLoopback();

    struct Heard {
        uint32_t state;
        double level;
        double time;  // game time since the start
    };
    std::vector<Heard> heard;
    double time = 0;
    gameOver()->start("JAIL");
    for (int f = 0; f < 900 && gameOver()->active(); ++f) {
        const size_t n = static_cast<size_t>(GameEngine::deltaTime() * AudioDevice::kLoopbackRate + 0.5);
        const double level = sound_fixtures::level(sounds->openALDevice()->render(n));
        run(1);
        time += GameEngine::deltaTime();
        heard.push_back({gameOver()->state(), level, time});
        if (gameOver()->state() == 3 || gameOver()->state() == 4 || gameOver()->state() == 6) {
            // Each wait lasts a while, so the loop shows over the 0.3 s of its file.
            const size_t waited = heard.size();
            if (waited > 40 && heard[waited - 40].state == gameOver()->state()) now([&] { gameOver()->skip(); });
        }
    }
    ASSERT_FALSE(gameOver()->active());

    // The siren's steady level, heard while the first picture waits for a tap
    // (the engine fades a started sound in and scales it by its volumes).
    double siren = 0;
    for (const Heard& h : heard)
        if (h.state == 3) siren = std::max(siren, h.level);
    ASSERT_GT(siren, 500);
    double shown = -1, barAt = -1, fadeAt = -1, sirenUp = -1;
    int sirenFrames = 0, quietWhileWaiting = 0;
    for (const Heard& h : heard) {
        if (shown < 0 && h.state == 2) shown = h.time;
        // The bar is four times the siren: the mix goes well above it.
        if (barAt < 0 && h.level > siren * 2.5) barAt = h.time;
        if (fadeAt < 0 && h.state == 7) fadeAt = h.time;
        if (sirenUp < 0 && h.level >= siren * 0.95) sirenUp = h.time;
        // Once up, the siren never stops before the fade.
        if (sirenUp >= 0 && fadeAt < 0) {
            if (h.level > siren * 0.9) ++sirenFrames;
            else ++quietWhileWaiting;
        }
    }
    std::string levels;
    for (const Heard& h : heard) levels += std::to_string(h.state) + ":" + std::to_string(static_cast<int>(h.level)) + " ";
    ASSERT_GE(shown, 0);
    ASSERT_GE(barAt, 0) << "the bar was never heard " << levels;
    ASSERT_GE(fadeAt, 0);
    EXPECT_NEAR(barAt - shown, 0.5, 2.5 / 60);
    EXPECT_GT(fadeAt - shown, 3.0) << "waits of 40 frames and more";
    EXPECT_GT(sirenFrames, 150);
    EXPECT_EQ(quietWhileWaiting, 0) << levels;
    // After the fade began the siren stops and nothing else plays.
    EXPECT_LT(heard.back().level, siren * 0.2);
}

}  // namespace
