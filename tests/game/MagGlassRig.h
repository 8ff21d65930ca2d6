#pragma once
// An engine with the game's flow controller and finger cursor drawing into an
// offscreen framebuffer (or a GL recorder), a bundle holding a "GlassMask"
// archive of the chosen kind, and a test scene: markers around the points
// the glass is asked to magnify, a yellow patch where the lens is drawn.

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "engine/Utility.h"
#include "game/GameEngine_Menu.h"
#include "platform/Clock.h"
#include "platform/EglOffscreen.h"
#include "platform/KeyedArchive.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"
#include "scene/MagGlassSceneAssets.h"
#include "scene/SceneArchive.h"
#include "tests/game/GameDoubles.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/support/TempDir.h"

namespace glass_test {

using mesh_test::quadSplit;
using mesh_test::record;

enum class Mask { Disc, NoMesh, NoFile };

// The "GlassMask" archive: a root "GlassMask" whose mesh "GlassMask" shows an
// A8 128 x 128 disc of radius 62 (or a root without that mesh).
inline Data glassMaskArchive(Mask kind) {
    auto root = record("TERenderNode");
    root->strings["RenderNodeName"] = "GlassMask";
    if (kind == Mask::Disc) {
        std::vector<uint8_t> alpha(128 * 128);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                alpha[static_cast<size_t>(y * 128 + x)] = std::hypot(x + 0.5 - 64, y + 0.5 - 64) <= 62 ? 255 : 0;
        auto texture = record("Texture2D");
        texture->ints["TextureFormat"] = Texture2D::kFormatA8;
        texture->datas["TextureBufferAlphaData"] = Data(alpha.data(), alpha.size());
        texture->ints["TextureBufferAlphaDataSize"] = static_cast<int64_t>(alpha.size());
        texture->ints["TextureSizeWidth"] = 128;
        texture->ints["TextureSizeHeight"] = 128;
        auto split = record("TEMeshSplit");
        split->objects["MeshSplitTexture"] = texture;
        split->datas["MeshSplitBufferData"] = mesh_test::vertexData(mesh_test::quad(0, 0, 128, 128));
        split->datas["MeshSplitIndicesData"] = mesh_test::indexData(mesh_test::quadIndices(1));
        split->ints["MeshSplitPrimitiveCount"] = 6;
        auto mesh = record("TEMesh");
        mesh->objects["MeshMeshSplit1"] = split;
        auto node = record("TERenderMesh");
        node->strings["RenderNodeName"] = "GlassMask";
        node->arrays["RenderMeshArrayOfMesh"] = {mesh};
        root->arrays["RenderNodeChilds"] = {node};
    }
    return *KeyedArchiver::archivedDataWithRootObject(root.get());
}

// A bundle with the orientation in its information list and the mask archive.
class GlassBundle {
public:
    GlassBundle(bool landscapeLeft, Mask mask) {
        const char* orientation =
            landscapeLeft ? "UIInterfaceOrientationLandscapeLeft" : "UIInterfaceOrientationLandscapeRight";
        dir_.write("Info.plist", std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                             "<key>UIInterfaceOrientation</key><string>") +
                                     orientation + "</string></dict></plist>");
        if (mask != Mask::NoFile) {
            Data file = Utility::writeGameData(Utility::kGameDataIdentifier, glassMaskArchive(mask));
            dir_.write("GlassMask.dat", file.view());
        }
        saved_ = platformSettings().bundlePath;
        platformSettings().bundlePath = dir_.path();
        // The launch reads the settings file: never the player's own.
        savedDocuments_ = platformSettings().documentsPath;
        platformSettings().documentsPath = dir_.file("Documents");
    }
    ~GlassBundle() {
        platformSettings().bundlePath = saved_;
        platformSettings().documentsPath = savedDocuments_;
    }

private:
    TempDir dir_;
    std::string saved_, savedDocuments_;
};

// The GL view: the game's frames go into an offscreen framebuffer (or, with
// none, to whatever the recorder answers) and are read back when presented.
class PresentingView : public GLSurfaceView {
public:
    explicit PresentingView(OffscreenFramebuffer* fb) : fb_(fb) {}
    void apply() override {
        if (fb_) fb_->bind();
    }
    // Without keeping frames the drawing is only finished.
    void swapBuffers() override {
        if (fb_ && keepFrames) presented = fb_->readPixels();
        if (!keepFrames) gl::Finish();
    }
    void releaseBuffers() override {}
    void reallocBuffers() override {}
    void layoutIfNeeded() override {}
    void clearToBlack() override {}
    void flush() override {}
    GLuint framebuffer() const override { return fb_ ? fb_->framebuffer() : 5; }
    bool keepFrames = true;
    std::vector<uint8_t> presented;

private:
    OffscreenFramebuffer* fb_;
};

class QuietSound : public SoundEngine {
public:
    void applicationDidFinishLaunching() override {}
    void applicationWillTerminate() override {}
    void update() override {}
};

inline Ref<Texture2D> solid(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> pixels(8 * 8 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = 255;
    }
    return Texture2D::initWithBuffer8888(pixels.data(), static_cast<int>(pixels.size()), {8, 8});
}

// Where the lens is drawn in the scene tests, and the marker groups: red at
// the point, blue 12 to 20 points to its right, green 12 to 20 points above.
constexpr CGPoint kLensLocation{300, 150};
constexpr CGPoint kMarkers[] = {{100, 200}, {34, 286}, {446, 34}};

class GlassRig {
public:
    GlassRig(bool landscapeLeft, Mask mask, OffscreenFramebuffer* fb) : bundle_(landscapeLeft, mask) {
        Clock::setSource(&clock);
        RunLoop::main().reset();
        Utility::OS_resetForTesting();
        registerSceneArchiveClasses();
        MagGlassAssets::install(&MagGlassSceneAssets::shared());
        engine = std::make_unique<GameEngine>([this] { return Ref<FlowController>(makeRef<GameEngine_Menu>(factory)); });
        engine->setSoundEngine(makeRef<QuietSound>());
        view = makeRef<PresentingView>(fb);
        engine->setGlView(view);
        renderer = makeRef<Renderer>();
        engine->setRenderer(renderer.get());
        menu().allocGame();
    }
    ~GlassRig() {
        engine.reset();
        renderer.reset();
        MagGlassAssets::install(nullptr);
        RunLoop::main().reset();
        Clock::setSource(nullptr);
        Utility::OS_resetForTesting();
    }

    GameEngine_Menu& menu() const { return *static_cast<GameEngine_Menu*>(engine->gameEngineMenu()); }
    game_test::FingerDouble& finger() const { return *factory->finger.get(); }

    void showGlass(CGPoint touch, CGPoint lens = kLensLocation) {
        finger().glass = true;
        finger().glassTouchLocation = touch;
        finger().glassLocation = lens;
    }

    // A grey screen, a yellow patch under the lens and the marker groups;
    // `veils` half-transparent white layers over the whole screen first.
    void giveScene(int veils = 0) {
        std::vector<uint8_t> white(8 * 8 * 4, 255);
        for (size_t i = 3; i < white.size(); i += 4) white[i] = 40;
        veil_ = Texture2D::initWithBuffer8888(white.data(), static_cast<int>(white.size()), {8, 8});
        grey_ = solid(128, 128, 128);
        yellow_ = solid(255, 255, 0);
        red_ = solid(255, 0, 0);
        green_ = solid(0, 255, 0);
        blue_ = solid(0, 0, 255);
        std::vector<Ref<TEMeshSplit>> splits = {
            quadSplit(grey_.get(), 0, 0, 480, 320),
            quadSplit(yellow_.get(), static_cast<int>(kLensLocation.x) - 64, static_cast<int>(kLensLocation.y) - 64,
                      static_cast<int>(kLensLocation.x) + 64, static_cast<int>(kLensLocation.y) + 64)};
        for (int i = 0; i < veils; ++i) splits.push_back(quadSplit(veil_.get(), 0, 0, 480, 320));
        for (CGPoint m : kMarkers) {
            const int x = static_cast<int>(m.x), y = static_cast<int>(m.y);
            splits.push_back(quadSplit(red_.get(), x - 4, y - 4, x + 4, y + 4));
            splits.push_back(quadSplit(blue_.get(), x + 12, y - 4, x + 20, y + 4));
            splits.push_back(quadSplit(green_.get(), x - 4, y + 12, x + 4, y + 20));
        }
        // One mesh node per quad, in drawing order, under a plain root.
        auto record = mesh_test::record("TERenderNode");
        for (size_t i = 0; i < splits.size(); ++i)
            record->arrays["RenderNodeChilds"].push_back(mesh_test::record("TERenderMesh"));
        auto sceneRecord = mesh_test::record("TEScene");
        sceneRecord->objects["SceneRootNode"] = record;
        Ref<TEScene> scene = mesh_test::decode<TEScene>(sceneRecord.get());
        TERenderNode* root = scene->rootNode();
        for (size_t i = 0; i < splits.size(); ++i) {
            auto* node = static_cast<TERenderMesh*>(root->childs()[i].get());
            node->setArrayOfMesh({mesh_test::frame(splits[i])});
        }
        root->start();
        menu().setScene(scene);
        menu().setRenderMode(1);
    }

    void frame(double dt = 1.0 / 60) {
        clock.advance(dt);
        engine->update();
    }

    game_test::CallLog calls;
    std::shared_ptr<game_test::DoubleFactory> factory = std::make_shared<game_test::DoubleFactory>(calls);
    ManualClock clock{100.0};
    std::unique_ptr<GameEngine> engine;
    Ref<Renderer> renderer;
    Ref<PresentingView> view;

private:
    GlassBundle bundle_;
    Ref<Texture2D> veil_, grey_, yellow_, red_, green_, blue_;
};

}  // namespace glass_test
