// The fingerprint scanner and pad in their scenes on the fixed-step clock:
// the real flow controller and action runner, the puzzle made by scene name,
// touches through the engine. Frame numbers count from the touch-down.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../interface/RunnerRig.h"
#include "../support/TrackedFingers.h"
#include "minigames/MiniGameDigiPad.h"
#include "minigames/MiniGameDigiScan.h"
#include "scene/TEAnchor.h"
#include "scene/TERenderMesh.h"
#include "scene/TEScene.h"

namespace {

using runner_test::Mesh;
using runner_test::Scene;
using runner_test::Zone;

// The pad, noting the input lock when its scene starts to change.
class NotingPad : public MiniGameDigiPad {
public:
    void sceneWillHide() override { lockAtHide = GameEngine::instance()->userInteraction(); }
    // Static, because the pad is released with its scene before the test reads the note. 1 is a
    // value the lock does not take in these tests, so a note never written is noticed.
    static inline int lockAtHide = 1;
};

// The factory makes the two fingerprint classes for real.
class DigiFactory : public runner_test::RunnerOnlyFactory {
public:
    using RunnerOnlyFactory::RunnerOnlyFactory;
    Ref<MiniGame> makeMiniGame(std::string_view className) override {
        if (className == "MiniGameDigiPad") return makeRef<NotingPad>();
        if (className == "MiniGameDigiScan") return makeRef<MiniGameDigiScan>();
        // Other class names get the base factory's answer, so scenes without a fingerprint puzzle
        // behave as in the runner's own tests.
        return RunnerOnlyFactory::makeMiniGame(className);
    }
};

// What the sound engine is asked to preload.
class PreloadNoting : public game_test::SoundObserver {
public:
    // The list belongs to the fixture and is held by reference, so a test can clear it between two
    // scenes.
    PreloadNoting(game_test::CallLog& log, std::vector<std::string>& loaded) : SoundObserver(log), loaded_(loaded) {}
    void loadSound(const std::string& name) override {
        loaded_.push_back(name);
        SoundObserver::loadSound(name);
    }

private:
    std::vector<std::string>& loaded_;
};

// The scan zone is the square (100, 100) to (180, 180) of the scene.
constexpr float kInX = 140, kInY = 140;
// Beyond 180 on both axes, so clearly outside the zone.
constexpr float kOutX = 300, kOutY = 250;

// The puzzle finds its zone by this ident. The outline is the rig's default square, with (140,
// 140) at its centre, and there are no actions, so a touch there sets off nothing but the puzzle.
Zone scanZone() {
    Zone z;
    z.ident = "_SCAN";
    return z;
}

// Either piece the puzzle looks up can be left out to see how it copes without it. "Screen" stays
// in both cases, so the scene has a mesh even without "Fingerprint".
Scene digiScene(bool zone = true, bool mesh = true) {
    Scene s;
    if (mesh) s.meshes.push_back(Mesh{"Fingerprint"});
    s.meshes.push_back(Mesh{"Screen"});
    if (zone) s.zones.push_back(scanZone());
    return s;
}

// The runner rig with real fingerprint puzzles and a sound observer that also notes preloads.
// Tests enter a scene, press, run frames and compare events(), the scene's variables and the lock.
class Digi : public runner_test::FlowRunnerRig<DigiFactory> {
public:
    // The rig's constructor has already installed its own observer. This one replaces it and
    // writes to the same log, so the timeline works as before; `sounds` is null from here on.
    Digi() {
        preloads = makeRef<PreloadNoting>(calls, loaded);
        engine->setSoundEngine(preloads);
        sounds = nullptr;
    }

    // Enters `name` from the scene "Hall", so that the hall is the previous scene.
    void enter(const std::string& name, const Scene& spec) {
        // The pad's grant goes back to the previous scene, so there has to be one. Entering also
        // makes a new puzzle and restarts the timeline at frame 0, which lets tests call it in a
        // loop.
        show("Hall", Scene{});
        show(name, spec);
    }

    // Null when the current scene has no puzzle of that class, as in the hall after a grant.
    MiniGameDigiBase* puzzle() const { return dynamic_cast<MiniGameDigiBase*>(flow->sceneMiniGame()); }
    MiniGameDigiScan* scanner() const { return dynamic_cast<MiniGameDigiScan*>(flow->sceneMiniGame()); }
    int var(const std::string& name) const { return flow->scene()->variableValueInteger(name); }
    float opacity() const {
        auto* mesh = dynamic_cast<TERenderMesh*>(flow->scene()->rootNode()->firstChildNamed("Fingerprint"));
        // -1 lies outside the range of an opacity, so a missing mesh fails the comparisons with 0
        // and 1.
        return mesh ? mesh->alphaFloat() : -1;
    }
    // The timeline's entries that are sounds or locks, in order.
    std::vector<std::string> events() const {
        // Entries keep their frame number, so a comparison checks time and order together.
        // rfind(..., 0) == 0 tests for a prefix.
        std::vector<std::string> out;
        for (const std::string& t : timeline) {
            const std::string what = t.substr(t.find(' ') + 1);
            if (what.rfind("loop:scan", 0) == 0 || what.rfind("once:scan", 0) == 0 ||
                what.rfind("stop:scan", 0) == 0 || what.rfind("lock ", 0) == 0)
                out.push_back(t);
        }
        return out;
    }
    // Keeps the touch so that lift() ends the same one. Going through now() stamps the effects
    // with the current frame.
    void press() { now([&] { finger = down(kInX, kInY); }); }
    void lift() { now([&] { up(finger); }); }

    std::vector<std::string> loaded;
    Ref<PreloadNoting> preloads;
    Ref<Touch> finger;
};

using Events = std::vector<std::string>;

// ---- The pad

TEST_F(Digi, PadLiftedAt1Point9SecondsFadesSilently) {
    enter("DigiPad", digiScene());
    ASSERT_NE(puzzle(), nullptr);
    press();
    run(60);
    EXPECT_NEAR(opacity(), 0.5f, 0.005f) << "half lit one second into the hold";
    // 60 + 54 = 114 frames are 1.9 s at 60 frames a second, six short of the 120 that complete the
    // hold.
    run(54);
    lift();
    EXPECT_EQ(events(), (Events{"0 loop:scanloop@1.00", "114 stop:scanloop"}));
    EXPECT_EQ(opacity(), 0.0f);
    EXPECT_EQ(var("digipadaccess"), 0);
    EXPECT_EQ(engine->userInteraction(), 0);
    EXPECT_FALSE(puzzle()->scanning());
}

TEST_F(Digi, PadHeldTwoSecondsRefusesOrGrantsByTheRecordedFingerprint) {
    for (const bool valid : {false, true}) {
        SCOPED_TRACE(valid ? "valid fingerprint" : "no fingerprint");
        // Set before entering, together with the grant flag: the pad's constructor resets neither,
        // and the first round's values would otherwise carry over.
        flow->setVariable("digiscanfingerprintvalid", valid ? 1 : 0);
        flow->setVariable("digipadaccessgranted", 0);
        enter("DigiPad", digiScene());
        // Must come after enter(): in the second round that call leaves the first round's pad
        // scene, which writes a note of its own.
        NotingPad::lockAtHide = 1;
        press();
        // Ten frames past the result at 120. The lift that follows must add no entry to the list
        // below.
        run(130);
        // The finger may stay down: it no longer counts.
        lift();
        const std::string result = valid ? "once:scansuccess@1.00" : "once:scanfailure@1.00";
        EXPECT_EQ(events(), (Events{"0 loop:scanloop@1.00", "120 stop:scanloop", "120 " + result, "120 lock -1"}));
        EXPECT_EQ(opacity(), 1.0f);
        EXPECT_EQ(var("digipadaccess"), valid ? 2 : 1);
        EXPECT_EQ(var("digipadaccessgranted"), valid ? 1 : 0);

        // The result began at frame 120 and its 120 frames count from 121, so at 240 it still
        // stands and at 241 it is over.
        run(110);  // frame 240
        EXPECT_EQ(var("digipadaccess"), valid ? 2 : 1);
        EXPECT_EQ(engine->userInteraction(), -1);
        run(1);  // 2 s after the result began, counted from the next frame
        EXPECT_EQ(engine->userInteraction(), valid ? -1 : 0) << "a grant leaves; the scene change locks";
        EXPECT_EQ(var("digipadaccess"), 0);
        // After a grant the remaining -1 belongs to the scene change; the puzzle itself holds
        // nothing. It may already be gone, hence the test for null.
        EXPECT_EQ(puzzle() ? puzzle()->lockUnitsHeld() : 0, 0);
        if (!valid) {
            EXPECT_EQ(flow->sceneName(), "DigiPad");
            EXPECT_EQ(opacity(), 0.0f);
            // The player may try again.
            press();
            run(1);
            EXPECT_TRUE(puzzle()->scanning());
            lift();
        } else {
            EXPECT_TRUE(flow->sceneChangeRunning());
            EXPECT_EQ(NotingPad::lockAtHide, 0) << "the pad gave its unit back before it left";
            for (int i = 0; i < 400 && flow->sceneChangeRunning(); ++i) run(1);
            EXPECT_EQ(flow->sceneName(), "Hall");
            EXPECT_EQ(engine->userInteraction(), 0);
        }
    }
}

// ---- The scanner

TEST_F(Digi, ScannerStopsEarlyWithFailureAndCompletesAtTenSeconds) {
    struct Case {
        const char* name;
        int frames;     // held this long, then stopped
        bool slideOut;  // moved out of the zone instead of lifted
        Events want;
    };
    // A beep comes every 150 frames, 2.5 s, and the scan completes at 600. Held for 360 frames it
    // has beeped at 150 and 300; held for 540, at 450 as well.
    const Case cases[] = {
        {"a short tap", 1, false, {"0 loop:scanloop@1.00", "1 stop:scanloop", "1 once:scanfailure@1.00"}},
        {"lifted at 6 s", 360, false,
         {"0 loop:scanloop@1.00", "150 once:scanbip@1.00", "300 once:scanbip@1.00", "360 stop:scanloop",
          "360 once:scanfailure@1.00"}},
        {"slid out at 9 s", 540, true,
         {"0 loop:scanloop@1.00", "150 once:scanbip@1.00", "300 once:scanbip@1.00", "450 once:scanbip@1.00",
          "540 stop:scanloop", "540 once:scanfailure@1.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enter("DigiScan", digiScene());
        press();
        EXPECT_EQ(var("digiscanscanning"), 1);
        run(c.frames);
        // 360 frames hold two full steps of 150, so two lights. This has to be read before the
        // finger goes, as stopping sets the count back to 0.
        if (c.frames == 360) {
            EXPECT_EQ(var("digiscanlight"), 2);
        }
        if (c.slideOut) {
            // Leaving the zone ends the scan at once. The lift after it must not end it again,
            // which would add a second failure sound to the events.
            now([&] { move(finger, kOutX, kOutY); });
            EXPECT_FALSE(puzzle()->scanning());
            now([&] { up(finger); });
        } else {
            lift();
        }
        EXPECT_EQ(events(), c.want);
        EXPECT_EQ(var("digiscanlight"), 0);
        EXPECT_EQ(var("digiscanscanning"), 0);
        EXPECT_EQ(var("digiscanfingerprintvalid"), 0);
        EXPECT_EQ(opacity(), 0.0f);
        EXPECT_EQ(scanner()->lightState(), 0u);
        EXPECT_EQ(engine->userInteraction(), 0);
    }
}

TEST_F(Digi, ScannerCompleteAtTenSecondsValidatesAfterTwoMore) {
    enter("DigiScan", digiScene());
    press();
    // Half of the 600 frames, so half the opacity.
    run(300);
    EXPECT_NEAR(opacity(), 0.5f, 0.001f);
    // Frame 630, thirty past completion. The fourth light comes with the success at 600 in place
    // of a fourth beep.
    run(330);
    lift();
    EXPECT_EQ(events(), (Events{"0 loop:scanloop@1.00", "150 once:scanbip@1.00", "300 once:scanbip@1.00",
                                "450 once:scanbip@1.00", "600 stop:scanloop", "600 once:scansuccess@1.00",
                                "600 lock -1"}));
    EXPECT_EQ(var("digiscanlight"), 4);
    EXPECT_EQ(var("digiscansuccess"), 1);
    EXPECT_EQ(var("digiscanfingerprintvalid"), 0) << "only after the 2 s of success";
    EXPECT_EQ(opacity(), 1.0f);
    run(90);  // frame 720
    EXPECT_EQ(var("digiscansuccess"), 1);
    // Frame 721: the success began at 600 and its 120 frames count from 601.
    run(1);
    EXPECT_EQ(var("digiscansuccess"), 0);
    EXPECT_EQ(var("digiscanfingerprintvalid"), 1);
    EXPECT_EQ(engine->userInteraction(), 0);
    EXPECT_EQ(flow->sceneName(), "DigiScan") << "the scene's own data leaves";

    // A later scan starts again from no lights.
    press();
    EXPECT_EQ(var("digiscanlight"), 0);
    EXPECT_EQ(scanner()->lightState(), 0u);
    lift();
}

// ---- Both

TEST_F(Digi, ASecondFingerIsIgnoredAndALockedInputStartsNothing) {
    for (const char* name : {"DigiPad", "DigiScan"}) {
        SCOPED_TRACE(name);
        enter(name, digiScene());
        press();
        Ref<Touch> second;
        // (150, 150) is inside the zone too, so the second finger is ignored because a scan is
        // running and not because of where it lands.
        now([&] { second = down(kInX + 10, kInY + 10); });
        run(30);
        now([&] { up(second); });
        EXPECT_TRUE(puzzle()->scanning()) << "only the scanned finger stops the scan";
        EXPECT_EQ(puzzle()->touchScan(), finger.get());
        lift();
        EXPECT_FALSE(puzzle()->scanning());

        // Locked input: the puzzle's own filter, whatever the engine passes on.
        engine->setUserInteraction(-1);
        // Handed straight to the puzzle, since the engine might hold the touch back while input is
        // locked and the puzzle's own check would go untested.
        auto touch = makeRef<Touch>(portrait(kInX, kInY), clock.now());
        puzzle()->touchesBegan({touch}, event.get());
        EXPECT_FALSE(puzzle()->scanning());
        engine->setUserInteraction(0);
        // Outside the zone: nothing.
        now([&] { finger = down(kOutX, kOutY); });
        EXPECT_FALSE(puzzle()->scanning());
        lift();
    }
}

TEST_F(Digi, WithoutTheZoneNoScanStartsAndWithoutTheMeshTheRestWorks) {
    enter("DigiScan", digiScene(false, true));
    EXPECT_EQ(puzzle()->zoneScan(), nullptr);
    press();
    run(10);
    EXPECT_FALSE(puzzle()->scanning());
    lift();
    // Neither a sound nor a lock: without its zone the puzzle takes no notice of the touch.
    EXPECT_TRUE(events().empty());

    // With a valid fingerprint the full hold ends in a grant, so both variables below must change
    // even though there is no mesh to fade.
    flow->setVariable("digiscanfingerprintvalid", 1);
    enter("DigiPad", digiScene(true, false));
    EXPECT_EQ(puzzle()->meshFingerPrint(), nullptr);
    press();
    run(120);
    EXPECT_EQ(var("digipadaccess"), 2);
    EXPECT_EQ(var("digipadaccessgranted"), 1);
}

TEST_F(Digi, TheZoneIsTestedInScenePointsUnderAMovedRoot) {
    enter("DigiPad", digiScene());
    TEAnchor* camera = flow->scene()->anchor();
    ASSERT_NE(camera, nullptr);
    // A view point is now moved back by (50, 20) before the test: (185, 155) becomes (135, 135),
    // inside the square, and (110, 110) becomes (60, 90), outside it.
    camera->setPosition({50, 20});
    // (110, 110) lies in the zone only as a view point; (185, 155) only as a scene point.
    EXPECT_FALSE(puzzle()->zoneContainsPoint({110, 110}));
    EXPECT_TRUE(puzzle()->zoneContainsPoint({185, 155}));
    EXPECT_TRUE(puzzle()->zoneContainsPoint({kInX + 50, kInY + 20}));
    auto touch = makeRef<Touch>(portrait(110, 110), clock.now());
    puzzle()->touchesBegan({touch}, event.get());
    EXPECT_FALSE(puzzle()->scanning());
    touch = makeRef<Touch>(portrait(185, 155), clock.now());
    puzzle()->touchesBegan({touch}, event.get());
    EXPECT_TRUE(puzzle()->scanning());
    // A cancelled touch must end the scan just as a lifted one does.
    puzzle()->touchesCancelled({touch}, event.get());
    EXPECT_FALSE(puzzle()->scanning());
}

TEST_F(Digi, ConstructorsResetTheirOwnVariablesAndPreloadTheFourSounds) {
    // All six are set before the scenes are entered, because the puzzle's constructor runs during
    // the scene change and its resets are what is checked.
    flow->setVariable("digipadaccess", 2);
    flow->setVariable("digiscanlight", 3);
    flow->setVariable("digiscansuccess", 1);
    flow->setVariable("digiscanscanning", 1);
    flow->setVariable("digiscanfingerprintvalid", 1);
    flow->setVariable("digipadaccessgranted", 1);
    loaded.clear();
    enter("DigiPad", digiScene());
    EXPECT_EQ(var("digipadaccess"), 0);
    EXPECT_EQ(var("digiscanlight"), 3) << "the scanner's own";
    for (const char* s : {"scanloop", "scanbip", "scansuccess", "scanfailure"})
        EXPECT_NE(std::find(loaded.begin(), loaded.end(), s), loaded.end()) << s;
    // Emptied again, or the names noted for the pad would satisfy the check for the scanner.
    loaded.clear();
    enter("DigiScan", digiScene());
    EXPECT_EQ(var("digiscanlight"), 0);
    EXPECT_EQ(var("digiscansuccess"), 0);
    EXPECT_EQ(var("digiscanscanning"), 0);
    // The two lasting results survive both constructors: the pad needs the scanner's fingerprint
    // from an earlier scene, and a grant must outlive the pad.
    EXPECT_EQ(var("digiscanfingerprintvalid"), 1);
    EXPECT_EQ(var("digipadaccessgranted"), 1);
    for (const char* s : {"scanloop", "scanbip", "scansuccess", "scanfailure"})
        EXPECT_NE(std::find(loaded.begin(), loaded.end(), s), loaded.end()) << s;
}

// Leaving during the pad's result or the scanner's success: the delayed call
// is cancelled with the lock unit it would have given back, and nothing of
// the old puzzle runs later.
TEST_F(Digi, UnloadedMidSequenceLeavesTheLockAsItWas) {
    for (const char* name : {"DigiPad", "DigiScan"}) {
        SCOPED_TRACE(name);
        const bool pad = std::string(name) == "DigiPad";
        // The pad gets a valid fingerprint so that a grant, with its return to the hall, is
        // pending. The scanner starts without one, so a late validation would show as 1.
        flow->setVariable("digiscanfingerprintvalid", pad ? 1 : 0);
        enter(name, digiScene());
        press();
        // Ten frames into the 2 s that follow completion, at 120 for the pad and at 600 for the
        // scanner, so the delayed call is still waiting.
        run(pad ? 130 : 610);
        lift();
        ASSERT_EQ(engine->userInteraction(), -1);
        // Weak, so that the test does not itself keep the old puzzle alive.
        Weak<MiniGame> old = flow->sceneMiniGame();
        // The scene's data leaves as a script would, with input still locked.
        flow->loadScene("Hall");
        for (int i = 0; i < 400 && flow->sceneChangeRunning(); ++i) run(1);
        ASSERT_EQ(flow->sceneName(), "Hall");
        EXPECT_EQ(old.get(), nullptr) << "released with its scene";
        EXPECT_EQ(engine->userInteraction(), 0) << "the puzzle's unit came back";
        // Far more than the 120 frames of the delay: a call that had not been cancelled would have
        // run by now.
        run(300);
        EXPECT_EQ(flow->sceneName(), "Hall") << "no late return";
        EXPECT_EQ(engine->userInteraction(), 0);
        // The pad's result stays at 2 because the cancelled call was the one to clear it; the
        // fingerprint stays at 0 because the scanner's success never finished.
        EXPECT_EQ(var(pad ? "digipadaccess" : "digiscanfingerprintvalid"), pad ? 2 : 0);
    }
}

// unload twice, then the destructor: each gives back only what is held.
TEST_F(Digi, UnloadTwiceGivesBackOnce) {
    flow->setVariable("digiscanfingerprintvalid", 1);
    enter("DigiPad", digiScene());
    press();
    run(120);
    ASSERT_EQ(engine->userInteraction(), -1);
    // A reference of its own keeps the pad valid through both unloads, whatever the scene does
    // with it.
    Ref<MiniGame> pad(flow->sceneMiniGame());
    pad->unload();
    EXPECT_EQ(engine->userInteraction(), 0);
    pad->unload();
    EXPECT_EQ(engine->userInteraction(), 0);
    EXPECT_EQ(puzzle()->meshFingerPrint(), nullptr);
    EXPECT_EQ(puzzle()->zoneScan(), nullptr);
    // The finger has been down all along; its lift now reaches a puzzle without mesh and zone and
    // must do no harm.
    lift();
    // Longer than the 2 s of the result, so the return to the hall would have happened if unload
    // had not cancelled it.
    run(200);
    EXPECT_EQ(flow->sceneName(), "DigiPad");
    EXPECT_EQ(engine->userInteraction(), 0);
}


// A finger lifted while input is locked is never heard to end: the scan must
// not run on to its result under no finger, and the next press scans again.
TEST_F(Digi, AFingerLiftedWhileInputIsHeldStopsTheScanWithoutAResult) {
    struct Row {
        const char* scene;
        const char* result;
    };
    for (const Row& row : {Row{"DigiPad", "digipadaccess"}, Row{"DigiScan", "digiscansuccess"}}) {
        SCOPED_TRACE(row.scene);
        flow->setVariable("digiscanfingerprintvalid", 1);
        enter(row.scene, digiScene());
        ASSERT_NE(puzzle(), nullptr);
        // Fingers go by number here, with their times from the test clock, so that the up event
        // can arrive while input is locked.
        TrackedFingers fingers{[this] { return clock.now(); }};
        now([&] { fingers.down(0, {kInX, kInY}); });
        run(30);
        ASSERT_TRUE(puzzle()->scanning());
        // The lock is a count of units: one is taken here and given back below, instead of writing
        // a fixed value over units others may hold.
        engine->setUserInteraction(engine->userInteraction() - 1);
        now([&] { fingers.up(0, {kInX, kInY}); });
        // Frame 270, well past the pad's 120. The scanner would need 600, so for it the check that
        // scanning has stopped is the telling one.
        run(240);
        EXPECT_FALSE(puzzle()->scanning());
        EXPECT_EQ(var(row.result), 0) << "no result under a lifted finger";
        EXPECT_EQ(opacity(), 0.0f);
        engine->setUserInteraction(engine->userInteraction() + 1);
        ASSERT_EQ(engine->userInteraction(), 0);

        // A new finger number: the scan must not still be waiting for the first finger, whose end
        // it was not told of.
        now([&] { fingers.down(1, {kInX, kInY}); });
        run(1);
        EXPECT_TRUE(puzzle()->scanning()) << "the next finger scans";
        now([&] { fingers.up(1, {kInX, kInY}); });
        run(1);
    }
}

}  // namespace
