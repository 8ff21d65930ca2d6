// A scene tree compiled by the content compiler and drawn on the offscreen
// context: three parallax layers and an animated mesh land where the depth
// rule puts them for several camera positions, and a mesh batch of the same
// tree draws the very same frames.

#include <gtest/gtest.h>

#include <optional>

#include "platform/GLRecorder.h"
#include "platform/KeyedArchive.h"
#include "render/Renderer.h"
#include "scene/SceneArchive.h"
#include "scene/TEAnchor.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"
#include "scene/TEScene.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/GlContext.h"
#include "tests/support/TempDir.h"
#include "engine/Utility.h"
#include "tools/ContentCompiler.h"

namespace {

// One atlas of 16 x 16 cells: red, green, blue, white, then yellow below red.
// Quads take the inner 12 x 12 of a cell, so filtering never reaches a neighbour.
// Layers (960 x 320 scene, camera at scale 1, O = 960 - 480):
//   Far   code 2, ratio -0.75, x 150, y 20
//   Mid   code 3, ratio -0.5,  x 400, y 80
//   Near  code 4, ratio -0.5,  x 680, y 140
//   Walk  code 1 (no parallax), x 440, y 200: frame 0 white, frame 1 yellow, 0.25 s each
const char* kStreet = R"({
  "size": [960, 320],
  "textures": {"atlas": {"format": 1, "paint": {"size": [64, 32], "ops": [
      {"rect": [0, 0, 16, 16], "color": [255, 0, 0]}, {"rect": [16, 0, 16, 16], "color": [0, 255, 0]},
      {"rect": [32, 0, 16, 16], "color": [0, 0, 255]}, {"rect": [48, 0, 16, 16], "color": [255, 255, 255]},
      {"rect": [0, 16, 16, 16], "color": [255, 255, 0]}]}}},
  "layers": [
    {"name": "Far", "anchor": {"depth": 2, "ratio": -0.75},
     "frames": [{"split1": {"texture": "atlas", "quads": [{"rect": [2, 2, 12, 12], "at": [150, 20], "size": [32, 32]}]}}]},
    {"name": "Mid", "anchor": {"depth": 3, "ratio": -0.5},
     "frames": [{"split1": {"texture": "atlas", "quads": [{"rect": [18, 2, 12, 12], "at": [400, 80], "size": [32, 32]}]}}]},
    {"name": "Near", "anchor": {"depth": 4, "ratio": -0.5},
     "frames": [{"split1": {"texture": "atlas", "quads": [{"rect": [34, 2, 12, 12], "at": [680, 140], "size": [32, 32]}]}}]},
    {"name": "Walk",
     "frames": [{"split1": {"texture": "atlas", "quads": [{"rect": [50, 2, 12, 12], "at": [440, 200], "size": [32, 32]}]}},
                {"split1": {"texture": "atlas", "quads": [{"rect": [2, 18, 12, 12], "at": [440, 200], "size": [32, 32]}]}}],
     "anims": {"walk": {"keys": [{"frame": 0, "min": 0.25}, {"frame": 1, "min": 0.25}]}}}
  ]
})";

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255},
    kYellow{255, 255, 0, 255}, kBackground{0, 0, 0, 255};

class CompiledTreePixelTest : public OffscreenRendererTest {
protected:
    void SetUp() override {
        OffscreenRendererTest::SetUp();
        if (!ready()) return;

        TempDir dir;
        dir.write("scenes/Street.json", kStreet);
        ContentBundle bundle = ContentCompiler::compile(dir.path());
        ASSERT_TRUE(bundle.ok()) << (bundle.errors.empty() ? "" : bundle.errors[0]);
        archive = Utility::readGameData(Utility::kGameDataIdentifier, bundle.files.at("Street.dat"));
    }

    // A fresh scene, started, its camera placed, then `updates` frames stepped.
    // Each anchor steps once per engine frame, so the first update sets every
    // layer from the camera; the animation steps by 1/60 s each time.
    Ref<TEScene> scene(CGPoint camera, int updates) {
        Ref<TEScene> s = refCast<TEScene>(KeyedUnarchiver::unarchiveObjectWithData(archive, sceneArchiveClasses()));
        if (!s || !s->rootNode() || !s->anchor()) return nullptr;
        s->rootNode()->start();
        s->anchor()->forcePosition(camera);
        for (int i = 0; i < updates; ++i) s->rootNode()->update();
        return s;
    }
    std::vector<uint8_t> draw(TERenderNode* root, bool batched) {
        gl::Clear(GL_COLOR_BUFFER_BIT);
        renderer->loadOrthoProjection();
        if (batched) {
            auto batch = makeRef<TEMeshBatch>();
            batch->addNode(root);
            EXPECT_EQ(batch->primitiveCount(), 24u);
            GLRecorder recorder(GLRecorder::Mode::Forward);
            batch->render();
            EXPECT_EQ(recorder.count("glDrawElements"), 1);
        } else {
            root->render();
        }
        EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
        return framebuffer->readPixels();
    }

    Data archive;
};

void expectQuadAt(const std::vector<uint8_t>& f, int x, int y, Rgba colour, const char* what) {
    SCOPED_TRACE(what);
    auto same = [](Rgba a, Rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    if (x >= 0 && x < 480) {
        EXPECT_TRUE(same(pixelAtInterface(f, x, y + 16), colour)) << "left edge at " << x;
    }
    if (x - 1 >= 0 && x - 1 < 480) {
        EXPECT_TRUE(same(pixelAtInterface(f, x - 1, y + 16), kBackground)) << x - 1;
    }
    if (x + 31 < 480) {
        EXPECT_TRUE(same(pixelAtInterface(f, x + 31, y + 16), colour)) << "right edge at " << x + 31;
    }
    if (x + 32 < 480) {
        EXPECT_TRUE(same(pixelAtInterface(f, x + 32, y + 16), kBackground)) << x + 32;
    }
    EXPECT_TRUE(same(pixelAtInterface(f, x + 16, y + 31), colour));
    EXPECT_TRUE(same(pixelAtInterface(f, x + 16, y + 32), kBackground));
}

TEST_F(CompiledTreePixelTest, LayersFollowTheCameraAndTheBatchDrawsTheSameFrames) {
    // Camera corner L; each layer's screen x = L + its offset + its own x:
    //   code 2: round(k L), code 3: round(k (L + O / 2)), code 4: round(k (L + O)).
    struct Case {
        float corner;
        int updates;
        int far, mid, near, walk;
        Rgba walker;
    };
    const Case cases[] = {
        {0, 1, 150, 280, 440, 440, kWhite},
        {-200, 16, 100, 180, 340, 240, kYellow},  // 16 / 60 s: past the first key
        {-400, 32, 50, 80, 240, 40, kWhite},      // and past the second: looped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corner);
        Ref<TEScene> s = scene({c.corner, 0}, c.updates);
        ASSERT_TRUE(s);
        ASSERT_EQ(s->anchor()->position(), (CGPoint{c.corner, 0}));
        std::vector<uint8_t> byNode = draw(s->rootNode(), false);
        expectQuadAt(byNode, c.far, 20, kRed, "far");
        expectQuadAt(byNode, c.mid, 80, kGreen, "mid");
        expectQuadAt(byNode, c.near, 140, kBlue, "near");
        expectQuadAt(byNode, c.walk, 200, c.walker, "walker");

        std::vector<uint8_t> batched = draw(s->rootNode(), true);
        size_t differing = 0;
        for (size_t i = 0; i < byNode.size(); ++i) differing += byNode[i] != batched[i];
        EXPECT_EQ(differing, 0u) << "the batch draws what its nodes draw";
        s->unload();
    }
}

}  // namespace
