// The first line's WAIT sound as it is heard, on a loopback device: it plays
// once to its end, then about one second of silence passes before the
// dialogue starts; nothing plays it a second time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/SoundFixtures.h"
#include "RunnerRig.h"
#include "engine/SoundTables.h"
#include "game/GameEngine_GameDesc.h"
#include "platform/AudioDevice.h"
#include "platform/AudioSession.h"
#include "platform/Settings.h"

using namespace runner_test;

namespace {

class RunnerSound : public FlowRunnerRig<> {
protected:
    void SetUp() override {
        saved_ = platformSettings();
        platformSettings().audioDriver = "loopback";
        AudioSession::reset();
        SoundTables::install(&GameEngine_GameDesc::soundTables());
        ASSERT_TRUE(sound_fixtures::makeLevel(bundle.path() + "/Data/Sounds/Bell.wav", 0.25, 0.5));
        heard = makeRef<game_test::SoundObserver>(calls);
        heard->applicationDidFinishLaunching();
        ASSERT_NE(heard->openALDevice(), nullptr);
        ASSERT_EQ(heard->openALDevice()->kind(), AudioDevice::Kind::loopback);
        heard->setMute(0);
        engine->setSoundEngine(heard);
    }
    void TearDown() override {
        engine->setSoundEngine(sounds);
        heard.reset();
        SoundTables::install(nullptr);
        AudioSession::reset();
        platformSettings() = saved_;
    }
    // One frame: its 1/60 s of sound is heard, then the game steps.
    double heardLevel() {
        const std::vector<int16_t> samples = heard->openALDevice()->render(AudioDevice::kLoopbackRate / 60);
        run(1);
        return sound_fixtures::silent(samples) ? 0.0 : sound_fixtures::level(samples, samples.size() / 2);
    }

    Ref<game_test::SoundObserver> heard;

private:
    PlatformSettings saved_;
};

TEST_F(RunnerSound, AWaitSoundPlaysToItsEndThenASecondPassesBeforeTheDialogue) {
    Scene a;
    Zone desk;
    desk.ident = "Desk";
    desk.actions = {{"Ring", std::nullopt, "rang=1", {{"Hello.", "Bell", "WAIT", "LOUD"}}}};
    a.zones = {desk};
    show("A", a);
    now([&] { runner()->triggerAction(action("Desk"), "---", nullptr, nullptr); });

    std::vector<int> audible;
    int dialogueAt = -1;
    for (int f = 1; f <= 150 && dialogueAt < 0; ++f) {
        if (heardLevel() > 0) audible.push_back(f);
        if (has("dialog.startDialogFromAction")) dialogueAt = f;
    }
    ASSERT_FALSE(audible.empty());
    // Half a second of sound, heard once, in one stretch.
    EXPECT_NEAR(static_cast<int>(audible.size()), 30, 2);
    EXPECT_EQ(audible.back() - audible.front() + 1, static_cast<int>(audible.size())) << "no second playing";
    // About a second after the end, the dialogue; silence meanwhile.
    EXPECT_NEAR(dialogueAt - audible.back(), 60, 3);
    EXPECT_FALSE(player()->startFirstSound) << "the dialogue does not play it again";
    for (int f = 0; f < 30; ++f) EXPECT_EQ(heardLevel(), 0.0);
    now([&] { player()->finish(); });
    EXPECT_EQ(flow->variableValueString("rang"), "1");
    EXPECT_EQ(engine->userInteraction(), 0);
}

}  // namespace
