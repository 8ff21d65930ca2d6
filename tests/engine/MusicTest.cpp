/*
 * Checks how the engine's music fades, changes, mutes and resumes by asking for tracks and then
 * running the engine frame by frame. startMusic() records the wanted ident; later frames fade out
 * the loaded player, store its time, unload it and load the wanted track at volume 0.
 * currentMusicIdent() is thus the request, and currentMusicPlayerIdent() the track that is really
 * loaded. Volume rises by 0.05 and falls by at most 0.25 per step of 0.1 s, and the frame counts
 * in the tests rest on these numbers.
 */
#include <gtest/gtest.h>

#include "SoundTestRig.h"
#include "platform/AudioStreamer.h"

namespace {

using sound_fixtures::level;
using sound_fixtures::silent;

class Music : public SoundRig {
protected:
    void SetUp() override {
        SoundRig::SetUp();
        launch();
    }
    // Music steps every 0.1 s: four frames of kDt.
    void musicSteps(int n) { frames(4 * n); }
    // -1 stands for no player, so a track that was not loaded cannot pass for one loaded at volume
    // 0.
    float volume() const { return sound->musicPlayer() ? sound->musicPlayer()->volume() : -1.0f; }
};

}  // namespace

TEST_F(Music, FadesInThenFadesOutBeforeTheNextTrack) {
    sound->startMusic(1);
    EXPECT_EQ(sound->currentMusicIdent(), 1);
    frame();
    ASSERT_NE(sound->musicPlayer(), nullptr);
    EXPECT_EQ(volume(), 0.0f);
    musicSteps(20);
    EXPECT_FLOAT_EQ(volume(), 1.0f) << "20 steps of 0.05";
    frame();
    EXPECT_GT(levelOfNext(), 1000);

    sound->startMusic(2);
    EXPECT_EQ(sound->currentMusicIdent(), 2);
    // Fading out is five times as fast as fading in: 1.0 passes these three values and reaches 0
    // at the fourth step. The request already says 2 while player 1 is still fading.
    const float down[] = {0.75f, 0.5f, 0.25f};
    for (float v : down) {
        musicSteps(1);
        EXPECT_FLOAT_EQ(volume(), v);
        EXPECT_EQ(sound->currentMusicPlayerIdent(), 1);
    }
    musicSteps(1);
    EXPECT_EQ(sound->musicPlayer(), nullptr) << "unloaded at the fourth step";
    // Unloading and loading fall in different frames, so there is a moment with no player at all.
    frame();
    EXPECT_EQ(sound->currentMusicPlayerIdent(), 2);
    EXPECT_EQ(volume(), 0.0f);
    EXPECT_TRUE(sound->storedMusicTime("Music1").has_value());
}

TEST_F(Music, AskingForTheLoadedTrackCancelsTheChange) {
    sound->startMusic(1);
    // The fade needs 20 steps; the extra one covers the frame that loads the track.
    musicSteps(21);
    sound->startMusic(2);
    musicSteps(1);
    EXPECT_FLOAT_EQ(volume(), 0.75f);
    sound->startMusic(1);
    EXPECT_EQ(sound->currentMusicIdent(), 1);
    // The 0.25 lost comes back at 0.05 a step, hence five steps.
    musicSteps(5);
    EXPECT_FLOAT_EQ(volume(), 1.0f);
    EXPECT_EQ(sound->currentMusicPlayerIdent(), 1);
}

TEST_F(Music, SilenceAndTrackVolumeSteps) {
    sound->startMusic(1);
    musicSteps(21);
    sound->musicChangeTrackVolume(0.6f);
    musicSteps(1);
    EXPECT_FLOAT_EQ(volume(), 0.75f);
    // A whole step down would give 0.5, so this one is cut short to land on 0.6.
    musicSteps(1);
    EXPECT_FLOAT_EQ(volume(), 0.6f);
    sound->musicChangeTrackVolume(1.0f);
    musicSteps(1);
    EXPECT_FLOAT_EQ(volume(), 0.65f);

    // Requests are clamped to 0..1 and stored at once; no frame runs here, so the player's own
    // volume stays at 0.65.
    for (auto [asked, stored] : {std::pair{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.3f, 0.3f}}) {
        sound->musicChangeTrackVolume(asked);
        EXPECT_EQ(sound->musicTrackVolume(), stored);
    }
    sound->musicChangeTrackVolume(1.0f);
    musicSteps(10);
    // Ident 0 asks for silence. It stays pending during the four steps of the fade and becomes -1
    // once the player is gone.
    sound->startMusic(0);
    musicSteps(3);
    EXPECT_EQ(sound->currentMusicIdent(), 0);
    musicSteps(1);
    frame();
    EXPECT_EQ(sound->currentMusicIdent(), -1);
    EXPECT_EQ(sound->musicPlayer(), nullptr);
}

TEST_F(Music, ResumesWhereItWasLeftUnlessNearTheEnd) {
    // 58.0 is too near the end and starts over at 0, while 56.5 is resumed; the limit lies between
    // the two. The stored time itself stays 58.0.
    struct Case {
        double leftAt;
        double resumesAt;
    } cases[] = {{30.0, 30.0}, {58.0, 0.0}, {56.5, 56.5}};
    for (const auto& c : cases) {
        sound->startMusic(1);
        frame();
        ASSERT_NE(sound->musicPlayer(), nullptr);
        sound->musicPlayer()->setCurrentTime(c.leftAt);
        sound->stopMusicNow();
        EXPECT_NEAR(*sound->storedMusicTime("Music1"), c.leftAt, 0.1);
        sound->startMusic(1);
        frame();
        EXPECT_NEAR(sound->musicPlayer()->currentTime(), c.resumesAt, 0.1) << c.leftAt;
        sound->stopMusicNow();
    }
    // The last case left about 56.5 stored, which would be resumed; a start at 0 shows the reset
    // took effect.
    sound->resetAllCurrentTime();
    sound->startMusic(1);
    frame();
    EXPECT_NEAR(sound->musicPlayer()->currentTime(), 0.0, 0.1);
}

TEST_F(Music, MutingTakesTheTrackAwayAndBringsItBackAtItsTime) {
    sound->startMusic(1);
    musicSteps(21);
    sound->musicPlayer()->setCurrentTime(42.5);
    sound->setMute(-1);
    EXPECT_EQ(sound->musicPlayer(), nullptr);
    EXPECT_FALSE(sound->isSessionActive());
    sound->startMusic(2);  // asked for meanwhile: stays pending
    EXPECT_TRUE(silent(frame()));
    // One second passes while muted, yet the track must return at 42.5 and not at 43.5.
    frames(40);
    sound->setMute(0);
    ASSERT_NE(sound->musicPlayer(), nullptr);
    EXPECT_EQ(sound->currentMusicPlayerIdent(), 1);
    EXPECT_NEAR(sound->musicPlayer()->currentTime(), 42.5, 0.1);
    EXPECT_EQ(volume(), 0.0f);
    EXPECT_EQ(sound->currentMusicIdent(), 2) << "then the pending change runs";
}

TEST_F(Music, InterruptionMutesAndItsEndRestores) {
    sound->startMusic(1);
    musicSteps(21);
    frame();
    ASSERT_GT(levelOfNext(), 1000);
    AudioSession::beginInterruption();
    EXPECT_EQ(sound->mute(), -1);
    EXPECT_TRUE(silent(frame()));
    AudioSession::endInterruption();
    EXPECT_EQ(sound->mute(), 0);
    musicSteps(21);
    frame();
    EXPECT_GT(levelOfNext(), 1000);

    // An interruption during a movie (already muted) leaves the counter alone.
    sound->setMute(-1);
    AudioSession::beginInterruption();
    EXPECT_EQ(sound->mute(), -1);
    // If the end of an interruption raised the counter regardless, it would be 0 here and sound
    // would come back during the movie.
    AudioSession::endInterruption();
    EXPECT_EQ(sound->mute(), -1);
}

TEST_F(Music, NoTrackWhenMusicIsOffOrAnotherAppPlays) {
    sound->setMainVolumeMusic(0);
    EXPECT_FALSE(sound->isMusicActive());
    EXPECT_EQ(AudioSession::category(), AudioSession::kCategoryAmbientSound);
    sound->startMusic(1);
    frame();
    EXPECT_EQ(sound->musicPlayer(), nullptr);
    sound->setMainVolumeMusic(1);
    EXPECT_EQ(AudioSession::category(), AudioSession::kCategorySoloAmbientSound);

    for (int ident : {8, -3}) {  // no such track: the change is used up
        sound->startMusic(ident);
        frame();
        EXPECT_EQ(sound->currentMusicIdent(), -1);
    }

    SoundEngine other;
    platformSettings().otherAudioIsPlaying = true;
    other.applicationDidFinishLaunching();
    EXPECT_FALSE(other.isMusicActive());
    other.startMusic(1);
    EXPECT_EQ(other.currentMusicIdent(), -1);
}

TEST_F(Music, ATrackThatEndsByItselfIsUnloaded) {
    sound->startMusic(3);
    frame();
    ASSERT_NE(sound->musicPlayer(), nullptr);
    // Without repeats the track runs past its end within the 40 frames (1 s) that follow; a
    // repeating one would stay loaded.
    sound->musicPlayer()->setNumberOfLoops(0);
    sound->musicPlayer()->setCurrentTime(3.5);
    frames(40);
    EXPECT_EQ(sound->musicPlayer(), nullptr);
    EXPECT_EQ(sound->currentMusicPlayerIdent(), -1);
}

// A frame loop held up longer than the queue (a slow scene load) is not heard:
// the streamer thread keeps the track queued.
TEST_F(Music, KeepsPlayingWhileTheFrameLoopStalls) {
    sound->startMusic(1);
    musicSteps(21);
    ASSERT_FLOAT_EQ(volume(), 1.0f);
    const size_t queued = AudioPlayer::kBufferCount * AudioPlayer::kBufferFrames;
    const int rate = sound->musicPlayer()->sampleRate();
    const size_t chunk = AudioDevice::kLoopbackRate / 10;
    // Twice the queue's length of sound with no engine update at all.
    const size_t chunks = 2 * queued * 10 / static_cast<size_t>(rate) + 1;
    for (size_t i = 0; i < chunks; ++i) {
        // Rendering is not tied to real time and could drain the queue faster than the streamer
        // thread gets to run, so each chunk waits for it first.
        AudioStreamer::waitForPass();
        const double l = level(sound->openALDevice()->render(chunk));
        ASSERT_GT(l, 1000) << "a gap after " << i * 0.1 << " s";
    }
    frame();
    EXPECT_TRUE(sound->musicPlayer() && sound->musicPlayer()->isPlaying());
}
