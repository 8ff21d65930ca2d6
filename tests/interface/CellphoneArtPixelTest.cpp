// The demo's phone art drawn on the offscreen context under its root at rest:
// each piece lands on the phone-frame pixels the phone's clipping boxes and
// hit tests use, upright in the portrait framebuffer when the screen is
// landscape right and turned half round when it is landscape left.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "InterfaceArt.h"
#include "platform/Image.h"
#include "platform/Settings.h"
#include "scene/NodeArchive.h"
#include "scene/SceneArchive.h"
#include "scene/TEAnchor.h"
#include "scene/TERenderNode.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/GlContext.h"
#include "tests/support/TempDir.h"

namespace {

struct Rgb {
    int r, g, b;
};

class CellphoneArtPixel : public OffscreenRendererTest {
protected:
    void SetUp() override {
        OffscreenRendererTest::SetUp();
        if (!ready()) return;
        std::error_code ec;
        std::filesystem::copy_file(interface_test::demoBundleFile("InterfaceCellphone.dat"),
                                   bundle.file("InterfaceCellphone.dat"), ec);
        ASSERT_FALSE(ec) << "the demo bundle is built with the tests";
        savedBundle = platformSettings().bundlePath;
        platformSettings().bundlePath = bundle.path();
        registerSceneArchiveClasses();
        root = loadNodeArchive<TERenderNode>("InterfaceCellphone");
        ASSERT_NE(root, nullptr);
        ASSERT_NE(root->anchor(), nullptr);
        root->anchor()->setPosition({480, 0});
    }
    void TearDown() override {
        if (root) root->unload();
        root.reset();
        platformSettings().bundlePath = savedBundle;
        OffscreenRendererTest::TearDown();
    }

    // The named pieces drawn in order under the root's transform.
    void draw(const std::vector<std::string>& names) {
        gl::ClearColor(1, 0, 1, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT);
        renderer->loadOrthoProjection();
        renderer->enableBlendNormal();
        root->anchor()->push();
        for (const std::string& name : names) {
            TERenderNode* piece = root->firstChildNamed(name);
            ASSERT_NE(piece, nullptr) << name;
            piece->render();
        }
        root->anchor()->pop();
        EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
        frame = framebuffer->readPixels();
    }
    // The framebuffer at a phone-frame point (origin lower left).
    Rgb at(int x, int y) const {
        if (host.left) x = 319 - x, y = 479 - y;
        const uint8_t* p = &frame[(static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    void expectNear(Rgb got, Rgb want, const char* what) const {
        EXPECT_LE(std::abs(got.r - want.r) + std::abs(got.g - want.g) + std::abs(got.b - want.b), 12)
            << what << ": (" << got.r << ", " << got.g << ", " << got.b << ")";
    }
    void dump(const std::string& name) const {
        std::vector<uint8_t> picture;
        for (int row = 479; row >= 0; --row)
            for (int x = 0; x < 320; ++x) {
                const uint8_t* p = &frame[(static_cast<size_t>(row) * 320 + static_cast<size_t>(x)) * 4];
                picture.insert(picture.end(), {p[0], p[1], p[2], 255});
            }
        const std::string folder = std::string(ADVENTURE_BINARY_DIR) + "/test-dumps";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        EXPECT_TRUE(Image::writePNGFile(folder + "/" + name + ".png", picture.data(), 320, 480, false));
    }

    TempDir bundle;
    std::string savedBundle;
    Ref<TERenderNode> root;
    std::vector<uint8_t> frame;
};

// The body, the home screen with its tab bar and the home button, in both
// landscape orientations.
TEST_F(CellphoneArtPixel, TheHomeScreenLiesOnThePhoneFrame) {
    if (!ready()) return;
    for (bool left : {false, true}) {
        SCOPED_TRACE(left ? "landscape left" : "landscape right");
        host.left = left;
        draw({"Cellphone", "TabBarView", "TabBarPhone"});
        if (!left) dump("cellphone-home");
        expectNear(at(20, 240), {40, 42, 48}, "the body beside the screen");
        expectNear(at(1, 240), {78, 80, 90}, "the rim");
        expectNear(at(161, 55), {30, 31, 36}, "the home button's middle");
        expectNear(at(161 + 19, 55), {90, 92, 100}, "the home button's ring");
        expectNear(at(57, 200), {8, 8, 10}, "the screen's black edge");
        // The first tab highlighted over its key, the second plain.
        const Rgb lit = at(70, 90), plain = at(70 + 49, 90);
        expectNear(plain, {62, 66, 76}, "a tab's key");
        EXPECT_GT(lit.r, plain.r + 40) << "the highlighted tab";
        EXPECT_GT(at(160, 300).b, at(160, 300).r) << "the blue wallpaper";
    }
}

// The keypad's call key, the contact rows at their program-set positions and
// a typed digit at its place in the number, under the glass.
TEST_F(CellphoneArtPixel, KeypadContactsAndDigitsLieWhereTheProgramPutsThem) {
    if (!ready()) return;
    draw({"InfoView", "KeyboardView"});
    dump("cellphone-keypad");
    expectNear(at(70, 104), {60, 170, 80}, "the call key, lower left");
    expectNear(at(200, 280), {62, 66, 76}, "key 3, upper right");
    expectNear(at(160, 350), {36, 70, 130}, "the title band");

    // A contact 60 high from its position: Anna's row at the top of the list.
    root->firstChildNamed("ContactAnna")->ensureAnchor()->setPosition({0, 239});
    root->firstChildNamed("Digit5")->ensureAnchor()->setPosition({-7, 0});
    draw({"Cellphone", "ContactView", "ContactAnna", "Digit5"});
    expectNear(at(240, 245), {250, 250, 250}, "Anna's row");
    expectNear(at(92, 269), {110, 120, 140}, "Anna's picture");
    expectNear(at(240, 200), {250, 250, 250}, "the list below her");
    expectNear(at(149, 327), {238, 242, 230}, "the digit's tile, moved half a digit left");

    draw({"Cellphone", "ContactView", "ContactAnna", "Digit5", "GlassEffect"});
    dump("cellphone-contact");
    expectNear(at(20, 300), {40, 42, 48}, "the body beside the glass");
    EXPECT_GT(at(160, 384).r, 229) << "the glass brightens the top of the bare screen (226)";
}

}  // namespace
