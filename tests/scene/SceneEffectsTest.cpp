// The scene's own effects on the fixed-step clock, drawing into a GL recorder:
// rain parallax and scroll, the dust drift, and the flashlight's geometry,
// switch, light hit and drags.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "EffectsFixtures.h"
#include "engine/GameEngine.h"
#include "platform/Touch.h"
#include "scene/TEAnchor.h"
#include "scene/TERenderMesh.h"

using namespace effects_test;

namespace {

// A call counts when it begins with the prefix, so arguments after it may be left open. A prefix
// that includes the closing bracket matches the whole call.
int countOf(const std::vector<std::string>& calls, const std::string& prefix) {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

// The cast is unchecked: use it for names that the test itself gave to a mesh layer.
TERenderMesh* child(TEScene& scene, const char* name) {
    return static_cast<TERenderMesh*>(scene.rootNode()->firstChildMeshNamed(name));
}

// ---------------------------------------------------------------- rain and dust

// A rain layer: one frame of two full-screen splits unless told otherwise.
Ref<Record> rainLayer(const char* name = "FullScreenRain") {
    return meshNodeRecord(name, {frameRecord(quadSplitRecord({}), quadSplitRecord({}))}, anchorRecord(480, 320));
}

Ref<Record> dustLayer() {
    return meshNodeRecord("FullScreenDust", {frameRecord(quadSplitRecord({}), quadSplitRecord({}))},
                          anchorRecord(480, 320));
}

class RainDust : public testing::Test {
protected:
    // Some frames run before each test so that the clock has a step; the test of the live scene
    // asserts that this step is above 0.
    void SetUp() override { rig.frames(3); }
    mesh_test::EngineClock rig;
    TESceneEffects fx;
};

TEST_F(RainDust, ResetHidesTheLayersAndForgetsTheCorner) {
    // The rain is also found under its mirrored name, as the next line requires.
    Ref<TEScene> scene = sceneWith(960, 320, {rainLayer("FullScreenRainMirrored"), dustLayer()});
    ASSERT_TRUE(scene->meshRain() && scene->meshDust());
    fx.updateRain(*scene, 0.01f);
    fx.updateDust(0.01f);
    // Makes sure there is an offset to forget; otherwise the zero checks below would pass without
    // a reset.
    ASSERT_NE(fx.meshRainTranslate1(), CGPoint{});
    fx.resetLayers(*scene);
    // Alpha 0 keeps the node tree from drawing the layers, which the effects draw themselves with
    // their own offsets.
    EXPECT_EQ(child(*scene, "FullScreenRainMirrored")->alphaFloat(), 0.0f);
    EXPECT_EQ(child(*scene, "FullScreenDust")->alphaFloat(), 0.0f);
    EXPECT_EQ(fx.meshRainTranslate1(), CGPoint{});
    EXPECT_EQ(fx.meshRainTranslate2(), CGPoint{});
    EXPECT_EQ(fx.meshDustTranslate(), CGPoint{});
    // FLT_MAX stands for "no corner saved", as (0, 0) is a valid corner.
    EXPECT_EQ(fx.meshRainOriginSaved().x, FLT_MAX);
    scene->unload();
}

TEST_F(RainDust, RainFollowsTheCameraCornerButNotWhileZooming) {
    Ref<TEScene> scene = sceneWith(960, 640, {rainLayer()});
    fx.resetLayers(*scene);
    TEAnchor* camera = scene->anchor();
    // A power of two keeps the products exact, so the offsets can be compared with ==. The first
    // layer moves at 1200 and -3000 a second, the second twice as fast: 1200 / 64 = 18.75 and
    // -3000 / 64 = -46.875.
    const float dt = 1.0f / 64;  // steps of 18.75, -46.875 and 37.5, -93.75

    fx.updateRain(*scene, dt);  // the first step only saves the corner
    EXPECT_EQ(fx.meshRainOriginSaved(), (CGPoint{0, 0}));
    EXPECT_EQ(fx.meshRainTranslate1(), (CGPoint{18.75f, -46.875f}));
    EXPECT_EQ(fx.meshRainTranslate2(), (CGPoint{37.5f, -93.75f}));

    camera->translate({-10, -20});
    fx.updateRain(*scene, dt);  // 10 x 10 and -4 x 20 of parallax
    EXPECT_EQ(fx.meshRainOriginSaved(), (CGPoint{-10, -20}));
    // The camera's move is taken times -10 across and times 4 down, and added to the second time
    // step: 37.5 + 100 = 137.5 and -93.75 - 80 = -173.75. Both layers get the same parallax; just
    // their speeds differ.
    EXPECT_EQ(fx.meshRainTranslate1(), (CGPoint{2 * 18.75f + 100, -2 * 46.875f - 80}));
    EXPECT_EQ(fx.meshRainTranslate2(), (CGPoint{2 * 37.5f + 100, -2 * 93.75f - 80}));
    EXPECT_EQ(scene->meshRain()->anchor()->position(), (CGPoint{-10, -20})) << "the layer sits at the corner";

    // While zooming: no parallax and no corner; after the zoom the first step only saves.
    camera->zoom(0.55f, {240, 160}, false);
    ASSERT_TRUE(camera->zooming());
    CGPoint before = fx.meshRainTranslate1();
    // The time step still counts during a zoom, so the rain keeps falling. The saved corner is
    // dropped, which keeps the zoom's own shift of the corner from being taken for a scroll.
    fx.updateRain(*scene, dt);
    EXPECT_EQ(fx.meshRainOriginSaved().x, FLT_MAX);
    EXPECT_EQ(fx.meshRainTranslate1(), (CGPoint{before.x + 18.75f, before.y - 46.875f}));
    // The limit of 120 frames turns a zoom that does not end into a failure at the next line
    // instead of a hang.
    for (int i = 0; i < 120 && camera->zooming(); ++i) rig.frame(scene->rootNode());
    ASSERT_FALSE(camera->zooming());
    const CGSize size = camera->size();
    // The screen position of the scene's corner: the camera's position less its anchor's share of
    // the scaled size. With an anchor of 0 it is the position itself.
    const CGPoint corner{camera->position().x - size.width * camera->scale().x * camera->anchor().x,
                         camera->position().y - size.height * camera->scale().y * camera->anchor().y};
    // If the corner had stayed put, a parallax wrongly taken across the zoom would be 0 and go
    // unnoticed.
    ASSERT_NE(corner, (CGPoint{-10, -20})) << "the zoom moved the corner";
    before = fx.meshRainTranslate1();
    fx.updateRain(*scene, dt);
    EXPECT_EQ(fx.meshRainOriginSaved(), corner);
    EXPECT_EQ(fx.meshRainTranslate1(), (CGPoint{before.x + 18.75f, before.y - 46.875f}));
    scene->unload();
}

TEST_F(RainDust, OffsetsStayWrapped) {
    Ref<TEScene> scene = sceneWith(480, 320, {rainLayer(), dustLayer()});
    fx.resetLayers(*scene);
    // Adds up to 2.5 seconds of rain and 100 of dust. The faster rain layer alone would reach x
    // 6000, so it has to wrap several times.
    for (int i = 0; i < 50; ++i) {
        fx.updateRain(*scene, 0.05f);
        fx.updateDust(2.0f);
        for (CGPoint p : {fx.meshRainTranslate1(), fx.meshRainTranslate2(), fx.meshDustTranslate()}) {
            ASSERT_GT(p.x, -1024);
            ASSERT_LT(p.x, 1024);
            ASSERT_GT(p.y, -1024);
            ASSERT_LT(p.y, 1024);
        }
    }
    // 100 s of dust: (-3000, -1000) wrapped.
    TESceneEffects fresh;
    // Dust drifts by -30 and -10 a second. -3000 + 2 x 1024 = -952, while -1000 is still inside
    // the range and stays. Wrapping keeps the sign, so offsets lie between -1024 and 1024 and not
    // between 0 and 1024. Neither a scene nor a reset is needed for this step.
    fresh.updateDust(100);
    EXPECT_EQ(fresh.meshDustTranslate(), (CGPoint{-952, -1000}));
    scene->unload();
}

TEST_F(RainDust, EffectTimeRunsOnlyInTheLiveScene) {
    Ref<TEScene> scene = sceneWith(480, 320, {rainLayer(), dustLayer()});
    fx.resetLayers(*scene);
    // No mode but 1 may advance the offsets. They are summed over the loop, so a slip in one mode
    // would also show in those after it.
    for (int mode : {0, 2, 3, 4}) {
        fx.update(*scene, mode);
        EXPECT_EQ(fx.meshRainTranslate1(), CGPoint{}) << mode;
        EXPECT_EQ(fx.meshDustTranslate(), CGPoint{}) << mode;
    }
    fx.update(*scene, 1);
    const float dt = GameEngine::deltaTime();
    ASSERT_GT(dt, 0);
    EXPECT_FLOAT_EQ(fx.meshRainTranslate1().x, 1200 * dt);
    EXPECT_FLOAT_EQ(fx.meshDustTranslate().x, -30 * dt);
    scene->unload();
}

TEST_F(RainDust, RainDrawsSplitOneTrianglesOnlyWithinEachLayer) {
    const auto quad = mesh_test::quad(0, 0, 480, 320);
    // A quad's index list reaches vertex 3, so three vertices are one too few for it.
    const std::vector<tagGLboVCT> three(quad.begin(), quad.begin() + 3);
    struct Case {
        const char* what;
        std::vector<tagGLboVCT> vertices1, vertices2;
        std::vector<uint16_t> indices1;
        // Texture 21 belongs to layer 1 and 22 to layer 2; an empty list means that nothing is
        // drawn.
        std::vector<GLuint> drawn;  // layer textures bound
    } cases[] = {
        {"both layers", quad, quad, mesh_test::quadIndices(1), {21, 22}},
        {"layer 2 lacks a vertex", quad, three, mesh_test::quadIndices(1), {21}},
        {"layer 1 lacks a vertex", three, quad, mesh_test::quadIndices(1), {22}},
        {"no indices", quad, quad, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Split 2 gets the indices 0, 1, 2, which would fit three vertices. Layer 2 is still
        // dropped in the second case, because both layers are drawn with split 1's indices.
        Ref<TEScene> scene = sceneWith(
            480, 320,
            {meshNodeRecord("FullScreenRain", {frameRecord(splitRecord({}, c.vertices1, c.indices1),
                                                           splitRecord({}, c.vertices2, {0, 1, 2}))})});
        TEMesh* frame = child(*scene, "FullScreenRain")->meshAtIndex(0);
        // The records carry no pictures, so made-up texture names are attached to tell the layers
        // apart in the recorded calls.
        frame->meshSplit1()->setTexture(mesh_test::fakeTexture(1, 21));
        frame->meshSplit2()->setTexture(mesh_test::fakeTexture(1, 22));
        // Binds no texture before recording starts, so that neither layer's bind repeats the
        // current one.
        rig.renderer->bindTexture(0, GL_NEAREST, GL_NEAREST, GL_MODULATE);
        rig.gl.clear();
        fx.renderRain(*scene);
        EXPECT_EQ(rig.gl.count("glDrawElements"), static_cast<int>(c.drawn.size())) << rig.gl.text();
        for (GLuint name : {21u, 22u}) {
            const bool want = std::find(c.drawn.begin(), c.drawn.end(), name) != c.drawn.end();
            EXPECT_EQ(countOf(rig.gl.calls(), "glBindTexture(GL_TEXTURE_2D, " + std::to_string(name) + ")"),
                      want ? 1 : 0)
                << name;
        }
        // Split 1's whole index list is drawn for each layer.
        if (!c.drawn.empty()) {
            // Six indices also for layer 2, whose own list has three.
            EXPECT_EQ(countOf(rig.gl.calls(), "glDrawElements(GL_TRIANGLES, 6, "), static_cast<int>(c.drawn.size()));
        }
        scene->unload();
    }
}

TEST_F(RainDust, RainWithoutOneFrameOfTwoSplitsIsNeitherSteppedNorDrawn) {
    // Makes a fresh record on each call, so that no two frames share a split.
    auto split = [] { return quadSplitRecord({}); };
    struct Case {
        const char* what;
        std::vector<Ref<Object>> frames;
    } cases[] = {
        {"two frames", {frameRecord(split(), split()), frameRecord(split(), split())}},
        {"no second split", {frameRecord(split())}},
        {"no frame", {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<TEScene> scene = sceneWith(480, 320, {meshNodeRecord("FullScreenRain", std::move(c.frames))});
        // The layer is found in each case, so it is the shape of its frames that has to stop the
        // step and the drawing.
        ASSERT_TRUE(scene->meshRain());
        fx.resetLayers(*scene);
        fx.updateRain(*scene, 0.1f);
        EXPECT_EQ(fx.meshRainTranslate1(), CGPoint{});
        rig.gl.clear();
        fx.render(*scene);
        EXPECT_EQ(rig.gl.count("glDrawElements"), 0);
        scene->unload();
    }
}

TEST_F(RainDust, LayersAnimateByTheTextureMatrixAlone) {
    Ref<TEScene> scene = sceneWith(960, 320, {rainLayer(), dustLayer()});
    fx.resetLayers(*scene);
    TEMesh* rain = child(*scene, "FullScreenRain")->meshAtIndex(0);
    TEMesh* dust = child(*scene, "FullScreenDust")->currentMesh();
    ASSERT_TRUE(dust);
    const std::vector<uint8_t> rainBytes = rain->meshSplit1()->bufferData().toVector();
    const std::vector<uint8_t> dustBytes = dust->meshSplit1()->bufferData().toVector();
    // Uploads made while loading are dropped from the record; from here on a single buffer upload
    // is a failure.
    rig.gl.clear();
    for (int i = 0; i < 10; ++i) {
        rig.frame();
        // Moving the camera brings in the parallax as well, so both sources of movement have to
        // work without touching the vertices.
        scene->anchor()->translate({-3, 0});
        fx.update(*scene, 1);
        fx.render(*scene);
    }
    EXPECT_EQ(rig.gl.count("glBufferData") + rig.gl.count("glBufferSubData"), 0);
    EXPECT_EQ(rain->meshSplit1()->bufferData().toVector(), rainBytes);
    EXPECT_EQ(dust->meshSplit1()->bufferData().toVector(), dustBytes);
    // Per frame: two rain layers and the dust, each under its own texture translation.
    EXPECT_EQ(rig.gl.count("glDrawElements"), 30);
    EXPECT_EQ(countOf(rig.gl.calls(), "glMatrixMode(GL_TEXTURE)"), 30);
    char last[96];
    std::snprintf(last, sizeof last, "glTranslatef(%g, %g, 0)", static_cast<double>(fx.meshDustTranslate().x),
                  static_cast<double>(fx.meshDustTranslate().y));
    // The dust's offset differs in each frame, so the text of the last one may occur just once.
    EXPECT_EQ(countOf(rig.gl.calls(), last), 1) << "the dust's own offset";
    scene->unload();
}

// ---------------------------------------------------------------- flashlight

class Flashlight : public testing::Test {
protected:
    // Steps the clock before the flashlight is loaded, as for the rain.
    void SetUp() override { rig.frames(2); }
    void TearDown() override {
        // Empty when a test failed before load.
        if (scene) scene->unload();
    }

    // A scene "Crates" of width w with a picture layer, and its flashlight.
    void load(float w = 1200, const TorchPictures& pictures = smallPictures(), const TorchArchiveOptions& options = {}) {
        // Written on each call, so a test can load again with other pictures or with parts left
        // out.
        bundle.write("CratesFlashLight.dat", torchArchive(pictures, options));
        scene = sceneWith(w, 320,
                          {meshNodeRecord("Picture", {frameRecord(quadSplitRecord({}))}), rainLayer()});
        // Captures just what loadTorch reports, for the tests that look into log.
        testing::internal::CaptureStderr();
        fx.loadTorch(*scene, "Crates", mesh_test::meshRegistry());
        log = testing::internal::GetCapturedStderr();
    }
    void switchOn(bool on = true) {
        // The variable and the refresh go together, since the effects do not notice the variable
        // by themselves here.
        vars.values["flashlightswitchedon"] = on ? "1" : "0";
        fx.torchRefreshFromVariables(*scene);
    }
    // Scrolls the picture by moving the camera by -o.
    void scroll(float o) { fx.torchMove(*scene, {-o, 0}, nullptr, true); }
    // A finger that was at `from` (screen points) and moved by `by`.
    static Ref<Touch> finger(CGPoint from, CGPoint by) {
        // The touch starts at time 0 and moves at 0.1, which gives it both a previous and a
        // current location. The hit test uses the previous one.
        auto t = makeRef<Touch>(viewPoint(from), 0.0);
        t->moveTo(viewPoint({from.x + by.x, from.y + by.y}), 0.1);
        return t;
    }
    // Valid after a successful load; without a flashlight the block is null.
    const TESceneEffects::TorchBuffers& b() const { return *fx.torchMemory(); }

    mesh_test::EngineClock rig;
    mesh_test::Variables vars;
    Bundle bundle;
    Ref<TEScene> scene;
    TESceneEffects fx;
    std::string log;
};

// The corner values of one part's rectangle. Positions and coordinates are whole numbers, with
// 1024 units across a picture or the mask, so values below 0 or above 1024 lie outside it.
struct Quad {
    int x0, x1;       // screen x of the left and right edge
    int u0, u1;       // picture u at those edges
    int v0, v1;       // picture v at y 0 and at y H
    int mu0, mu1;     // mask u
    int mv0, mv1;     // mask v
};

void expectQuad(const tagGLVertex (&vertex)[4], const tagGLTexCoord (&picture)[4], const tagGLTexCoord (&mask)[4],
                const Quad& q) {
    // Corner order is left and right at y 0, then left and right at y 320. The index list 0, 1, 2,
    // 2, 1, 3 turns these into two triangles with a common edge from 1 to 2.
    const int xs[4] = {q.x0, q.x1, q.x0, q.x1}, ys[4] = {0, 0, 320, 320};
    const int us[4] = {q.u0, q.u1, q.u0, q.u1}, vs[4] = {q.v0, q.v0, q.v1, q.v1};
    const int mus[4] = {q.mu0, q.mu1, q.mu0, q.mu1}, mvs[4] = {q.mv0, q.mv0, q.mv1, q.mv1};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vertex[i].x, xs[i]);
        EXPECT_EQ(vertex[i].y, ys[i]);
        EXPECT_EQ(vertex[i].z, 0);
        EXPECT_EQ(picture[i].u, us[i]);
        EXPECT_EQ(picture[i].v, vs[i]);
        EXPECT_EQ(mask[i].u, mus[i]);
        EXPECT_EQ(mask[i].v, mvs[i]);
    }
}

TEST_F(Flashlight, LoadTakesTheFivePicturesAndHidesTheScene) {
    load();
    EXPECT_EQ(fx.torchScene(), TESceneEffects::kTorchOff);
    EXPECT_NE(log.find("load FlashLight = "), std::string::npos) << log;
    Texture2D* pictures[] = {fx.textureTorchPart1Dark(), fx.textureTorchPart1Light(), fx.textureTorchPart2Dark(),
                             fx.textureTorchPart2Light(), fx.textureTorchMask()};
    for (Texture2D* t : pictures) ASSERT_TRUE(t);
    EXPECT_EQ(fx.textureTorchPart2Dark()->pixelsWide(), 512u);
    EXPECT_EQ(fx.textureTorchMask()->pixelFormat(), Texture2D::kFormatA8);
    EXPECT_EQ(fx.torchCenter(), (CGPoint{240, 160}));
    // The flashlight draws the picture itself, so the node tree must not draw it again on top. The
    // rain is hidden for the same reason.
    EXPECT_EQ(child(*scene, "Picture")->alphaFloat(), 0.0f);
    EXPECT_EQ(child(*scene, "FullScreenRain")->alphaFloat(), 0.0f);
    const uint16_t quadIndices[6] = {0, 1, 2, 2, 1, 3};
    EXPECT_TRUE(std::equal(quadIndices, quadIndices + 6, b().torchIndices1));
    EXPECT_TRUE(std::equal(quadIndices, quadIndices + 6, b().torchIndices2));

    // A second load keeps the one block.
    const TESceneEffects::TorchBuffers* block = fx.torchMemory();
    fx.loadTorch(*scene, "Crates", mesh_test::meshRegistry());
    EXPECT_EQ(fx.torchMemory(), block);

    fx.unload();
    EXPECT_EQ(fx.torchScene(), TESceneEffects::kTorchNone);
    EXPECT_FALSE(fx.torchMemory());
    EXPECT_FALSE(fx.textureTorchMask());
    // A second unload and a draw after it are allowed and do nothing.
    fx.unload();
    rig.gl.clear();
    fx.renderTorch();
    EXPECT_EQ(rig.gl.count("glDrawElements"), 0);
}

TEST_F(Flashlight, AnArchiveLackingAPictureGivesNoFlashlight) {
    struct Case {
        std::string part;
        bool wholeChild;
    };
    std::vector<Case> cases;
    // Each part is tried twice, once with its whole node missing and once with the node there but
    // no texture.
    for (const char* part : kTorchParts) cases.push_back({part, true}), cases.push_back({part, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part + (c.wholeChild ? " left out" : " without texture"));
        TorchArchiveOptions options;
        (c.wholeChild ? options.missingChild : options.missingTexture).insert(c.part);
        // Lets go of the scene that the round before has already unloaded.
        scene.reset();
        load(1200, smallPictures(), options);
        EXPECT_EQ(fx.torchScene(), TESceneEffects::kTorchNone);
        // Loading is all or nothing: one missing part and no block or texture is kept, not even
        // those that were found.
        EXPECT_FALSE(fx.torchMemory());
        EXPECT_FALSE(fx.textureTorchPart1Dark());
        EXPECT_EQ(child(*scene, "Picture")->alphaFloat(), 1.0f) << "the tree draws the scene";
        EXPECT_NE(log.find("load FlashLight"), std::string::npos);
        EXPECT_NE(log.find(c.part), std::string::npos) << log;
        // Switching on must not wake a flashlight that was not loaded; the state stays kTorchNone
        // and not kTorchOff.
        switchOn();
        EXPECT_EQ(fx.torchScene(), TESceneEffects::kTorchNone);
        rig.gl.clear();
        fx.renderTorch();
        EXPECT_EQ(rig.gl.count("glDrawElements"), 0);
        scene->unload();
    }
    // No archive at all.
    scene = sceneWith(1200, 320, {meshNodeRecord("Picture", {frameRecord(quadSplitRecord({}))})});
    testing::internal::CaptureStderr();
    fx.loadTorch(*scene, "Nowhere", mesh_test::meshRegistry());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("NowhereFlashLight"), std::string::npos);
    EXPECT_EQ(fx.torchScene(), TESceneEffects::kTorchNone);
}

TEST_F(Flashlight, QuadsFollowTheScroll) {
    load(1200);
    // Pictures 1024 (part 1) and 512 (part 2) wide, 1024 high; mask 256 square
    // centred at (240, 160); crate state 0 (band top 688): mask u = 4 (x - 112), v from 4 x 288 down by 4 x 320.
    struct Case {
        // Part 1 shows 608 columns, so at scroll 200 the seam is at 608 - 200 = 408. Its u starts
        // at 16 + 200 = 216 and ends at 216 + 408 = 624. Part 2 is half as wide, so its u counts
        // double: 2 x 16 = 32 at the seam and 32 + 2 x 72 = 176 at 480. At scroll 700 it starts at
        // 2 x (16 + 700 - 608) = 216.
        float o;
        bool part1, part2;
        Quad q1, q2;
    } cases[] = {
        {0, true, false, {0, 480, 16, 496, 336, 16, -448, 1472, 1152, -128}, {}},
        {200, true, true, {0, 408, 216, 624, 336, 16, -448, 1184, 1152, -128},
         {408, 480, 32, 176, 336, 16, 1184, 1472, 1152, -128}},
        {700, false, true, {}, {0, 480, 216, 1176, 336, 16, -448, 1472, 1152, -128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.o);
        // scroll takes a difference, so the current scroll is subtracted to land on the case's
        // value.
        scroll(c.o - fx.torchScroll());
        ASSERT_EQ(fx.torchScroll(), c.o);
        EXPECT_EQ(fx.torchPart1Visible(), c.part1);
        EXPECT_EQ(fx.torchPart2Visible(), c.part2);
        // The numbers of a part that is out of view are left unchecked, as it is not drawn.
        if (c.part1) expectQuad(b().torchVertex1, b().torchTexCoordColor1, b().torchTexCoordMask1, c.q1);
        if (c.part2) expectQuad(b().torchVertex2, b().torchTexCoordColor2, b().torchTexCoordMask2, c.q2);
    }
    // The scroll is held inside the scene: 1200 - 480 at most, 0 at least.
    scroll(900);
    EXPECT_EQ(fx.torchScroll(), 720);
    scroll(-2000);
    EXPECT_EQ(fx.torchScroll(), 0);
}

TEST_F(Flashlight, ANarrowSceneNeverScrolls) {
    // At 400 wide the upper limit would be 400 - 480 = -80; the scroll must stay at 0 and not go
    // negative.
    load(400);
    scroll(50);
    EXPECT_EQ(fx.torchScroll(), 0);
    EXPECT_TRUE(fx.torchPart1Visible());
    EXPECT_FALSE(fx.torchPart2Visible());
}

TEST_F(Flashlight, CoordinatesDropTheirFractionTowardZero) {
    load();
    // The light has to be on for a finger to move it; otherwise the drag would go to the picture.
    switchOn();
    // The light dragged by 0.3 puts the mask origin at 128 - 240.3 = -112.3.
    fx.torchMove(*scene, {0.3f, 0}, finger({240, 160}, {0.3f, 0}).get(), true);
    ASSERT_FLOAT_EQ(fx.torchCenter().x, 240.3f);
    // 4 x -112.3 = -449.2 becomes -449, where rounding down would give -450. At the right edge 4 x
    // (480 - 112.3) = 1470.8 becomes 1470, where rounding to nearest would give 1471. The pair
    // rules out both.
    EXPECT_EQ(b().torchTexCoordMask1[0].u, -449) << "-449.2";
    EXPECT_EQ(b().torchTexCoordMask1[1].u, 1470) << "1470.8";
}

TEST_F(Flashlight, CrateStateSelectsTheBand) {
    load();
    struct Case {
        const char* state;
        int stored, bandTop;
    } cases[] = {{"0", 0, 688}, {"1", 1, 352}, {"2", 2, 16}, {"7", 2, 16}, {"-3", 0, 688}};
    // States outside 0 to 2 are held at the nearer end, so "7" acts as 2 and "-3" as 0. Each state
    // moves the band by 336.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        vars.values["vuzirercratestate"] = c.state;
        fx.updateTorch(*scene, 1.0f / 60);
        EXPECT_EQ(fx.torchCrateState(), c.stored);
        // v runs against y: for state 1 it is 1024 - 352 = 672 at y 0 and 672 - 320 = 352 at y
        // 320.
        EXPECT_EQ(b().torchTexCoordColor1[0].v, 1024 - c.bandTop);
        EXPECT_EQ(b().torchTexCoordColor1[2].v, 1024 - c.bandTop - 320);
    }
}

TEST_F(Flashlight, SwitchFollowsTheVariable) {
    load();
    struct Case {
        const char* value;
        // 2 is on and 1 is off. The value "2" gives off, so a nonzero number is not enough.
        unsigned state;
    } cases[] = {{"1", 2}, {"0", 1}, {"2", 1}, {"1", 2}};
    for (const Case& c : cases) {
        vars.values["flashlightswitchedon"] = c.value;
        fx.torchRefreshFromVariables(*scene);
        EXPECT_EQ(fx.torchScene(), c.state) << c.value;
    }
}

TEST_F(Flashlight, LightIsHitWithinItsRadiusOnlyWhileOn) {
    load(960);
    struct Case {
        CGPoint from;
        // Distances from (240, 160): 100 for the first two points, the second by 60 and 80 across
        // and down, and 101 for the others. The radius of 100 itself still counts as a hit.
        bool light;
    } cases[] = {{{340, 160}, true}, {{300, 240}, true}, {{341, 160}, false}, {{240, 59}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x << ", " << c.from.y);
        switchOn(false);
        EXPECT_FALSE(fx.touchTorchLight(c.from));
        switchOn(true);
        EXPECT_EQ(fx.touchTorchLight(c.from), c.light);

        // The same test decides what a drag from there moves.
        const CGPoint center = fx.torchCenter();
        const float o = fx.torchScroll();
        // A drag that starts on the light moves the centre and leaves the scroll; one that starts
        // elsewhere scrolls by the opposite amount and leaves the centre.
        fx.torchMove(*scene, {-20, 0}, finger(c.from, {-20, 0}).get(), true);
        EXPECT_EQ(fx.torchCenter().x, c.light ? center.x - 20 : center.x);
        EXPECT_EQ(fx.torchScroll(), c.light ? o : o + 20);
        // Undoes the drag so that the next case again measures from (240, 160). The light's finger
        // starts where the last one ended; the picture needs no finger.
        fx.torchMove(*scene, {20, 0}, c.light ? finger({c.from.x - 20, c.from.y}, {20, 0}).get() : nullptr, true);
    }
}

TEST_F(Flashlight, CentreIsHeldAwayFromTheEdges) {
    load();
    switchOn();
    // Asks for (10, 300). The centre keeps 65 from each edge, which gives x 65 and y 320 - 65 =
    // 255. The second drag overshoots the opposite corner: 480 - 65 = 415 and 65.
    fx.torchMove(*scene, {-230, 140}, finger({240, 160}, {-230, 140}).get(), true);
    EXPECT_EQ(fx.torchCenter(), (CGPoint{65, 255}));
    fx.torchMove(*scene, {500, -500}, finger({65, 255}, {500, -500}).get(), true);
    EXPECT_EQ(fx.torchCenter(), (CGPoint{415, 65}));
}

TEST_F(Flashlight, TouchVariableIsWrittenWhenItChanges) {
    struct CountingVariables : mesh_test::Variables {
        void setVariable(const std::string& name, const std::string& value) override {
            // Notes the write before storing it, so repeated writes of an unchanged value would be
            // seen.
            writes.push_back(name + "=" + value);
            Variables::setVariable(name, value);
        }
        using Variables::setVariable;
        std::vector<std::string> writes;
    };
    load();
    CountingVariables counting;  // installed over the fixture's store
    // The new store starts without the fixture's values, so the switch has to be set again.
    counting.values["flashlightswitchedon"] = "1";
    fx.torchRefreshFromVariables(*scene);
    // The hits run yes, yes, no, no, yes. Five calls must give three writes, one for each change,
    // the first hit included.
    for (CGPoint p : {CGPoint{250, 170}, CGPoint{260, 150}, CGPoint{10, 10}, CGPoint{20, 10}, CGPoint{240, 160}})
        fx.torchPreZoneUnderLocation(*scene, p);
    EXPECT_EQ(counting.writes, (std::vector<std::string>{"touchflashlight=1", "touchflashlight=0",
                                                         "touchflashlight=1"}));
    counting.values["flashlightswitchedon"] = "0";
    fx.torchRefreshFromVariables(*scene);
    // The same point was a hit just before, so this checks that the switch alone turns the answer
    // to 0.
    fx.torchPreZoneUnderLocation(*scene, {240, 160});
    EXPECT_EQ(counting.values["touchflashlight"], "0") << "no light while off";
}

TEST_F(Flashlight, TwoFingersDragLightAndPictureApart) {
    load(960);
    switchOn();
    // One finger on the light, the other on the picture.
    fx.torchMultiTouch1(*scene, finger({240, 160}, {10, 5}).get(), finger({400, 60}, {-30, 0}).get());
    EXPECT_EQ(fx.torchCenter(), (CGPoint{250, 165}));
    EXPECT_EQ(fx.torchScroll(), 30);
    EXPECT_EQ(b().torchVertex1[1].x, 480);
    EXPECT_EQ(b().torchTexCoordColor1[0].u, 16 + 30) << "rebuilt";

    // Both on the light: the first moves it, the second is not added.
    fx.torchMultiTouch1(*scene, finger({250, 165}, {10, 0}).get(), finger({260, 160}, {20, 0}).get());
    // x is 250 + 10; adding the second finger as well would give 280.
    EXPECT_EQ(fx.torchCenter(), (CGPoint{260, 165}));
    EXPECT_EQ(fx.torchScroll(), 30);
    // Both on the picture: it moves once.
    fx.torchMultiTouch1(*scene, finger({20, 20}, {-10, 0}).get(), finger({30, 300}, {-40, 0}).get());
    // 30 + 10, from the first finger; the second finger's 40 is not added.
    EXPECT_EQ(fx.torchScroll(), 40);

    // A finger that did not move, or is not in the moved phase, moves nothing.
    auto still = makeRef<Touch>(viewPoint({240, 160}), 0.0);
    still->stay(0.1);
    fx.torchMultiTouch1(*scene, still.get(), finger({20, 20}, {0, 0}).get());
    // Missing fingers are accepted and move nothing.
    fx.torchMultiTouch1(*scene, nullptr, nullptr);
    EXPECT_EQ(fx.torchCenter(), (CGPoint{260, 165}));
    EXPECT_EQ(fx.torchScroll(), 40);
}

TEST_F(Flashlight, FlickerAlphaStaysWithinItsSwing) {
    load();
    int lowest = 255, highest = 0;
    for (int i = 0; i < 240; ++i) {
        // Alternates between the live mode and mode 2, because the flicker, unlike rain and dust,
        // does not stop outside the live scene.
        fx.update(*scene, i % 2 ? 1 : 2);  // in every render mode
        lowest = std::min<int>(lowest, fx.torchFlickerAlpha());
        highest = std::max<int>(highest, fx.torchFlickerAlpha());
    }
    // Bounds on both sides: over 240 steps the alpha must come down to about 90 percent of 255,
    // which is 229.5, without going below it, and must also get back to full.
    EXPECT_GE(lowest, 229);
    EXPECT_LE(lowest, 230);
    EXPECT_GE(highest, 254);
    EXPECT_LE(highest, 255);
}

TEST_F(Flashlight, AtMostFourDrawsAFrame) {
    load(1200);
    // The lit colour must differ from the full white set at the end of the draw, or the count of
    // lit colour calls below would include that one.
    fx.updateTorch(*scene, 0.1f);  // a flicker below full
    ASSERT_LT(fx.torchFlickerAlpha(), 255);
    struct Case {
        float o;
        bool on;
        // One dark draw for each visible part, and one lit draw more for each while the light is
        // on. Scroll 0 shows part 1, scroll 200 both parts and scroll 700 part 2.
        int draws;
    } cases[] = {{0, false, 1}, {0, true, 2}, {200, false, 2}, {200, true, 4}, {700, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.o << (c.on ? " on" : " off"));
        scroll(c.o - fx.torchScroll());
        switchOn(c.on);
        rig.gl.clear();
        fx.renderTorch();
        EXPECT_EQ(rig.gl.count("glDrawElements"), c.draws);
        // The mask needs a second texture unit, which is turned to once for each lit draw and not
        // at all while the light is off.
        EXPECT_EQ(countOf(rig.gl.calls(), "glActiveTexture(GL_TEXTURE1)"), c.on ? c.draws / 2 : 0);
        if (c.on) {
            char lit[64];
            std::snprintf(lit, sizeof lit, "glColor4ub(255, 255, 255, %d)", fx.torchFlickerAlpha());
            // The flicker colour is set once even when both parts are lit. Afterwards the colour
            // goes back to opaque white, so that whatever is drawn next is not dimmed.
            EXPECT_EQ(countOf(rig.gl.calls(), lit), 1);
            EXPECT_EQ(rig.gl.calls().back(), "glColor4ub(255, 255, 255, 255)");
        }
    }
}

}  // namespace
