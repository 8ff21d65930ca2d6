// The interface screens as the flow controller finds them before any of them
// is drawn: nothing shown and nothing held, and an alert refused at once.

#include <gtest/gtest.h>

#include <string>

#include "interface/InterfaceAlertView.h"
#include "interface/InterfaceCellphone.h"
#include "interface/InterfaceCrowbar.h"
#include "interface/InterfaceDialog.h"
#include "interface/InterfaceFinger.h"
#include "interface/InterfaceGameOver.h"
#include "interface/InterfaceMenu.h"
#include "tests/engine/GameEngineTestRig.h"

namespace {

// The screens' answers that the flow controller's gates read: every screen
// inactive, the menu closed and the scene free to move.
TEST(InterfaceScreens, EveryScreenReadsInactiveWithTheMenuClosedAndTheSceneFreeToMove) {
    auto alert = makeRef<InterfaceAlertView>(nullptr);
    auto gameOver = makeRef<InterfaceGameOver>();
    auto finger = makeRef<InterfaceFinger>(nullptr);
    auto dialog = makeRef<InterfaceDialog>();
    auto phone = makeRef<InterfaceCellphone>();
    auto crowbar = makeRef<InterfaceCrowbar>();
    auto menu = makeRef<InterfaceMenu>(nullptr);

    EXPECT_FALSE(alert->active());
    EXPECT_FALSE(gameOver->active());
    EXPECT_FALSE(finger->needSceneBlur());
    EXPECT_TRUE(finger->sceneMoveEnabled());
    EXPECT_FALSE(finger->exitHotspotOverlayShown());
    EXPECT_EQ(finger->getTouch(), nullptr);
    EXPECT_FALSE(dialog->choice());
    EXPECT_FALSE(phone->isSwitchedOn());
    EXPECT_FALSE(crowbar->started());
    EXPECT_TRUE(menu->closed());
    for (float blur : {gameOver->sceneBlur(), dialog->sceneBlur(), phone->sceneBlur(), menu->sceneBlur(),
                       menu->sceneFullBlur()})
        EXPECT_EQ(blur, 0.0f);

    // The glass shows only when the code that drives it says so, where it says.
    EXPECT_FALSE(finger->needRenderWithMagGlass());
    finger->setNeedRenderWithMagGlass(true);
    finger->setRenderMagGlassTouchLocation({100, 200});
    finger->setRenderMagGlassLocation({300, 150});
    EXPECT_TRUE(finger->needRenderWithMagGlass());
    EXPECT_EQ(finger->renderMagGlassTouchLocation(), (CGPoint{100, 200}));
    EXPECT_EQ(finger->renderMagGlassLocation(), (CGPoint{300, 150}));
}

class AlertAnswer : public Object {
public:
    void yes(Object* context) { log.push_back("yes:" + name(context)); }
    void no(Object* context) { log.push_back("no:" + name(context)); }
    std::string name(Object* context) const { return context == this ? "self" : context ? "other" : "none"; }
    Log log;
};

// By default every alert is refused the way one is while another alert is
// up: the no selector at once, with the context.
TEST(InterfaceScreens, AnAlertCallsItsNoSelectorAtOnceWithTheContext) {
    auto alert = makeRef<InterfaceAlertView>(nullptr);
    auto answer = makeRef<AlertAnswer>();
    auto context = makeRef<AlertAnswer>();
    const SEL1 yes = selector(&AlertAnswer::yes), no = selector(&AlertAnswer::no);
    struct Case {
        int type;
        SEL1 selectorYes, selectorNo;
        Object* context;
        Log expected;
    } cases[] = {
        {1, yes, no, context.get(), {"no:other"}},
        {0, yes, no, answer.get(), {"no:self"}},
        {1, yes, no, nullptr, {"no:none"}},
        {1, yes, nullptr, context.get(), {}},
    };
    for (const Case& c : cases) {
        answer->log.clear();
        alert->showWithType(c.type, "Back to the main menu?", answer.get(), c.selectorYes, c.selectorNo, c.context);
        EXPECT_EQ(answer->log, c.expected) << "type " << c.type;
        EXPECT_FALSE(alert->active());
    }

    // A target that has died is passed as null: nothing is called.
    Weak<AlertAnswer> gone = makeRef<AlertAnswer>();
    alert->showWithType(1, "Start a new game?", gone.get(), yes, no, context.get());
    EXPECT_EQ(context->log, Log{});
}

// Told to answer, the alert is up until a later frame's update answers it;
// a second alert meanwhile is refused.
TEST(InterfaceScreens, AnAlertAnswersAsItIsTold) {
    EngineRig rig;
    rig.launch();
    auto alert = makeRef<InterfaceAlertView>(nullptr);
    auto answer = makeRef<AlertAnswer>();
    auto context = makeRef<AlertAnswer>();
    const SEL1 yes = selector(&AlertAnswer::yes), no = selector(&AlertAnswer::no);
    struct Case {
        InterfaceAlertView::Answer told;
        int type;
        const char* expected;
    } cases[] = {
        {InterfaceAlertView::Answer::Yes, 1, "yes:other"},
        {InterfaceAlertView::Answer::No, 1, "no:other"},
        {InterfaceAlertView::Answer::Continue, 0, "yes:other"},
        {InterfaceAlertView::Answer::No, 0, "yes:other"},  // one button: continue
    };
    for (const Case& c : cases) {
        InterfaceAlertView::setAnswer(c.told);
        answer->log.clear();
        alert->showWithType(c.type, "Save here?", answer.get(), yes, no, context.get());
        alert->update();
        EXPECT_TRUE(alert->active()) << "not in the frame it was shown";
        EXPECT_EQ(answer->log, Log{});
        alert->showWithType(1, "And this?", answer.get(), yes, no, nullptr);
        EXPECT_EQ(answer->log, Log{"no:none"}) << "one alert at a time";
        rig.frame();
        alert->update();
        EXPECT_FALSE(alert->active());
        EXPECT_EQ(answer->log, (Log{"no:none", c.expected}));
    }
    InterfaceAlertView::setAnswer(InterfaceAlertView::Answer::Refuse);
}

}  // namespace
