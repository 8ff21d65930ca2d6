// The language page: the flags' layout, the first start on black and the page
// from the extras list over the blurred street.

#include <cstdlib>

#include "scene/TEAnchor.h"
#include "tests/minigames/MainMenuRig.h"

namespace {

using menu_test::BundleSpec;
using menu_test::MainMenuRig;

TEST(MainMenuLanguage, FlagLayout) {
    struct Case {
        size_t n;
        float fw;
        std::vector<float> xs;
    };
    const std::vector<Case> cases = {
        {0, 64, {}},
        {1, 64, {240}},
        // fw + 20 = 84 apart would be under 100: 100 apart.
        {2, 64, {190, 290}},
        {2, 90, {185, 295}},
        {3, 64, {156, 240, 324}},
        {3, 100, {120, 240, 360}},
        // The span stops at W - fw.
        {3, 200, {100, 240, 380}},
    };
    for (const Case& c : cases) {
        const std::vector<CGPoint> at = MiniGameMainMenu::flagPositions(c.n, c.fw, 480, 320);
        ASSERT_EQ(at.size(), c.xs.size()) << c.n << " flags " << c.fw;
        for (size_t k = 0; k < at.size(); ++k) {
            EXPECT_FLOAT_EQ(at[k].x, c.xs[k]) << c.n << " flags " << c.fw << " #" << k;
            EXPECT_FLOAT_EQ(at[k].y, 160);
        }
    }
    // Eleven languages: ten flags, spaced as for eleven.
    const std::vector<CGPoint> eleven = MiniGameMainMenu::flagPositions(11, 20, 480, 320);
    ASSERT_EQ(eleven.size(), 10u);
    EXPECT_FLOAT_EQ(eleven[0].x, 240 - 200);
    EXPECT_FLOAT_EQ(eleven[9].x, 240 - 200 + 9 * 40);
}

// A flag mesh with its anchor's size.
Ref<TERenderMesh> flagMesh(float w, float h) {
    auto mesh = makeRef<TERenderMesh>();
    mesh->setAnchor(makeRef<TEAnchor>());
    mesh->anchor()->setSize({w, h});
    return mesh;
}

TEST(MainMenuLanguage, TheFirstStartAsksOnBlackAndTheNoticeComesInTheChosenLanguage) {
    BundleSpec spec;
    spec.languages = {"English", "French"};
    spec.flagArt = true;
    MainMenuRig rig(spec);
    MENU_RIG_READY(rig);
    ASSERT_GT(rig.untilShown(), 0);
    MiniGameMainMenu* m = rig.mainMenu();
    ASSERT_EQ(m->state(), MiniGameMainMenu::kStateLanguage);
    EXPECT_TRUE(m->menuLanguageActive());
    EXPECT_EQ(m->backButtonState(), 0u) << "no back button at the first start";
    EXPECT_EQ(rig.input(), 0);
    EXPECT_EQ(rig.menu().renderMode(), 1);
    // One flag view per language, sized by the French art.
    TEView* english = rig.engine->viewWithIdent(MiniGameMainMenu::kViewFirstFlag);
    TEView* french = rig.engine->viewWithIdent(MiniGameMainMenu::kViewFirstFlag + 1);
    ASSERT_NE(english, nullptr);
    ASSERT_NE(french, nullptr);
    EXPECT_EQ(french->size().width, 40);
    EXPECT_FLOAT_EQ(english->position().x, 190);
    EXPECT_FLOAT_EQ(french->position().x, 290);
    EXPECT_EQ(rig.engine->viewWithIdent(MiniGameMainMenu::kViewFirstFlag + 2), nullptr);
    EXPECT_EQ(french->soundViewTouchUpInside(), 3);
    TEView* blocker = rig.engine->viewWithIdent(MiniGameMainMenu::kViewLanguageBlocker);
    ASSERT_NE(blocker, nullptr);
    EXPECT_FALSE(blocker->enabled());

    m->viewTouchUpInside(french);
    EXPECT_EQ(rig.input(), -1);
    // A second tap while the page leaves does nothing more.
    m->viewTouchUpInside(english);
    ASSERT_TRUE(rig.engine->fileExists("settings"));
    EXPECT_EQ(GameEngine_Localization::instance()->locale(), "French");
    EXPECT_EQ(rig.framesUntil([&] { return m->state() == MiniGameMainMenu::kStateHeadphones; }), 60) << "1.0 s to black";
    EXPECT_FALSE(m->menuLanguageActive());
    EXPECT_EQ(rig.engine->viewWithIdent(MiniGameMainMenu::kViewFirstFlag), nullptr);
    EXPECT_EQ(rig.engine->viewWithIdent(MiniGameMainMenu::kViewLanguageBlocker), nullptr);
    EXPECT_EQ(rig.input(), 0);
    EXPECT_EQ(rig.renderer->tileStringEngine()->stringWithIdent(11)->string(), "French MainMenuHeadphones");
    EXPECT_EQ(m->lockUnits(), 0);
}

TEST(MainMenuLanguage, FlagsAreBatchedWithTheirArtAndTheHighlight) {
    BundleSpec spec;
    spec.languages = {"English", "French", "German"};
    MainMenuRig rig(spec);
    MENU_RIG_READY(rig);
    ASSERT_GT(rig.untilShown(), 0);
    MiniGameMainMenu* m = rig.mainMenu();
    Ref<TERenderMesh> french = flagMesh(40, 30), english = flagMesh(40, 30), highlight = flagMesh(50, 40);
    m->setFlagNodes(french, english, highlight);
    ASSERT_GT(rig.framesUntil([&] { return m->state() == MiniGameMainMenu::kStateHeadphones; }), 0);
    // The page again over lent art.
    m->menuLanguageShow();
    for (int k = 0; k < 3; ++k) {
        TEView* v = rig.engine->viewWithIdent(MiniGameMainMenu::kViewFirstFlag + k);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->size().width, 40);
        EXPECT_FLOAT_EQ(v->position().x, 240 - 60 + 60.0f * static_cast<float>(k)) << k;
    }
    EXPECT_EQ(m->menuLanguageFlag("English"), english.get());
    EXPECT_EQ(m->menuLanguageFlag("French"), french.get());
    EXPECT_EQ(m->menuLanguageFlag("German"), french.get());
}

TEST(MainMenuLanguage, FromExtrasBackKeepsTheLocaleAndTheRootListReturnsAfterTheBlur) {
    BundleSpec spec;
    spec.languages = {"English", "French"};
    spec.flagArt = true;
    MainMenuRig rig(spec, std::string("English"));
    MENU_RIG_READY(rig);
    rig.skipToMenu();
    MiniGameMainMenu* m = rig.mainMenu();
    m->removeMenu();
    m->menuLanguageShow();
    EXPECT_EQ(rig.menu().renderMode(), 2);
    EXPECT_EQ(rig.input(), -1);
    EXPECT_EQ(m->backButtonState(), 0u);
    const int open = rig.framesUntil([&] { return m->backButtonState() == 2; });
    EXPECT_NEAR(open, 36, 2) << "0.6 s of blur";
    EXPECT_FLOAT_EQ(m->blurValue(), 1);
    EXPECT_FLOAT_EQ(m->sceneBlur(), 0.75f);
    EXPECT_EQ(rig.input(), 0);

    m->buttonBackTouchUpInside();
    EXPECT_EQ(m->backButtonState(), 0u);
    EXPECT_EQ(rig.input(), -1);
    const int closed = rig.framesUntil([&] { return !m->menuLanguageActive(); });
    EXPECT_NEAR(closed, 36, 2);
    EXPECT_EQ(GameEngine_Localization::instance()->locale(), "English");
    EXPECT_EQ(rig.menu().renderMode(), 1);
    EXPECT_GT(rig.untilMenuOpen(), 0);
    EXPECT_EQ(m->lockUnits(), 0);

    // A French flag from Extras: the root list comes back in French.
    m->removeMenu();
    m->menuLanguageShow();
    ASSERT_GT(rig.framesUntil([&] { return m->backButtonState() == 2; }), 0);
    m->viewTouchUpInside(rig.engine->viewWithIdent(MiniGameMainMenu::kViewFirstFlag + 1));
    ASSERT_GT(rig.untilMenuOpen(), 0);
    EXPECT_EQ(GameEngine_Localization::instance()->locale(), "French");
    EXPECT_EQ(rig.option(MiniGameMainMenu::kOptionNew)->string(), "French MainMenuNew");
    EXPECT_EQ(m->lockUnits(), 0);
}

}  // namespace

namespace {

struct Rgb {
    int r, g, b;
};

// The read-back pixel under drawing point (x, y) of the landscape-right
// device: x runs down the portrait surface, y across it.
Rgb pixelAt(const std::vector<uint8_t>& bottomUp, int x, int y) {
    const uint8_t* p = &bottomUp[(static_cast<size_t>(480 - 1 - x) * 320 + static_cast<size_t>(y)) * 4];
    return {p[0], p[1], p[2]};
}

bool near(Rgb c, Rgb want, int tolerance = 24) {
    return std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance &&
           std::abs(c.b - want.b) <= tolerance;
}

std::string text(Rgb c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

}  // namespace

// The demo's flags on black at the first start, read back from the offscreen
// context: the English flag (the bundle lists English first) at 190 with its
// red cross, the French at 290 with its blue band on the left, nothing between
// them, and the light round the flag under the finger.
TEST(MainMenuLanguage, TheDemoFlagsAreDrawnWhereTheirViewsLie) {
    BundleSpec spec;
    spec.languages = {"English", "French"};
    spec.demoFlagArt = true;
    MainMenuRig rig(spec);
    MENU_RIG_READY(rig);
    if (!rig.demoArt()) GTEST_SKIP() << "the demo content is not compiled";
    ASSERT_GT(rig.untilShown(), 0);
    MiniGameMainMenu* m = rig.mainMenu();
    ASSERT_EQ(m->state(), MiniGameMainMenu::kStateLanguage);
    ASSERT_EQ(GameEngine_Localization::instance()->localizations(), (std::vector<std::string>{"English", "French"}));
    TEView* english = rig.engine->viewWithIdent(MiniGameMainMenu::kViewFirstFlag);
    TEView* french = rig.engine->viewWithIdent(MiniGameMainMenu::kViewFirstFlag + 1);
    ASSERT_TRUE(french && english);
    ASSERT_EQ(french->size().width, 64) << "the views take the art's size";
    EXPECT_FLOAT_EQ(english->position().x, 190);
    EXPECT_FLOAT_EQ(french->position().x, 290);
    rig.frame();
    std::vector<uint8_t> frame = rig.pixels();
    const Rgb black{0, 0, 0}, blue{0, 85, 164}, white{250, 250, 250}, red{239, 65, 53}, cross{206, 17, 36},
        yellow{255, 203, 41};
    struct Point {
        int x, y;
        Rgb want;
    };
    auto expect = [&](const Point& p) {
        const Rgb c = pixelAt(frame, p.x, p.y);
        EXPECT_TRUE(near(c, p.want)) << p.x << ", " << p.y << ": " << text(c);
    };
    for (const Point& p : {
             Point{190, 160, cross}, Point{190, 176, cross}, Point{168, 160, cross}, Point{168, 150, white},
             Point{212, 170, white}, Point{266, 160, blue}, Point{290, 160, white}, Point{314, 160, red},
             Point{290, 145, white}, Point{290, 175, white}, Point{240, 160, black}, Point{190, 190, black},
             Point{290, 130, black}, Point{150, 160, black}, Point{156, 160, black}, Point{330, 160, black},
         })
        expect(p);

    // The finger over the English flag: the light frames it, under the flag.
    Ref<Touch> finger = rig.down({190, 160});
    rig.frame();
    frame = rig.pixels();
    for (const Point& p : {Point{156, 160, yellow}, Point{224, 160, yellow}, Point{190, 183, yellow},
                           Point{190, 160, cross}, Point{256, 160, black}, Point{324, 160, black}})
        expect(p);
}
