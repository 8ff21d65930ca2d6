/*
 * Runs a keypad on the scene variable "cashmachinestate", which serves both as digit counter and
 * as screen selector. A digit key moves it from "code0" towards "code4" and adds to the typed
 * string, so the two have to advance together. Enter is heard only at "code4" and turns the state
 * into "amount" or "codewrong", starting the matching animation variable. The code to match is
 * read once, in the constructor.
 */
#include "minigames/MiniGameCashMachine.h"

#include <cstdio>
#include <string_view>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "platform/Data.h"
#include "platform/PropertyList.h"
#include "scene/TEAction.h"
#include "scene/TEZone.h"

namespace {

constexpr std::string_view kKeypad = "_touch_keypad";
constexpr const char* kEnter = "_touch_enter";
constexpr const char* kWithdraw = "_touch_withdraw";
constexpr const char* kState = "cashmachinestate";
constexpr const char* kCodeWrongAnim = "cashmachinecodewronganim";
// The scene data's name, spelled as it is.
constexpr const char* kAmountAnim = "cashmachineamountganim";
constexpr size_t kCodeLength = 4;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Exactly four characters, all 0 to 9: "0420" passes, "420" and "42a0" do not. Kept as text, a
// code does not lose its leading zero.
bool isCode(const std::string& s) {
    if (s.size() != kCodeLength) return false;
    for (char c : s)
        if (!isDigit(c)) return false;
    return true;
}

void keySound() {
    GameEngine* engine = GameEngine::instance();
    if (SoundEngine* sounds = engine ? engine->soundEngine() : nullptr)
        sounds->startSoundIdent(MiniGameCashMachine::kKeySound);
}

std::string zoneName(TEAction* action) {
    TEZone* zone = action ? action->zone() : nullptr;
    return zone ? zone->localizedName() : std::string();
}

// The digits typed in each state, "code0" to "code4"; -1 for any other.
int typedDigits(const std::string& state) {
    if (state.size() == 5 && state.compare(0, 4, "code") == 0 && state[4] >= '0' && state[4] <= '4')
        return state[4] - '0';
    return -1;
}

}  // namespace

// Each step hands an empty value to the next, so a missing file, an unreadable one and an
// unsuitable entry all end in the same else branch with storedCode_ unset. A code stored as a
// number is refused too, since only a string is accepted.
MiniGameCashMachine::MiniGameCashMachine() : kit_(this) {
    currentCode_.reserve(kCodeLength);
    std::optional<std::string> path = GameEngine::pathForResource(kSettingsFile, "plist");
    Data bytes = path ? Data::mapFile(*path) : Data();
    std::optional<PlistValue> settings = bytes ? PlistValue::parse(bytes) : std::nullopt;
    const PlistValue* code = settings && settings->isDict() ? &(*settings)[kCodeKey] : nullptr;
    if (code && code->isString() && isCode(code->stringValue())) {
        storedCode_ = code->stringValue();
    } else {
        std::fprintf(stderr, "MiniGameCashMachine: %s.plist %s: every code entered is wrong\n", kSettingsFile,
                     !path                     ? "is missing"
                     : !settings               ? "cannot be read"
                                               : "holds no four-digit CashMachineCode");
    }
}

MiniGameCashMachine::~MiniGameCashMachine() { unload(); }

void MiniGameCashMachine::triggerActionVariables(TEAction* action) {
    const std::string name = zoneName(action);
    const std::string state = MiniGameKit::variableString(kState);
    // Read once, before anything changes; -1 means a screen that takes no typing.
    const int typed = typedDigits(state);
    if (name.compare(0, kKeypad.size(), kKeypad) == 0) {
        const char digit = name.back();
        if (name.size() == kKeypad.size() || !isDigit(digit)) {
            std::fprintf(stderr, "MiniGameCashMachine: zone %s names no digit; the key does nothing\n", name.c_str());
            return;
        }
        // A fifth digit, or a key on the wrong-code or amount screen, is ignored.
        if (typed < 0 || typed >= static_cast<int>(kCodeLength)) return;
        // The first digit starts a fresh code, dropping what an earlier attempt left. Later digits
        // append: at "code2" with "12" typed, key 7 gives "127" and "code3".
        if (typed == 0) currentCode_.clear();
        currentCode_ += digit;
        MiniGameKit::setVariable(kState, "code" + std::to_string(typed + 1));
        keySound();
    } else if (name == kEnter && typed == static_cast<int>(kCodeLength)) {
        // The optional is tested first because an empty one must not be dereferenced.
        if (storedCode_ && currentCode_ == *storedCode_) {
            MiniGameKit::setVariable(kState, std::string("amount"));
            MiniGameKit::setVariable(kAmountAnim, 1);
        } else {
            MiniGameKit::setVariable(kState, std::string("codewrong"));
            MiniGameKit::setVariable(kCodeWrongAnim, 1);
        }
        keySound();
    }
}

// Refuses nothing; the question is used as the moment to sound the withdraw key, and only while
// the amount screen is up.
bool MiniGameCashMachine::isTriggerActionAllowed(TEAction* action, CGPoint) {
    if (zoneName(action) == kWithdraw && MiniGameKit::variableString(kState) == "amount") keySound();
    return true;
}

// Also called by the destructor, so it has to bear being run twice.
void MiniGameCashMachine::unload() {
    currentCode_.clear();
    kit_.unload();
}
