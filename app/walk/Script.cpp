// The script reader: a walk's lines, their words, and the table of commands.
#include "app/walk/Script.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "app/walk/Commands.h"
#include "platform/Data.h"
#include "platform/Backend.h"

namespace walk {

const std::string kPointRange = " (points within 480 x 320)";
const std::string kSecondsRange = " (seconds, 0 to 600)";

bool toFloat(const std::string& s, float& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

bool toInt(const std::string& s, int& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

bool toPoint(const std::string& x, const std::string& y, CGPoint& out) {
    float fx = 0, fy = 0;
    if (!toFloat(x, fx) || !toFloat(y, fy) || fx < 0 || fx > screen::kLandscapeWidth || fy < 0 ||
        fy > screen::kLandscapeHeight)
        return false;
    out = {fx, fy};
    return true;
}

bool toSeconds(const std::string& s, double& out) {
    float f = 0;
    if (!toFloat(s, f) || f < 0 || f > Walkthrough::kLongestWait) return false;
    out = f;
    return true;
}

bool toFloats(const Words& a, size_t first, size_t count, float* out) {
    for (size_t i = 0; i < count; ++i)
        if (!toFloat(a[first + i], out[i])) return false;
    return true;
}

std::unique_ptr<WalkCommand> refuse(std::string* error, const std::string& why) {
    if (error) *error = why;
    return nullptr;
}

}  // namespace walk

// The order of the README's list of walk commands, which follows these usage
// lines one for one.
const std::vector<WalkCommandKind>& Walkthrough::commands() {
    using namespace walk;
    static const std::vector<WalkCommandKind> table = {
        // The scene, the popup, the views.
        {"act", "act ZONE [N]", makeAct},
        {"use", "use ZONE", makeUse},
        {"three-finger-tap", "three-finger-tap", makeThreeFingerTap},
        {"take-exit", "take-exit NAME", makeTakeExit},
        {"tap", "tap X Y", makeTap},
        {"hold", "hold X Y S", makeHold},
        {"drag", "drag X0 Y0 X1 Y1 S", makeDrag},
        {"tap-view", "tap-view IDENT", makeTapView},
        // The main menu.
        {"skip-intro", "skip-intro", makeSkipIntro},
        {"menu-option", "menu-option KEY", makeMenuOption},
        // The pull-down menu and its panels.
        {"pull", "pull", makePull},
        {"close-menu", "close-menu", makeCloseMenu},
        {"open-inventory", "open-inventory", makeOpenInventory},
        {"view-item", "view-item ITEM", makeViewItem},
        {"combine", "combine ITEM ITEM", makeCombine},
        {"use-item", "use-item ITEM ZONE", makeUseItem},
        {"save-slot", "save-slot N", makeSaveSlot},
        {"turn", "turn DX DY", makeTurn},
        {"tap-item", "tap-item", makeTapItem},
        // Waits, dialogues, checks.
        {"idle", "idle S", makeIdle},
        {"talk", "talk [take]", makeTalk},
        {"alert", "alert yes|no|continue", makeAlert},
        {"ask", "ask N", makeAsk},
        {"keyboard", "keyboard", makeKeyboard},
        {"type", "type WORD", makeType},
        {"leave-dialog", "leave-dialog", makeLeaveDialog},
        {"settle", "settle [S]", makeSettle},
        {"expect", "expect VAR VALUE", makeExpect},
        {"expect-scene", "expect-scene NAME", makeExpectScene},
        {"expect-file", "expect-file NAME", makeExpectFile},
        {"dump", "dump NAME", makeDump},
        {"place-piece", "place-piece I", makePlacePiece},
        // Gestures for the puzzles.
        {"touch-zone", "touch-zone NAME [S]", makeTouchZone},
        {"press", "press X Y", makePress},
        {"lift", "lift", makeLift},
        {"move", "move X Y S", makeMove},
        {"pinch-beside", "pinch-beside X Y D0 D1 S", makePinchBeside},
        {"slide", "slide X Y DX DY S", makeSlide},
        {"circle", "circle X Y R DEGREES S", makeCircle},
        {"drag2", "drag2 X0 Y0 X1 Y1 DX DY S", makeDrag2},
        {"drag2to", "drag2to X0 Y0 X1 Y1 TX0 TY0 TX1 TY1 S", makeDrag2To},
        {"pinch", "pinch X Y D0 D1 S", makePinch},
        {"shake", "shake", makeShake},
        // The phone.
        {"phone-key", "phone-key 0-9|call|delete", makePhoneKey},
        {"phone-home", "phone-home", makePhoneHome},
        {"phone-tab", "phone-tab N", makePhoneTab},
        {"phone-contact", "phone-contact NAME", makePhoneContact},
        {"phone-shutter", "phone-shutter", makePhoneShutter},
    };
    return table;
}

std::unique_ptr<Walkthrough> Walkthrough::parse(std::string_view text, std::string* error) {
    auto walk = std::unique_ptr<Walkthrough>(new Walkthrough);
    std::istringstream in{std::string(text)};
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        if (size_t hash = raw.find('#'); hash != std::string::npos) raw.resize(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        const std::string name = w.front();
        w.erase(w.begin());
        const WalkCommandKind* kind = nullptr;
        for (const WalkCommandKind& k : commands())
            if (k.name == name) kind = &k;
        std::string why = "unknown command \"" + name + "\"";
        std::unique_ptr<WalkCommand> command;
        // A usage line of the name alone: the command takes no words.
        if (kind && kind->usage == kind->name && !w.empty()) why = name + " takes nothing";
        else if (kind) command = kind->make(w, &why);
        if (!command) {
            if (error) *error = "line " + std::to_string(number) + ": " + why;
            return nullptr;
        }
        walk->lines_.push_back({number, std::move(command)});
    }
    return walk;
}

std::unique_ptr<Walkthrough> Walkthrough::load(const std::string& path, std::string* error) {
    Data bytes = Data::mapFile(path);
    if (!bytes) {
        if (error) *error = "cannot read " + path;
        return nullptr;
    }
    return parse(bytes.view(), error);
}
