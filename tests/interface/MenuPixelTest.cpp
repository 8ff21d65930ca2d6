// The pull-down menu as the whole frame draws it on the offscreen context,
// over the office, with the demo's interface art: the lever half pulled with
// the panel and its gears hanging from it, the options panel with a switch
// off, and the character strip cut at the panel screen's edge. Each checked
// frame is also written as a PNG (build folder, test-dumps/) for a look by eye.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "DemoScreenRig.h"
#include "interface/InterfaceMenu.h"
#include "scene/TEAnchor.h"
#include "scene/TERenderNode.h"

namespace {

using screen_test::at;
using screen_test::Colour;
using screen_test::distance;

// The art's colours.
constexpr Colour kPanelRim{200, 160, 80};
constexpr Colour kScreen{12, 14, 18};
constexpr Colour kWellRim{150, 154, 160};
constexpr Colour kMarkOn{80, 220, 96};
constexpr Colour kFace{230, 200, 170};
constexpr Colour kHighlight{250, 220, 90};

class MenuPixelRun : public screen_test::DemoScreenRig<screen_test::MenuAndCursorFactory> {
protected:
    MenuPixelRun() : DemoScreenRig(screen_test::officeAnd({"MenuInfo.dat", "MenuInfo-French.dat"})) {}
    void ready() override {
        ASSERT_TRUE(menu() && menu()->nodePullCatch() && menu()->nodePanel());
        flow().setVariable("officeremarked", 1);  // no opening remark
        show("Room0907Day");
        ASSERT_TRUE(menu()->detectTouch());
    }

    TEAnchor* panel() const { return menu()->nodePanel()->anchor(); }

    // A point on the handle's arc at opening ratio q.
    CGPoint arc(float q) const {
        const CGPoint pivot = menu()->nodePullCatch()->anchor()->position();
        const CGPoint handle = menu()->buttonLocation();
        const float side = handle.x < pivot.x ? -1.0f : 1.0f;
        const float a = (menu()->pullAngleClosed() + q * (menu()->pullAngleOpened() - menu()->pullAngleClosed())) *
                        static_cast<float>(M_PI) / 180.0f;
        const float radius = std::hypot(handle.x - pivot.x, handle.y - pivot.y);
        return {pivot.x + side * radius * std::sin(a), pivot.y + radius * std::cos(a)};
    }
    // Pulled all the way and then the panel wanted, each move over.
    void openOn(uint32_t wanted) {
        Ref<Touch> t = down(menu()->buttonLocation());
        move(t, arc(0.5f));
        frames(2);
        move(t, arc(0.95f));
        up(t);
        for (int i = 0; i < 120 && (menu()->currentMenu() != 2 || engine->userInteraction() != 0); ++i) frame();
        ASSERT_EQ(menu()->currentMenu(), 2u);
        if (wanted != 2) menu()->switchPanel(wanted);
        for (int i = 0; i < 120 && (menu()->currentMenu() != wanted || engine->userInteraction() != 0); ++i) frame();
        ASSERT_EQ(menu()->currentMenu(), wanted);
        frames(20);  // every fade over
    }
};

// Half pulled, the panel hangs where the lever's turn carries it: the open
// panel's rim and gears, seen at rest, show again moved by the difference of
// the two hanging points; the handle's art sits at the handle.
TEST_F(MenuPixelRun, TheHalfPulledLeverCarriesThePanelAndItsGears) {
    const std::vector<uint8_t> closed = frame();
    // The open panel first, for where its parts lie relative to its anchor.
    openOn(2);
    const CGPoint openAt = panel()->position();
    const std::vector<uint8_t> open = frame();
    dump(open, "menu-open");
    menu()->closeMenu();
    for (int i = 0; i < 120 && !menu()->closed(); ++i) frame();
    ASSERT_TRUE(menu()->closed());
    frames(10);

    Ref<Touch> t = down(menu()->buttonLocation());
    ASSERT_TRUE(menu()->pulling());
    move(t, arc(0.3f));
    frames(2);
    move(t, arc(0.5f));
    frames(40);  // the lever's turn is over
    ASSERT_NEAR(menu()->openRatio(), 0.5f, 0.03f);
    const std::vector<uint8_t> half = frame();
    dump(half, "menu-half-pulled");
    const CGPoint halfAt = panel()->position();
    const float dx = halfAt.x - openAt.x, dy = halfAt.y - openAt.y;
    ASSERT_GT(std::hypot(dx, dy), 40) << "the panel hangs elsewhere half way";

    // The open panel's gold rim, four points wide round x 16 ... 368 and
    // y 57 ... 318 (the top rim clear of the box text below it): wherever it
    // lands on the screen half way, it shows there.
    std::vector<CGPoint> rim;
    for (float y = 70; y <= 300; y += 10) rim.push_back({17.5f, y}), rim.push_back({366.5f, y});
    for (float x = 30; x <= 350; x += 10) rim.push_back({x, 58.5f}), rim.push_back({x, 316.5f});
    int onRim = 0, seen = 0;
    for (CGPoint p : rim) {
        if (distance(at(open, p.x, p.y), kPanelRim) > 30) continue;
        ++onRim;
        const float x = p.x + dx, y = p.y + dy;
        if (x < 0 || x >= 480 || y < 0 || y >= 320) continue;
        ++seen;
        EXPECT_LE(distance(at(half, x, y), kPanelRim), 30) << at(half, x, y) << " rim at " << x << ", " << y;
    }
    EXPECT_GE(onRim, static_cast<int>(rim.size()) * 9 / 10) << "the open panel's rim is where the art puts it";
    EXPECT_GE(seen, 20);
    // The gears on the panel's right (a 120-point square round (420, 150) of
    // the panel's frame): the open frame's picture there, moved.
    int gearSamples = 0, gearSame = 0;
    const CGPoint gearOpen{openAt.x - 0.7f * 480 + 420, openAt.y - 0.1f * 320 + 150};
    for (float gx = -40; gx <= 40; gx += 8)
        for (float gy = -40; gy <= 40; gy += 8) {
            const float x = gearOpen.x + gx, y = gearOpen.y + gy;
            if (x < 0 || x >= 480 || y < 0 || y >= 320 || x + dx < 0 || x + dx >= 480 || y + dy < 0 ||
                y + dy >= 320)
                continue;
            ++gearSamples;
            if (distance(at(half, x + dx, y + dy), at(open, x, y)) <= 24) ++gearSame;
        }
    ASSERT_GE(gearSamples, 20);
    EXPECT_GE(gearSame, gearSamples * 9 / 10) << "of " << gearSamples;
    // The handle's glass is drawn at the handle (two points lower): it differs
    // from the closed frame there.
    const CGPoint h = menu()->buttonLocation();
    EXPECT_GT(distance(at(half, h.x, h.y - 2), at(closed, h.x, h.y - 2)), 30);
    up(t);
}

// The options with the music off: the music switch's well without its mark,
// the sound switch with its lit mark, the red quit plate, each with its rim.
TEST_F(MenuPixelRun, TheOptionsPanelShowsTheSwitchesMarksAndQuitButton) {
    sound->setMainVolumeMusic(0);
    openOn(7);
    const std::vector<uint8_t> f = frame();
    dump(f, "menu-options");
    // The 41-point switches centred on (290, 250) and (290, 210).
    for (float y : {250.0f, 210.0f}) {
        SCOPED_TRACE(y);
        EXPECT_LE(distance(at(f, 270.5f, y), kWellRim), 30) << at(f, 270.5f, y) << " the left rim";
        EXPECT_LE(distance(at(f, 309.5f, y), kWellRim), 30) << at(f, 309.5f, y) << " the right rim";
        EXPECT_LE(distance(at(f, 290, y + 19.5f), kWellRim), 30) << "the top rim";
    }
    EXPECT_LE(distance(at(f, 290, 250), Colour{14, 16, 20}), 16) << at(f, 290, 250) << ": music off, no mark";
    EXPECT_LE(distance(at(f, 290, 210), kMarkOn), 30) << at(f, 290, 210) << ": sound on, its mark";
    // The quit plate (290, 130): red, its arrow's bar white.
    const Colour plate = at(f, 275, 118);
    EXPECT_GT(plate.r, plate.g + 40) << plate;
    const Colour bar = at(f, 297, 130);
    EXPECT_GT(std::min({bar.r, bar.g, bar.b}), 200) << bar;
    // No alert art in the panel: between the rows the screen stays dark.
    EXPECT_LE(distance(at(f, 290, 170), kScreen), 16) << at(f, 290, 170);
}

// Seven met, latest first: four portraits fit in the strip, the fourth cut
// by the screen's right edge (x 344); the selection's highlight frames the
// first.
TEST_F(MenuPixelRun, TheCharacterStripIsCutAtThePanelScreensEdge) {
    PlistDict state;
    PlistValue::Array met;
    for (const char* name : {"Varer", "Anna", "Felicity", "Stranger", "Don", "Todd", "Vuzirer"})
        met.push_back(PlistValue(std::string(name)));
    state.set("characterInfoOrder", std::move(met));
    flow().loadGameStateData(PlistValue(std::move(state)));
    openOn(6);
    const std::vector<uint8_t> f = frame();
    dump(f, "menu-characters");
    // The selected one's name and role in the panel box text, over the screen's top.
    TEString* box = TileStringEngine::getInstance()->stringWithIdent(InterfaceMenu::kPanelBoxStringIdent);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->string(), menu()->menuInfoBoxString());
    EXPECT_FALSE(box->hidden());
    EXPECT_FLOAT_EQ(box->alpha(), 1);
    int ink = 0;
    for (int y = 296; y < 312; ++y)
        for (int x = 60; x < 320; ++x) {
            const Colour c = at(f, static_cast<float>(x), static_cast<float>(y));
            if (std::min({c.r, c.g, c.b}) >= 200) ++ink;
        }
    EXPECT_GT(ink, 40) << "the box text's ink";
    // Portrait i spans x 45 + 80 i ... + 80 and y 91 ... 171; its face is a
    // disc centred 34 points below its top, its picture inset by 4.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const float left = 45.0f + 80.0f * static_cast<float>(i);
        EXPECT_LE(distance(at(f, left + 40, 171 - 34), kFace), 30) << at(f, left + 40, 171 - 34);
    }
    EXPECT_LE(distance(at(f, 46.5f, 131), kHighlight), 30) << at(f, 46.5f, 131) << ": the highlight";
    EXPECT_GT(distance(at(f, 126.5f, 131), kHighlight), 60) << "only round the selected one";
    // The fourth portrait's backdrop runs to the edge and no further.
    const Colour inside = at(f, 342.5f, 165);
    const Colour outside = at(f, 346.5f, 165);
    EXPECT_GT(distance(inside, kScreen), 60) << inside << ": the portrait inside the screen";
    EXPECT_GT(distance(inside, outside), 60) << outside << ": cut at the edge";
    EXPECT_LE(distance(outside, at(f, 346.5f, 176)), 16) << at(f, 346.5f, 176) << ": beside the strip, the panel";
}

}  // namespace
