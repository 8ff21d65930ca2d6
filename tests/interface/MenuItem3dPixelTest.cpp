// Item models as the whole frame draws them on the offscreen context, with
// the demo's art: a picked-up card spinning in over the office, a torn note
// cut out by its alpha, and the 3D view showing the phone's front at load and
// its back after a half turn, inside the content area only. Each checked
// frame is also written as a PNG (build folder, test-dumps/).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DemoScreenRig.h"
#include "interface/InterfaceMenu.h"

namespace {

using screen_test::at;
using screen_test::Colour;
using screen_test::distance;

// Pixels of the box within `tolerance` of the colour.
int countNear(const std::vector<uint8_t>& frame, Colour c, int tolerance, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (distance(at(frame, static_cast<float>(x), static_cast<float>(y)), c) <= tolerance) ++n;
    return n;
}

class MenuItem3dPixelTest : public screen_test::DemoScreenRig<screen_test::MenuAndCursorFactory> {
protected:
    MenuItem3dPixelTest()
        : DemoScreenRig(screen_test::officeAnd({"Phone.dat", "MessageHeap.dat", "VuzirerCard.dat", "Crowbar.dat",
                                                "Dollars50.dat", "FlashLight.dat", "Scalpel.dat", "Screwdriver.dat"}),
                        GL_DEPTH_COMPONENT16_OES) {}
    void ready() override {
        ASSERT_TRUE(menu());
        // The office's first remark would play over everything.
        flow().setVariable("officeremarked", 1);
        show("Room0907Day");
    }

    // Every finger on the screen in each event.
    Ref<Touch> down(CGPoint p) {
        auto t = makeRef<Touch>(CGPoint{p.y, p.x}, clock.now(), 1);
        onScreen.push_back(t);
        event->setAllTouches(onScreen);
        engine->touchesBegan({t}, event.get());
        return t;
    }
    void move(const Ref<Touch>& t, CGPoint p) {
        t->moveTo({p.y, p.x}, clock.now());
        event->setAllTouches(onScreen);
        engine->touchesMoved({t}, event.get());
    }
    void up(const Ref<Touch>& t) {
        t->end(t->location(), clock.now());
        event->setAllTouches(onScreen);
        engine->touchesEnded({t}, event.get());
        std::erase(onScreen, t);
    }
    // Opens the menu and shows the item on panel 3.
    void view3d(const std::string& item) {
        ASSERT_TRUE(menu()->autoOpenMenu());
        for (int i = 0; i < 200 && (menu()->currentMenu() != 2 || engine->userInteraction() != 0); ++i) frame();
        ASSERT_EQ(menu()->currentMenu(), 2u);
        menu()->setInventoryItem3dName(item);
        menu()->switchPanel(3, false);
        frames(30);
    }

    TouchSet onScreen;
};

// The phone's screen (a blue gradient) and its body.
const Colour kScreenBlue{50, 95, 155};
const Colour kPaper{236, 230, 210};

TEST_F(MenuItem3dPixelTest, APickedUpCardSpinsInAtTheCentreAndRestsFacingThePlayer) {
    menu()->pickedUpItem("Phone", nullptr, nullptr);
    frames(60);
    const std::vector<uint8_t>& mid = frame();
    dump(mid, "picked-up-card-mid-spin");
    // Mid-spin the card is smaller than at rest, and nowhere but round the centre.
    EXPECT_EQ(countNear(mid, kScreenBlue, 60, 0, 0, 140, 320), 0);
    EXPECT_EQ(countNear(mid, kScreenBlue, 60, 340, 0, 480, 320), 0);
    frames(80);
    const std::vector<uint8_t>& rest = frame();
    dump(rest, "picked-up-card-at-rest");
    EXPECT_LE(distance(at(rest, 240, 160), kScreenBlue), 90) << at(rest, 240, 160);
    // 24000 x 46000 units at scale 0.001: about 75 x 143 points, upright.
    EXPECT_GT(countNear(rest, kScreenBlue, 90, 200, 100, 280, 220), 2000);
    EXPECT_EQ(countNear(rest, kScreenBlue, 60, 0, 0, 190, 320), 0);
    EXPECT_EQ(countNear(rest, kScreenBlue, 60, 290, 0, 480, 320), 0);
}

TEST_F(MenuItem3dPixelTest, AMessageCardShowsTheSceneThroughItsCutOutEdges) {
    menu()->pickedUpItem("MessageHeap", nullptr, nullptr);
    frames(140);
    const std::vector<uint8_t>& rest = frame();
    dump(rest, "picked-up-message-cut-out");
    // The note's paper near the centre; its picture's clear corners (the card
    // spans about 156 x 124 points) show the blurred office, never black.
    EXPECT_GT(countNear(rest, kPaper, 40, 170, 100, 310, 220), 1500);
    for (CGPoint corner : {CGPoint{164, 99}, CGPoint{316, 99}, CGPoint{164, 221}, CGPoint{316, 221}}) {
        const Colour c = at(rest, corner.x, corner.y);
        EXPECT_GT(c.r + c.g + c.b, 30) << corner.x << ", " << corner.y << ": " << c;
        EXPECT_GT(distance(c, kPaper), 40) << corner.x << ", " << corner.y << ": " << c;
    }
}

TEST_F(MenuItem3dPixelTest, TheViewShowsTheFrontAtLoadAndTheBackAfterAHalfTurnInsideTheContentArea) {
    view3d("Phone");
    const std::vector<uint8_t>& front = frame();
    dump(front, "item3d-phone-front");
    // The content area's centre is (190, 184) in points.
    EXPECT_LE(distance(at(front, 190, 170), kScreenBlue), 90) << at(front, 190, 170);
    EXPECT_EQ(menu()->item3dOrientation("Phone"), "FRONT");

    Ref<Touch> t = down({60, 184});
    move(t, {160, 184});
    move(t, {255, 184});
    move(t, {260, 184});  // a slow last step: no spin
    up(t);
    frames(2);
    EXPECT_EQ(menu()->item3dOrientation("Phone"), "BACK");
    const std::vector<uint8_t>& back = frame();
    dump(back, "item3d-phone-back");
    EXPECT_EQ(countNear(back, kScreenBlue, 60, 40, 80, 340, 290), 0) << "the screen is turned away";
    // The grey disc in the middle of the phone's back.
    EXPECT_LE(distance(at(back, 190, 184), {130, 130, 138}), 40) << at(back, 190, 184);

    // Zoomed right in, the card is cut at the content area's edges.
    Ref<Touch> a = down({150, 184});
    Ref<Touch> b = down({170, 184});
    move(b, {330, 184});
    frames(2);
    up(b);
    up(a);
    EXPECT_FLOAT_EQ(menu()->item3dZoom(), 1);
    const std::vector<uint8_t>& zoomed = frame();
    dump(zoomed, "item3d-phone-zoomed-clipped");
    const Colour body{58, 58, 64};
    EXPECT_LE(distance(at(zoomed, 190, 100), body), 40) << at(zoomed, 190, 100);
    EXPECT_GT(distance(at(zoomed, 190, 60), body), 40) << "below the content area: " << at(zoomed, 190, 60);
}

// Cards whose picture is on the side the view calls the front: at load, and
// gone after a half turn, when the view answers the back.
TEST_F(MenuItem3dPixelTest, EachCardsPictureIsOnTheSideTheViewCallsTheFront) {
    const std::pair<const char*, Colour> cards[] = {{"Crowbar", {176, 52, 36}},
                                                    {"Dollars50", {232, 236, 206}},
                                                    {"FlashLight", {250, 236, 140}},
                                                    {"Scalpel", {230, 234, 242}},
                                                    {"Screwdriver", {200, 40, 40}}};
    view3d("Phone");
    for (const auto& [item, picture] : cards) {
        SCOPED_TRACE(item);
        menu()->switchPanel(2, false);
        frames(10);
        menu()->setInventoryItem3dName(item);
        menu()->switchPanel(3, false);
        frames(30);
        ASSERT_EQ(menu()->inventoryItem3dName(), item);
        EXPECT_EQ(menu()->item3dOrientation(item), "FRONT");
        EXPECT_GT(countNear(frame(), picture, 20, 40, 80, 340, 290), 400);
        Ref<Touch> t = down({60, 184});
        move(t, {160, 184});
        move(t, {260, 184});
        up(t);
        frames(2);
        EXPECT_EQ(menu()->item3dOrientation(item), "BACK");
        EXPECT_EQ(countNear(frame(), picture, 20, 40, 80, 340, 290), 0);
    }
}

}  // namespace
