#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>

#include "GameEngineTestRig.h"
#include "render/TileStringEngine.h"
#include "tests/support/TrackedFingers.h"

namespace {

constexpr int kInside = 11, kOutside = 12, kUp = 13;

class TouchDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        rig_.engine->applicationDidFinishLaunching();
        rig_.log.clear();
    }
    GameEngine& engine() { return *rig_.engine; }
    TEView* button(int ident, float x, float y, float w = 40, float h = 40) {
        TEView* v = rig_.button(ident, x, y, w, h);
        v->setSoundViewTouchInside(kInside);
        v->setSoundViewTouchOutside(kOutside);
        v->setSoundViewTouchUpInside(kUp);
        return v;
    }
    // A scrolling list: `height` points of content in a 100-point window. The
    // container's ident is below its items' so that the walk from the top meets
    // it first and goes on to the item under the finger.
    TEView* list(int ident, float height) {
        TEView* window = engine().allocViewWithIdent(ident + 1);
        window->setPosition({240, 160});
        window->setSize({200, 100});
        window->setNoTexture(true);
        TEView* content = engine().allocViewWithIdent(ident);
        content->setPosition({240, 160});
        content->setSize({200, height});
        content->setEnabled(true);
        content->setTouchMove(true);
        content->setClip(window);
        return content;
    }
    int count(const std::string& entry) const {
        return static_cast<int>(std::count(rig_.log.begin(), rig_.log.end(), entry));
    }
    std::vector<int>& sounds() { return rig_.sound->played; }

    EngineRig rig_;
};

}  // namespace

TEST_F(TouchDispatch, OfTwoOverlappingButtonsTheSmallerIdentHighlightsAndIsTapped) {
    TEView* lower = button(30, 100, 100);
    TEView* upper = button(20, 110, 100);
    auto t = rig_.down(105, 100);
    EXPECT_EQ(upper->highlighted(), 1);
    EXPECT_EQ(lower->highlighted(), 0);
    rig_.frame();
    rig_.up(t);
    EXPECT_EQ(sounds(), (std::vector<int>{kUp})) << "a quick tap plays only the touch-up sound";
    EXPECT_EQ(engine().userInteraction(), -1) << "input locked until the report";
    EXPECT_EQ(upper->highlighted(), 1) << "shown pressed while the report waits";

    rig_.runFor(0.2);
    EXPECT_EQ(count("tap:20"), 0);
    rig_.runFor(0.1);
    EXPECT_EQ(count("tap:20"), 1);
    EXPECT_EQ(count("tap:30"), 0);
    EXPECT_EQ(engine().userInteraction(), 0);
    EXPECT_EQ(upper->highlighted(), 0);
    EXPECT_EQ(count("began:1") + count("ended:1"), 0) << "a gesture on a view stays with the views";
}

TEST(TouchDispatchTap, ReportWaitsByKindOfView) {
    struct Case {
        const char* name;
        bool pressedState, noTexture;
        double wait;
    } cases[] = {{"pressed state", true, false, 0.5}, {"picture", false, false, 0.25}, {"no picture", false, true, 0}};
    for (const Case& c : cases) {
        EngineRig rig;
        rig.engine->applicationDidFinishLaunching();
        TEView* v = rig.button(5, 100, 100);
        v->setTouchUpInsideState(c.pressedState);
        v->setNoTexture(c.noTexture);
        auto t = rig.down(100, 100);
        rig.up(t);
        if (c.wait == 0) {
            EXPECT_TRUE(rig.logged("tap:5")) << c.name;
            EXPECT_EQ(rig.engine->userInteraction(), 0) << c.name;
            continue;
        }
        EXPECT_EQ(v->touchUpInside(), c.pressedState) << c.name;
        rig.runFor(c.wait - 0.05);
        EXPECT_FALSE(rig.logged("tap:5")) << c.name;
        rig.runFor(0.07);
        EXPECT_TRUE(rig.logged("tap:5")) << c.name;
        EXPECT_FALSE(v->touchUpInside()) << c.name;
    }
}

TEST_F(TouchDispatch, HoldingAButtonPlaysTheInsideSoundAfterAFifthOfASecond) {
    TEView* b = button(5, 100, 100);
    auto t = rig_.down(100, 100);
    rig_.runFor(0.15);
    EXPECT_TRUE(sounds().empty());
    rig_.runFor(0.1);
    EXPECT_EQ(sounds(), (std::vector<int>{kInside}));
    EXPECT_EQ(b->highlighted(), 1);
}

TEST_F(TouchDispatch, ADisabledViewSwallowsDownAndUpButNotMoves) {
    TEView* b = button(5, 100, 100);
    b->setEnabled(false);
    auto t = rig_.down(100, 100);
    EXPECT_EQ(b->highlighted(), 0);
    EXPECT_TRUE(engine().viewSelectionDetection());
    rig_.move(t, 101, 100);
    rig_.up(t);
    rig_.runFor(0.5);
    EXPECT_EQ(rig_.log.size() - static_cast<size_t>(std::count_if(rig_.log.begin(), rig_.log.end(), [](auto& e) {
                  return e.rfind("menu.", 0) == 0 || e == "sound.update";
              })),
              1u);
    EXPECT_EQ(count("moved:1"), 1);
    EXPECT_FALSE(rig_.loggedPrefix("tap:"));
    EXPECT_TRUE(sounds().empty());
}

TEST_F(TouchDispatch, TouchesOnNoViewGoToTheFlowController) {
    button(5, 100, 100);
    auto t = rig_.down(300, 200);
    rig_.move(t, 310, 200);
    rig_.up(t);
    EXPECT_EQ(rig_.log, (Log{"began:1", "moved:1", "ended:1"}));
}

TEST_F(TouchDispatch, SlidingOffAButtonAndBack) {
    TEView* b = button(5, 100, 100);  // 80..120 x 80..120, extended 40..160
    auto t = rig_.down(100, 100);
    rig_.move(t, 150, 100);  // outside, but inside the extended area
    EXPECT_EQ(b->highlighted(), 1) << "one finger keeps the highlight within the extended area";
    rig_.move(t, 200, 100);
    EXPECT_EQ(b->highlighted(), 0);
    EXPECT_EQ(sounds(), (std::vector<int>{kOutside})) << "the pending inside sound was dropped";
    rig_.move(t, 110, 100);
    EXPECT_EQ(b->highlighted(), 1);
    EXPECT_EQ(sounds(), (std::vector<int>{kOutside, kInside})) << "re-entering plays at once";
    rig_.runFor(0.3);
    EXPECT_EQ(sounds().size(), 2u);
    rig_.up(t);
    rig_.runFor(0.3);
    EXPECT_TRUE(rig_.logged("tap:5"));
    EXPECT_EQ(count("moved:1"), 3) << "every move reaches the flow controller";
}

TEST_F(TouchDispatch, LiftingOutsideTheButtonTapsNothing) {
    TEView* b = button(5, 100, 100);
    auto t = rig_.down(100, 100);
    rig_.move(t, 300, 300);
    rig_.up(t, 300, 300);
    rig_.runFor(0.5);
    EXPECT_FALSE(rig_.loggedPrefix("tap:"));
    EXPECT_EQ(b->highlighted(), 0);
}

TEST_F(TouchDispatch, ADragWithinSixPointsEndsAsATapOfTheButtonBelow) {
    TEView* content = list(50, 300);
    TEView* item = button(60, 240, 160);
    item->setClip(content);
    auto t = rig_.down(240, 160);
    EXPECT_EQ(engine().viewTouchMoveView(), content);
    EXPECT_EQ(item->highlighted(), 1);
    rig_.move(t, 240, 164);
    rig_.move(t, 241, 154);
    EXPECT_EQ(content->getSubviewsOffsetValue(), 0);
    EXPECT_EQ(item->highlighted(), 1);
    rig_.up(t, 241, 154);
    rig_.runFor(0.3);
    EXPECT_TRUE(rig_.logged("tap:60"));
    EXPECT_FALSE(rig_.loggedPrefix("drag:"));
}

TEST_F(TouchDispatch, ALongerDragScrollsClearsHighlightsAndTapsNothing) {
    TEView* content = list(50, 300);
    TEView* item = button(60, 240, 160);
    auto t = rig_.down(240, 160);
    rig_.move(t, 240, 170);  // finger up by 10: the content moves by -10
    EXPECT_EQ(content->getSubviewsOffsetValue(), -10);
    EXPECT_EQ(item->highlighted(), 0);
    EXPECT_TRUE(rig_.logged("drag:50"));
    rig_.up(t, 240, 170);
    rig_.runFor(0.5);
    EXPECT_FALSE(rig_.loggedPrefix("tap:"));
    EXPECT_TRUE(std::find(sounds().begin(), sounds().end(), kUp) == sounds().end());
    EXPECT_TRUE(std::find(sounds().begin(), sounds().end(), kInside) == sounds().end())
        << "the drag cancels the pending inside sound of the button it started on";
}

TEST_F(TouchDispatch, ReleaseGlidesByFourTimesTheLastStepAndBouncesBackIntoRange) {
    TEView* content = list(50, 300);  // offsets allowed: [-200, 0]
    auto t = rig_.down(240, 160);
    rig_.move(t, 240, 180);
    rig_.move(t, 240, 190);
    EXPECT_EQ(content->getSubviewsOffsetValue(), -30);
    rig_.up(t, 240, 200);  // last step: 10 points
    const KtTiming& glide = content->getSubviewsOffset();
    EXPECT_TRUE(glide.animating);
    EXPECT_FLOAT_EQ(glide.distance.x, -40);
    EXPECT_EQ(glide.timing, 3);
    rig_.runFor(1.0);
    EXPECT_EQ(content->getSubviewsOffsetValue(), -70);
    EXPECT_FALSE(content->getSubviewsOffset().animating);

    // Pulled past the top: released after a last step with no vertical part,
    // it bounces back to 0.
    t = rig_.down(240, 160);
    rig_.move(t, 240, 100);  // -70 + 60 = -10
    rig_.move(t, 240, 60);   // +30: out of range
    rig_.move(t, 250, 60);
    EXPECT_EQ(content->getSubviewsOffsetValue(), 30);
    rig_.up(t, 250, 60);
    EXPECT_EQ(content->getSubviewsOffset().timing, 9) << "a bounce";
    EXPECT_FLOAT_EQ(content->getSubviewsOffset().distance.x, -30);
    rig_.runFor(1.0);
    EXPECT_EQ(content->getSubviewsOffsetValue(), 0);

    // A fling past the bottom end glides out of range, then bounces to the end.
    t = rig_.down(240, 160);
    rig_.move(t, 240, 280);  // -120
    rig_.move(t, 240, 320);  // -160; the release step of 40 flings 160 further
    rig_.up(t, 240, 360);
    rig_.runFor(2.0);
    EXPECT_EQ(content->getSubviewsOffsetValue(), -200);
}

// Through the platform's tracker, as a finger's touches arrive: it lifts where
// it last moved, and the list still glides on by four times that last step.
TEST_F(TouchDispatch, AFingerLiftedWhereItLastMovedGlidesTheListByFourTimesItsLastStep) {
    TEView* content = list(50, 300);
    TrackedFingers fingers([this] { return rig_.clock.now(); });
    fingers.down(0, {240, 160});
    rig_.frame();
    fingers.move(0, {240, 180});
    rig_.frame();
    fingers.move(0, {240, 192});
    EXPECT_EQ(content->getSubviewsOffsetValue(), -32);
    rig_.frame();
    fingers.up(0, {240, 192});
    const KtTiming& glide = content->getSubviewsOffset();
    EXPECT_TRUE(glide.animating);
    EXPECT_FLOAT_EQ(glide.distance.x, -48);
    rig_.runFor(1.0);
    EXPECT_EQ(content->getSubviewsOffsetValue(), -80);
}

TEST_F(TouchDispatch, TwoFingersTapOnlyWhenTheLastLifts) {
    TEView* b = button(5, 100, 100);
    auto first = rig_.down(95, 100);
    auto second = rig_.down(105, 100);
    rig_.up(first);
    EXPECT_EQ(b->highlighted(), 1) << "still held by the second finger";
    rig_.runFor(0.5);
    EXPECT_FALSE(rig_.loggedPrefix("tap:"));
    rig_.up(second);
    rig_.runFor(0.3);
    EXPECT_TRUE(rig_.logged("tap:5"));

    // The button disabled before the last finger lifts: no tap.
    rig_.log.clear();
    first = rig_.down(95, 100);
    second = rig_.down(105, 100);
    rig_.up(first);
    b->setEnabled(false);
    rig_.up(second);
    rig_.runFor(0.5);
    EXPECT_FALSE(rig_.loggedPrefix("tap:"));
    EXPECT_FALSE(engine().viewSelectionDetection());
}

TEST_F(TouchDispatch, WhileInputIsLockedTouchesAreOnlyBookedButCancellationsPass) {
    TEView* b = button(5, 100, 100);
    engine().setUserInteraction(-1);
    auto t = rig_.down(100, 100);
    EXPECT_EQ(engine().touchCount(), 1u);
    EXPECT_EQ(b->highlighted(), 0);
    rig_.move(t, 105, 100);
    rig_.up(t);
    EXPECT_EQ(engine().touchCount(), 0u);
    t = rig_.down(300, 300);
    rig_.cancel(t);
    rig_.runFor(0.5);
    EXPECT_EQ(rig_.log.back(), "menu.render");
    EXPECT_EQ(count("cancelled:1"), 1);
    EXPECT_FALSE(rig_.loggedPrefix("began:") || rig_.loggedPrefix("moved:") || rig_.loggedPrefix("ended:") ||
                 rig_.loggedPrefix("tap:"));
    EXPECT_TRUE(sounds().empty());
}

// What a screen that keeps touches asks: which of them have left the
// screen, a lift or a cancel while input is locked included, when only the
// touch table hears of it.
TEST_F(TouchDispatch, LiftedTouchesAreTheKeptOnesNoLongerOnTheScreen) {
    TrackedFingers fingers([this] { return rig_.clock.now(); });
    fingers.down(0, {100, 100});
    fingers.down(1, {300, 200});
    const Ref<Touch> thumb(fingers.touch(0)), other(fingers.touch(1));
    EXPECT_TRUE(GameEngine::liftedTouches({thumb, other, nullptr}).empty()) << "both down; null is skipped";
    engine().setUserInteraction(-1);
    fingers.up(0, {100, 100});
    EXPECT_FALSE(rig_.loggedPrefix("ended:")) << "no screen hears the lift";
    EXPECT_TRUE(GameEngine::liftedTouches({thumb, other}) == TouchSet{thumb});
    fingers.cancel(1);
    EXPECT_TRUE(GameEngine::liftedTouches({other, thumb}) == (TouchSet{other, thumb}));
    engine().setUserInteraction(0);
    EXPECT_TRUE(GameEngine::liftedTouches({makeRef<Touch>(CGPoint{1, 1}, 0)}).size() == 1) << "never on the screen";
}

TEST_F(TouchDispatch, RemovingTheDraggedViewEndsTheDragSilently) {
    TEView* content = list(50, 300);
    auto t = rig_.down(240, 160);
    rig_.move(t, 240, 170);
    ASSERT_EQ(engine().viewTouchMoveView(), content);
    engine().removeViewWithIdent(50);
    EXPECT_EQ(engine().viewTouchMoveView(), nullptr);
    rig_.log.clear();
    rig_.move(t, 240, 190);
    EXPECT_EQ(rig_.log, (Log{"moved:1"}));
    rig_.up(t, 240, 190);
    rig_.runFor(0.5);
    EXPECT_FALSE(rig_.loggedPrefix("drag:") || rig_.loggedPrefix("tap:"));
}

TEST_F(TouchDispatch, CancellationSettlesTheDragAndClearsTheGesture) {
    TEView* content = list(50, 300);
    TEView* item = button(60, 240, 160);
    auto t = rig_.down(240, 160);
    EXPECT_EQ(item->highlighted(), 1);
    rig_.move(t, 240, 140);  // +20: past the top
    rig_.cancel(t);
    EXPECT_EQ(engine().viewTouchMoveView(), nullptr);
    EXPECT_FALSE(engine().viewSelectionDetection());
    EXPECT_EQ(content->getSubviewsOffset().timing, 9) << "settles with a bounce, no inertia";
    rig_.runFor(1.0);
    EXPECT_EQ(content->getSubviewsOffsetValue(), 0);
    EXPECT_EQ(count("cancelled:1"), 1);
}

TEST_F(TouchDispatch, TouchTableAndInitialLocations) {
    auto a = rig_.down(10, 20);
    EXPECT_EQ(engine().initialLocationInGLView(a.get()), (CGPoint{10, 20}));
    rig_.move(a, 50, 60);
    EXPECT_EQ(engine().initialLocationInGLView(a.get()), (CGPoint{10, 20})) << "the first location is kept";
    EXPECT_EQ(engine().lastTouchLocation(), (CGPoint{50, 60}));
    Touch stranger({0, 0}, 0);
    EXPECT_EQ(engine().initialLocationInGLView(&stranger), (CGPoint{FLT_MAX, FLT_MAX}));

    // A touch that never ended is forgotten when a new one-finger gesture starts.
    TouchSet lost{makeRef<Touch>(CGPoint{1, 1}, 0)};
    auto ev = makeRef<Event>(lost);
    engine().touchesBegan(lost, ev.get());
    rig_.up(a);
    EXPECT_EQ(engine().touchCount(), 1u);
    auto b = makeRef<Touch>(CGPoint{5, 5}, 0);
    auto ev2 = makeRef<Event>(TouchSet{b});
    engine().touchesBegan({b}, ev2.get());
    EXPECT_EQ(engine().touchCount(), 1u);
    EXPECT_EQ(engine().initialLocationInGLView(lost.front().get()), (CGPoint{FLT_MAX, FLT_MAX}));
}

TEST_F(TouchDispatch, RegistryKeepsViewsByIdentSortedDescending) {
    TEView* a = engine().allocViewWithIdent(10);
    engine().allocViewWithIdent(30);
    engine().allocViewWithIdent(20);
    std::vector<int> idents;
    for (const auto& v : engine().arrayOfView()) idents.push_back(v->ident());
    EXPECT_EQ(idents, (std::vector<int>{30, 20, 10}));
    EXPECT_EQ(engine().viewWithIdent(10), a);
    EXPECT_EQ(a->soundViewTouchInside(), 1);
    EXPECT_EQ(a->soundViewTouchOutside(), 1);
    EXPECT_EQ(a->soundViewTouchUpInside(), 2);
    EXPECT_EQ(engine().viewWithIdent(99), nullptr);

    rig_.frame();
    engine().removeViewWithIdent(99);
    EXPECT_FALSE(engine().needRefreshViews()) << "removing an unknown ident does nothing";
    engine().removeViewWithIdent(20);
    EXPECT_TRUE(engine().needRefreshViews());
    EXPECT_EQ(engine().viewWithIdent(20), nullptr);
    EXPECT_EQ(engine().arrayOfView().size(), 2u);
}

// Allocating a registered ident is the caller's error: the new view takes the
// ident, one line names it, and the old view stays readable through the frame.
TEST_F(TouchDispatch, AllocatingARegisteredIdentReplacesTheViewAndSaysSo) {
    TEView* first = engine().allocViewWithIdent(12);
    first->setPosition({7, 8});
    testing::internal::CaptureStderr();
    TEView* second = engine().allocViewWithIdent(12);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "GameEngine: view ident 12 allocated while registered; the new view replaces it\n");
    EXPECT_NE(second, first);
    EXPECT_EQ(engine().viewWithIdent(12), second);
    EXPECT_EQ(engine().arrayOfView().size(), 1u);
    EXPECT_EQ(first->position().x, 7) << "the replaced view is not freed under its caller";
    rig_.frame();
}

// The pinch measures from the start points kept in the touch table and moves
// them on after each decision.
TEST_F(TouchDispatch, TheTouchTableStartPointsCanBeReplaced) {
    auto a = rig_.down(10, 20);
    rig_.move(a, 50, 60);
    engine().setInitialLocationInGLView(a.get(), {50, 60});
    EXPECT_EQ(engine().initialLocationInGLView(a.get()), (CGPoint{50, 60}));
    EXPECT_EQ(engine().dictOfTouches().size(), 1u);
    EXPECT_EQ(engine().dictOfTouches().at(a.get()), (CGPoint{50, 60}));
    Touch stranger({0, 0}, 0);
    engine().setInitialLocationInGLView(&stranger, {1, 1});
    EXPECT_EQ(engine().initialLocationInGLView(&stranger), (CGPoint{FLT_MAX, FLT_MAX}))
        << "only touches on the screen have start points";
    rig_.up(a);
    EXPECT_EQ(engine().initialLocationInGLView(a.get()), (CGPoint{FLT_MAX, FLT_MAX}));
}

TEST_F(TouchDispatch, RemovingAViewLeavesNoOtherViewPointingAtIt) {
    TEView* frame = engine().allocViewWithIdent(40);
    frame->setPosition({240, 160});
    frame->setSize({100, 100});
    TEView* item = button(41, 240, 160);
    item->setParent(frame);
    item->setClip(frame);
    TEView* stranger = button(42, 100, 100);
    stranger->setParent(item);
    TileStringEngine* strings = TileStringEngine::getInstance();
    ASSERT_NE(strings, nullptr);
    TEString* label = strings->allocStringUsingPreRenderedFont(7);
    ASSERT_NE(label, nullptr);
    label->setRollover(frame);
    label->setClip(frame);

    engine().removeViewWithIdent(40);
    EXPECT_EQ(label->rollover(), nullptr) << "strings follow views the same way";
    EXPECT_EQ(label->clip(), nullptr);
    EXPECT_EQ(item->parent(), nullptr);
    EXPECT_EQ(item->clip(), nullptr);
    EXPECT_EQ(stranger->parent(), item) << "references to views still registered stay";
    // Drawn and hit on its own now, instead of reading the freed container.
    EXPECT_TRUE(item->needRender());
    EXPECT_TRUE(item->hitTest({240, 160}));
    EXPECT_EQ(item->getPosition(), (CGPoint{240, 160}));

    // Replacing a registered ident drops the references to the old view too.
    engine().allocViewWithIdent(41);
    EXPECT_EQ(stranger->parent(), nullptr);
}
