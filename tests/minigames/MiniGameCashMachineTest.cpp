// The cash machine's keypad with the real flow controller and action runner
// on a fixture scene whose zones carry the keys: the digits typed, enter with
// the right and a wrong code, the state the scene's data sets, the withdraw
// key's sound, and the settings file it takes its code from.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../interface/RunnerRig.h"
#include "minigames/MiniGameCashMachine.h"
#include "platform/GLRecorder.h"
#include "scene/TEScene.h"
#include "tests/support/Gestures.h"

using namespace runner_test;

namespace {

// Counts the interface sounds by ident.
class KeySounds : public game_test::SoundObserver {
public:
    using SoundObserver::SoundObserver;
    void startSoundIdent(int ident) override {
        ++played[ident];
        SoundObserver::startSoundIdent(ident);
    }
    std::map<int, int> played;
};

std::string settingsFile(const std::string& code) {
    PlistDict d;
    d.set("CashMachineCode", code);
    return *PlistValue(std::move(d)).toXml();
}

// The drawing-space square of a key: digits in a row, the others above.
CGPoint keyAt(const std::string& key) {
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return {20.0f + (key[0] - '0') * 40, 200};
    const char* others[] = {"enter", "withdraw", "X", "reset", "bogus", "bare"};
    for (int i = 0; i < 6; ++i)
        if (key == others[i]) return {20.0f + i * 60, 100};
    return {0, 0};
}

std::string zoneOf(const std::string& key) {
    if (key == "enter") return "_touch_enter";
    if (key == "withdraw") return "_touch_withdraw";
    if (key == "X") return "_touch_keypadX";
    if (key == "bare") return "_touch_keypad";
    if (key == "reset") return "_reset";
    if (key == "bogus") return "_bogus";
    return "_touch_keypad" + key;
}

class CashMachine : public FlowRunnerRig<> {
protected:
    CashMachine() {
        keySounds = makeRef<KeySounds>(calls);
        engine->setSoundEngine(keySounds);
    }
    ~CashMachine() override {
        if (puzzle) puzzle->unload();
        flow->setSceneMiniGame(nullptr);
    }

    // The keypad scene with the puzzle bound; `settings` written first unless empty.
    void showKeypad(const std::optional<std::string>& settings = settingsFile("3142")) {
        if (settings) bundle.write("GameSettings.plist", *settings);
        Scene s;
        for (const char* key : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "enter", "withdraw", "X", "reset",
                                "bogus", "bare"}) {
            Zone z;
            z.ident = zoneOf(key);
            const CGPoint at = keyAt(key);
            z.points = {{at.x, at.y}, {at.x + 30, at.y}, {at.x + 30, at.y + 30}, {at.x, at.y + 30}};
            Action press{"Press"};
            // The scene's data, not the puzzle, puts the machine back to "code0".
            if (std::string(key) == "reset") press.variable = "cashmachinestate=code0";
            if (std::string(key) == "bogus") press.variable = "cashmachinestate=code9";
            z.actions = {press};
            s.zones.push_back(z);
        }
        show("Keypad", s);
        flow->setVariable("cashmachinestate", std::string("code0"));
        testing::internal::CaptureStderr();
        puzzle = makeRef<MiniGameCashMachine>();
        constructionLog = testing::internal::GetCapturedStderr();
        flow->setSceneMiniGame(puzzle);
        keySounds->played.clear();
    }

    // Keys as the player's actions, one after the other.
    void press(const std::string& keys) {
        std::istringstream in(keys);
        for (std::string key; std::getline(in, key, ',');) {
            if (key == "withdraw") withdrawAllowed = puzzle->isTriggerActionAllowed(action(zoneOf(key)), keyAt(key));
            TEAction* a = action(zoneOf(key));
            ASSERT_NE(a, nullptr) << key;
            now([&] { runner()->triggerAction(a); });
            run(2);
        }
    }
    std::string state() const { return flow->variableValueString("cashmachinestate"); }
    int sounds() const {
        auto it = keySounds->played.find(MiniGameCashMachine::kKeySound);
        return it == keySounds->played.end() ? 0 : it->second;
    }

    Ref<KeySounds> keySounds;
    Ref<MiniGameCashMachine> puzzle;
    std::string constructionLog;
    bool withdrawAllowed = false;
};

TEST_F(CashMachine, KeySequences) {
    const struct Case {
        const char* keys;
        const char* state;
        const char* code;
        int sounds;
        int amountAnim, wrongAnim;
    } cases[] = {
        {"1,2", "code2", "12", 2, 0, 0},
        {"3,1,4,2,enter", "amount", "3142", 5, 1, 0},
        {"3,1,4,3,enter", "codewrong", "3143", 5, 0, 1},
        {"2,1,4,2,enter", "codewrong", "2142", 5, 0, 1},
        // Enter before four digits: nothing, and no sound.
        {"enter", "code0", "", 0, 0, 0},
        {"3,1,4,enter", "code3", "314", 3, 0, 0},
        // A fifth digit is ignored.
        {"3,1,4,2,5", "code4", "3142", 4, 0, 0},
        {"3,1,4,2,5,enter", "amount", "3142", 5, 1, 0},
        // On the result screens digits and enter are ignored.
        {"1,1,1,1,enter,2,enter", "codewrong", "1111", 5, 0, 1},
        {"3,1,4,2,enter,7,enter", "amount", "3142", 5, 1, 0},
        // The data sets "code0": the next digit replaces the whole earlier code.
        {"1,1,1,1,enter,reset", "code0", "1111", 5, 0, 1},
        {"1,1,1,1,enter,reset,3", "code1", "3", 6, 0, 1},
        {"1,1,reset,3,1,4,2,enter", "amount", "3142", 7, 1, 0},
        // A state the puzzle does not know: digits and enter are ignored.
        {"1,bogus,2,enter", "code9", "1", 1, 0, 0},
        // Keys that name no digit change nothing.
        {"X,bare,1", "code1", "1", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        showKeypad();
        press(c.keys);
        EXPECT_EQ(state(), c.state);
        EXPECT_EQ(puzzle->currentCode(), c.code);
        EXPECT_EQ(sounds(), c.sounds);
        EXPECT_EQ(flow->variableValueInteger("cashmachineamountganim"), c.amountAnim);
        EXPECT_EQ(flow->variableValueInteger("cashmachinecodewronganim"), c.wrongAnim);
        EXPECT_EQ(engine->userInteraction(), 0);
        puzzle->unload();
        flow->setSceneMiniGame(nullptr);
        puzzle.reset();
        flow->resetGameState();
    }
}

// The puzzle never clears the two results nor sets "code0": the data does.
TEST_F(CashMachine, TheResultsStayUntilTheDataClearsThem) {
    showKeypad();
    press("1,1,1,1,enter,reset,3,1,4,2,enter");
    EXPECT_EQ(state(), "amount");
    EXPECT_EQ(flow->variableValueInteger("cashmachinecodewronganim"), 1);
    EXPECT_EQ(flow->variableValueInteger("cashmachineamountganim"), 1);
}

// A digit zone whose name ends in no digit is named in a log line.
TEST_F(CashMachine, AKeyThatNamesNoDigitIsLogged) {
    showKeypad();
    testing::internal::CaptureStderr();
    press("X");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("zone _touch_keypadX names no digit"), std::string::npos) << log;
    EXPECT_EQ(state(), "code0");
    EXPECT_EQ(sounds(), 0);
}

// The withdraw key is always allowed; only on the amount screen it sounds.
TEST_F(CashMachine, WithdrawSoundsOnlyOnTheAmountScreen) {
    const struct {
        const char* keys;
        int sounds;
    } cases[] = {
        {"withdraw", 0},
        {"1,2,3,4,withdraw", 4},
        {"1,2,3,4,enter,withdraw", 5},
        {"3,1,4,2,enter,withdraw", 6},
        {"3,1,4,2,enter,withdraw,withdraw", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        showKeypad();
        press(c.keys);
        EXPECT_TRUE(withdrawAllowed);
        EXPECT_EQ(sounds(), c.sounds);
        EXPECT_TRUE(puzzle->isTriggerActionAllowed(nullptr, {0, 0})) << "no action, still YES";
        puzzle->unload();
        flow->setSceneMiniGame(nullptr);
        puzzle.reset();
        flow->resetGameState();
    }
}

// A settings file that is missing, damaged or without a four-digit code: one
// log line, and every code entered is wrong.
TEST_F(CashMachine, BadSettingsMakeEveryCodeWrong) {
    PlistDict numeric;
    numeric.set("CashMachineCode", int64_t{3142});
    const struct {
        const char* name;
        std::optional<std::string> file;
    } cases[] = {
        {"missing", std::nullopt},
        {"damaged", std::string("<?xml version=\"1.0\"?><plist><dict><key>Cash")},
        {"not a dictionary", *PlistValue(std::string("3142")).toXml()},
        {"three digits", settingsFile("314")},
        {"five digits", settingsFile("31420")},
        {"a letter", settingsFile("31a2")},
        {"a number, not a text", *PlistValue(std::move(numeric)).toXml()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(bundle.file("GameSettings.plist"));
        showKeypad(c.file);
        EXPECT_FALSE(puzzle->storedCode());
        EXPECT_EQ(std::count(constructionLog.begin(), constructionLog.end(), '\n'), 1) << constructionLog;
        EXPECT_NE(constructionLog.find("every code entered is wrong"), std::string::npos) << constructionLog;
        for (const char* keys : {"3,1,4,2,enter", "reset,0,0,0,0,enter", "reset,1,4,2,enter"}) {
            press(keys);
            EXPECT_EQ(state(), keys[0] == 'r' && keys[6] == '1' ? "code3" : "codewrong") << keys;
        }
        EXPECT_EQ(flow->variableValueInteger("cashmachineamountganim"), 0);
        puzzle->unload();
        flow->setSceneMiniGame(nullptr);
        puzzle.reset();
    }
    // A good file again: no log line.
    showKeypad(settingsFile("0007"));
    EXPECT_EQ(puzzle->storedCode(), "0007");
    EXPECT_EQ(constructionLog, "");
    press("0,0,0,7,enter");
    EXPECT_EQ(state(), "amount");
}

// Taps on the keys, played from the gesture helper through the engine's
// touch handling: the finger cursor's scene tap runs each key's action.
TEST_F(CashMachine, TappedKeysReachThePuzzle) {
    showKeypad();
    gestures::TouchPlayer player(
        *engine, [this] { return clock.now(); }, [this] { run(1); });
    for (const char* key : {"3", "1", "4", "2", "enter"}) {
        const CGPoint d = keyAt(key);
        player.play(gestures::tap({d.x + 15, 320 - (d.y + 15)}));
        player.idle(20);  // past the double-tap window
    }
    EXPECT_EQ(state(), "amount");
    EXPECT_EQ(sounds(), 5);
    // A slide off the key is no tap.
    press("reset");
    const CGPoint d = keyAt("5");
    player.play(gestures::slide({d.x + 15, 320 - (d.y + 15)}, {60, 0}, 0.3));
    player.idle(5);
    EXPECT_EQ(state(), "code0");
}

// The puzzle draws nothing and steps nothing in render: two renders of the
// scene in one frame send the same calls.
TEST_F(CashMachine, TwoRendersInAFrameDrawTheSame) {
    showKeypad();
    press("1,2");
    gl.clear();
    flow->scene()->render();
    const std::vector<std::string> first = gl.calls();
    EXPECT_FALSE(first.empty()) << "the scene draws its keys";
    gl.clear();
    flow->scene()->render();
    EXPECT_EQ(gl.calls(), first);
    EXPECT_EQ(puzzle->currentCode(), "12");
    EXPECT_EQ(state(), "code2");
}

// Unloaded mid-code, from the destructor too: the lock stands as it was.
TEST_F(CashMachine, UnloadMidCodeLeavesTheLockAsItWas) {
    showKeypad();
    press("3,1");
    engine->setUserInteraction(-1);
    puzzle->unload();
    EXPECT_EQ(puzzle->currentCode(), "");
    puzzle->unload();
    flow->setSceneMiniGame(nullptr);
    puzzle.reset();
    EXPECT_EQ(engine->userInteraction(), -1);
    engine->setUserInteraction(0);
}

}  // namespace
