// The alert on the fixed-step clock, with taps played through the engine's
// view registry: its views, string and box as it shows, the locked first
// second, the blocker, the other strings' fade, the callbacks after the hide,
// the refused second alert and an alert shown from a callback.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "render/TEString.h"
#include "render/TileStringEngine.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"
#include "tests/engine/GameEngineTestRig.h"
#include "tests/interface/AlertFixtures.h"

using namespace alert_test;

namespace {

constexpr CGPoint kYes{292, 114}, kNo{177, 114}, kContinue{235, 114}, kDimmed{20, 20};

class AlertViewTest : public testing::Test {
protected:
    void SetUp() override {
        if (!DemoBundle::compiled()) GTEST_SKIP() << "the demo content is not compiled";
        rig.launch();
        tree = DemoBundle::interfaceTree();
        ASSERT_TRUE(tree);
        alert = makeRef<InterfaceAlertView>(tree.get());
        caller->alert = Weak<InterfaceAlertView>(alert.get());
    }

    // One frame of the program: the engine (delayed calls, taps reported to
    // the flow controller, which hands them to the alert first), then the alert.
    void frame() {
        rig.frame();
        for (; forwarded_ < rig.log.size(); ++forwarded_)
            if (rig.log[forwarded_].rfind("tap:", 0) == 0)
                alert->viewTouchUpInside(rig.engine->viewWithIdent(std::stoi(rig.log[forwarded_].substr(4))));
        alert->update();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Frames until `done` holds; the count, or -1 after `limit` frames.
    int framesUntil(const std::function<bool()>& done, int limit = 200) {
        for (int i = 1; i <= limit; ++i) {
            frame();
            if (done()) return i;
        }
        return -1;
    }
    // Waits through the show: the frames until the buttons answer.
    int untilAnswering() {
        return framesUntil([&] { return alert->answering(); });
    }
    bool reportedTap() const {
        for (size_t i = tapsFrom_; i < rig.log.size(); ++i)
            if (rig.log[i].rfind("tap:", 0) == 0) return true;
        return false;
    }
    // A finger down and up at p (drawing space).
    void tap(CGPoint p) {
        tapsFrom_ = rig.log.size();
        Ref<Touch> t = rig.down(p.x, p.y);
        frame();
        rig.up(t);
    }
    // The same, then the frames until the engine reports the tap to the flow
    // controller (a quarter or half a second later).
    void tapReported(CGPoint p) {
        tap(p);
        ASSERT_GT(framesUntil([&] { return reportedTap(); }, 45), 0) << "no view took the tap";
    }
    void show(int type, SEL1 yes = selector(&Caller::yes), SEL1 no = selector(&Caller::no)) {
        alert->showWithType(type, "Save over this game?", caller.get(), yes, no, context.get());
    }
    TERenderMesh* mesh(const char* name) const {
        return static_cast<TERenderMesh*>(alert->nodeRoot()->firstChildMeshNamed(name));
    }
    int frameAlpha(const char* name) const { return mesh(name)->currentMesh()->alpha(); }
    int input() const { return rig.engine->userInteraction(); }

    DemoBundle bundle;
    EngineRig rig;
    Ref<TERenderNode> tree;
    Ref<InterfaceAlertView> alert;
    Ref<Caller> caller = makeRef<Caller>();
    Ref<Caller> context = makeRef<Caller>();

private:
    size_t forwarded_ = 0, tapsFrom_ = 0;
};

// Views 3 to 6 and string 1 as the alert makes them, the box raised by 30
// points and shown at 0.01 of its size, its art chosen by the type.
TEST_F(AlertViewTest, ShowsItsViewsStringAndBoxAsLaidOut) {
    Ref<TERenderNode> fresh = DemoBundle::interfaceTree();
    const CGPoint rest = fresh->firstChildNamed("AlertView")->anchor()->position();
    const CGPoint raised = alert->nodeRoot()->anchor()->position();
    EXPECT_FLOAT_EQ(raised.x, rest.x);
    EXPECT_FLOAT_EQ(raised.y, rest.y + 30);

    struct View {
        int ident;
        CGPoint position;
        CGSize size;
    };
    struct Case {
        int type;
        std::vector<View> views;
        std::vector<int> absent;
        int continueArt, yesNoArt;
    } cases[] = {
        {0, {{5, {149, 95}, {172, 39}}}, {3, 4}, 255, 0},
        {1, {{3, {264, 95}, {57, 39}}, {4, {149, 95}, {56, 39}}}, {5}, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        show(c.type);
        EXPECT_TRUE(alert->active());
        EXPECT_EQ(input(), -1);
        for (const View& v : c.views) {
            TEView* view = rig.engine->viewWithIdent(v.ident);
            ASSERT_NE(view, nullptr) << v.ident;
            EXPECT_EQ(view->anchor(), 8);
            EXPECT_EQ(view->position(), v.position) << v.ident;
            EXPECT_EQ(view->size(), v.size) << v.ident;
            EXPECT_TRUE(view->noTexture() && view->rollover() && view->touchUpInsideState() && view->enabled());
        }
        for (int ident : c.absent) EXPECT_EQ(rig.engine->viewWithIdent(ident), nullptr) << ident;
        TEView* blocker = rig.engine->viewWithIdent(6);
        ASSERT_NE(blocker, nullptr);
        EXPECT_EQ(blocker->anchor(), 8);
        EXPECT_EQ(blocker->position(), (CGPoint{0, 0}));
        EXPECT_EQ(blocker->size(), (CGSize{480, 320}));
        EXPECT_TRUE(blocker->enabled() && blocker->noTexture());
        EXPECT_EQ(blocker->soundViewTouchUpInside(), 0);

        TEString* text = TileStringEngine::getInstance()->stringWithIdent(1);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->string(), "Save over this game?");
        EXPECT_EQ(text->fontSize(), 16);
        EXPECT_EQ(text->boxWidth(), 190);
        EXPECT_EQ(text->lineCount(), 5);
        EXPECT_TRUE(text->renderOutline());
        EXPECT_FALSE(text->renderShadow());
        EXPECT_EQ(text->anchor(), 1);
        EXPECT_EQ(text->position(), (CGPoint{234, 200}));
        EXPECT_EQ(text->alphaField(), 0);

        EXPECT_EQ(frameAlpha("ButtonContinue"), c.continueArt);
        EXPECT_EQ(frameAlpha("ButtonYesNo"), c.yesNoArt);
        for (const char* highlight : {"ButtonContinueHighlight", "ButtonYesHighlight", "ButtonNoHighlight"})
            EXPECT_EQ(frameAlpha(highlight), 0) << highlight;
        EXPECT_FLOAT_EQ(alert->nodeRoot()->anchor()->scale().x, 0.01f);
        EXPECT_EQ(mesh("Frame")->alphaFloat(), 0);

        // The grow-in waits 0.2 s, then bounces out to full size.
        frames(11);
        EXPECT_FLOAT_EQ(alert->nodeRoot()->anchor()->scale().x, 0.01f);
        frames(4);
        EXPECT_GT(alert->nodeRoot()->anchor()->scale().x, 0.02f);
        ASSERT_GT(untilAnswering(), 0);
        EXPECT_EQ(alert->nodeRoot()->anchor()->scale(), (CGPoint{1, 1}));
        EXPECT_FLOAT_EQ(mesh("Frame")->alphaFloat(), 1);
        EXPECT_FLOAT_EQ(text->alpha(), 1);
        tapReported(c.type == 0 ? kContinue : kYes);
        ASSERT_GT(framesUntil([&] { return !alert->active(); }), 0);
        for (int ident : {3, 4, 5, 6}) EXPECT_EQ(rig.engine->viewWithIdent(ident), nullptr) << ident;
        EXPECT_EQ(TileStringEngine::getInstance()->stringWithIdent(1), nullptr);
        EXPECT_EQ(input(), 0);
    }
}

// Input is locked for the whole grow-in: taps on the buttons in the first
// second do nothing; once the buttons answer, a tap on the dimmed screen lands
// on the blocker and does nothing either.
TEST_F(AlertViewTest, TapsInTheFirstSecondAndOnTheBlockerDoNothing) {
    show(1);
    int elapsed = 0;
    for (int at : {1, 30, 58}) {
        frames(at - 1 - elapsed);
        tap(kYes);
        elapsed = at;
        EXPECT_FALSE(alert->result()) << "tap in frame " << at;
        EXPECT_EQ(input(), -1);
    }
    EXPECT_FALSE(alert->answering());
    EXPECT_FALSE(rig.loggedPrefix("tap:")) << "locked taps reach no view";
    // Nor does a tap handed over while the box grows in.
    alert->viewTouchUpInside(rig.engine->viewWithIdent(3));
    EXPECT_FALSE(alert->result());
    // Past the one-second dimming, its end opens input a frame later.
    const int opened = framesUntil([&] { return input() == 0; });
    EXPECT_GE(opened, 1);
    EXPECT_LE(opened, 4);
    EXPECT_TRUE(alert->answering());

    tapReported(kDimmed);
    EXPECT_TRUE(rig.logged("tap:6")) << "the blocker takes the tap";
    EXPECT_TRUE(alert->answering());
    frames(30);
    EXPECT_TRUE(alert->active());
    EXPECT_TRUE(caller->log.empty());

    tapReported(kNo);
    EXPECT_EQ(alert->result(), 4);
    EXPECT_EQ(input(), -1) << "locked for the hide";
    tap(kYes);
    EXPECT_EQ(alert->result(), 4) << "one answer";
    ASSERT_GT(framesUntil([&] { return !alert->active(); }), 0);
    EXPECT_EQ(caller->log, (std::vector<std::string>{"no:other"}));
    EXPECT_EQ(input(), 0);
}

// Every other string fades to 0 within half a second and comes back in the
// second half of the hide; the message itself is never dimmed.
TEST_F(AlertViewTest, OtherStringsFadeOutAndComeBackWhileTheMessageStays) {
    TileStringEngine* strings = TileStringEngine::getInstance();
    TEString* other = strings->allocString(48, "", 14, 200, 1);
    ASSERT_NE(other, nullptr);
    show(0);
    const TEString* message = strings->stringWithIdent(1);
    frames(15);
    EXPECT_NEAR(strings->getAlphaAllStrings(other), 0.5f, 0.07f);
    frames(15);
    EXPECT_EQ(strings->getAlphaAllStrings(other), 0);
    EXPECT_EQ(strings->getAlphaAllStrings(message), 1);
    ASSERT_GT(untilAnswering(), 0);
    EXPECT_EQ(strings->getAlphaAllStrings(other), 0);
    EXPECT_FLOAT_EQ(message->alpha(), 1);

    tapReported(kContinue);
    frames(8);
    EXPECT_EQ(strings->getAlphaAllStrings(other), 0) << "still out 0.15 s into the hide";
    frames(5);
    const float back = strings->getAlphaAllStrings(other);
    EXPECT_GT(back, 0);
    EXPECT_LT(back, 1);
    EXPECT_EQ(strings->getAlphaAllStrings(message), 1);
    ASSERT_GT(framesUntil([&] { return !alert->active(); }), 0);
    EXPECT_EQ(strings->getAlphaAllStrings(other), 1);
    EXPECT_EQ(strings->stringWithIdent(48), other) << "only the message goes";
    EXPECT_EQ(input(), 0);
}

// Which selector each button calls, with the context, once the hide has
// ended: the alert is gone and input open when the callback runs.
TEST_F(AlertViewTest, TheCallbackRunsAfterTheHideWithInputOpen) {
    const SEL1 yes = selector(&Caller::yes), no = selector(&Caller::no);
    struct Case {
        const char* what;
        int type;
        SEL1 selectorYes, selectorNo;
        CGPoint button;
        std::vector<std::string> expected;
    } cases[] = {
        {"yes", 1, yes, no, kYes, {"yes:other"}},
        {"no", 1, yes, no, kNo, {"no:other"}},
        {"continue", 0, yes, no, kContinue, {"yes:other"}},
        {"continue with only a no selector", 0, nullptr, no, kContinue, {}},
        {"no without a no selector", 1, yes, nullptr, kNo, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        caller->log.clear();
        caller->userInteractionSeen = 99;
        caller->alertActiveSeen = true;
        show(c.type, c.selectorYes, c.selectorNo);
        ASSERT_GT(untilAnswering(), 0);
        tapReported(c.button);
        // 0.3 s of fading, then its end, then the call.
        frames(17);
        EXPECT_TRUE(caller->log.empty()) << "not before the hide has ended";
        EXPECT_TRUE(alert->active());
        ASSERT_GT(framesUntil([&] { return !alert->active(); }, 6), 0);
        EXPECT_EQ(caller->log, c.expected);
        if (!c.expected.empty()) {
            EXPECT_EQ(caller->userInteractionSeen, 0);
            EXPECT_FALSE(caller->alertActiveSeen);
        }
        EXPECT_EQ(input(), 0);
        EXPECT_EQ(alert->dimming(), 0);
    }
}

// A second alert while one is up shows nothing and answers no at once; the
// first goes on as before.
TEST_F(AlertViewTest, ASecondAlertIsRefusedAndCallsNoAtOnce) {
    show(1);
    auto second = makeRef<Caller>();
    alert->showWithType(1, "And this?", second.get(), selector(&Caller::yes), selector(&Caller::no), nullptr);
    EXPECT_EQ(second->log, (std::vector<std::string>{"no:none"}));
    alert->showWithType(0, "Or this?", second.get(), selector(&Caller::yes), nullptr, second.get());
    EXPECT_EQ(second->log.size(), 1u) << "no no selector, no call";
    EXPECT_EQ(TileStringEngine::getInstance()->stringWithIdent(1)->string(), "Save over this game?");
    EXPECT_EQ(input(), -1) << "one lock";
    ASSERT_GT(untilAnswering(), 0);
    EXPECT_EQ(input(), 0);
    tapReported(kYes);
    ASSERT_GT(framesUntil([&] { return !alert->active(); }), 0);
    EXPECT_EQ(caller->log, (std::vector<std::string>{"yes:other"}));
    EXPECT_EQ(second->log.size(), 1u);
    EXPECT_EQ(input(), 0);
}

// The first alert is fully released before its callback runs, so the
// callback can show the next one, which then works like any other.
TEST_F(AlertViewTest, AnAlertShownFromACallbackWorks) {
    caller->onAnswer = [&] {
        caller->onAnswer = nullptr;
        alert->showWithType(0, "Saved.", caller.get(), selector(&Caller::yes), nullptr, caller.get());
    };
    show(1);
    ASSERT_GT(untilAnswering(), 0);
    tapReported(kNo);
    ASSERT_GT(framesUntil([&] { return !caller->log.empty(); }), 0);
    EXPECT_EQ(caller->log, (std::vector<std::string>{"no:other"}));
    EXPECT_TRUE(alert->active());
    EXPECT_EQ(alert->type(), 0);
    EXPECT_EQ(input(), -1) << "the new show's lock only";
    EXPECT_EQ(TileStringEngine::getInstance()->stringWithIdent(1)->string(), "Saved.");
    ASSERT_NE(rig.engine->viewWithIdent(5), nullptr);
    EXPECT_EQ(rig.engine->viewWithIdent(3), nullptr);

    ASSERT_GT(untilAnswering(), 0);
    tapReported(kContinue);
    ASSERT_GT(framesUntil([&] { return !alert->active(); }), 0);
    EXPECT_EQ(caller->log, (std::vector<std::string>{"no:other", "yes:self"}));
    EXPECT_EQ(input(), 0);
}

// The highlights follow a resting finger; the batch is rebuilt only in a
// frame that marks it, so a change nobody marked stays off the screen.
TEST_F(AlertViewTest, HighlightsFollowTheFingerAndTheBatchIsRebuiltOnlyWhenMarked) {
    show(1);
    ASSERT_GT(untilAnswering(), 0);
    frames(3);
    ASSERT_FALSE(alert->batchRefresh());
    const unsigned quads = alert->batch()->primitiveCount() / 6;
    EXPECT_EQ(quads, 3u) << "the frame, its glass and the yes-no art; nothing of alpha 0";

    // Dimmed behind the rebuilt batch's back: the batch keeps what it had.
    mesh("Frame")->setAlphaFloat(0.5f);
    frame();
    EXPECT_FALSE(alert->batch()->colorBuffer()) << "not rebuilt";

    Ref<Touch> finger = rig.down(kYes.x, kYes.y);
    frame();
    EXPECT_EQ(frameAlpha("ButtonYesHighlight"), 255);
    EXPECT_EQ(frameAlpha("ButtonNoHighlight"), 0);
    EXPECT_EQ(frameAlpha("ButtonContinueHighlight"), 0);
    EXPECT_TRUE(alert->batch()->colorBuffer()) << "the highlight's change rebuilt it, with the dimmed frame";
    EXPECT_EQ(alert->batch()->primitiveCount() / 6, 4u);
    rig.move(finger, kNo.x, kNo.y);
    frame();
    EXPECT_EQ(frameAlpha("ButtonYesHighlight"), 0);
    EXPECT_EQ(frameAlpha("ButtonNoHighlight"), 255);
    rig.move(finger, kDimmed.x, kDimmed.y);
    frame();
    EXPECT_EQ(frameAlpha("ButtonNoHighlight"), 0);
    rig.up(finger);
    frame();
    EXPECT_TRUE(alert->answering()) << "lifted away from the buttons";
}

// Without its art the alert still shows, answers and calls back; taps on
// views that are not its buttons, or not of its type, are ignored; an alert
// that goes while it is up gives the input lock back.
TEST_F(AlertViewTest, WorksWithoutArtIgnoresForeignViewsAndGivesItsLockBack) {
    auto bare = makeRef<InterfaceAlertView>(nullptr);
    bare->showWithType(1, "No art", caller.get(), selector(&Caller::yes), selector(&Caller::no), nullptr);
    for (int i = 0; i < 70 && !bare->answering(); ++i) {
        rig.frame();
        bare->update();
    }
    ASSERT_TRUE(bare->answering());
    TEView* foreign = rig.button(42, 0, 0);
    bare->viewTouchUpInside(foreign);
    bare->viewTouchUpInside(nullptr);
    EXPECT_TRUE(bare->answering());
    ASSERT_TRUE(bare->buttonCentre(InterfaceAlertView::Button::No));
    EXPECT_FALSE(bare->buttonCentre(InterfaceAlertView::Button::Continue));
    EXPECT_EQ(*bare->buttonCentre(InterfaceAlertView::Button::No), (CGPoint{177, 114.5f}));
    bare->viewTouchUpInside(rig.engine->viewWithIdent(4));
    for (int i = 0; i < 30 && bare->active(); ++i) {
        rig.frame();
        bare->update();
        bare->render();
    }
    EXPECT_EQ(caller->log, (std::vector<std::string>{"no:none"}));
    EXPECT_EQ(input(), 0);

    // Mid-show and mid-hide, the alert takes its lock with it.
    for (bool tapped : {false, true}) {
        auto going = makeRef<InterfaceAlertView>(tree.get());
        going->showWithType(0, "Going", caller.get(), selector(&Caller::yes), nullptr, nullptr);
        if (tapped) {
            for (int i = 0; i < 70 && !going->answering(); ++i) {
                rig.frame();
                going->update();
            }
            going->viewTouchUpInside(rig.engine->viewWithIdent(5));
        }
        EXPECT_EQ(input(), -1);
        going.reset();
        EXPECT_EQ(input(), 0) << (tapped ? "mid-hide" : "mid-show");
        EXPECT_EQ(rig.engine->viewWithIdent(6), nullptr);
        rig.frames(30);
    }
    EXPECT_EQ(caller->log.size(), 1u);
}

}  // namespace

namespace {

// The calls of the dimming quad before the box: premultiplied blending and no
// texture, black at 160 x the dimming value, white restored after it; nothing
// at all once the alert is gone.
TEST_F(AlertViewTest, TheDimmingQuadIsPremultipliedUntexturedBlack) {
    show(0);
    frames(30);
    const float dimming = alert->dimming();
    ASSERT_GT(dimming, 0.4f);
    // Left textured and straight-alpha by whatever drew before.
    rig.renderer->enableTexture(true);
    rig.renderer->enableBlendNormal();
    rig.gl.clear();
    alert->render();
    const std::vector<std::string>& calls = rig.gl.calls();
    auto at = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    const std::string colour = "glColor4ub(0, 0, 0, " + std::to_string(static_cast<int>(160 * dimming)) + ")";
    const auto blend = at("glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA)"), untextured = at("glDisable(GL_TEXTURE_2D)");
    const auto black = at(colour), quad = at("glDrawArrays(GL_TRIANGLE_STRIP, 0, 4)");
    const auto white = at("glColor4ub(255, 255, 255, 255)"), box = at("glDrawElements(GL_TRIANGLES, 18, GL_UNSIGNED_SHORT, ptr)");
    const auto end = static_cast<long>(calls.size());
    EXPECT_LT(blend, quad) << rig.gl.text();
    EXPECT_LT(untextured, quad) << rig.gl.text();
    EXPECT_LT(black, quad) << rig.gl.text();
    EXPECT_LT(quad, white) << rig.gl.text();
    EXPECT_LT(white, box) << "the box after the quad, in one draw of its three quads\n" << rig.gl.text();
    EXPECT_LT(box, end) << rig.gl.text();

    ASSERT_GT(untilAnswering(), 0);
    tapReported(kContinue);
    ASSERT_GT(framesUntil([&] { return !alert->active(); }), 0);
    rig.gl.clear();
    alert->render();
    EXPECT_EQ(rig.gl.total(), 0) << rig.gl.text();
}

}  // namespace

namespace {

// The message is content: a long one, one of broken UTF-8, or none at all
// because every string is in use, still gives an alert that shows, answers
// and calls back, and leaves the other strings as they were.
TEST_F(AlertViewTest, ABadMessageOrNoRoomForItStillShowsAndAnswers) {
    TileStringEngine* strings = TileStringEngine::getInstance();
    std::string broken = "Save \xC3 here \xFF\xFE? \xE2\x82";
    std::string longText;
    for (int i = 0; i < 100; ++i) longText += "Leave the game now? ";
    struct Case {
        const char* what;
        std::string message;
        bool fillStrings;
    } cases[] = {{"long", longText, false}, {"broken UTF-8", broken, false}, {"no free string", "Saved.", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fillStrings) {
            for (int ident = 100; strings->arrayOfString().size() < TileStringEngine::kMaxStrings; ++ident)
                ASSERT_NE(strings->allocStringUsingPreRenderedFont(ident), nullptr);
        }
        const size_t others = strings->arrayOfString().size();
        caller->log.clear();
        alert->showWithType(0, c.message, caller.get(), selector(&Caller::yes), nullptr, nullptr);
        EXPECT_EQ(strings->stringWithIdent(1) != nullptr, !c.fillStrings);
        strings->refresh(true);
        ASSERT_GT(untilAnswering(), 0);
        tapReported(kContinue);
        ASSERT_GT(framesUntil([&] { return !alert->active(); }), 0);
        EXPECT_EQ(caller->log, (std::vector<std::string>{"yes:none"}));
        EXPECT_EQ(strings->arrayOfString().size(), others) << "only the message came and went";
        EXPECT_EQ(strings->stringWithIdent(1), nullptr);
        EXPECT_EQ(input(), 0);
    }
}

}  // namespace
