#include <gtest/gtest.h>

#include <functional>

#include "../engine/GameEngineTestRig.h"

namespace {

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override { rig_.engine->applicationDidFinishLaunching(); }
    TEView* view(int ident = 1) { return rig_.engine->allocViewWithIdent(ident); }
    bool refreshedBy(const std::function<void()>& change) {
        rig_.engine->setNeedRefreshViews(false);
        change();
        return rig_.engine->needRefreshViews();
    }

    EngineRig rig_;
    Log calls_;
};

}  // namespace

TEST(ViewAnchors, FramesForEveryCodeWithOddSizes) {
    // 5 x 3 points: the odd extra point lies on the negative side.
    struct Case {
        int anchor;
        float minX, minY, maxX, maxY;
    } cases[] = {
        {1, -3, -2, 2, 1}, {2, -3, -3, 2, 0}, {3, -3, 0, 2, 3}, {4, 0, -2, 5, 1}, {5, -5, -2, 0, 1},
        {6, 0, -3, 5, 0},  {7, -5, -3, 0, 0}, {9, -5, 0, 0, 3}, {0, 0, 0, 5, 3},  {8, 0, 0, 5, 3},
        {42, 0, 0, 5, 3},  {-1, 0, 0, 5, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(anchorFrame(c.anchor, {5, 3}), CGRectMake(c.minX, c.minY, c.maxX, c.maxY)) << c.anchor;
    }
    // Sizes are taken to the nearest point, halves away from zero.
    EXPECT_EQ(anchorFrame(1, {4.5f, 4.4f}), CGRectMake(-3, -2, 2, 2));
    EXPECT_EQ(anchorFrame(1, {480, 320}), CGRectMake(-240, -160, 240, 160));
}

TEST_F(ViewTest, ANewViewIsDisabledVisibleCentredAndMapsTheWholeAtlas) {
    TEView* v = view(7);
    EXPECT_EQ(v->ident(), 7);
    EXPECT_FALSE(v->enabled());
    EXPECT_FALSE(v->hidden());
    EXPECT_TRUE(v->needRender());
    EXPECT_EQ(v->anchor(), 1);
    EXPECT_EQ(v->position(), (CGPoint{0, 0}));
    EXPECT_EQ(v->size(), (CGSize{480, 320}));
    EXPECT_EQ(v->scale(), (CGPoint{1, 1}));
    EXPECT_EQ(v->textureMapping(), CGRectMake(0, 0, 1024, 1024));
    EXPECT_EQ(v->color(), (tagGLColor{255, 255, 255, 255}));
    EXPECT_FLOAT_EQ(v->alpha(), 1);
    EXPECT_EQ(v->parent(), nullptr);
    EXPECT_EQ(v->clip(), nullptr);
}

TEST_F(ViewTest, WhichSettersMarkTheViewBatchForARebuild) {
    TEView* v = view();
    TEView* other = view(2);
    struct Case {
        const char* name;
        std::function<void()> change;
        bool refresh;
    } cases[] = {
        {"position", [&] { v->setPosition({1, 2}); }, true},
        {"alpha", [&] { v->setAlpha(0.5f); }, true},
        {"scale", [&] { v->setScale({2, 2}); }, true},
        {"rotation", [&] { v->setRotation({0, 0, 30}); }, true},
        {"size", [&] { v->setSize({10, 10}); }, true},
        {"texture mapping", [&] { v->setTextureMapping(CGRectMake(1, 2, 3, 4)); }, true},
        {"touch move", [&] { v->setTouchMove(true); }, true},
        {"no texture", [&] { v->setNoTexture(true); }, true},
        {"normal state no texture", [&] { v->setNormalStateNoTexture(true); }, true},
        {"touch up inside", [&] { v->setTouchUpInside(true); }, true},
        {"touch up inside state", [&] { v->setTouchUpInsideState(true); }, true},
        {"highlighted", [&] { v->setHighlighted(1); }, true},
        {"enabled changed", [&] { v->setEnabled(true); }, true},
        {"enabled equal", [&] { v->setEnabled(true); }, false},
        {"rollover changed", [&] { v->setRollover(true); }, true},
        {"hidden changed", [&] { v->setHidden(true); }, true},
        {"hidden equal", [&] { v->setHidden(true); }, false},
        {"ident", [&] { v->setIdent(1); }, false},
        {"parent", [&] { v->setParent(other); }, false},
        {"clip", [&] { v->setClip(other); }, false},
        {"anchor", [&] { v->setAnchor(6); }, false},
        {"color", [&] { v->setColor({1, 2, 3, 4}); }, false},
        {"touch margins", [&] { v->setTouchSizeOffset({5, 5}); }, false},
        {"sounds", [&] { v->setSoundViewTouchInside(3); v->removeAllSounds(); }, false},
    };
    for (const Case& c : cases) EXPECT_EQ(refreshedBy(c.change), c.refresh) << c.name;

    rig_.engine->setNeedRefreshStrings(false);
    v->setHighlighted(0);
    EXPECT_TRUE(rig_.engine->needRefreshStrings()) << "rollover strings follow the highlight";
    EXPECT_EQ(v->soundViewTouchUpInside(), 0);
}

TEST_F(ViewTest, ChangingHiddenEnabledOrRolloverDropsTheHighlight) {
    struct Case {
        const char* name;
        std::function<void(TEView*, bool)> set;
    } cases[] = {
        {"hidden", [](TEView* v, bool b) { v->setHidden(b); }},
        {"enabled", [](TEView* v, bool b) { v->setEnabled(b); }},
        {"rollover", [](TEView* v, bool b) { v->setRollover(b); }},
    };
    for (const Case& c : cases) {
        TEView* v = view(10);
        c.set(v, false);  // the default: equal
        v->setHighlighted(1);
        c.set(v, false);
        EXPECT_EQ(v->highlighted(), 1) << c.name << ": an equal value keeps it";
        c.set(v, true);
        EXPECT_EQ(v->highlighted(), 0) << c.name;
        rig_.engine->removeViewWithIdent(10);
    }
}

TEST_F(ViewTest, AlphaAndScaleZeroHideAndOnlySetHiddenShowsAgain) {
    TEView* v = view();
    v->setAlpha(0);
    EXPECT_TRUE(v->hidden());
    v->setAlpha(1);
    EXPECT_TRUE(v->hidden()) << "a positive alpha does not show the view";
    EXPECT_FALSE(v->needRender());
    v->setHidden(false);
    EXPECT_TRUE(v->needRender());

    v->setScale({0, 1});
    EXPECT_FALSE(v->hidden());
    v->setScale({0, 0});
    EXPECT_TRUE(v->hidden());

    // Visibility follows the parent chain.
    TEView* child = view(2);
    TEView* parent = view(3);
    child->setParent(parent);
    EXPECT_TRUE(child->needRender());
    parent->setHidden(true);
    EXPECT_FALSE(child->needRender());
    EXPECT_FALSE(child->isHitTestable());
}

TEST_F(ViewTest, AlphaAnimationTowardsZeroHidesOnArrivalAndCallsBackTwoFramesLater) {
    TEView* v = view();
    Probe p(calls_, "p");
    v->alphaTo(0, 0, 0, 0.05f, &p, selector(&Probe::a));  // three frames of 1/60
    EXPECT_TRUE(v->animating());
    rig_.frame();
    EXPECT_FALSE(v->hidden());
    EXPECT_NEAR(v->alpha(), 2.0f / 3.0f, 1e-5);
    rig_.frames(2);
    EXPECT_FLOAT_EQ(v->alpha(), 0);
    EXPECT_TRUE(v->hidden()) << "hidden from the frame in which the alpha reaches 0";
    rig_.frame();
    EXPECT_TRUE(calls_.empty()) << "the end is marked now, the call comes next frame";
    rig_.frame();
    EXPECT_EQ(calls_, (Log{"p.a"}));
    EXPECT_FALSE(v->animating());
}

TEST_F(ViewTest, AnAnimationFromHiddenShowsAfterItsDelayAndSetAlphaStopsIt) {
    TEView* v = view();
    v->setAlpha(0);
    Probe p(calls_, "p");
    v->alphaTo(1, 0, 0.1f, 0.5f, &p, selector(&Probe::a));
    rig_.frames(3);
    EXPECT_TRUE(v->hidden()) << "waiting for its delay";
    rig_.runFor(0.1);
    EXPECT_FALSE(v->hidden());
    EXPECT_GT(v->alpha(), 0);
    EXPECT_FALSE(v->hitTest({0, 0})) << "not hit while animating";

    v->setAlpha(0.3f);
    EXPECT_FALSE(v->animating());
    rig_.runFor(1.0);
    EXPECT_FLOAT_EQ(v->alpha(), 0.3f);
    EXPECT_TRUE(calls_.empty()) << "a stopped animation does not call back";

    // A new animation replaces a running one without calling the old target.
    Probe q(calls_, "q");
    v->alphaTo(1, 0, 0, 0.1f, &p, selector(&Probe::a));
    rig_.frame();
    v->alphaTo(0.5f, 0, 0, 0.1f, &q, selector(&Probe::b));
    rig_.runFor(0.5);
    EXPECT_EQ(calls_, (Log{"q.b"}));
    EXPECT_FLOAT_EQ(v->alpha(), 0.5f);
}

TEST_F(ViewTest, TwoRecordsEndingTogetherCallBackOnSuccessiveFrames) {
    TEView* v = view();
    v->setSize({100, 100});
    Probe p(calls_, "p");
    v->alphaTo(0.5f, 3, 0, 0.25f, &p, selector(&Probe::a));
    v->autoAnimatingSubviewsOffset(10, false);  // curve 3, 0.25 s, ends out of range: bounces
    int alphaFrame = -1, bounceFrame = -1;
    bool glideEnded = false;
    for (int i = 1; i <= 40 && bounceFrame < 0; ++i) {
        rig_.frame();
        if (alphaFrame < 0 && !calls_.empty()) alphaFrame = i;
        if (!v->getSubviewsOffset().animating) glideEnded = true;
        else if (glideEnded) bounceFrame = i;
    }
    ASSERT_GT(alphaFrame, 0);
    EXPECT_EQ(bounceFrame, alphaFrame + 1);
    rig_.runFor(1.0);
    EXPECT_EQ(v->getSubviewsOffsetValue(), 0);
}

TEST_F(ViewTest, TouchRectangleWithMarginsScaleAndClip) {
    TEView* v = view();
    v->setSize({20, 20});
    v->setPosition({100, 100});
    v->setTouchSizeOffset({10, 5});
    struct Case {
        CGPoint p;
        bool extended, inside;
    } cases[] = {
        {{81, 85}, false, true},   {{80, 100}, false, true},  {{79.9f, 100}, false, false},
        {{120, 100}, false, false}, {{119.9f, 114.9f}, false, true}, {{100, 115}, false, false},
        {{150, 100}, false, false}, {{150, 100}, true, true},  {{100, 144}, true, true},
        {{160, 100}, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(v->containsLocation(c.p, c.extended), c.inside) << c.p.x << "," << c.p.y << " ext " << c.extended;

    v->setTouchSizeOffset({0, 0});
    EXPECT_FALSE(v->hitTest({81, 100}));
    v->setScale({2, 0.5f});
    EXPECT_TRUE(v->hitTest({81, 100}));
    EXPECT_FALSE(v->hitTest({100, 106}));
    v->setRotation({0, 0, 90});  // rotation plays no part
    EXPECT_TRUE(v->hitTest({81, 100}));
}

TEST_F(ViewTest, AClipOffsetMovesTheViewDownAndItsBandCutsTheHits) {
    TEView* list = view(2);
    list->setPosition({100, 100});
    list->setSize({100, 40});  // band y 80..120
    TEView* item = view(3);
    item->setSize({20, 20});
    item->setPosition({100, 100});
    item->setClip(list);
    list->initSubviewsOffsetWithDelta(12.7f);
    EXPECT_EQ(list->getSubviewsOffsetValue(), 12);
    EXPECT_EQ(item->getPosition(), (CGPoint{100, 88}));
    EXPECT_TRUE(item->hitTest({100, 79}) == false) << "below the clip band";
    EXPECT_TRUE(item->hitTest({100, 80}));
    EXPECT_FALSE(item->hitTest({100, 98})) << "the item moved down";
    EXPECT_FALSE(list->hitTest({100, 79}));

    list->initSubviewsOffsetWithDelta(-12.7f);
    EXPECT_EQ(item->getPosition(), (CGPoint{100, 100}));
}

TEST_F(ViewTest, SettleRuleKeepsTheOffsetWithinClipHeightMinusContentHeight) {
    TEView* window = view(2);
    window->setSize({100, 100});
    TEView* content = view(3);
    content->setSize({100, 300});
    content->setClip(window);
    struct Case {
        float offset, correction;
        bool bounce;
    } cases[] = {{30, -30, true}, {0, 0, false}, {-150, 0, false}, {-200, 0, false}, {-230, 30, true}, {0.5f, 0, false}};
    for (const Case& c : cases) {
        content->initSubviewsOffsetWithDelta(c.offset - content->getSubviewsOffset().value.x);
        bool bounce = !c.bounce;
        EXPECT_FLOAT_EQ(rig_.engine->autoAnimatingSubviewsOffsetValue(content, &bounce), c.correction) << c.offset;
        EXPECT_EQ(bounce, c.bounce) << c.offset;
    }
    // Content shorter than its window: only 0 is in range.
    content->setSize({100, 50});
    content->initSubviewsOffsetWithDelta(-10 - content->getSubviewsOffset().value.x);
    bool bounce = false;
    EXPECT_FLOAT_EQ(rig_.engine->autoAnimatingSubviewsOffsetValue(content, &bounce), 10);
    content->resetSubviewsOffset();
    EXPECT_EQ(content->getSubviewsOffsetValue(), 0);
}

TEST_F(ViewTest, ARemovedViewTakesItsPendingCallbacksWithIt) {
    TEView* v = view(5);
    v->setSize({100, 100});
    v->autoAnimatingSubviewsOffset(0, false);  // ends after one frame interval
    rig_.frames(2);
    ASSERT_GT(rig_.engine->pendingRequestCount(), 0u);
    rig_.engine->removeViewWithIdent(5);
    EXPECT_EQ(rig_.engine->pendingRequestCount(), 0u);
    rig_.frames(2);  // nothing may call the destroyed view
}
