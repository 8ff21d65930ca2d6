// The slot machine's wires as the whole frame draws them on the offscreen
// context, with the demo's machine and wire art: a welded pair's one knot at
// the middle of its hooks with the wire pieces stopping 8 short of it, no
// wire under an opaque cover with or without its animation, and the wires'
// complementary alpha while the cover fades. Each checked frame is also
// written as a PNG (build folder, test-dumps/) for a look by eye.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "minigames/MiniGameSlotMachine.h"
#include "scene/TEMeshAnim.h"
#include "tests/interface/DemoScreenRig.h"
#include "tests/minigames/OnePuzzleFactory.h"

namespace {

using screen_test::at;
using screen_test::Colour;
using screen_test::distance;

// The demo's wire art (a 16-bit atlas, hence the tolerance).
constexpr Colour kWire{200, 40, 40};
constexpr Colour kKnot{150, 30, 30};
constexpr Colour kBare{220, 160, 80};
constexpr int kTolerance = 16;

using SlotOnlyFactory = game_test::OnePuzzleFactory<MiniGameSlotMachine, "MiniGameSlotMachine">;

class SlotMachineWirePixel : public screen_test::DemoScreenRig<SlotOnlyFactory> {
protected:
    bool contentBuilt() override { return std::filesystem::exists(demo + "/SlotMachine.dat"); }
    void placeBundle() override {
        platformSettings().bundlePath = demo;
        platformSettings().documentsPath = documents.path();
    }

    MiniGameSlotMachine* game() const { return dynamic_cast<MiniGameSlotMachine*>(flow().sceneMiniGame()); }
    Wire* wire(uint32_t i) const { return game()->wireAt(i); }

    // The wire game with the gloves on; the cover on or taken off.
    void enter(bool coverRemoved) {
        flow().setVariable("slotmachineusinggloves", 1);
        flow().setVariable("slotmachinecoverremoved", coverRemoved ? 1 : 0);
        flow().loadScene("SlotMachine");
        for (int i = 0; i < 600 && flow().sceneChangeRunning(); ++i) frame();
        ASSERT_EQ(flow().sceneName(), "SlotMachine");
        ASSERT_NE(game(), nullptr);
        ASSERT_EQ(game()->currentGame(), 2u);
    }

    // Pixels of colour `c` within the rectangle round the hanging wires.
    static int count(const std::vector<uint8_t>& f, Colour c, int tolerance = kTolerance) {
        int n = 0;
        for (int y = 20; y < 300; ++y)
            for (int x = 40; x < 440; ++x)
                n += distance(at(f, static_cast<float>(x), static_cast<float>(y)), c) <= tolerance;
        return n;
    }

    const std::string demo = std::string(ADVENTURE_BINARY_DIR) + "/content/bundle";
    TempDir documents;
};

TEST_F(SlotMachineWirePixel, AWeldedPairShowsOneKnotAtTheMiddleWithThePiecesStoppingEightShort) {
    enter(true);
    frames(90);  // the cover's 1 s fade is over
    ASSERT_FLOAT_EQ(game()->wireAlpha(), 1);
    const std::vector<uint8_t> hanging = frame();
    EXPECT_GT(count(hanging, kBare), 200) << "ten bare wires hang";
    EXPECT_EQ(count(hanging, kKnot), 0);

    Wire* left = wire(3);
    Wire* right = wire(5);
    left->setWeldedWire(right);
    right->setWeldedWire(left);
    frames(2);
    const std::vector<uint8_t> welded = frame();
    dump(welded, "slotmachine-weld");
    const CGPoint h = left->hookPosition(), g = right->hookPosition();
    const CGPoint mid{(h.x + g.x) / 2, (h.y + g.y) / 2};
    const float length = std::hypot(g.x - h.x, g.y - h.y);
    const CGPoint dir{(g.x - h.x) / length, (g.y - h.y) / length};
    auto along = [&](float d) { return at(welded, mid.x + d * dir.x, mid.y + d * dir.y); };
    // The knot on the middle, the gap between 6 (its edge) and 8, the wires
    // beyond (the batch places corners on whole points: a point either way).
    EXPECT_LE(distance(along(0), kKnot), kTolerance) << along(0);
    EXPECT_LE(distance(along(-4), kKnot), kTolerance) << along(-4);
    for (float d : {-7.0f, 7.0f}) {
        EXPECT_GT(distance(along(d), kWire), 3 * kTolerance) << d << " " << along(d);
        EXPECT_GT(distance(along(d), kKnot), 3 * kTolerance) << d << " " << along(d);
    }
    for (float d : {-12.0f, -40.0f, 12.0f, 40.0f}) EXPECT_LE(distance(along(d), kWire), kTolerance) << d << " " << along(d);
    // One knot only: of 12 x 12, turned along the line.
    const int knot = count(welded, kKnot);
    EXPECT_GT(knot, 100);
    EXPECT_LT(knot, 170);
}

// An intact cover: no wire pixel, whether its animation holds it or none plays.
TEST_F(SlotMachineWirePixel, NoWirePixelsUnderAnOpaqueCoverWithOrWithoutItsAnimation) {
    enter(false);
    frames(10);
    TERenderMesh* cover = game()->cover();
    ASSERT_NE(cover, nullptr);
    ASSERT_NE(cover->currentMeshAnim(), nullptr);
    const std::vector<uint8_t> animated = frame();
    dump(animated, "slotmachine-cover");
    EXPECT_EQ(count(animated, kBare), 0);
    EXPECT_EQ(count(animated, kWire), 0);

    cover->startAnim(nullptr);
    ASSERT_EQ(cover->currentMeshAnim(), nullptr);
    frames(5);
    const std::vector<uint8_t> still = frame();
    EXPECT_EQ(game()->wireAlpha(), 0);
    EXPECT_EQ(count(still, kBare), 0);
    EXPECT_EQ(count(still, kWire), 0);
}

// While the cover fades out the wires come in at the complementary alpha: a
// pixel of a bare wire is the wire's colour over the cover's, mixed by it.
TEST_F(SlotMachineWirePixel, TheWiresShowWithTheComplementaryAlphaWhileTheCoverFades) {
    enter(false);
    frames(5);
    const CGPoint p{wire(0)->hookPosition().x, wire(0)->hookPosition().y - 30};
    const Colour coverOnly = at(frame(), p.x, p.y);
    EXPECT_GT(distance(coverOnly, kBare), 3 * kTolerance);
    flow().setVariable("slotmachinecoverremoved", 1);
    game()->triggerActionVariables(nullptr);
    TERenderMesh* cover = game()->cover();
    cover->refreshAnim(false);
    int checked = 0;
    for (int i = 0; i < 70; ++i) {
        const std::vector<uint8_t>& f = frame();
        const TEMeshAnim* anim = cover->currentMeshAnim();
        ASSERT_NE(anim, nullptr);
        const float a = game()->wireAlpha();
        EXPECT_NEAR(a, 1 - anim->currentAlpha() / 255.0f, 1e-6);
        if (a < 0.2f || a > 0.8f) continue;
        if (i == 30) dump(f, "slotmachine-fading");
        // The behind of the wire is the cover over the dark inside, at the cover's own alpha.
        const Colour c = at(f, p.x, p.y);
        const Colour behind = at(f, p.x + 10, p.y);
        const Colour expected{static_cast<int>(std::lround(a * kBare.r + (1 - a) * behind.r)),
                              static_cast<int>(std::lround(a * kBare.g + (1 - a) * behind.g)),
                              static_cast<int>(std::lround(a * kBare.b + (1 - a) * behind.b))};
        EXPECT_LE(distance(c, expected), 3 * 10) << i << " alpha " << a << " " << c << " " << expected;
        ++checked;
    }
    EXPECT_GT(checked, 10);
    EXPECT_FLOAT_EQ(game()->wireAlpha(), 1);
}

}  // namespace
