// The demo's phone drawn whole by the program on the offscreen context, in
// both landscape orientations: sliding in over the blurred office, its home
// screen with the status line's text, a screen change held at half way with
// both screens cut to the window, and the contact list cut to its content
// area. Points are in the phone frame, the portrait framebuffer's pixels as
// landscape right shows them; landscape left shows the same picture turned
// half way round. Each checked frame is also written as a PNG (build folder,
// test-dumps/).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "DemoScreenRig.h"
#include "interface/InterfaceCellphone.h"
#include "interface/InterfaceObjects.h"
#include "tests/interface/CellphoneDrawingProbe.h"

namespace {

using screen_test::Colour;
using screen_test::distance;

// The real phone; the cursor real too, every other screen a double.
class PhoneFactory : public screen_test::CursorFactory {
public:
    using CursorFactory::CursorFactory;
    Ref<Cellphone> makeCellphone() override {
        auto made = makeRef<InterfaceCellphone>();
        InterfaceObjects::shared().cellphone = made;
        return made;
    }
};

// The art's own colours (content/nodes/InterfaceCellphone.py).
constexpr Colour kRim{78, 80, 90}, kBody{40, 42, 48}, kSlot{18, 18, 20}, kLight{226, 229, 234},
    kTabBar{26, 28, 34}, kBand{36, 70, 130}, kWhite{250, 250, 250};

std::vector<std::string> phoneFiles() {
    std::vector<std::string> files = screen_test::officeAnd({"InterfaceCellphone.dat"});
    for (const char* more : {"Cellphone.dat", "Cellphone-English.dat", "Cellphone-French.dat"})
        if (std::filesystem::exists(interface_test::demoBundleFile(more))) files.push_back(more);
    return files;
}

class CellphoneDemoRun : public screen_test::DemoScreenRig<PhoneFactory>, public testing::WithParamInterface<bool> {
protected:
    CellphoneDemoRun() : DemoScreenRig(phoneFiles()) {}
    bool left() const { return GetParam(); }
    const char* side() const { return left() ? "left" : "right"; }

    void placeBundle() override {
        DemoScreenRig::placeBundle();
        std::ofstream(bundle.file("Info.plist"))
            << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>UIInterfaceOrientation</key><string>"
            << (left() ? "UIInterfaceOrientationLandscapeLeft" : "UIInterfaceOrientationLandscapeRight")
            << "</string></dict></plist>";
    }
    void ready() override {
        ASSERT_EQ(engine->isOrientationLandscapeLeft(), left());
        ASSERT_TRUE(phone());
    }
    InterfaceCellphone* phone() const { return InterfaceObjects::shared().cellphone.get(); }

    // The phone-frame pixel (x, y) of a presented frame.
    Colour px(const std::vector<uint8_t>& frame, int x, int y) const {
        if (left()) x = 319 - x, y = 479 - y;
        const uint8_t* p = &frame[(static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    bool near(const std::vector<uint8_t>& frame, int x, int y, Colour c, int tolerance = 12) const {
        return distance(px(frame, x, y), c) <= tolerance;
    }
    // Out of the pocket and at rest on the home screen.
    void switchOn() {
        show("Room0907Day");
        phone()->switchOn();
        for (int i = 0; i < 200 && phone()->state() != InterfaceCellphone::kStateOn; ++i) frame();
        ASSERT_EQ(phone()->state(), InterfaceCellphone::kStateOn);
        frames(2);
    }
    // The tab's change, run to its end.
    void tab(int view) {
        phone()->viewTouchUpInside(engine->viewWithIdent(view));
        for (int i = 0; i < 120 && phone()->screenTransition().animating; ++i) frame();
        frames(3);
        ASSERT_FALSE(phone()->screenTransition().animating);
    }
    std::string name(const char* what) const { return std::string("cellphone-") + what + "-" + side(); }
};

// Halfway through the slide-in the phone covers part of the landscape
// screen (the frame's lower part) and the office shows blurred in the rest;
// at rest the body, its rim and the speaker are where the art puts them, the
// home screen fills the window and the status line's text is on its band.
TEST_P(CellphoneDemoRun, ThePhoneSlidesInOverTheBlurredOfficeAndShowsItsHomeScreen) {
    show("Room0907Day");
    const std::vector<uint8_t> office = frame();
    phone()->switchOn();
    for (int i = 0; i < 200 && phone()->state() != InterfaceCellphone::kStateSwitchingOn; ++i) frame();
    // The blur's half second, then the slide until the root is half way from 960 to 480.
    auto rootX = [&] { return phone()->rootNode()->anchor()->position().x; };
    for (int i = 0; i < 200 && (!phone()->rootNode() || rootX() > 720); ++i) frame();
    const std::vector<uint8_t> sliding = frame();
    dump(sliding, name("slide-in"));
    ASSERT_EQ(phone()->state(), InterfaceCellphone::kStateSwitchingOn);
    // The phone covers landscape x from rootX - 480 on: the frame's rows below 960 - rootX.
    const int edge = static_cast<int>(960 - rootX());
    ASSERT_GT(edge, 60);
    ASSERT_LT(edge, 420);
    int changed = 0, phoneLike = 0, total = 0;
    for (int y = edge + 12; y < 478; y += 5)
        for (int x = 2; x < 318; x += 5) {
            const Colour c = px(sliding, x, y);
            changed += distance(c, px(office, x, y)) > 24;
            phoneLike += distance(c, kBody) <= 6 || distance(c, kRim) <= 6;
            ++total;
        }
    ASSERT_GT(total, 0);
    EXPECT_GT(changed, total / 20) << "the office is blurred";
    EXPECT_LT(phoneLike, total / 20) << "and nothing of the phone lies there";
    EXPECT_TRUE(near(sliding, 1, 1, kRim)) << px(sliding, 1, 1);
    EXPECT_TRUE(near(sliding, 30, 20, kBody)) << px(sliding, 30, 20);

    for (int i = 0; i < 200 && phone()->state() != InterfaceCellphone::kStateOn; ++i) frame();
    frames(2);
    const std::vector<uint8_t> rest = frame();
    dump(rest, name("home"));
    EXPECT_TRUE(near(rest, 1, 1, kRim)) << px(rest, 1, 1);
    EXPECT_TRUE(near(rest, 30, 200, kBody)) << px(rest, 30, 200);
    EXPECT_TRUE(near(rest, 160, 424, kSlot)) << "the speaker at the top: " << px(rest, 160, 424);
    EXPECT_TRUE(near(rest, 61, 100, kTabBar)) << "the tab bar: " << px(rest, 61, 100);
    // The status line: text ink on the band (140 ... 174), which is plain.
    int ink = 0;
    for (int y = 141; y < 173; ++y)
        for (int x = 60; x < 263; ++x) {
            const Colour c = px(rest, x, y);
            ink += std::min({c.r, c.g, c.b}) > 180;
        }
    EXPECT_GT(ink, 40) << "the status line's text";
    EXPECT_TRUE(near(rest, 61, 142, kBand)) << "the band at its edge: " << px(rest, 61, 142);
}

// The home screen halfway out to the contacts: inside the window the home
// screen shows 122.5 to the left and the contacts 122.5 to the right of
// where they rest, the body's light window between them; outside the window
// the frame is the resting one.
TEST_P(CellphoneDemoRun, HalfwayThroughAChangeBothScreensAreCutToTheWindow) {
    switchOn();
    const std::vector<uint8_t> home = frame();
    tab(InterfaceCellphone::kViewTabContacts);
    const std::vector<uint8_t> contacts = frame();
    dump(contacts, name("contacts"));
    tab(InterfaceCellphone::kViewHome);

    CellphoneDrawingProbe{*phone()}.holdChange(InterfaceCellphone::kScreenHome, InterfaceCellphone::kScreenContacts,
                                               0.5f);
    frame();
    const std::vector<uint8_t> half = frame();
    dump(half, name("change-half"));

    // Below the glass (y < 234), along rows through the tabs and the list.
    int oldOk = 0, oldAll = 0, newOk = 0, newAll = 0;
    for (int y = 84; y < 232; y += 3) {
        for (int x = 60; x < 140; ++x, ++oldAll) {
            const Colour c = px(half, x, y);
            oldOk += distance(c, px(home, x + 122, y)) <= 12 || distance(c, px(home, x + 123, y)) <= 12;
        }
        for (int x = 184; x < 263; ++x, ++newAll) {
            const Colour c = px(half, x, y);
            newOk += distance(c, px(contacts, x - 122, y)) <= 12 || distance(c, px(contacts, x - 123, y)) <= 12;
        }
        for (int x = 144; x < 180; x += 5) EXPECT_TRUE(near(half, x, y, kLight)) << "the gap at " << x << ", " << y;
    }
    EXPECT_GT(oldOk, oldAll * 95 / 100) << "the home screen at -122.5";
    EXPECT_GT(newOk, newAll * 95 / 100) << "the contacts at +122.5";
    // Outside the window nothing moved.
    int outside = 0, same = 0;
    for (int y = 2; y < 478; y += 4)
        for (int x = 2; x < 318; x += 4) {
            if (x >= 56 && x < 267 && y >= 77 && y < 390) continue;
            ++outside;
            same += distance(px(half, x, y), px(home, x, y)) <= 3;
        }
    EXPECT_EQ(same, outside) << "the screens stay inside the window";
}

// The contact list at rest: its rows (white, the avatars, the names) inside
// the content area only; the title band above it and the light window
// beside it.
TEST_P(CellphoneDemoRun, TheContactListIsCutToTheContentArea) {
    switchOn();
    tab(InterfaceCellphone::kViewTabContacts);
    const std::vector<uint8_t> rest = frame();
    dump(rest, name("contacts"));
    if (phone()->contactArray().empty()) GTEST_SKIP() << "the contact list is not built in this tree";
    // The title band above the list, lightened where the glass lies over it.
    const Colour band = px(rest, 160, 330);
    EXPECT_TRUE(band.b > band.r + 50 && band.b > band.g + 30) << band;
    int rows = 0;
    for (int y = 100; y < 298; y += 2) rows += near(rest, 70, y, kWhite, 10);
    EXPECT_GT(rows, 40) << "the list's rows inside the content area";
    for (int y = 81; y < 98; y += 2) EXPECT_FALSE(near(rest, 70, y, kWhite, 10)) << "below the content area at " << y;
    for (int y = 304; y < 386; y += 4)
        EXPECT_FALSE(near(rest, 70, y, kWhite, 10)) << "above the content area at " << y;
    for (int y = 100; y < 298; y += 6) EXPECT_TRUE(near(rest, 61, y, kLight)) << "beside the content area at " << y;
}

// The camera screen: its viewfinder (77, 173, 170, 113) is black with no
// photo; after the shutter the office's photo fills it, turned onto the
// phone, and the screen's art around it stays.
TEST_P(CellphoneDemoRun, TheShutterPutsTheOfficesPhotoInTheViewfinder) {
    switchOn();
    tab(InterfaceCellphone::kViewTabCamera);
    const std::vector<uint8_t> empty = frame();
    auto lit = [&](const std::vector<uint8_t>& f) {
        int n = 0, all = 0;
        for (int y = 176; y < 284; y += 3)
            for (int x = 80; x < 245; x += 3, ++all) {
                const Colour c = px(f, x, y);
                n += c.r + c.g + c.b > 90;
            }
        return std::pair<int, int>(n, all);
    };
    if (phone()->cameraShot()) GTEST_SKIP() << "a photo was left from before";
    EXPECT_EQ(lit(empty).first, 0) << "no photo yet";
    phone()->viewTouchUpInside(engine->viewWithIdent(InterfaceCellphone::kViewShutter));
    frames(3);
    const std::vector<uint8_t> shot = frame();
    dump(shot, name("photo"));
    ASSERT_TRUE(phone()->cameraShot());
    const auto [n, all] = lit(shot);
    EXPECT_GT(n, all * 3 / 4) << "the photo in the viewfinder";
    for (int y = 100; y < 170; y += 10) EXPECT_EQ(px(shot, 70, y).r, px(empty, 70, y).r) << "around it at " << y;
}

INSTANTIATE_TEST_SUITE_P(Orientations, CellphoneDemoRun, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "LandscapeLeft" : "LandscapeRight";
                         });

}  // namespace
