#pragma once
// A sound engine on a loopback device over a bundle of generated sounds. Each
// frame renders its step of sound, then runs the engine's update with it.

#include <gtest/gtest.h>

#include <memory>

#include "../support/SoundFixtures.h"
#include "../support/TempDir.h"
#include "engine/SoundEngine.h"
#include "engine/SoundTables.h"
#include "platform/AudioSession.h"
#include "platform/Settings.h"

// Identifier tables shaped like the game's: interface sounds 1 to 7 (1, 2 and 7
// at 0.25, the others at 0.5; only 1 has a file here) and music 1 to 7.
class TestSoundTables : public SoundTables {
public:
    std::optional<std::string> soundNameFromIdent(int ident) const override {
        if (ident < 1 || ident > 7) return std::nullopt;
        return ident == 1 ? std::string("Menu_Button_Select") : "Sound" + std::to_string(ident);
    }
    float soundVolumeFromIdent(int ident) const override {
        return ident == 1 || ident == 2 || ident == 7 ? 0.25f : 0.5f;
    }
    std::optional<std::string> musicNameFromIdent(int ident) const override {
        if (ident < 1 || ident > 7) return std::nullopt;
        return "Music" + std::to_string(ident);
    }
};

class SoundRig : public ::testing::Test {
protected:
    static constexpr double kLevel = 0.25;  // every fixture's level

    static void SetUpTestSuite() {
        bundle_ = new TempDir;
        using sound_fixtures::makeLevel;
        const std::string sounds = bundle_->path() + "/Data/Sounds/";
        ASSERT_TRUE(makeLevel(sounds + "Tone.wav", kLevel, 0.5));
        ASSERT_TRUE(makeLevel(sounds + "Hum.wav", kLevel, 1.0));
        ASSERT_TRUE(makeLevel(sounds + "Long.wav", kLevel, 2.5));
        ASSERT_TRUE(makeLevel(sounds + "Menu_Button_Select.wav", kLevel, 0.2));
        ASSERT_TRUE(makeLevel(bundle_->path() + "/Root.wav", kLevel, 0.2));  // outside Data/Sounds
        ASSERT_TRUE(makeLevel(sounds + "Surround.wav", kLevel, 0.2, 3));
        bundle_->write("Data/Sounds/Broken.wav", "RIFF\x10\0\0\0WAVEfmt junk");
        // Music tracks at a low rate keep the files small.
        ASSERT_TRUE(makeLevel(bundle_->path() + "/Music1.wav", kLevel, 60, 1, 8000));
        ASSERT_TRUE(makeLevel(bundle_->path() + "/Music2.wav", kLevel, 60, 1, 8000));
        ASSERT_TRUE(makeLevel(bundle_->path() + "/Music3.wav", kLevel, 4, 1, 8000));
    }
    static void TearDownTestSuite() {
        delete bundle_;
        bundle_ = nullptr;
    }

    void SetUp() override {
        saved_ = platformSettings();
        platformSettings().bundlePath = bundle_->path();
        platformSettings().audioDriver = "loopback";
        AudioSession::reset();
        SoundTables::install(&tables_);
        sound = makeRef<SoundEngine>();
    }
    void TearDown() override {
        sound.reset();
        SoundTables::install(nullptr);
        AudioSession::reset();
        platformSettings() = saved_;
    }

    // Launch and the first activation: audible.
    void launch() {
        sound->applicationDidFinishLaunching();
        ASSERT_NE(sound->openALDevice(), nullptr);
        ASSERT_EQ(sound->openALDevice()->kind(), AudioDevice::Kind::loopback);
        sound->setMute(0);
    }

    // One frame: `dt` of sound is heard, then the engine updates.
    std::vector<int16_t> frame(float dt = kDt) {
        const size_t n = static_cast<size_t>(dt * AudioDevice::kLoopbackRate + 0.5);
        std::vector<int16_t> heard = sound->openALDevice()->render(n);
        sound->step(dt);
        return heard;
    }
    void frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) frame(dt);
    }
    double levelOfNext(float dt = kDt) { return sound_fixtures::level(frame(dt)); }

    // Two frames per effect step and four per music step, exact in floats.
    static constexpr float kDt = 0.025f;

    static TempDir* bundle_;
    PlatformSettings saved_;
    TestSoundTables tables_;
    Ref<SoundEngine> sound;
};

inline TempDir* SoundRig::bundle_ = nullptr;
