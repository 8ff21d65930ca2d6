// The phone's shell on the demo's phone art: switching on and off with their
// locks, render modes, blur and slide; the screen changes from the tabs and
// the home button; the entries it refuses; the buttons and touches placed by
// the root's transform.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CellphoneRig.h"
#include "engine/GameEngine.h"
#include "render/TEString.h"
#include "render/TileStringEngine.h"
#include "scene/TEAnchor.h"
#include "tests/scene/SceneRecordFixtures.h"

using namespace cellphone_test;

namespace {

using Log = std::vector<std::string>;

class CellphoneShell : public CellphoneRig {
protected:
    CGPoint rootPosition() const {
        TERenderNode* root = phone()->rootNode();
        return root && root->anchor() ? root->anchor()->position() : CGPoint{-1, -1};
    }
    TEView* view(int ident) const { return engine->viewWithIdent(ident); }
    std::string title() const {
        TEString* s = TileStringEngine::getInstance()->stringWithIdent(InterfaceCellphone::kStringCurrentScreen);
        return s ? s->string() : "<none>";
    }
    void on() {
        act([&] { phone()->switchOn(); });
        settle();
        ASSERT_EQ(phone()->state(), InterfaceCellphone::kStateOn);
        log.clear();
    }
};

// Plain switch-on and switch-off with the menu closed: the lock from the
// entry to the end of the slide-in, render mode 2 from the next frame, half a
// second of blur before the art is loaded, a second of slide from (960, 0) to
// (480, 0); then the home button: a second of unblur and slide out, the
// render mode the room had, the completion performed once.
TEST_F(CellphoneShell, SwitchOnAndOffWithTheMenuClosed) {
    const int roomMode = flow->renderMode();
    Ref<Answer> answer = makeRef<Answer>();
    act([&] { phone()->switchOnDidSwitchOffTarget(answer.get(), selector(&Answer::done)); });
    EXPECT_FALSE(phone()->isSwitchedOn()) << "the entry's step waits for the next frame";
    // The blur rises while the art stays unloaded; the art comes the frame after it is full.
    float blur = 0;
    int blurFrames = 0;
    while (!phone()->rootNode() && blurFrames < 100) {
        step();
        ++blurFrames;
        EXPECT_TRUE(phone()->isSwitchedOn());
        EXPECT_GE(phone()->sceneBlur(), blur);
        blur = phone()->sceneBlur();
    }
    EXPECT_EQ(blur, 1.0f);
    // Half a second of game time (its steps are the smoothed frame times),
    // then the load in the frame after the blur's end.
    EXPECT_EQ(blurFrames, 29);
    ASSERT_NE(phone()->rootNode(), nullptr);
    EXPECT_GT(rootPosition().x, 940) << "from (960, 0)";
    EXPECT_EQ(rootPosition().y, 0);
    const int loaded = frameNumber;
    settle();
    EXPECT_EQ(rootPosition(), (CGPoint{480, 0}));
    EXPECT_EQ(phone()->currentScreen(), InterfaceCellphone::kScreenHome);
    EXPECT_EQ(frameNumber - loaded, 59) << "a second of slide";
    EXPECT_EQ(log, (Log{"0 lock -1", "1 state 3", "1 renderMode 2", "88 state 1", "88 lock 0"}));

    log.clear();
    frameNumber = 0;
    tap(InterfaceCellphone::kViewHome);
    settle();
    EXPECT_EQ(log, (Log{"1 state 2", "1 lock -1", "63 state 0", "63 lock 0",
                        "63 renderMode " + std::to_string(roomMode)}));
    EXPECT_EQ(phone()->sceneBlur(), 0.0f);
    EXPECT_EQ(phone()->rootNode(), nullptr);
    EXPECT_EQ(answer->count, 1);
    EXPECT_EQ(phone()->switchOnTimer(), 3.0f);
    step(30);
    EXPECT_EQ(answer->count, 1) << "performed once";
    for (int ident = InterfaceCellphone::kViewShutter; ident <= InterfaceCellphone::kViewHome; ++ident)
        EXPECT_EQ(view(ident), nullptr) << ident;
}

// With the menu open the scene stays in render mode 4 under the phone.
TEST_F(CellphoneShell, SwitchOnWithTheMenuOpenUsesRenderModeFour) {
    ASSERT_NE(menu(), nullptr);
    act([&] { ASSERT_TRUE(menu()->autoOpenMenu()); });
    for (int i = 0; i < 200 && menu()->closed(); ++i) step();
    ASSERT_FALSE(menu()->closed());
    const int before = flow->renderMode();
    log.clear();
    frameNumber = 0;
    act([&] { phone()->switchOn(); });
    step();
    EXPECT_EQ(flow->renderMode(), 4);
    settle();
    tap(InterfaceCellphone::kViewHome);
    settle();
    EXPECT_EQ(flow->renderMode(), before);
}

// The tabs open their screens forward, the home button goes back; each change
// holds the lock for its second, and the titles follow the screen.
TEST_F(CellphoneShell, TabsAndTheHomeButtonChangeScreens) {
    on();
    const struct {
        int tab;
        uint32_t screen;
        std::string title;
        int there, back;  // the frames the lock is given back (game time runs on smoothed frame times)
    } rows[] = {
        {InterfaceCellphone::kViewTabPhone, InterfaceCellphone::kScreenKeypad, "", 63, 63},
        {InterfaceCellphone::kViewTabMessages, InterfaceCellphone::kScreenNoMessage, "Messages (0)", 62, 62},
        {InterfaceCellphone::kViewTabContacts, InterfaceCellphone::kScreenContacts, "Contacts (%)", 62, 62},
        {InterfaceCellphone::kViewTabCamera, InterfaceCellphone::kScreenCamera, "", 63, 64},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tab);
        log.clear();
        frameNumber = 0;
        tap(r.tab);
        std::string expected = r.title;
        if (size_t at = expected.find('%'); at != std::string::npos)
            expected.replace(at, 1, std::to_string(phone()->contactArray().size()));
        EXPECT_EQ(title(), expected);
        EXPECT_EQ(phone()->screenTransition().distance.x, 1.0f) << "forward";
        settle();
        EXPECT_EQ(log, (Log{"1 screen " + std::to_string(r.screen) + "<-0", "1 lock -1",
                            std::to_string(r.there) + " lock 0"}));
        for (int tab = InterfaceCellphone::kViewTabPhone; tab <= InterfaceCellphone::kViewTabCamera; ++tab)
            EXPECT_FALSE(view(tab)->enabled()) << "tabs only at home";
        EXPECT_EQ(view(InterfaceCellphone::kViewShutter)->enabled(), r.screen == InterfaceCellphone::kScreenCamera);

        log.clear();
        frameNumber = 0;
        tap(InterfaceCellphone::kViewHome);
        EXPECT_EQ(phone()->screenTransition().distance.x, -1.0f) << "reverse";
        settle();
        EXPECT_EQ(log, (Log{"1 screen 0<-" + std::to_string(r.screen), "1 lock -1", std::to_string(r.back) + " lock 0"}));
        EXPECT_EQ(phone()->state(), InterfaceCellphone::kStateOn) << "home from a screen stays on";
        EXPECT_TRUE(view(r.tab)->enabled());
    }
}

// A tab tapped while a change runs does nothing: the tabs are off at once
// and the lock holds; a tab reported off the home screen is ignored too.
TEST_F(CellphoneShell, ATabTapDuringAChangeDoesNothing) {
    on();
    tap(InterfaceCellphone::kViewTabPhone);
    ASSERT_TRUE(phone()->screenTransition().animating);
    tap(InterfaceCellphone::kViewTabCamera);
    act([&] { phone()->viewTouchUpInside(view(InterfaceCellphone::kViewTabCamera)); });
    settle();
    EXPECT_EQ(phone()->currentScreen(), InterfaceCellphone::kScreenKeypad);
    EXPECT_EQ(phone()->previousScreen(), InterfaceCellphone::kScreenHome);
    act([&] { phone()->viewTouchUpInside(view(InterfaceCellphone::kViewTabCamera)); });
    step(3);
    EXPECT_EQ(phone()->currentScreen(), InterfaceCellphone::kScreenKeypad);
    EXPECT_EQ(engine->userInteraction(), 0);
}

// A second entry before the first one's next-frame step is refused like one
// made while the phone is on: one lock, one completion, balanced at the end.
TEST_F(CellphoneShell, OneSwitchOnAtATime) {
    Ref<Answer> first = makeRef<Answer>(), second = makeRef<Answer>();
    act([&] {
        phone()->switchOnDidSwitchOffTarget(first.get(), selector(&Answer::done));
        phone()->switchOnDidSwitchOffTarget(second.get(), selector(&Answer::done));
        phone()->switchOn();
    });
    EXPECT_EQ(engine->userInteraction(), -1);
    settle();
    act([&] { phone()->switchOn(); });
    EXPECT_EQ(engine->userInteraction(), 0) << "refused while on";
    tap(InterfaceCellphone::kViewHome);
    settle();
    EXPECT_EQ(phone()->state(), InterfaceCellphone::kStateOff);
    EXPECT_EQ(engine->userInteraction(), 0);
    EXPECT_EQ(first->count, 1);
    EXPECT_EQ(second->count, 0);
}

// Without its art, or with a root that places it nowhere, the phone refuses
// every entry with nothing locked and nothing changed.
TEST_F(CellphoneShell, ArtThatCannotBeShownRefusesTheEntries) {
    using scene_test::ArchiveBuilder;
    auto archive = [](std::optional<float> scale) {
        ArchiveBuilder b;
        scene_test::Archived& root = b.make("TERenderNode").set("RenderNodeName", std::string("InterfaceCellphone"));
        if (scale)
            root.set("RenderNodeAnchor", &b.make("TEAnchor")
                                              .set("AnchorSizeW", 320.0f)
                                              .set("AnchorSizeH", 480.0f)
                                              .set("AnchorScaleX", *scale)
                                              .set("AnchorScaleY", 1.0f)
                                              .set("AnchorRotation", -90.0f));
        return scene_test::gameDataFile(ArchiveBuilder::archive(root));
    };
    const struct {
        const char* what;
        std::optional<std::string> file;
    } rows[] = {
        {"no archive", std::nullopt},
        {"no root anchor", archive(std::nullopt)},
        {"an infinite scale", archive(INFINITY)},
        {"a scale that is not a number", archive(NAN)},
    };
    const int mode = flow->renderMode();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::filesystem::remove(bundle.file("InterfaceCellphone.dat"));
        if (r.file) bundle.write("InterfaceCellphone.dat", *r.file);
        Ref<Answer> answer = makeRef<Answer>();
        act([&] {
            phone()->switchOnDidSwitchOffTarget(answer.get(), selector(&Answer::done));
            phone()->switchOn();
        });
        EXPECT_EQ(engine->userInteraction(), 0);
        step(40);
        EXPECT_FALSE(phone()->isSwitchedOn());
        EXPECT_EQ(engine->userInteraction(), 0);
        EXPECT_EQ(flow->renderMode(), mode);
        EXPECT_EQ(answer->count, 0);
    }
    // Once the art is back the phone comes out again.
    std::filesystem::copy_file(interface_test::demoBundleFile("InterfaceCellphone.dat"),
                               bundle.file("InterfaceCellphone.dat"), std::filesystem::copy_options::overwrite_existing);
    on();
}

// The buttons lie where the root's transform shows the phone, and a touch
// there maps back to the phone-frame point it was put down at.
TEST_F(CellphoneShell, ButtonsAndTouchesFollowTheRootTransform) {
    on();
    for (int ident = InterfaceCellphone::kViewShutter; ident <= InterfaceCellphone::kViewHome; ++ident) {
        SCOPED_TRACE(ident);
        TEView* v = view(ident);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->anchor(), 8);
        EXPECT_TRUE(v->noTexture());
        EXPECT_TRUE(v->rollover());
        EXPECT_EQ(v->soundViewTouchInside(), 0);
        EXPECT_EQ(v->soundViewTouchUpInside(), ident == InterfaceCellphone::kViewShutter ? 0 : 3);
        // Turned a quarter: the view's width runs down the phone, its height across.
        const CGPoint g = glPoint(centreOf(ident));
        EXPECT_GT(g.x, v->position().x);
        EXPECT_LT(g.x, v->position().x + v->size().width);
        EXPECT_GT(g.y, v->position().y);
        EXPECT_LT(g.y, v->position().y + v->size().height);
    }
    EXPECT_EQ(view(InterfaceCellphone::kViewTabPhone)->position().x, 480 - 84 - 47);
    EXPECT_EQ(view(InterfaceCellphone::kViewTabPhone)->position().y, 64);
    EXPECT_EQ(view(InterfaceCellphone::kViewHome)->position().x, 480 - 34 - 42);
    for (CGPoint p : {CGPoint{0, 0}, CGPoint{320, 480}, CGPoint{65, 99}, CGPoint{259, 299}, CGPoint{161, 55}}) {
        const CGPoint g = glPoint(p);
        Ref<Touch> t;
        act([&] { t = down(g.x, g.y); });
        const CGPoint back = phone()->cellphoneTouchLocation(t.get());
        EXPECT_NEAR(back.x, p.x, 0.01) << p.x << "," << p.y;
        EXPECT_NEAR(back.y, p.y, 0.01) << p.x << "," << p.y;
        act([&] { up(t); });
        step(2);
    }
}

// The strings of the screens are made at load and go with the art; the
// status line carries the date and the clock.
TEST_F(CellphoneShell, StringsComeAndGoWithTheArt) {
    on();
    TileStringEngine* s = TileStringEngine::getInstance();
    for (int ident : {41, 42, 43, 44}) {
        SCOPED_TRACE(ident);
        TEString* str = s->stringWithIdent(ident);
        ASSERT_NE(str, nullptr);
        EXPECT_TRUE(str->hidden()) << "drawn only through the phone's own quads";
    }
    EXPECT_EQ(s->stringWithIdent(43)->position(), (CGPoint{162, -7}));
    EXPECT_EQ(s->stringWithIdent(44)->anchor(), 6);
    const std::string status = s->stringWithIdent(43)->string();
    EXPECT_GT(status.size(), std::string("    09:07").size());
    EXPECT_EQ(status.substr(status.size() - 9), "    09:07");
    tap(InterfaceCellphone::kViewHome);
    settle();
    for (int ident : {41, 42, 43, 44}) EXPECT_EQ(s->stringWithIdent(ident), nullptr) << ident;
}

// A phone released while it is out takes its buttons and strings with it.
TEST_F(CellphoneShell, ReleasingThePhoneUnloadsIt) {
    auto own = makeRef<InterfaceCellphone>();
    act([&] { own->switchOn(); });
    for (int i = 0; i < 200 && own->state() != InterfaceCellphone::kStateOn; ++i) {
        run(1);
        own->update();
    }
    ASSERT_EQ(own->state(), InterfaceCellphone::kStateOn);
    ASSERT_NE(view(InterfaceCellphone::kViewHome), nullptr);
    own.reset();
    EXPECT_EQ(view(InterfaceCellphone::kViewHome), nullptr);
    EXPECT_EQ(TileStringEngine::getInstance()->stringWithIdent(43), nullptr);
}

}  // namespace
