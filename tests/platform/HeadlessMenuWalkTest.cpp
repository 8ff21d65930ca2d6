// The real program on the demo content, headless: the pull-down menu pulled
// open and closed again in the office, its options and character pages, the
// back button of the intercom's close-up leading back to the office, and
// lever commands that go wrong.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "platform/PropertyList.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

// The saved settings: the file's tag stands where a binary list's header does.
std::optional<PlistValue> readSettings(const TempDir& dir) {
    std::string bytes = dir.read("docs/settings");
    if (bytes.size() < 4 || bytes.compare(0, 4, "0907") != 0) return std::nullopt;
    bytes.replace(0, 4, "bplist00");
    return PlistValue::parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool near(const Png& png, int x, int y, uint32_t rgb, int tolerance = 24) {
    const uint32_t got = png.rgb(x, y);
    for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

constexpr const char* kOffice = "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\nexpect-scene Room0907Day\n";

}  // namespace

TEST(HeadlessMenuWalk, TheMenuIsPulledOpenAndClosedInTheOffice) {
    TempDir dir;
    const std::string text = std::string(kOffice) +
                             "pull\n"
                             "dump menu\n"
                             "close-menu\n"
                             "settle\n"
                             "expect-scene Room0907Day\n"
                             "pull\n"
                             "close-menu\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
}

// Options: music off and on again, then the sound off, each switch saving
// both volumes; then the character pages, latest met first, the first one
// selected.
TEST(HeadlessMenuWalk, TheOptionsSaveBothVolumesAndTheCharacterPagesShowWhoWasMet) {
    TempDir dir;
    const std::string text = std::string(kOffice) +
                             "pull\n"
                             "tap-view 105\n"
                             "tap-view 86\n"  // music off
                             "expect-file settings\n"
                             "tap-view 86\n"  // and on
                             "tap-view 88\n"  // sound off
                             "expect-file settings\n"
                             "dump options\n"
                             "tap-view 103\n"
                             // The switch: cover, gears, screen, cover lift.
                             "idle 1.5\n"
                             "dump characters\n"
                             "close-menu\n"
                             "settle\n"
                             "expect-scene Room0907Day\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;

    const std::optional<PlistValue> settings = readSettings(dir);
    ASSERT_TRUE(settings && settings->isDict());
    ASSERT_TRUE((*settings)["music"].isNumber() && (*settings)["sound"].isNumber());
    EXPECT_EQ((*settings)["music"].realValue(), 1.0) << "saved again when switched back on";
    EXPECT_EQ((*settings)["sound"].realValue(), 0.0);

    // Landscape, rows top-down: the strip's first portrait spans x 45..125 and
    // rows 149..229; its face is centred 34 rows below its top.
    const Png characters = readPng(dir.file("dumps/characters.png"));
    const Png options = readPng(dir.file("dumps/options.png"));
    ASSERT_TRUE(characters.ok && options.ok);
    EXPECT_TRUE(near(characters, 85, 183, 0xE6C8AA)) << std::hex << characters.rgb(85, 183) << ": the first face";
    EXPECT_TRUE(near(characters, 165, 183, 0xE6C8AA)) << std::hex << characters.rgb(165, 183) << ": the second";
    EXPECT_TRUE(near(characters, 46, 189, 0xFADC5A)) << std::hex << characters.rgb(46, 189) << ": the highlight";
    EXPECT_FALSE(near(options, 85, 183, 0xE6C8AA)) << "the options panel shows no portrait";
}

TEST(HeadlessMenuWalk, TheIntercomCloseUpsBackButtonLeadsToTheOffice) {
    TempDir dir;
    const std::string text = std::string(kOffice) +
                             "drag 460 160 0 160 0.3\nsettle\n"
                             "act Intercom 1\n"
                             "settle\n"
                             "expect-scene OfficeIntercom\n"
                             "tap-view 106\n"
                             "settle\n"
                             "expect-scene Room0907Day\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
}

namespace {

struct BadLeverWalk {
    const char* name;
    const char* walk;
    const char* message;  // what the program says, line included
};

void PrintTo(const BadLeverWalk& walk, std::ostream* out) { *out << walk.name; }

class HeadlessMenuBadWalk : public testing::TestWithParam<BadLeverWalk> {};

}  // namespace

TEST_P(HeadlessMenuBadWalk, ExitsWithStatus2NamingTheLine) {
    TempDir dir;
    std::string out;
    EXPECT_EQ(walkWithoutMovie(dir, GetParam().walk, &out), 2) << out;
    EXPECT_NE(out.find(GetParam().message), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    HeadlessMenuWalks, HeadlessMenuBadWalk,
    testing::Values(
        BadLeverWalk{"PullWithAWord", "skip-intro\npull open\n", "walk.txt: line 2: pull takes nothing"},
        BadLeverWalk{"CloseWithAWord", "close-menu now\n", "walk.txt: line 1: close-menu takes nothing"},
        // The menu stays closed: there is nothing to close.
        BadLeverWalk{"CloseAClosedMenu", "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\nclose-menu\n",
                     "walk: line 5: the menu could not be closed within 30 s"},
        // An open menu cannot be pulled again.
        BadLeverWalk{"PullAnOpenMenu", "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\npull\npull\n",
                     "walk: line 6: the menu could not be pulled within 30 s"}),
    [](const testing::TestParamInfo<BadLeverWalk>& info) { return std::string(info.param.name); });
