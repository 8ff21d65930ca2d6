/*
 * Checks sound effects from the call down to the mixed output: tests start and stop sounds by
 * name, run frames and compare the measured level with that of a lone sound at gain 1. All players
 * draw on one pool of 32 OpenAL sources, so the free and used lists show whether each start and
 * stop balances. Loops change volume by 0.125 and pitch by 0.2 per step of two frames (0.05 s),
 * one-shots start at their volume, and muting halts the steps. Cached players, delayed buffer
 * deletion and completion calls are covered as well.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "GameEngineTestRig.h"
#include "SoundTestRig.h"

namespace {

using sound_fixtures::level;
using sound_fixtures::silent;

class SoundEffects : public SoundRig {
protected:
    void SetUp() override {
        SoundRig::SetUp();
        launch();
    }
    // The level of a lone one-shot at gain 1, as the loopback mixes it.
    double reference() {
        sound->startSound("Hum");
        frame();
        double l = levelOfNext();
        // The sound is stopped and one more frame run so that its source is free and the mixer's
        // fade is over before the test starts its own sounds.
        sound->stopSoundNow("Hum");
        frame();
        return l;
    }
    // Gives null for a name that is not cached, so it is of use only after the sound has been
    // loaded or started.
    SoundPlayer* player(const char* name) { return sound->getSound(name); }
};

}  // namespace

TEST_F(SoundEffects, LaunchMakesThirtyTwoFreeSources) {
    EXPECT_EQ(sound->arrayOfFreeSource().size(), 32u);
    EXPECT_TRUE(sound->arrayOfUsedSource().empty());
    EXPECT_TRUE(silent(frame()));
}

TEST_F(SoundEffects, OneShotIsHeardAtItsGainAndThenGivesItsSourceBack) {
    const double full = reference();
    ASSERT_GT(full, 1000);
    // Sources are taken from the back of the free list and returned to the front, so one just
    // released is the last to be used again.
    const ALName next = sound->arrayOfFreeSource().back();

    sound->startSound("Tone", 0.5f);
    EXPECT_EQ(sound->arrayOfUsedSource(), (std::vector<ALName>{next}));
    frame();
    EXPECT_NEAR(levelOfNext(), full * 0.5, full * 0.02);
    sound->setMainVolumeSound(0.5f);
    // Gains multiply: 0.5 for the sound times 0.5 for the main volume is a quarter of the
    // reference.
    EXPECT_NEAR(levelOfNext(), full * 0.25, full * 0.02) << "the main volume multiplies at once";
    sound->setMainVolumeSound(0);
    frame();  // the mixer ramps to the new gain
    EXPECT_LE(levelOfNext(), 2) << "silenced";
    EXPECT_TRUE(sound->isSoundPlaying("Tone")) << "but not stopped";
    sound->setMainVolumeSound(1);

    frames(18);  // 0.5 s in all: the sound has ended
    EXPECT_TRUE(sound->arrayOfUsedSource().empty());
    EXPECT_EQ(sound->arrayOfFreeSource().front(), next) << "released to the front of the free list";
    EXPECT_FALSE(sound->isSoundPlaying("Tone"));
    EXPECT_TRUE(silent(frame()));
}

TEST_F(SoundEffects, OneShotsOfOneNameOverlapOnTheirOwnSources) {
    const double full = reference();
    for (int i = 0; i < 3; ++i) sound->startSound("Tone");
    EXPECT_EQ(player("Tone")->sourceCount(), 3u);
    EXPECT_EQ(sound->arrayOfUsedSource().size(), 3u);
    frame();
    // The three copies start together and carry the same samples, so their amplitudes add up to
    // three times the level.
    EXPECT_NEAR(levelOfNext(), full * 3, full * 0.05);
    frames(21);
    EXPECT_EQ(player("Tone")->sourceCount(), 0u);
    EXPECT_EQ(sound->arrayOfFreeSource().size(), 32u);
}

TEST_F(SoundEffects, WithEverySourceBusyAStartIsSilentAndChangesNothing) {
    // With false each start takes a source of its own, so one name can use up all 32. Looping
    // starts would share a single source.
    for (int i = 0; i < 32; ++i) sound->startSoundLoop("Hum", false);
    ASSERT_TRUE(sound->arrayOfFreeSource().empty());
    const std::vector<ALName> used = sound->arrayOfUsedSource();
    sound->startSound("Tone");
    EXPECT_EQ(sound->arrayOfUsedSource(), used);
    EXPECT_FALSE(sound->isSoundPlaying("Tone"));
    // A loop that finds no source still records that it is looping, so isSoundLooping() and
    // isSoundPlaying() can differ.
    sound->startSoundLoop("Long", true);
    EXPECT_FALSE(sound->isSoundPlaying("Long"));
    EXPECT_TRUE(sound->isSoundLooping("Long")) << "the start's fields are kept";
}

TEST_F(SoundEffects, LoopFadesInAndOutInEighthSteps) {
    const double full = reference();
    sound->startSoundLoop("Hum", true);
    SoundPlayer* p = player("Hum");
    ASSERT_EQ(p->sourceCount(), 1u);
    EXPECT_EQ(p->volume(), 0.0f);
    frame();  // half a step in: each step is then heard in the frame after it
    // Each pass covers one step of two frames, one from frame() and one from levelOfNext(). Step
    // 3, for example, gives 3 / 8 of the full level. Multiples of 0.125 are exact in a float,
    // which is why the volume can be compared with EXPECT_EQ.
    for (int step = 1; step <= 8; ++step) {
        frame();
        EXPECT_NEAR(levelOfNext(), full * step / 8.0, full * 0.03) << "step " << step;
        EXPECT_EQ(p->volume(), step * 0.125f);
    }
    frames(80);  // a second and more: still looping past the file's end
    EXPECT_NEAR(levelOfNext(), full, full * 0.02);

    sound->stopSound("Hum");
    for (int step = 7; step >= 1; --step) {
        frames(2);
        EXPECT_EQ(p->volume(), step * 0.125f);
        EXPECT_EQ(p->sourceCount(), 1u);
    }
    // The eighth step reaches 0 and frees the source in the same go; until then the fading loop
    // keeps it.
    frames(2);
    EXPECT_EQ(p->sourceCount(), 0u) << "8 steps, then the source is released";
    EXPECT_FALSE(p->looping());
    frame();  // the mixer's short fade after a stop
    EXPECT_TRUE(silent(frame()));
}

TEST_F(SoundEffects, RestartingALoopMovesItsVolumeOnTheSameSource) {
    // Steps are the distance divided by 0.125: from 1.0 to 0.25 is 0.75, so 6 steps or 12 frames.
    struct Case {
        float first, second;
        int steps;  // steps of 0.125 to the second volume
    } cases[] = {{1.0f, 0.5f, 4}, {0.5f, 1.0f, 4}, {1.0f, 0.25f, 6}};
    for (const auto& c : cases) {
        sound->startSoundLoop("Hum", true, c.first, 1.0f);
        // Ten steps, enough for the fade-in to reach either first volume; the longest takes eight.
        frames(20);
        SoundPlayer* p = player("Hum");
        ASSERT_EQ(p->volume(), c.first);
        const ALName source = p->arrayOfSource().front();
        sound->startSoundLoop("Hum", true, c.second, 1.0f);
        // One frame short of the last step, so the target may not be reached yet; the single frame
        // below completes it.
        frames(2 * c.steps - 1);
        EXPECT_NE(p->volume(), c.second);
        frame();
        EXPECT_EQ(p->volume(), c.second);
        frames(10);
        EXPECT_EQ(p->volume(), c.second) << "and stays there";
        // The same source shows that the loop was adjusted while running, not stopped and started
        // again.
        EXPECT_EQ(p->arrayOfSource(), (std::vector<ALName>{source}));
        sound->stopSoundNow("Hum");
    }
}

TEST_F(SoundEffects, ALoopFadingOutThatIsStartedAgainFadesBackUp) {
    sound->startSoundLoop("Hum", true);
    frames(16);
    sound->stopSound("Hum");
    // Four frames are two steps down, from 1.0 to 0.75; the restart then needs two steps to climb
    // back.
    frames(4);
    SoundPlayer* p = player("Hum");
    EXPECT_EQ(p->volume(), 0.75f);
    sound->startSoundLoop("Hum", true);
    frames(4);
    EXPECT_EQ(p->volume(), 1.0f);
    EXPECT_EQ(p->sourceCount(), 1u);
}

TEST_F(SoundEffects, SwitchingBetweenLoopAndOneShotStopsAtOnce) {
    sound->startSoundLoop("Hum", true);
    frames(16);
    SoundPlayer* p = player("Hum");
    // A name is either a loop or a set of one-shots. Starting the other kind stops what is running
    // without a fade, so the new start does not add to the old sources.
    sound->startSound("Hum");
    EXPECT_FALSE(p->looping());
    EXPECT_EQ(p->sourceCount(), 1u);
    EXPECT_EQ(p->volume(), 1.0f) << "a one-shot starts at its volume";
    frames(45);  // 1 s file, 1.125 s later
    EXPECT_EQ(p->sourceCount(), 0u) << "played once";

    sound->startSound("Hum");
    sound->startSound("Hum");
    sound->startSoundLoop("Hum", true);
    EXPECT_EQ(p->sourceCount(), 1u) << "the one-shots stopped, one loop runs";
    EXPECT_TRUE(p->looping());
}

TEST_F(SoundEffects, StopSoundNowAndStoppingASilentLoop) {
    sound->startSoundLoop("Hum", true);
    // No frame has run since the start, so the volume is still 0.
    sound->stopSound("Hum");
    EXPECT_FALSE(sound->isSoundPlaying("Hum")) << "a loop with nothing to fade stops at once";
    sound->startSoundLoop("Hum", true);
    frames(16);
    sound->stopSoundNow("Hum");
    EXPECT_FALSE(sound->isSoundPlaying("Hum"));
    EXPECT_EQ(sound->arrayOfFreeSource().size(), 32u);
}

TEST_F(SoundEffects, PitchIsClampedAndGlidesInFifthSteps) {
    // The pitch set on the source is held within 0.5 to 2.0: 3.0 becomes 2.0, 0.25 becomes 0.5,
    // and 1.5 passes unchanged.
    struct Case {
        float asked, source;
    } cases[] = {{3.0f, 2.0f}, {0.25f, 0.5f}, {1.5f, 1.5f}};
    for (const auto& c : cases) {
        sound->startSoundLoop("Hum", false, 1.0f, c.asked);
        const ALName s = player("Hum")->arrayOfSource().front();
        EXPECT_FLOAT_EQ(AudioAL::sourcePitchValue(s), c.source) << c.asked;
        sound->stopSoundNow("Hum");
    }

    sound->startSoundLoop("Hum", true, 1.0f, 1.0f);
    SoundPlayer* p = player("Hum");
    const ALName s = p->arrayOfSource().front();
    sound->startSoundLoop("Hum", true, 1.0f, 2.0f);
    // From 1.0 to 2.0 at 0.2 a step takes five steps, or ten frames. 0.2 is not exact in a float,
    // so the steps are compared loosely.
    for (int step = 1; step <= 5; ++step) {
        frames(2);
        EXPECT_FLOAT_EQ(p->pitch(), 1.0f + 0.2f * step);
    }
    // The exact comparison demands that the last step lands on the target itself and not on a
    // rounded sum.
    EXPECT_EQ(p->pitch(), 2.0f);
    EXPECT_FLOAT_EQ(AudioAL::sourcePitchValue(s), 2.0f);
    frames(4);
    EXPECT_EQ(p->pitch(), 2.0f) << "never passes the target";
}

TEST_F(SoundEffects, NothingMovesWhileMuted) {
    sound->startSoundLoop("Hum", true);
    sound->startSound("Tone");
    // Two steps of the fade, so the loop stands at 0.25 when the mute begins.
    frames(4);
    sound->setMute(-1);
    EXPECT_TRUE(silent(frame()));
    // One second, in which an unmuted fade would have reached full volume and the finished
    // one-shot would have returned its source.
    frames(40);
    EXPECT_EQ(player("Hum")->volume(), 0.25f) << "the fade stands still";
    EXPECT_EQ(player("Tone")->sourceCount(), 1u) << "the ended one-shot keeps its source";
    sound->setMute(0);
    frames(2);
    EXPECT_EQ(player("Hum")->volume(), 0.375f);
}

// Calls made while muted reach OpenAL: nothing is heard until the counter is
// back at 0, and then what was started, stopped or loaded meanwhile holds.
TEST_F(SoundEffects, StartsStopsLoadsAndFadesMadeWhileMutedHoldAfterwards) {
    const double full = reference();
    sound->startSoundLoop("Hum", true, 1.0f, false, 1.0f);  // full volume at once
    sound->startSoundLoop("Long", true, 1.0f, false, 1.0f);
    frames(4);
    ASSERT_NEAR(levelOfNext(), full * 2, full * 0.05);

    sound->setMute(-1);
    EXPECT_TRUE(AudioAL::hasCurrentContext()) << "the context stays current";
    sound->stopSoundNow("Hum");                                 // a loop stopped
    sound->stopSound("Long");                                   // a loop fading out
    sound->loadSound("Tone");                                   // a first load
    sound->startSoundLoop("Root", true, 0.5f, false, 1.0f);     // a loop started
    ASSERT_NE(player("Tone")->buffer(), 0u);
    EXPECT_TRUE(AudioAL::isBuffer(player("Tone")->buffer()));
    frame();
    EXPECT_TRUE(silent(frame())) << "nothing is heard while muted";
    EXPECT_EQ(player("Long")->volume(), 1.0f) << "the fade stands still";

    sound->setMute(0);
    frame();
    // Root at 0.5 and Long at full, its first fade step not yet taken; Hum is gone.
    EXPECT_NEAR(levelOfNext(), full * 1.5, full * 0.05);
    frames(20);  // Long's fade out ends after 8 steps
    EXPECT_FALSE(sound->isSoundPlaying("Long"));
    EXPECT_FALSE(sound->isSoundPlaying("Hum"));
    // Of the four sounds touched while muted only Root is left, at its volume of 0.5.
    EXPECT_NEAR(levelOfNext(), full * 0.5, full * 0.03) << "only the loop started while muted";
    sound->stopSoundNow("Root");
    frames(2);
    EXPECT_TRUE(silent(frame())) << "the loop stopped while muted did not come back";

    sound->startSound("Tone");
    frame();
    EXPECT_NEAR(levelOfNext(), full, full * 0.03) << "the sound loaded while muted plays";
}

TEST_F(SoundEffects, TheFirstLoadFixesTheReferenceVolume) {
    // Loaded by name, the sound gets reference volume 1.0, and the later start by ident does not
    // change it. In the second engine the ident comes first and sets 0.25, which the start by name
    // then leaves alone.
    sound->loadSound("Menu_Button_Select");
    sound->startSoundIdent(1);
    EXPECT_EQ(player("Menu_Button_Select")->volumeReference(), 1.0f);
    EXPECT_TRUE(sound->isSoundIdentPlaying(1));
    sound->stopSoundIdentNow(1);
    EXPECT_FALSE(sound->isSoundIdentPlaying(1));

    SoundEngine other;  // a fresh cache
    other.applicationDidFinishLaunching();
    other.startSoundIdent(1);
    other.startSound("Menu_Button_Select");
    EXPECT_EQ(other.getSound("Menu_Button_Select")->volumeReference(), 0.25f);
    // Idents outside the table start nothing and add no player, so the cache below still holds one
    // entry, shared by ident 1 and its name.
    for (int ident : {0, 8, -1}) {
        other.startSoundIdent(ident);
        EXPECT_FALSE(other.isSoundIdentPlaying(ident));
        other.stopSoundIdent(ident);
    }
    EXPECT_EQ(other.cachedSoundCount(), 1u);
}

TEST_F(SoundEffects, MissingDamagedAndSurroundFilesStaySilent) {
    // A missing file or a refused name leaves no player behind, so its target volume reads 0. A
    // file that is found but cannot be played still gets a cached player, which keeps the
    // requested volume of 1.0 but never takes a source.
    struct Case {
        const char* name;
        bool cached;
    } cases[] = {{"Nothing", false}, {"", false}, {"../Tone", false}, {"Broken", true}, {"Surround", true}};
    for (const auto& c : cases) {
        sound->startSoundLoop(c.name, true);
        EXPECT_FALSE(sound->isSoundPlaying(c.name)) << c.name;
        EXPECT_EQ(sound->getSound(c.name) != nullptr, c.cached) << c.name;
        // Looping is ruled out only for names without a player; a cached one may still report it.
        EXPECT_FALSE(sound->isSoundLooping(c.name) && !c.cached);
        EXPECT_EQ(sound->soundTargetVolume(c.name), c.cached ? 1.0f : 0.0f) << c.name;
        sound->stopSound(c.name);
    }
    EXPECT_EQ(sound->arrayOfFreeSource().size(), 32u);
    EXPECT_TRUE(silent(frame()));
    // Found at the bundle root when Data/Sounds lacks it.
    EXPECT_TRUE(SoundPlayer::soundExists("Root"));
    EXPECT_EQ(SoundPlayer::soundPath("Tone"), bundle_->path() + "/Data/Sounds/Tone.wav");
}

TEST_F(SoundEffects, MemoryWarningGivesUpIdlePlayersOverTwoFramesEach) {
    sound->loadSound("Tone");
    sound->loadSound("Long");
    sound->startSoundLoop("Hum", true);
    // Tone and Long are idle and leave the cache at once, but their buffers go onto the deletion
    // stack; Hum is playing and keeps its player.
    sound->didReceiveMemoryWarning();
    EXPECT_EQ(sound->cachedSoundCount(), 1u);
    EXPECT_TRUE(sound->getSound("Hum"));
    EXPECT_EQ(sound->arrayOfBufferToBeDeletedCount(), 2);
    // One buffer goes every second frame: the first step leaves 2, the second 1, and the fourth
    // empties the stack.
    for (int expected : {2, 1, 1, 0}) {
        sound->step(kDt);
        EXPECT_EQ(sound->arrayOfBufferToBeDeletedCount(), expected);
    }
    sound->didReceiveMemoryWarning();
    EXPECT_EQ(sound->cachedSoundCount(), 1u) << "a playing sound stays";
}

TEST_F(SoundEffects, DeletionStackHoldsThirtyTwoAndDeletesTheRestAtOnce) {
    // No frame runs, so the stack does not drain.
    std::vector<ALName> buffers;
    for (int i = 0; i < 40; ++i) {
        buffers.push_back(AudioAL::genBuffer());
        sound->deleteBuffer(buffers.back(), std::vector<int16_t>(10));
    }
    EXPECT_EQ(sound->arrayOfBufferToBeDeletedCount(), 32);
    // Indexes 0 to 31 fill the stack and still exist; from 32 on there is no room, so those eight
    // are deleted within the call.
    EXPECT_TRUE(AudioAL::isBuffer(buffers[31]));
    EXPECT_FALSE(AudioAL::isBuffer(buffers[32]));
    EXPECT_FALSE(AudioAL::isBuffer(buffers[39]));
}

TEST_F(SoundEffects, CompletionComesAfterDurationPlusOneSecondOfGameTime) {
    Log log;
    EngineRig rig;
    // The due frame is (duration + 1 s) x 60. A missing file counts as 0 s long and gives 60; 210
    // matches a sound of 2.5 s. An early stop does not bring the call forward.
    struct Case {
        const char* name;
        int dueFrame;  // at 60 frames per second
        bool stopEarly;
    } cases[] = {{"Nothing", 60, false}, {"Long", 210, false}, {"Long", 210, true}};
    for (const auto& c : cases) {
        log.clear();
        Probe probe(log, "done");
        sound->startSound(c.name, 1.0f, &probe, selector(&Probe::a));
        if (c.stopEarly) sound->stopSoundNow(c.name);
        // -1 means not called yet. The limit of 240 leaves half a second beyond the latest due
        // frame, so a call that never comes fails the check instead of looping forever.
        int fired = -1;
        for (int f = 1; f <= 240 && fired < 0; ++f) {
            rig.frame();
            if (!log.empty()) fired = f;
        }
        EXPECT_NEAR(fired, c.dueFrame, 2) << c.name;
        // One entry means the target was called once, in the early-stop case too.
        EXPECT_EQ(log.size(), 1u);
    }
}
