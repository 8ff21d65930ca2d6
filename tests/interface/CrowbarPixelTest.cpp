// The crowbar drawn on the offscreen context from the demo's model: at pose
// 0 (as started) and at pose 1 (the swing's end) it lies in different places,
// each time over the scene's colour.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "InterfaceArt.h"
#include "interface/InterfaceCrowbar.h"
#include "platform/Settings.h"
#include "scene/SceneArchive.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/GlContext.h"
#include "tests/support/TempDir.h"

namespace {

class CrowbarPixel : public OffscreenRendererTest {
protected:
    void SetUp() override {
        OffscreenRendererTest::SetUp();
        if (!ready()) return;
        std::error_code ec;
        std::filesystem::copy_file(interface_test::demoBundleFile("CrowbarScene.dat"), bundle.file("CrowbarScene.dat"),
                                   ec);
        ASSERT_FALSE(ec) << "the demo bundle is built with the tests";
        savedBundle = platformSettings().bundlePath;
        platformSettings().bundlePath = bundle.path();
        registerSceneArchiveClasses();
    }
    void TearDown() override {
        crowbar = nullptr;
        platformSettings().bundlePath = savedBundle;
        OffscreenRendererTest::TearDown();
    }
    // Interface points where the crowbar's red lies.
    std::vector<std::pair<int, int>> redPoints() {
        gl::ClearColor(0, 0, 0, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT);
        renderer->loadOrthoProjection();
        crowbar->render();
        EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
        const std::vector<uint8_t> f = framebuffer->readPixels();
        std::vector<std::pair<int, int>> out;
        for (int x = 0; x < 480; x += 2)
            for (int y = 0; y < 320; y += 2) {
                const Rgba p = pixelAtInterface(f, x, y);
                if (p.r > 110 && p.g < 90 && p.b < 90) out.emplace_back(x, y);
            }
        return out;
    }

    TempDir bundle;
    std::string savedBundle;
    Ref<InterfaceCrowbar> crowbar = makeRef<InterfaceCrowbar>();
};

TEST_F(CrowbarPixel, PosesZeroAndOneDrawTheModelInDifferentPlaces) {
    if (!ready()) return;
    crowbar->start("WOOD", nullptr, nullptr);
    ASSERT_NE(crowbar->mesh(), nullptr);
    ASSERT_EQ(crowbar->progress(), 0.0f);
    const auto pose0 = redPoints();
    EXPECT_GT(pose0.size(), 20u);

    crowbar->didShake();
    for (int i = 0; i < 60 && crowbar->triggerAnimation(); ++i) crowbar->update();
    ASSERT_EQ(crowbar->progress(), 1.0f);
    const auto pose1 = redPoints();
    EXPECT_GT(pose1.size(), 20u);
    EXPECT_NE(pose0, pose1);
    // Raised, the bar crosses the lower left of the screen (as the walk sees it).
    bool near = false;
    for (auto [x, y] : pose1) near |= std::abs(x - 172) <= 6 && std::abs(y - 60) <= 6;
    EXPECT_TRUE(near);
    // The 2D state is back.
    EXPECT_FALSE(renderer->depthTestEnabled);
    EXPECT_FALSE(renderer->cullFaceEnabled);
}

}  // namespace
