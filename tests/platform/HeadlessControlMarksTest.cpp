// The real program on the demo content, headless: every control a player
// touches carries a mark of its own, in language-neutral art, where the
// screen's touch areas are: the word keyboard's keys at rest and enlarged and
// its two buttons, the menu's handle and panel buttons, the sudoku's pad, the
// alert's buttons, the cash machine's and the phone's keys. The menu also
// opens by a pull straight down from its handle.

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

struct Box {
    int x0, y0, x1, y1;  // landscape points, top-left inclusive, bottom-right exclusive
    Box inset(int d) const { return {x0 + d, y0 + d, x1 - d, y1 - d}; }
};

template <class Test>
int count(const Png& png, Box b, Test test) {
    int n = 0;
    for (int y = std::max(b.y0, 0); y < std::min(b.y1, png.height); ++y)
        for (int x = std::max(b.x0, 0); x < std::min(b.x1, png.width); ++x) n += test(png.rgb(x, y));
    return n;
}

// A glyph's ink: dark on a light key, or light on a dark or coloured one.
bool dark(uint32_t c) { return brightness(c) < 240; }
bool light(uint32_t c) { return ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) > 200; }

// The keyboard's 39 keys where the keyboard takes them (1 to 0, A to Z,
// space, delete, enter), on the screen with the keyboard shown.
std::vector<std::pair<std::string, Box>> wordKeys() {
    std::vector<std::pair<std::string, Box>> keys;
    auto add = [&](const std::string& name, int x, int y, int w) { keys.push_back({name, {x, y, x + w, y + 36}}); };
    for (int i = 0; i < 10; ++i) add(std::string(1, "1234567890"[i]), 2 + 41 * i, 139, 41);
    for (int i = 0; i < 10; ++i) add(std::string(1, char('A' + i)), 23 + 41 * i, 175, 41);
    for (int i = 0; i < 10; ++i) add(std::string(1, char('K' + i)), 44 + 41 * i, 211, 41);
    const int lastRow[6] = {24, 65, 106, 351, 392, 433};
    for (int i = 0; i < 6; ++i) add(std::string(1, char('U' + i)), lastRow[i], 247, 41);
    add("space", 146, 264, 205);
    add("delete", 420, 145, 54);
    add("enter", 356, 283, 67);
    return keys;
}

// Plays the walk and reads the dumps it wrote, by name; none when the walk
// fails (the failure is reported) or a dump cannot be read.
std::map<std::string, Png> walkDumps(TempDir& dir, const std::string& text, std::initializer_list<const char*> names,
                                     const std::string& options = {}) {
    std::string out;
    if (walkWithoutMovie(dir, text, &out, options) != 0) {
        ADD_FAILURE() << out;
        return {};
    }
    std::map<std::string, Png> dumps;
    for (const char* name : names) {
        Png png = readPng(dir.file(std::string("dumps/") + name + ".png"));
        if (!png.ok) return {};
        dumps.emplace(name, std::move(png));
    }
    return dumps;
}

constexpr const char* kAsk =
    "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\n"
    "act Secretary 1\ntalk take\nsettle\n"
    "act Secretary 2\ntalk\n";

TEST(HeadlessControlMarks, TheWordKeyboardsKeysAndButtonsCarryTheirMarks) {
    TempDir dir;
    const std::string text = std::string(kAsk) +
                             "idle 2\n"
                             "dump list\n"
                             "keyboard\n"
                             "idle 0.5\n"
                             "dump keys\n"
                             "press 22 157          # the key 1\n"
                             "idle 0.2\n"
                             "dump enlarged1\n"
                             "lift\n"
                             "idle 0.3\n"
                             "press 453 265         # the key Z\n"
                             "idle 0.2\n"
                             "dump enlargedZ\n"
                             "lift\n";
    auto dumps = walkDumps(dir, text, {"list", "keys", "enlarged1", "enlargedZ"});
    ASSERT_EQ(dumps.size(), 4u);
    const Png &list = dumps["list"], &keys = dumps["keys"], &one = dumps["enlarged1"], &zed = dumps["enlargedZ"];

    // Beside the list the keyboard's upper band shows its two buttons: a key
    // face with a dark mark inside each one's touch area.
    auto face = [](uint32_t c) { return rgbNear(c, 150, 156, 166, 12); };
    for (const auto& [what, box] : {std::pair<const char*, Box>{"keyboard button", {0, 272, 42, 319}},
                                    std::pair<const char*, Box>{"leave button", {440, 274, 476, 314}}}) {
        SCOPED_TRACE(what);
        EXPECT_GT(count(list, box, face), 200);
        EXPECT_GT(count(list, box.inset(6), dark), 20);
    }
    // Every key shows its face and, inside its outline, the ink of its character.
    for (const auto& [name, box] : wordKeys()) {
        SCOPED_TRACE(name);
        EXPECT_GT(count(keys, box.inset(4), face), 150);
        EXPECT_GT(count(keys, box.inset(5), dark), 12);
    }
    // The enlarged key stands on the pressed key's upper edge, twice its size,
    // with its character: the 1 at the left edge, the Z at the right.
    auto cap = [](uint32_t c) { return rgbNear(c, 235, 235, 228, 10); };
    const Box aboveOne{0, 75, 60, 135}, aboveZed{418, 183, 480, 243};
    EXPECT_GT(count(one, aboveOne, cap), 800);
    EXPECT_GT(count(one, aboveOne, dark), 80);
    EXPECT_GT(count(zed, aboveZed, cap), 800);
    EXPECT_GT(count(zed, aboveZed, dark), 80);
    EXPECT_EQ(count(keys, aboveOne, cap), 0) << "no enlarged key before a press";
}

TEST(HeadlessControlMarks, TheAlertsContinueButtonShowsAnArrow) {
    TempDir dir;
    const std::string text = std::string(kAsk) +
                             "ask 3                 # Website? without a network\n"
                             "talk\n"
                             "idle 1.5\n"
                             "dump continue\n"
                             "alert continue\n";
    auto dumps = walkDumps(dir, text, {"continue"}, " --network no");
    ASSERT_EQ(dumps.size(), 1u);
    const Png& alert = dumps["continue"];
    // The arrow lies across the middle of the button, which runs from x 149 to 321.
    EXPECT_GT(count(alert, {215, 195, 256, 219}, light), 40);
    EXPECT_EQ(count(alert, {160, 195, 200, 219}, light), 0) << "nothing but the arrow";
}

// Where a glyph's light ink lies in a button: in which quarters of its box.
struct Quarters {
    int topLeft, topRight, bottomLeft, bottomRight;
};
Quarters quarters(const Png& png, Box b) {
    const int mx = (b.x0 + b.x1) / 2, my = (b.y0 + b.y1) / 2;
    return {count(png, {b.x0, b.y0, mx, my}, light), count(png, {mx, b.y0, b.x1, my}, light),
            count(png, {b.x0, my, mx, b.y1}, light), count(png, {mx, my, b.x1, b.y1}, light)};
}

TEST(HeadlessControlMarks, AStraightPullOpensTheMenuAndThePadAndAlertCarryMarks) {
    TempDir dir;
    const std::string text =
        "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\n"
        "idle 0.5\n"
        "dump closed\n"
        "drag 423 23 423 300 1 # straight down from the handle\n"
        "idle 1.5\n"
        "dump menu\n"
        "close-menu\n"
        "act Newspaper\n"
        "settle\n"
        "expect-scene Sudoku\n"
        "tap 156 65\n"
        "idle 0.8\n"
        "dump pad\n"
        "tap-view 135\n"
        "idle 0.8\n"
        "dump padnote\n"
        "shake\n"
        "idle 1.5\n"
        "dump yesno\n"
        "alert yes\n";
    auto dumps = walkDumps(dir, text, {"closed", "menu", "pad", "padnote", "yesno"});
    ASSERT_EQ(dumps.size(), 5u);
    const Png &closed = dumps["closed"], &menu = dumps["menu"], &pad = dumps["pad"], &padNote = dumps["padnote"];
    const Png& yesNo = dumps["yesno"];

    // The closed menu's handle: a gold ring round its arrow at the top right.
    auto gold = [](uint32_t c) { return rgbNear(c, 255, 203, 41, 16); };
    EXPECT_GT(count(closed, {403, 3, 443, 43}, gold), 150);
    // Pulled straight down it opened: the four panel buttons along the bottom,
    // each with a light icon (inventory, characters, slots, options).
    for (int x : {88, 140, 192, 243}) {
        SCOPED_TRACE(x);
        EXPECT_GT(count(menu, {x + 12, 272, x + 46, 310}, light), 30);
    }

    // The pad: every digit key's digit inside its touch area.
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(k + 1);
        const int x = 365 + 37 * (k % 3), y = 164 + 32 * (k / 3);
        EXPECT_GT(count(pad, Box{x, y, x + 37, y + 32}.inset(4), light), 15);
    }
    // The pen and note toggle: drawn within its 37 x 32 touch area only,
    // blue with the pen's mark in pen mode and grey with a pencil in note mode.
    auto blue = [](uint32_t c) { return rgbNear(c, 30, 70, 220, 16); };
    auto grey = [](uint32_t c) { return rgbNear(c, 150, 150, 150, 10); };
    const Box toggle{366, 267, 403, 299}, besideToggle{403, 267, 480, 299};
    EXPECT_GT(count(pad, toggle, blue), 400);
    EXPECT_EQ(count(pad, besideToggle, blue), 0);
    EXPECT_GT(count(pad, toggle.inset(4), light), 20);
    EXPECT_GT(count(padNote, toggle, grey), 400);
    EXPECT_EQ(count(padNote, besideToggle, grey), 0);
    EXPECT_GT(count(padNote, toggle.inset(4), light), 20);

    // The shake's question: a cross on No, a tick on Yes. The cross has ink in
    // every quarter of its box; the tick's short stroke leaves its top left empty.
    const Quarters cross = quarters(yesNo, {160, 195, 197, 220}), tick = quarters(yesNo, {270, 195, 307, 220});
    for (int q : {cross.topLeft, cross.topRight, cross.bottomLeft, cross.bottomRight}) EXPECT_GT(q, 4);
    EXPECT_GT(tick.topRight, 8);
    EXPECT_GT(tick.bottomLeft + tick.bottomRight, 16);
    EXPECT_LT(tick.topLeft, tick.topRight / 4);
}

TEST(HeadlessControlMarks, TheCashMachinesKeysCarryTheirDigitsAndMarks) {
    TempDir dir;
    dir.write("docs/gameState0", savedGamePlist({.scene = "CashMachine", .previousScene = "Hallway"}));
    auto dumps = walkDumps(dir, "skip-intro\nmenu-option MainMenuContinue\nsettle\nexpect-scene CashMachine\nidle 0.5\ndump machine\n",
                           {"machine"});
    ASSERT_EQ(dumps.size(), 1u);
    const Png& machine = dumps["machine"];
    // The keys' top-left corners on the screen, 40 x 30 each: digits dark on
    // light keys, enter and withdraw light on green and blue.
    const int digits[10][2] = {{210, 236}, {160, 125}, {210, 125}, {260, 125}, {160, 162},
                               {210, 162}, {260, 162}, {160, 199}, {210, 199}, {260, 199}};
    for (int d = 0; d < 10; ++d) {
        SCOPED_TRACE(d);
        const Box key{digits[d][0], digits[d][1], digits[d][0] + 40, digits[d][1] + 30};
        EXPECT_GT(count(machine, key.inset(4), dark), 15);
    }
    EXPECT_GT(count(machine, Box{320, 236, 360, 266}.inset(4), light), 15) << "enter";
    EXPECT_GT(count(machine, Box{320, 125, 360, 155}.inset(4), light), 15) << "withdraw";
}

TEST(HeadlessControlMarks, ThePhonesKeypadKeysCarryTheirMarks) {
    TempDir dir;
    const std::string text =
        "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\n"
        "act Desk 1\ntalk\nidle 1\ntalk\nsettle 20\n"
        "open-inventory\nview-item Phone\ntap-item\ntalk\n"
        "phone-tab 1\n"
        "idle 2\n"
        "dump keypad\n";
    auto dumps = walkDumps(dir, text, {"keypad"});
    ASSERT_EQ(dumps.size(), 1u);
    const Png& keypad = dumps["keypad"];
    // Key (row, column) of the keypad, 62 x 47 in the phone's portrait frame
    // from (66 + 197 c / 3, 99 + 51 (3 - r)), y up. While the phone is out the
    // picture is shown upright, 320 x 480: frame (x, y) shows at (x, 480 - y).
    ASSERT_EQ(keypad.width, 320);
    ASSERT_EQ(keypad.height, 480);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(std::to_string(r) + ", " + std::to_string(c));
            const int fx = 66 + (197 * c + 1) / 3, fy = 99 + 51 * (3 - r);
            const Box key{fx, 480 - (fy + 47), fx + 62, 480 - fy};
            EXPECT_GT(count(keypad, key.inset(6), light), 15);
        }
}

}  // namespace
