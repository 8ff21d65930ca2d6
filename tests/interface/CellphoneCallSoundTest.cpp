// A call as it is heard, on a loopback device, with the game's own dialogue
// player: the dialling tone, then the ringing, then the answer's voice, each
// after the one before has ended. A number nobody answers gets the
// wrong-number tone after the dialling and no voice. An arriving message
// rings once, while the phone is still coming out.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../support/SoundFixtures.h"
#include "CellphoneCallsRig.h"
#include "engine/SoundTables.h"
#include "game/GameEngine_GameDesc.h"
#include "platform/AudioDevice.h"
#include "platform/AudioSession.h"
#include "platform/Settings.h"

using namespace phone_calls_test;
using Seam = CellphoneCallsTestSeam;

namespace {

// Each sound a level of its own, so that what is heard tells which plays.
constexpr double kDialing = 0.1, kCalling = 0.3, kWrong = 0.5, kVoice = 0.7, kRing = 0.4;

class CellphoneCallSoundRun : public CellphoneCallsRigOf<RealDialogueScreens> {
protected:
    void SetUp() override {
        saved_ = platformSettings();
        platformSettings().audioDriver = "loopback";
        AudioSession::reset();
        SoundTables::install(&GameEngine_GameDesc::soundTables());
        const std::string dir = bundle.path() + "/Data/Sounds/";
        ASSERT_TRUE(sound_fixtures::makeLevel(dir + "phonedialing.wav", kDialing, 0.5));
        ASSERT_TRUE(sound_fixtures::makeLevel(dir + "phonecalling.wav", kCalling, 0.5));
        ASSERT_TRUE(sound_fixtures::makeLevel(dir + "phonewrongnumber.wav", kWrong, 0.5));
        ASSERT_TRUE(sound_fixtures::makeLevel(dir + "phonevoice.wav", kVoice, 0.5));
        ASSERT_TRUE(sound_fixtures::makeLevel(dir + "phoneringtone.wav", kRing, 0.5));
        // The card's answer speaks.
        Scene scene = cellphoneScene();
        for (Zone& z : scene.zones)
            if (z.ident == "_CALL")
                for (Action& a : z.actions)
                    if (a.ident == "Card1") a.lines = {Line{"Vuzirer speaking.", "phonevoice"}};
        CellphoneCallsRigOf::SetUp();
        writeScene("Cellphone", scene);
        heard->applicationDidFinishLaunching();
        ASSERT_NE(heard->openALDevice(), nullptr);
        ASSERT_EQ(heard->openALDevice()->kind(), AudioDevice::Kind::loopback);
        heard->setMute(0);
    }
    void TearDown() override {
        CellphoneCallsRigOf::TearDown();
        SoundTables::install(nullptr);
        AudioSession::reset();
        platformSettings() = saved_;
    }
    // One frame heard, then stepped.
    double heardLevel() {
        const std::vector<int16_t> samples = heard->openALDevice()->render(AudioDevice::kLoopbackRate / 60);
        run(1);
        return sound_fixtures::silent(samples) ? 0.0 : sound_fixtures::level(samples, samples.size() / 2);
    }
    // The stretches of sound heard over `frames`, in order: each the level of
    // a run of at least five frames that keep within a tenth of each other
    // (silence and the frames of a change left out).
    std::vector<double> listen(int frames) {
        std::vector<std::vector<double>> runs;
        for (int f = 0; f < frames; ++f) {
            const double l = heardLevel();
            if (l <= 0) {
                runs.emplace_back();
                continue;
            }
            if (runs.empty() || runs.back().empty() || std::abs(l - runs.back().back()) > 0.1 * runs.back().back())
                runs.emplace_back();
            runs.back().push_back(l);
        }
        std::vector<double> stretches;
        for (const auto& r : runs)
            if (r.size() >= 5) stretches.push_back(r[r.size() / 2]);
        return stretches;
    }

private:
    PlatformSettings saved_;
};

TEST_F(CellphoneCallSoundRun, DiallingThenRingingThenTheAnswersVoice) {
    now([&] { p().callNumber("577465992"); });
    ASSERT_GE(runUntilTrue([&] { return p().state() == InterfaceCellphone::kStateOn; }), 0);
    const std::vector<double> heardInOrder = listen(240);
    // Dialling, then ringing three times as loud, then a voice of its own.
    ASSERT_EQ(heardInOrder.size(), 3u);
    EXPECT_NEAR(heardInOrder[1] / heardInOrder[0], kCalling / kDialing, 0.3);
    EXPECT_GT(std::abs(heardInOrder[2] - heardInOrder[1]), 0.1 * heardInOrder[1]) << "the voice, not the ringing";
}

TEST_F(CellphoneCallSoundRun, AWrongNumberGetsItsToneAfterTheDialling) {
    switchOnAtHome();
    tab(InterfaceCellphone::kViewTabPhone);
    for (char c : std::string("123")) Seam::keyboardPress(p(), key(c));
    now([&] { Seam::keyboardPress(p(), key('C')); });
    const std::vector<double> heardInOrder = listen(240);
    // Dialling, then the wrong-number tone five times as loud; no voice.
    ASSERT_EQ(heardInOrder.size(), 2u);
    EXPECT_NEAR(heardInOrder[1] / heardInOrder[0], kWrong / kDialing, 0.5);
}

TEST_F(CellphoneCallSoundRun, AnArrivingMessageRingsOnceWhileThePhoneComesOut) {
    now([&] { p().messageReceived("Note", nullptr, nullptr); });
    // Nothing is heard during the blur; the ring starts as the phone slides in.
    int framesBeforeTheRing = 0;
    while (heardLevel() <= 0) {
        ASSERT_LT(++framesBeforeTheRing, 120) << "no ringtone";
        ASSERT_NE(p().state(), InterfaceCellphone::kStateOn) << "the phone was out before it rang";
    }
    EXPECT_GE(framesBeforeTheRing, 25) << "the ring comes after the 0.5 s blur";
    EXPECT_EQ(p().state(), InterfaceCellphone::kStateSwitchingOn);
    EXPECT_EQ(p().currentScreen(), InterfaceCellphone::kScreenMessage);
    // One stretch of sound, then silence.
    const std::vector<double> rest = listen(120);
    EXPECT_LE(rest.size(), 1u);
}

}  // namespace
