// The crate cover as the whole frame draws it on the offscreen context, with
// the demo's lid and screw art: each screw still in drawn at the screen point
// the scene root's transform gives its table point, before and after one is
// turned out, and again once the camera has moved; and the whole frame with
// the tool and the arrow drawn as before after the textures' release and
// reload. Each checked frame is also
// written as a PNG (build folder, test-dumps/) for a look by eye.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "minigames/MiniGamePaintings.h"
#include "minigames/MiniGamePaintingsCover.h"
#include "scene/TEAnchor.h"
#include "scene/TEScene.h"
#include "tests/interface/DemoScreenRig.h"
#include "tests/minigames/OnePuzzleFactory.h"

namespace {

using screen_test::at;
using screen_test::Colour;
using Cover = MiniGamePaintingsCover;

// The real cover; every other screen a double.
using CoverOnlyFactory = game_test::OnePuzzleFactory<MiniGamePaintingsCover, "MiniGamePaintingsCover">;

class CoverScrewsRun : public screen_test::DemoScreenRig<CoverOnlyFactory> {
protected:
    CoverScrewsRun() : DemoScreenRig({}, GL_DEPTH_COMPONENT16_OES) {}
    bool contentBuilt() override { return std::filesystem::exists(demo + "/VuzirerPaintingsCover.dat"); }
    void placeBundle() override {
        platformSettings().bundlePath = demo;
        platformSettings().documentsPath = documents.path();
    }

    Cover* game() const { return dynamic_cast<Cover*>(flow().sceneMiniGame()); }
    TEScene* scene() const { return flow().scene(); }
    // Screw i's table point through the root's transform, in drawing space.
    CGPoint screenOf(uint32_t i) const {
        const CGAffineTransform t = scene()->anchor()->affineTransform();
        const CGPoint p = Cover::kScrewPoints[i];
        return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
    }
    // Centres the root point of screw i (or between two screws) at once.
    void centre(CGPoint root) {
        scene()->translateTo({root.x, scene()->anchor()->size().height - root.y});
        frames(2);
    }
    static bool onScreen(CGPoint p) { return p.x >= 16 && p.x < 464 && p.y >= 16 && p.y < 304; }

    // The screw layer's slot is a dark bar across its middle; the lid's own
    // painted head there is light grey, and the lid round it brown.
    static bool slotAt(const std::vector<uint8_t>& frame, CGPoint p) {
        int dark = 0;
        for (float dx : {-6.0f, -3.0f, 0.0f, 3.0f, 6.0f}) {
            const Colour c = at(frame, p.x + dx, p.y);
            dark += c.r < 70 && c.g < 70 && c.b < 80 && std::abs(c.r - c.b) < 25;
        }
        return dark >= 4;
    }
    // Which screws on screen show a slot at their point, and which do not.
    void expectScrews(const std::vector<uint8_t>& frame, const char* where, int atLeastOnScreen) {
        SCOPED_TRACE(where);
        int checked = 0;
        for (uint32_t i = 0; i < Cover::kScrewCount; ++i) {
            const CGPoint p = screenOf(i);
            if (!onScreen(p)) continue;
            ++checked;
            EXPECT_EQ(slotAt(frame, p), !game()->screwRemoved(i))
                << "screw " << i + 1 << " at " << p.x << ", " << p.y << ": " << at(frame, p.x, p.y);
        }
        EXPECT_GE(checked, atLeastOnScreen);
    }

    // The textures released as the application goes to the background and
    // reloaded on its return: the frame is drawn as before, while with them
    // released only it is not (the tool, the arrow and the ring among them).
    void expectTripDrawsAsBefore() {
        game()->turning().timerFreezed = true;
        const std::vector<uint8_t> before = frame();
        ASSERT_EQ(frame(), before) << "the frame is not still";
        // The arrow's yellow round the middle of the screen.
        int yellow = 0;
        for (int y = 80; y < 240; y += 2)
            for (int x = 160; x < 320; x += 2)
                yellow += screen_test::distance(at(before, x, y), Colour{240, 200, 60}) < 60;
        EXPECT_GT(yellow, 40) << "no arrow drawn";
        flow().releaseResources();
        const std::vector<uint8_t> released = frame();
        EXPECT_NE(released, before);
        flow().reloadResources();
        const std::vector<uint8_t> after = frame();
        dump(after, "cover-reloaded");
        int differing = 0;
        for (size_t i = 0; i < after.size(); ++i) differing += after[i] != before[i];
        EXPECT_EQ(differing, 0);
        game()->turning().timerFreezed = false;
    }

    const std::string demo = std::string(ADVENTURE_BINARY_DIR) + "/content/bundle";
    TempDir documents;
};

TEST_F(CoverScrewsRun, TheScrewsSitAtTheirScreenPointsThroughARemovalAndACameraMove) {
    flow().setVariable("vuzirerpaintingscoverusingscrewdriver", 1);
    show("VuzirerPaintingsCover");
    ASSERT_NE(game(), nullptr);
    ASSERT_EQ(game()->state(), 1u);
    ASSERT_TRUE(scene()->anchor());

    // Between the first two screws of the top row.
    const CGPoint s1 = Cover::kScrewPoints[0], s2 = Cover::kScrewPoints[1];
    const CGPoint between{(s1.x + s2.x) / 2, (s1.y + s2.y) / 2};
    centre(between);
    std::vector<uint8_t> before = frame();
    dump(before, "cover-screws-before");
    expectScrews(before, "before", 2);

    // The first screw snapped onto and turned out.
    centre(s1);
    ASSERT_TRUE(game()->sceneDidMoveSnapToScrew());
    for (int i = 0; i < 600 && (game()->state() != 2 || engine->userInteraction() != 0); ++i) frame();
    ASSERT_EQ(game()->state(), 2u);
    expectTripDrawsAsBefore();
    for (int i = 0; i < 120 && game()->turning().timerValue < 1; ++i) {
        game()->turning().touchRotation = -40;
        frame();
    }
    for (int i = 0; i < 600 && (!game()->screwRemoved(0) || engine->userInteraction() != 0); ++i) frame();
    ASSERT_TRUE(game()->screwRemoved(0));
    ASSERT_EQ(game()->state(), 1u);
    const std::vector<uint8_t> removed = frame();
    dump(removed, "cover-screws-removed");
    expectScrews(removed, "the first one out, the camera on it", 1);

    // The same view as before the removal: only the second screw is drawn.
    centre(between);
    const std::vector<uint8_t> back = frame();
    dump(back, "cover-screws-back");
    expectScrews(back, "back between the two", 2);
    EXPECT_FALSE(slotAt(back, screenOf(0)));
    EXPECT_TRUE(slotAt(back, screenOf(1)));

    // Elsewhere on the lid: the left column, none of it out.
    const CGPoint s11 = Cover::kScrewPoints[10], s12 = Cover::kScrewPoints[11];
    centre({(s11.x + s12.x) / 2, (s11.y + s12.y) / 2});
    const std::vector<uint8_t> left = frame();
    dump(left, "cover-screws-left");
    expectScrews(left, "the left column", 2);
    EXPECT_TRUE(slotAt(left, screenOf(10)));
    EXPECT_TRUE(slotAt(left, screenOf(11)));
}

// The rack on its demo scene, half open with a painting behind the front one
// chosen (the front one dimmed): the same frame after the textures' release
// and reload.
using PaintingsOnlyFactory = game_test::OnePuzzleFactory<MiniGamePaintings, "MiniGamePaintings">;

class PaintingsReloadRun : public screen_test::DemoScreenRig<PaintingsOnlyFactory> {
protected:
    PaintingsReloadRun() : DemoScreenRig({}, GL_DEPTH_COMPONENT16_OES) {}
    bool contentBuilt() override { return std::filesystem::exists(demo + "/VuzirerPaintings.dat"); }
    void placeBundle() override {
        platformSettings().bundlePath = demo;
        platformSettings().documentsPath = documents.path();
    }
    const std::string demo = std::string(ADVENTURE_BINARY_DIR) + "/content/bundle";
    TempDir documents;
};

TEST_F(PaintingsReloadRun, TheRackDrawsAsBeforeAfterTheTexturesAreReleasedAndReloaded) {
    show("VuzirerPaintings");
    auto* rack = dynamic_cast<MiniGamePaintings*>(flow().sceneMiniGame());
    ASSERT_NE(rack, nullptr);
    ASSERT_EQ(rack->meshCount(), 5u);
    for (const Ref<Painting>& p : rack->paintings()) {
        ASSERT_TRUE(p->mesh);
        p->position = (p->positionMin() + p->positionMax()) / 2;
    }
    // Held where they are: no drift while the frames are compared.
    rack->setSelectedIndexForTesting(2);
    rack->setMovingPaintingsAllowedForTesting(false);
    const std::vector<uint8_t> before = frame();
    ASSERT_EQ(frame(), before) << "the frame is not still";
    dump(before, "rack-before-reload");
    // The front painting, dimmed, covers the middle of the screen.
    const Colour front{150 * 100 / 255, 50 * 100 / 255, 180 * 100 / 255};
    EXPECT_LT(screen_test::distance(at(before, 240, 160), front), 16) << at(before, 240, 160);
    flow().releaseResources();
    EXPECT_NE(frame(), before);
    flow().reloadResources();
    const std::vector<uint8_t> after = frame();
    int differing = 0;
    for (size_t i = 0; i < after.size(); ++i) differing += after[i] != before[i];
    EXPECT_EQ(differing, 0);
}

}  // namespace
