// The real program on the demo content, headless: while the phone is out the
// picture is shown upright, as the phone is laid out, so that its texts read
// left to right; once it is put away the picture is landscape again.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

struct Box {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    void add(int x, int y) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    bool empty() const { return x1 < 0; }
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};

// The white glyphs of the home screen's status line (the date and the
// clock), inside its blue band.
Box statusLineText(const Png& png) {
    Box band;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x)
            if (rgbNear(png.rgb(x, y), 36, 70, 130, 6)) band.add(x, y);
    Box text;
    if (band.empty()) return text;
    for (int y = band.y0; y <= band.y1; ++y)
        for (int x = band.x0; x <= band.x1; ++x)
            if (brightness(png.rgb(x, y)) > 690) text.add(x, y);
    return text;
}

TEST(HeadlessPhoneUpright, ThePhoneIsShownUprightWhileItIsOut) {
    TempDir dir;
    const std::string text =
        "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\nexpect-scene Room0907Day\n"
        "act Desk 1\ntalk\nidle 1\ntalk\nsettle 20\n"
        "open-inventory\nview-item Phone\ntap-item\ntalk\n"
        "idle 2.5\n"
        "dump phone-home\n"
        "phone-home\n"
        "settle\n"
        "dump phone-away\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;

    const Png phone = readPng(dir.file("dumps") + "/phone-home.png");
    ASSERT_TRUE(phone.ok);
    EXPECT_EQ(phone.width, 320);
    EXPECT_EQ(phone.height, 480);
    const Box status = statusLineText(phone);
    ASSERT_FALSE(status.empty()) << "the status line's glyphs";
    // One row of text: far wider than tall.
    EXPECT_GT(status.width(), 4 * status.height()) << status.width() << " x " << status.height();

    const Png away = readPng(dir.file("dumps") + "/phone-away.png");
    ASSERT_TRUE(away.ok);
    EXPECT_EQ(away.width, 480);
    EXPECT_EQ(away.height, 320);
}

}  // namespace
