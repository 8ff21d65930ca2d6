#pragma once
// Walkthrough lines for the demo's puzzles, worked out from where their
// scenes put things on the screen: the cash machine's code, the slot
// machine's six screws and five welds, the crate cover's twelve screws, the
// rack to the end of the story; an accelerometer script that holds the
// device upright (the slot machine's wires hang down with it); and the saved
// games the walks start from or read back.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/PropertyList.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace demo_walks {

// The slot machine's screw arrows in screen points (top-left origin).
constexpr int kSlotArrows[6][2] = {{137, 137}, {350, 137}, {330, 150}, {175, 210}, {170, 210}, {310, 210}};

// The slot machine's wire hooks in screen points (top-left origin).
constexpr int kWireHooks[10][2] = {{91, 47},  {56, 97},  {100, 142}, {62, 196},  {106, 237},
                                   {379, 45}, {416, 94}, {375, 139}, {416, 193}, {375, 235}};

// The correct pairs, left hook first.
constexpr int kCorrectPairs[5][2] = {{3, 5}, {2, 7}, {0, 8}, {1, 6}, {4, 9}};

// The free end hangs 60 below its hook; a held end sits 60 beside its finger,
// towards the middle of the screen.
constexpr float kHang = 60, kHeldOffset = 60;

// The crate cover's screws in the lid's root coordinates (y up), in table order.
constexpr int kCoverScrews[12][2] = {{246, 755},  {564, 756},  {867, 756}, {1149, 758}, {1156, 580}, {1158, 356},
                                     {1148, 165}, {854, 165},  {549, 167}, {257, 165},  {246, 363},  {246, 579}};
// Arriving from the storeroom the cover opens at scale 1 with the root's
// origin at (-460, -300) of the screen: the root point under the middle of
// the screen (240, 160) is (700, 460), clear of every screw.
constexpr double kCoverStartX = 700, kCoverStartY = 460;
// Round the lid, from the lower-left corner.
constexpr int kCoverOrder[12] = {9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8};

inline std::string number(double v) {
    char s[32];
    std::snprintf(s, sizeof s, "%.0f", v);
    return s;
}

}  // namespace demo_walks

// Screw `screw` (0 to 5) of the slot machine turned out: counter-clockwise
// eight times round at 1800 degrees a second, more than any screw's fall-back
// takes, and the last screw is out within a second.
inline std::string slotMachineScrew(int screw) {
    const int* a = demo_walks::kSlotArrows[screw];
    return "settle\n"
           "circle " + std::to_string(a[0]) + " " + std::to_string(a[1]) + " 60 -2880 1.6\n"
           "idle 1.6\n"
           "expect slotmachinescrew" + std::to_string(screw + 1) + "removed 1\n";
}

inline std::string slotMachineScrews() {
    std::string s;
    for (int screw = 0; screw < 6; ++screw) s += slotMachineScrew(screw);
    return s;
}

// Both free ends of a pair taken and brought together at the middle of the
// two hooks, where the pair's knot then stays.
inline std::string slotMachineWeld(const int (&pair)[2]) {
    using namespace demo_walks;
    const auto& l = kWireHooks[pair[0]];
    const auto& r = kWireHooks[pair[1]];
    const float mx = (l[0] + r[0]) / 2.0f, my = (l[1] + r[1]) / 2.0f;
    char line[160];
    std::snprintf(line, sizeof line, "drag2to %d %g %d %g %g %g %g %g 0.5\n", l[0], l[1] + kHang, r[0], r[1] + kHang,
                  mx - kHeldOffset, my, mx + kHeldOffset, my);
    return line;
}

inline std::string slotMachineWelds() {
    std::string s;
    for (const auto& pair : demo_walks::kCorrectPairs) s += slotMachineWeld(pair);
    return s;
}

// The device upright in the landscape: a sample every few frames for a long
// run, so the wires hang down whenever the machine is shown.
inline std::string deviceUpright() {
    std::string s;
    for (int frame = 1; frame < 30000; frame += 15) s += std::to_string(frame) + " accel -1 0 0\n";
    return s;
}

// A drag through the middle of the screen that moves the picture by (dx, dy)
// screen points (top-left origin: y down), in half a second.
inline std::string slideThroughTheMiddle(double dx, double dy) {
    using demo_walks::number;
    return "slide " + number(240 - dx / 2) + " " + number(160 - dy / 2) + " " + number(dx) + " " + number(dy) +
           " 0.5\n";
}

// The crate cover's twelve screws, each brought under the cross by a drag
// computed from the known camera and turned out with a circle round the
// arrow; `firstUnder` and `firstOut` go in once the first screw is under
// the cross and once it is out (dumps, say).
inline std::string crateCoverScrews(const std::string& firstUnder = {}, const std::string& firstOut = {}) {
    using namespace demo_walks;
    std::string text;
    // The root point under the middle of the screen before each drag.
    double cx = kCoverStartX, cy = kCoverStartY;
    for (int n = 0; n < 12; ++n) {
        const int i = kCoverOrder[n];
        const double x = kCoverScrews[i][0], y = kCoverScrews[i][1];
        text += slideThroughTheMiddle(cx - x, y - cy);
        text += "settle\n";
        if (n == 0) text += firstUnder;
        // Counter-clockwise, more than the last screw's 960 degrees.
        text += "circle 240 160 60 -2880 1.6\n";
        if (n < 11) text += "settle\nexpect vuzirerpaintingscoverscrew" + std::to_string(i + 1) + "removed 1\n";
        if (n == 0) text += firstOut;
        cx = x;
        cy = y;
    }
    return text;
}

// The cash machine's keys for `code`, then its enter key.
inline std::string cashMachineCode(const std::string& code) {
    std::string s;
    for (char digit : code) s += std::string("touch-zone _touch_keypad") + digit + "\n";
    return s + "touch-zone _touch_enter\n";
}

// From the rack of paintings, with every edge down: the front painting shown,
// the guard, the player held in the yard and going along, "To be continued",
// the main menu's credits rolled to their end, and Continue.
inline std::string fromTheRackToTheCreditsThenContinue() {
    return "slide 240 277 0 -180 0.5  # edge 0 pushed up\n"
           "idle 0.5\n"
           "tap 240 220              # the front painting\n"
           "talk\n"
           "talk                 # the guard comes\n"
           "talk                 # and holds the player in the yard\n"
           "settle\n"
           "expect-scene VuzirerOutside\n"
           "expect guardcaught 2\n"
           "act Guard\n"
           "talk\n"
           "idle 8\n"
           "tap 240 160          # on from the title\n"
           "idle 5\n"
           "expect-scene MainMenuStreet\n"
           "expect tobecontinuedcredits 2\n"
           "idle 90              # the credits roll to their end\n"
           "menu-option MainMenuContinue\n"
           "settle\n";
}

// A game saved in the hallway once the pad has opened the yard door.
inline std::string hallwayWithTheYardOpen() {
    return savedGamePlist({.scene = "Hallway",
                           .previousScene = "Room0907Day",
                           .variables = {{"dooropen", "1"},
                                         {"hallwayvisited", "1"},
                                         {"msgsent", "1"},
                                         {"msgread", "1"},
                                         {"notefolded", "1"},
                                         {"digipadaccessgranted", "1"}}});
}

// The game in progress as the game writes it: "0907" in place of the binary
// list's "bplist00".
inline std::optional<PlistValue> readSavedGame(const TempDir& dir) {
    const std::string file = dir.read("docs/gameState0");
    if (file.size() < 4 || file.compare(0, 4, "0907") != 0) return std::nullopt;
    std::vector<uint8_t> bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    bytes.insert(bytes.end(), file.begin() + 4, file.end());
    return PlistValue::parse(bytes.data(), bytes.size());
}

// How often a run's output reports a change to `scene`.
inline int sceneChanges(const std::string& out, const std::string& scene) {
    int n = 0;
    const std::string line = "scene change: " + scene + "\n";
    for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++n;
    return n;
}
