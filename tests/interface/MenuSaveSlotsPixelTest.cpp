// Slot pictures drawn on the offscreen context: the screenshot takes its
// outline from the frame mask's alpha plane, and half way through the turn
// (k = 0.5) the card is half as wide, the mask going with it.

#include <gtest/gtest.h>

#include <vector>

#include "interface/InterfaceMenu.h"
#include "render/Texture2D.h"
#include "scene/TERenderMesh.h"
#include "tests/render/RenderFixtures.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/support/GlContext.h"

using namespace mesh_test;

namespace {

class SlotPicturePixel : public OffscreenRendererTest {
protected:
    void SetUp() override {
        OffscreenRendererTest::SetUp();
        if (!ready()) return;
        registerSceneArchiveClasses();
        // A 16 x 16 mask: its left half cut away, its right half kept.
        std::vector<uint16_t> colour(16 * 16, 0xFFFF);
        std::vector<uint8_t> alpha(16 * 16, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 8; x < 16; ++x) alpha[static_cast<size_t>(y * 16 + x)] = 255;
        mask = Texture2D::initWithBuffer5658(colour.data(), static_cast<int>(colour.size() * 2), alpha.data(),
                                             static_cast<int>(alpha.size()), {16, 16});
        ASSERT_TRUE(mask);
        std::vector<uint8_t> red(16 * 16 * 4);
        for (size_t i = 0; i < red.size(); i += 4) {
            red[i] = 230;
            red[i + 3] = 255;
        }
        shot = Texture2D::initWithBuffer8888(red.data(), static_cast<int>(red.size()), {16, 16});
        ASSERT_TRUE(shot);

        auto root = record("TERenderNode");
        auto frameRecord = record("TERenderMesh");
        frameRecord->strings["RenderNodeName"] = "SlotShotFrame";
        root->arrays["RenderNodeChilds"] = {frameRecord};
        tree = decode<TERenderNode>(root.get());
        ASSERT_TRUE(tree);
        auto* frameMesh = dynamic_cast<TERenderMesh*>(tree->firstChildMeshNamed("SlotShotFrame"));
        ASSERT_NE(frameMesh, nullptr);
        // The mask's quad: the whole texture, u left to right.
        frameMesh->setArrayOfMesh({mesh_test::frame(quadSplit(mask.get(), 0, 0, 80, 50))});
        frameMesh->start();
        menu = makeRef<InterfaceMenu>(tree.get());
        info = makeRef<TEGameStateSlotInfo>();
        info->setEmpty(false);
        info->setScreenshot(shot);
    }
    std::vector<uint8_t> draw(float animation) {
        gl::ClearColor(0, 0, 0, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT);
        renderer->loadOrthoProjection();
        menu->renderSlotScreenshot(info.get(), {{60, 130}, {80, 50}}, animation, false);
        EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
        return framebuffer->readPixels();
    }
    static bool isRed(Rgba p) { return p.r > 200 && p.g < 40 && p.b < 40; }
    static bool isBlack(Rgba p) { return p.r < 20 && p.g < 20 && p.b < 20; }

    Ref<Texture2D> mask, shot;
    Ref<TERenderNode> tree;
    Ref<InterfaceMenu> menu;
    Ref<TEGameStateSlotInfo> info;
};

TEST_F(SlotPicturePixel, TheScreenshotIsCutByTheFrameMaskAtRestAndHalfWayThroughTheTurn) {
    if (!ready()) return;
    // At rest: x 60 to 140; the mask keeps 100 to 140.
    const std::vector<uint8_t> rest = draw(1.0f);
    EXPECT_TRUE(isBlack(pixelAtInterface(rest, 80, 155))) << "cut by the mask";
    EXPECT_TRUE(isRed(pixelAtInterface(rest, 120, 155))) << "the screenshot";
    EXPECT_TRUE(isBlack(pixelAtInterface(rest, 150, 155))) << "outside the slot";
    // a = 0.75: k = 0.5, the card from 80 to 120, the mask kept from 100.
    const std::vector<uint8_t> half = draw(0.75f);
    EXPECT_TRUE(isBlack(pixelAtInterface(half, 70, 155)));
    EXPECT_TRUE(isBlack(pixelAtInterface(half, 90, 155)));
    EXPECT_TRUE(isRed(pixelAtInterface(half, 110, 155)));
    EXPECT_TRUE(isBlack(pixelAtInterface(half, 130, 155))) << "the card has narrowed";
    // a = 0.5: nothing of the old picture.
    const std::vector<uint8_t> edge = draw(0.5f);
    EXPECT_TRUE(isBlack(pixelAtInterface(edge, 110, 155)));
}

}  // namespace
