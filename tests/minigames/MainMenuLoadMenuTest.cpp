// The load menu: the slots' places, empty and damaged slots, the load
// question and the zoom into the chosen slot.

#include <cstdlib>

#include "game/TEGameStateSlotInfo.h"
#include "platform/DateText.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/minigames/MainMenuRig.h"

namespace {

using menu_test::BundleSpec;
using menu_test::MainMenuRig;

class MainMenuLoadMenu : public testing::Test {
protected:
    void SetUp() override {
        MENU_RIG_READY(rig);
        rig.skipToMenu();
        m = rig.mainMenu();
    }
    // Opens the load menu as the Load option does, to its open state.
    void open() {
        m->removeMenu();
        m->showLoadMenu();
        EXPECT_EQ(rig.menu().renderMode(), 2);
        EXPECT_EQ(rig.input(), -1);
        ASSERT_GT(rig.framesUntil([&] { return m->backButtonState() == 1; }, 200), 0);
        EXPECT_EQ(rig.input(), 0);
    }
    TEView* slotView(int n) { return rig.engine->viewWithIdent(MiniGameMainMenu::kViewSlotBase + n); }
    TEString* date(int n) {
        return rig.renderer->tileStringEngine()->stringWithIdent(MiniGameMainMenu::kStringDateBase + n);
    }
    TEString* playTime(int n) {
        return rig.renderer->tileStringEngine()->stringWithIdent(MiniGameMainMenu::kStringPlayTimeBase + n);
    }
    void writePreview(int slot, PlistValue value) {
        ASSERT_TRUE(rig.engine->writePropertyList(value, GameEngine_Menu::gameStateSlotInfoFileName(slot)));
    }

    MainMenuRig rig;
    MiniGameMainMenu* m = nullptr;
};

TEST_F(MainMenuLoadMenu, SlotRectangles) {
    const CGPoint corners[] = {{60, 190}, {200, 190}, {340, 190}, {60, 90}, {200, 90}, {340, 90}};
    for (int n = 1; n <= 6; ++n) {
        const CGRect r = MiniGameMainMenu::slotShotRect(n);
        EXPECT_FLOAT_EQ(r.origin.x, corners[n - 1].x) << n;
        EXPECT_FLOAT_EQ(r.origin.y, corners[n - 1].y) << n;
        EXPECT_FLOAT_EQ(r.size.width, 80);
        EXPECT_FLOAT_EQ(r.size.height, 50);
    }
}

TEST_F(MainMenuLoadMenu, AllEmptyNothingCanBeTakenAndBackBringsTheRootList) {
    open();
    EXPECT_FLOAT_EQ(m->saveSlotAlpha(), 1);
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        ASSERT_NE(slotView(n), nullptr);
        EXPECT_FALSE(slotView(n)->enabled());
        EXPECT_TRUE(slotView(n)->hidden());
        ASSERT_NE(date(n), nullptr);
        EXPECT_EQ(date(n)->string(), "French SlotEmpty");
        EXPECT_FALSE(date(n)->hidden());
        ASSERT_NE(playTime(n), nullptr);
        EXPECT_TRUE(playTime(n)->hidden());
        m->slotMenuSlotDidSelect(n);
        EXPECT_EQ(m->slotLoadIndex(), MiniGameMainMenu::kNone);
    }
    EXPECT_FALSE(rig.alert()->active());
    m->buttonBackTouchUpInside();
    EXPECT_EQ(rig.input(), -1);
    ASSERT_GT(rig.untilMenuOpen(200), 0);
    EXPECT_FALSE(m->loadMenuActive());
    EXPECT_EQ(slotView(1), nullptr);
    EXPECT_EQ(date(1), nullptr);
    EXPECT_EQ(rig.menu().renderMode(), 1);
    EXPECT_TRUE(rig.menu().renderingMainMenuString());
    EXPECT_EQ(m->lockUnits(), 0);
}

TEST_F(MainMenuLoadMenu, UsedDamagedAndMissingSlotsThenNoAndYes) {
    PlistDict used;
    used.set("playtime", 3725.0);
    used.set("date", PlistValue(PlistDate{800000000}));
    writePreview(2, PlistValue(std::move(used)));
    writePreview(5, PlistValue(std::string("not a preview")));
    open();
    // Slot 2: used, without a picture; slot 5 is damaged and counts as empty.
    EXPECT_TRUE(slotView(2)->enabled());
    EXPECT_FALSE(slotView(2)->hidden());
    ASSERT_NE(m->slotInfo(2), nullptr);
    EXPECT_FALSE(m->slotInfo(2)->empty());
    EXPECT_EQ(m->slotInfo(2)->screenshot(), nullptr);
    EXPECT_FALSE(playTime(2)->hidden());
    EXPECT_EQ(playTime(2)->string(), rig.menu().playTimeString(3725, false, false));
    // The medium date of the player's language, without the time.
    EXPECT_EQ(date(2)->string(), mediumDateText(PlistDate{800000000}, "French"));
    EXPECT_FALSE(date(2)->string().empty());
    EXPECT_FALSE(date(2)->hidden());
    EXPECT_FALSE(slotView(5)->enabled());
    EXPECT_EQ(date(5)->string(), "French SlotEmpty");

    // No: the menu stays, with no slot remembered.
    m->viewTouchUpInside(slotView(2));
    EXPECT_EQ(m->slotLoadIndex(), 2u);
    ASSERT_GT(rig.framesUntil([&] { return rig.alert()->answering(); }, 400), 0);
    rig.alert()->viewTouchUpInside(rig.engine->viewWithIdent(InterfaceAlertView::kViewNo));
    rig.frames(60);
    EXPECT_EQ(m->slotLoadIndex(), MiniGameMainMenu::kNone);
    EXPECT_TRUE(m->loadMenuActive());
    EXPECT_EQ(m->backButtonState(), 1u);
    EXPECT_EQ(m->lockUnits(), 0);

    // Yes: the zoom, then the load.
    m->viewTouchUpInside(slotView(2));
    ASSERT_GT(rig.framesUntil([&] { return rig.alert()->answering(); }, 400), 0);
    rig.alert()->viewTouchUpInside(rig.engine->viewWithIdent(InterfaceAlertView::kViewYes));
    ASSERT_GT(rig.framesUntil([&] { return m->fullscreenSlotRunning(); }, 200), 0);
    EXPECT_EQ(rig.input(), -1);
    rig.frames(25);
    EXPECT_FLOAT_EQ(m->saveSlotAlpha(), 0) << "the other slots are gone by 0.4 s";
    EXPECT_FLOAT_EQ(date(1)->alpha(), 0);
    rig.frames(36);
    const CGRect full = m->fullscreenSlotRect();
    EXPECT_FLOAT_EQ(full.origin.x, 0);
    EXPECT_FLOAT_EQ(full.origin.y, 0);
    EXPECT_FLOAT_EQ(full.size.width, 480);
    EXPECT_FLOAT_EQ(full.size.height, 320);
    EXPECT_TRUE(m->fullscreenSlotRunning()) << "the full-screen texture comes at 1.1 s";
    ASSERT_GT(rig.framesUntil([&] { return !m->fullscreenSlotRunning(); }, 60), 0);
    EXPECT_FALSE(m->loadMenuActive());
    EXPECT_EQ(m->slotLoadIndex(), MiniGameMainMenu::kNone);
    EXPECT_TRUE(rig.menu().startPathRunning());
    EXPECT_EQ(rig.menu().slotToLoad(), 2);
    EXPECT_EQ(m->lockUnits(), 0);
}

}  // namespace

// ---- Drawing, on Mesa

namespace {

// An 8 x 8 format-4 texture: grey colour, alpha 0 in the left quarter of its
// columns and 255 elsewhere.
Ref<Texture2D> frameTexture() {
    std::vector<uint16_t> colour(64, 0x8410);
    std::vector<uint8_t> alpha(64, 255);
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 2; ++col) alpha[static_cast<size_t>(row * 8 + col)] = 0;
    return Texture2D::initWithBuffer5658(colour.data(), 128, alpha.data(), 64, {8, 8});
}

// A saved preview as the framebuffer holds it: red in the first four
// columns, blue in the others, green added in the first four rows.
Ref<Texture2D> screenshotTexture() {
    std::vector<uint8_t> rgba(8 * 8 * 4);
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            uint8_t* p = &rgba[static_cast<size_t>(row * 8 + col) * 4];
            p[0] = col < 4 ? 255 : 0;
            p[1] = row < 4 ? 255 : 0;
            p[2] = col < 4 ? 0 : 255;
            p[3] = 255;
        }
    return Texture2D::initWithBuffer8888(rgba.data(), static_cast<int>(rgba.size()), {8, 8});
}

Ref<TERenderMesh> artMesh(Ref<Texture2D> texture, CGSize size) {
    auto mesh = makeRef<TERenderMesh>();
    mesh->setAnchor(makeRef<TEAnchor>());
    mesh->anchor()->setSize(size);
    mesh->setArrayOfMesh({mesh_test::frame(mesh_test::quadSplit(texture.get(), 0, 0, static_cast<int>(size.width),
                                                                 static_cast<int>(size.height)))});
    mesh->startAnim(nullptr);
    return mesh;
}

struct Rgb {
    int r, g, b;
};
// The landscape drawing-space pixel (x, y) of the portrait framebuffer.
Rgb landscapePixel(int x, int y) {
    uint8_t p[4] = {};
    gl::ReadPixels(y, 480 - 1 - x, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}
bool near(Rgb a, Rgb b, int tolerance = 40) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

}  // namespace

class MainMenuLoadMenuDraw : public MainMenuLoadMenu {
protected:
    void SetUp() override {
        MainMenuLoadMenu::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The snapshot of render mode 2 binds framebuffer 0 again when it has no view.
        gl::GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
        frameArt = artMesh(frameTexture(), {80, 50});
        m->setSlotArt(frameArt, artMesh(screenshotTexture(), {80, 50}), nullptr, nullptr);
    }
    void clear() {
        gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(framebuffer));
        gl::Viewport(0, 0, 320, 480);
        gl::ClearColor(0, 0, 0, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT);
        rig.renderer->loadOrthoProjection();
    }
    Ref<TERenderMesh> frameArt;
    GLint framebuffer = 0;
};

TEST_F(MainMenuLoadMenuDraw, TheScreenshotIsUprightAndCutByTheFramesAlpha) {
    auto info = makeRef<TEGameStateSlotInfo>();
    info->setEmpty(false);
    info->setScreenshot(screenshotTexture());
    const CGRect r{{100, 100}, {200, 100}};
    clear();
    m->renderSlotScreenshot(info.get(), r, 1, 1, true);
    // The first columns of the stored picture are the bottom, its first rows the right.
    EXPECT_TRUE(near(landscapePixel(180, 120), {255, 0, 0}));
    EXPECT_TRUE(near(landscapePixel(280, 120), {255, 255, 0}));
    EXPECT_TRUE(near(landscapePixel(180, 180), {0, 0, 255}));
    EXPECT_TRUE(near(landscapePixel(280, 180), {0, 255, 255}));
    // The frame's transparent left quarter lets the background through.
    EXPECT_TRUE(near(landscapePixel(120, 120), {0, 0, 0}));
    EXPECT_TRUE(near(landscapePixel(120, 180), {0, 0, 0}));
    // Outside the rectangle nothing is drawn.
    EXPECT_TRUE(near(landscapePixel(310, 150), {0, 0, 0}));

    // Without the mask the whole rectangle shows the picture.
    clear();
    m->renderSlotScreenshot(info.get(), r, 1, 1, false);
    EXPECT_TRUE(near(landscapePixel(120, 120), {255, 0, 0}));

    // Half alpha: half the colour over black.
    clear();
    m->renderSlotScreenshot(info.get(), r, 0.5f, 1, true);
    EXPECT_TRUE(near(landscapePixel(180, 120), {128, 0, 0}));
    EXPECT_TRUE(near(landscapePixel(120, 120), {0, 0, 0}));
}

TEST_F(MainMenuLoadMenuDraw, EmptyAndPictureLessSlotsDrawTheEmptyArtTheIconOnlyForPlayTimes) {
    PlistDict used;
    used.set("playtime", 60.0);
    writePreview(3, PlistValue(std::move(used)));
    // The timer icon: a plain white 16 x 16 quad centred on its position.
    std::vector<uint8_t> white(16 * 16 * 4, 255);
    Ref<TERenderMesh> timer =
        artMesh(Texture2D::initWithBuffer8888(white.data(), static_cast<int>(white.size()), {16, 16}), {16, 16});
    timer->anchor()->setAnchor({0.5f, 0.5f});
    m->setSlotArt(frameArt, artMesh(screenshotTexture(), {80, 50}), nullptr, timer);
    open();
    clear();
    m->renderLoadMenu();
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        const CGRect r = MiniGameMainMenu::slotShotRect(n);
        const int x = static_cast<int>(r.origin.x), y = static_cast<int>(r.origin.y);
        // The empty-slot art, with its own texture coordinates: its first
        // columns at the left, its first rows at the top.
        EXPECT_TRUE(near(landscapePixel(x + 10, y + 40), {255, 255, 0}));
        EXPECT_TRUE(near(landscapePixel(x + 70, y + 10), {0, 0, 255}));
        // The timer icon stands only at the used slot's play time.
        EXPECT_EQ(near(landscapePixel(x + 14, y - 28), {255, 255, 255}), n == 3);
    }
}
