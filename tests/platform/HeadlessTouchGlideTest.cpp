// The real program on the demo content, headless: touches as the phone gives
// them. A drag is no tap, and a lift keeps the last step of the finger: the
// character pages' strip glides on past where a quick drag left it and
// springs back from beyond its end, and a quick swipe over the 3D item view
// sets the item spinning.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

constexpr const char* kCharacterPages =
    "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\n"
    "pull\n"
    "tap-view 103\n"
    "idle 1.5\n"
    "dump rest\n";

// The strip of portraits in a landscape dump: inside the content area's
// sides, the portraits' rows.
constexpr int kStripLeft = 40, kStripRight = 340, kStripTop = 150, kStripBottom = 228;

// The mean difference of red, green and blue between b(x, y) and a(x - shift,
// y) over the strip, where both lie inside it; nothing when they share fewer
// than 40 columns.
std::optional<double> stripDifference(const Png& a, const Png& b, int shift) {
    const int from = std::max(kStripLeft, kStripLeft + shift), to = std::min(kStripRight, kStripRight + shift);
    if (to - from < 40) return std::nullopt;
    long sum = 0, n = 0;
    for (int y = kStripTop; y <= kStripBottom; y += 2) {
        for (int x = from; x < to; ++x) {
            const uint32_t p = a.rgb(x - shift, y), q = b.rgb(x, y);
            for (int s : {16, 8, 0}) sum += std::abs(static_cast<int>((p >> s) & 0xFF) - static_cast<int>((q >> s) & 0xFF));
            n += 3;
        }
    }
    return static_cast<double>(sum) / static_cast<double>(n);
}

// How far the strip of b lies to the right of a's: the shift that matches best.
int stripShift(const Png& a, const Png& b) {
    int best = 0;
    double least = std::numeric_limits<double>::max();
    for (int shift = -260; shift <= 260; ++shift) {
        const std::optional<double> d = stripDifference(a, b, shift);
        if (d && *d < least) {
            least = *d;
            best = shift;
        }
    }
    return best;
}

bool dark(const Png& png, int x, int y) { return brightness(png.rgb(x, y)) < 90; }

// The walk's dumps of these names, read back; a dump that is missing or
// unreadable is left out.
std::map<std::string, Png> readDumps(const TempDir& dir, std::initializer_list<const char*> names) {
    std::map<std::string, Png> dumps;
    for (const char* name : names) {
        Png png = readPng(dir.file(std::string("dumps/") + name + ".png"));
        if (png.ok) dumps.emplace(name, std::move(png));
    }
    return dumps;
}

}  // namespace

// Seven characters met: the lowest offset is 307 - 7 x 80 - 16 = -269. A
// 200-point drag to the left in 0.2 s ends with a step of about 17 points, so
// the strip glides on by ten times that, as far as its end.
TEST(HeadlessTouchGlide, AQuickDragOfTheCharacterStripGlidesOnPastWhereTheFingerLeftIt) {
    TempDir dir;
    const std::string text = std::string(kCharacterPages) +
                             "drag 300 183 100 183 0.2\n"
                             "dump lifted\n"
                             "idle 0.6\n"
                             "dump glided\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
    std::map<std::string, Png> d = readDumps(dir, {"rest", "lifted", "glided"});
    ASSERT_EQ(d.size(), 3u);
    const Png &rest = d["rest"], &lifted = d["lifted"], &glided = d["glided"];

    const int dragged = stripShift(rest, lifted);
    EXPECT_LE(dragged, -195) << "the strip follows the finger";
    EXPECT_GE(dragged, -215);
    EXPECT_LE(stripShift(lifted, glided), -40) << "and glides on once it has lifted";
    // At the end: the last portrait's right side (76 points of art from 256)
    // stands clear of the content area's right edge.
    EXPECT_FALSE(dark(glided, 330, 160)) << std::hex << glided.rgb(330, 160);
    EXPECT_TRUE(dark(glided, 334, 160)) << std::hex << glided.rgb(334, 160);
    EXPECT_FALSE(dark(lifted, 338, 160)) << "where the finger left it the last portrait was cut by that edge";
}

// Dragged 200 points to the right, past its upper end, the strip springs back
// to offset 0 in 0.5 s.
TEST(HeadlessTouchGlide, ADragPastTheEndOfTheCharacterStripSpringsBackInHalfASecond) {
    TempDir dir;
    const std::string text = std::string(kCharacterPages) +
                             "drag 100 183 300 183 0.2\n"
                             "dump lifted\n"
                             "idle 0.25\n"
                             "dump halfway\n"
                             "idle 0.3\n"
                             "dump back\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
    std::map<std::string, Png> d = readDumps(dir, {"rest", "lifted", "halfway", "back"});
    ASSERT_EQ(d.size(), 4u);
    const Png &rest = d["rest"], &lifted = d["lifted"], &halfway = d["halfway"], &back = d["back"];

    const int dragged = stripShift(rest, lifted);
    EXPECT_GE(dragged, 180) << "beyond the end while the finger is down, and at the lift";
    const int between = stripShift(rest, halfway);
    EXPECT_GT(between, 0) << "still on its way back after 0.25 s";
    EXPECT_LT(between, dragged - 20);
    EXPECT_LT(*stripDifference(rest, back, 0), 1.0) << "back where it started after 0.55 s";
}

// The phone in the 3D view, swiped 150 points in 0.15 s: it spins on after
// the lift (two dumps 0.5 s apart differ) and stops within 3 s of it.
TEST(HeadlessTouchGlide, AQuickSwipeOverTheItemViewSpinsTheItem) {
    TempDir dir;
    const std::string text =
        "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\n"
        "act Desk 1\ntalk\nidle 1\ntalk\nsettle 20\n"
        "expect ItemPhone 1\n"
        "open-inventory\n"
        "view-item Phone\n"
        "slide 100 150 150 0 0.15\n"
        "dump spinning\n"
        "idle 0.5\n"
        "dump spun\n"
        "idle 3\n"
        "dump stopped\n"
        "idle 0.5\n"
        "dump still\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
    std::map<std::string, Png> d = readDumps(dir, {"spinning", "spun", "stopped", "still"});
    ASSERT_EQ(d.size(), 4u);

    // The content area, in landscape rows top-down.
    auto changed = [](const Png& a, const Png& b) {
        int n = 0;
        for (int y = 32; y < 240; y += 2) {
            for (int x = 40; x < 340; x += 2) {
                const int q = static_cast<int>(b.rgb(x, y));
                if (!rgbNear(a.rgb(x, y), (q >> 16) & 0xFF, (q >> 8) & 0xFF, q & 0xFF, 12)) ++n;
            }
        }
        return n;
    };
    EXPECT_GT(changed(d["spinning"], d["spun"]), 500) << "it turns on without a finger";
    EXPECT_EQ(changed(d["stopped"], d["still"]), 0) << "and has stopped 3.5 s after the lift";
}
