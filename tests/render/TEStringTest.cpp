// Text strings: defaults, which setters rebuild the batch, timed changes,
// the line-by-line reveal and the highlighted word that follows it.

#include <gtest/gtest.h>

#include <functional>

#include "../engine/GameEngineTestRig.h"
#include "render/TEString.h"
#include "render/TileStringEngine.h"

namespace {

class StringTest : public ::testing::Test {
protected:
    TileStringEngine& strings() { return *rig_.renderer->tileStringEngine(); }
    TEString* own(int ident, float box = 200, int lines = 2) { return strings().allocString(ident, "", 14, box, lines); }
    bool refreshedBy(const std::function<void()>& change) {
        rig_.engine->setNeedRefreshStrings(false);
        change();
        return rig_.engine->needRefreshStrings();
    }
    // Frames until the reveal stops; answers the game time it took.
    double revealTime(TEString* s) {
        double t = 0;
        for (int i = 0; i < 1000 && s->lineAnimating(); ++i) {
            rig_.frame();
            t += GameEngine::deltaTime();
        }
        return t;
    }

    EngineRig rig_;
    Log calls_;
};

TEST_F(StringTest, ANewStringShowsNothing) {
    TEString fresh;
    EXPECT_EQ(fresh.ident(), -1);
    EXPECT_EQ(fresh.anchor(), 1);
    EXPECT_EQ(fresh.color(), (tagGLColor{255, 255, 255, 255}));
    EXPECT_EQ(fresh.highlightedColor(), (tagGLColor{0, 0, 0, 255}));
    EXPECT_FALSE(fresh.renderOutline());
    EXPECT_TRUE(fresh.renderShadow());
    EXPECT_FLOAT_EQ(fresh.fontSize(), 11);
    EXPECT_FLOAT_EQ(fresh.boxWidth(), 480);
    EXPECT_EQ(fresh.textureMapping(), CGRectMake(0, 0, 512, 512));
    EXPECT_FLOAT_EQ(fresh.renderRatio(), 1);
    EXPECT_FLOAT_EQ(fresh.lineAnimationRatio(), 1);
    EXPECT_FLOAT_EQ(fresh.lineAnimationSpeed(), 480);
    EXPECT_FALSE(fresh.needRender()) << "no text yet";

    TEString* s = own(1);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->needRender());
    s->setString("hi");
    EXPECT_TRUE(s->needRender());
}

TEST_F(StringTest, WhichSettersRebuildTheBatch) {
    TEString* s = own(1);
    TEView* view = rig_.engine->allocViewWithIdent(3);
    struct Case {
        const char* name;
        std::function<void()> change;
        bool refreshes;
    } cases[] = {
        {"string", [&] { s->setString("new"); }, true},
        {"same string", [&] { s->setString("new"); }, false},
        {"mapping", [&] { s->setTextureMapping(s->textureMapping()); }, true},
        {"box width", [&] { s->setBoxWidth(150); }, true},
        {"font size", [&] { s->setFontSize(16); }, true},
        {"colour", [&] { s->setColor({1, 2, 3, 255}); }, true},
        {"highlighted colour", [&] { s->setHighlightedColor({1, 2, 3, 255}); }, true},
        {"outline", [&] { s->setRenderOutline(true); }, true},
        {"shadow", [&] { s->setRenderShadow(false); }, true},
        {"hidden", [&] { s->setHidden(true); }, true},
        {"hidden again", [&] { s->setHidden(true); }, false},
        {"alpha", [&] { s->setAlpha(0.5f); }, true},
        {"position", [&] { s->setPosition({1, 2}); }, true},
        {"scale", [&] { s->setScale({2, 2}); }, true},
        {"rotation", [&] { s->setRotation({0, 0, 5}); }, true},
        {"anchor", [&] { s->setAnchor(4); }, false},
        {"rollover", [&] { s->setRollover(view); }, false},
        {"clip", [&] { s->setClip(view); }, false},
        {"line count", [&] { s->setLineCount(2); }, false},
        {"perspective", [&] { s->setPerspective(true); }, false},
        {"render ratio", [&] { s->setRenderRatio(0.5f); }, false},
        {"font", [&] { s->setFont(nullptr, "x", 3); }, false},
        {"rows highlight", [&] { view->setHighlighted(1); }, true},
        {"engine-wide alpha", [&] { strings().setAlpha(0.5f, 1); }, true},
        {"release", [&] { strings().releaseString(1); }, true},
    };
    for (const Case& c : cases) EXPECT_EQ(refreshedBy(c.change), c.refreshes) << c.name;
}

TEST_F(StringTest, AlphaZeroHidesButAFadeOnlyMakesInvisible) {
    TEString* s = own(1);
    s->setString("text");
    s->setAlpha(0);
    EXPECT_TRUE(s->hidden());
    EXPECT_FALSE(s->needRender());
    s->setAlpha(1);
    EXPECT_TRUE(s->hidden()) << "a positive alpha does not show it again";
    s->setHidden(false);

    s->alphaTo(0, 0, 0, 0.1f, nullptr, nullptr);
    rig_.runFor(0.2);
    EXPECT_FLOAT_EQ(s->alphaField(), 0);
    EXPECT_FALSE(s->hidden());
    EXPECT_FALSE(s->needRender());
    s->alphaTo(1, 0, 0, 0.1f, nullptr, nullptr);
    rig_.runFor(0.2);
    EXPECT_TRUE(s->needRender());
}

TEST_F(StringTest, TimedChangesApplyAndCallBackOnePerFrame) {
    TEString* s = own(1);
    s->setString("text");
    auto probeA = makeRef<Probe>(calls_, "move");
    auto probeB = makeRef<Probe>(calls_, "scale");
    s->moveTo({100, 50}, 0, 0, 0.1f, probeA.get(), selector(&Probe::a));
    s->scaleTo({2, 3}, 0, 0, 0.1f, probeB.get(), selector(&Probe::a));
    rig_.runFor(0.15);
    EXPECT_EQ(s->position(), (CGPoint{100, 50}));
    EXPECT_EQ(s->scale(), (CGPoint{2, 3}));
    rig_.frames(4);
    // Both ended on the same frame; their callbacks come on successive frames.
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[0], "move.a");
    EXPECT_EQ(calls_[1], "scale.a");

    // The setters stop a running change.
    s->moveTo({0, 0}, 0, 0, 1, probeA.get(), selector(&Probe::b));
    rig_.frame();
    s->setPosition({7, 7});
    rig_.frames(80);
    EXPECT_EQ(s->position(), (CGPoint{7, 7}));
    EXPECT_EQ(calls_.size(), 2u);
}

TEST_F(StringTest, CurrentColourFollowsTheRolloverView) {
    TEString* s = own(1);
    s->setColor({10, 20, 30, 255});
    s->setHighlightedColor({200, 0, 0, 255});
    TEView* view = rig_.button(3, 100, 100);
    s->setRollover(view);
    EXPECT_EQ(s->currentColor(), (tagGLColor{10, 20, 30, 255}));
    view->setHighlighted(1);
    EXPECT_EQ(s->currentColor(), (tagGLColor{200, 0, 0, 255}));
    view->setHighlighted(0);
    EXPECT_EQ(s->currentColor(), (tagGLColor{10, 20, 30, 255}));
    view->setTouchUpInside(true);
    EXPECT_EQ(s->currentColor(), (tagGLColor{200, 0, 0, 255})) << "pressed";
}

TEST_F(StringTest, LineOffsetsByAnchor) {
    TEString* s = own(1, 200, 2);
    s->setString("abc\\nabcdef");
    const float r0 = s->eachLineRatio()[0], r1 = s->eachLineRatio()[1];
    struct Case {
        int anchor;
        float line0, line1;
    } cases[] = {
        {0, 0, 0}, {4, 0, 0}, {6, 0, 0}, {8, 0, 0}, {11, 0, 0},
        {1, (1 - r0) * 100, (1 - r1) * 100}, {2, (1 - r0) * 100, (1 - r1) * 100},
        {5, (1 - r0) * 200, (1 - r1) * 200}, {9, (1 - r0) * 200, (1 - r1) * 200},
    };
    for (const Case& c : cases) {
        s->setAnchor(c.anchor);
        EXPECT_FLOAT_EQ(s->lineOffset(0), c.line0) << c.anchor;
        EXPECT_FLOAT_EQ(s->lineOffset(1), c.line1) << c.anchor;
        EXPECT_FLOAT_EQ(s->lineOffset(5), c.line1) << "past the lines: the last line's ratio";
    }
}

TEST_F(StringTest, RevealRunsLineByLineAtItsSpeedThenShowsEverything) {
    TEString* s = own(1, 200, 2);
    s->setString("abcd\\nab");
    ASSERT_EQ(s->eachLineRatio().size(), 2u);
    const float w0 = s->eachLineRatio()[0] * 200, w1 = s->eachLineRatio()[1] * 200;

    s->startLineAnimation();
    EXPECT_TRUE(s->lineAnimationConfigured());
    EXPECT_TRUE(s->lineAnimating());
    EXPECT_FLOAT_EQ(s->lineAnimationRatio(), 0);
    EXPECT_FLOAT_EQ(s->lineAnimationTargetRatio(), s->eachLineRatio()[0]);
    double firstLine = 0;
    while (s->currentLineAnimation() == 0 && s->lineAnimating()) {
        rig_.frame();
        firstLine += GameEngine::deltaTime();
    }
    EXPECT_NEAR(firstLine, w0 / 480, 1.0 / 60 + 1e-6);
    EXPECT_FLOAT_EQ(s->lineAnimationRatio(), 0) << "the overshoot is dropped";
    const double secondLine = revealTime(s);
    EXPECT_NEAR(secondLine, w1 / 480, 1.0 / 60 + 1e-6);
    EXPECT_FALSE(s->lineAnimationConfigured());
    EXPECT_FLOAT_EQ(s->lineAnimationRatio(), 1);

    // Slow: 200 points per second.
    s->startLineAnimationSlow();
    EXPECT_FLOAT_EQ(s->lineAnimationSpeed(), 200);
    EXPECT_NEAR(revealTime(s), (w0 + w1) / 200, 2.0 / 60 + 1e-6);

    // The same text keeps a running reveal; a new one stops it.
    s->startLineAnimation();
    rig_.frame();
    s->setString("abcd\\nab");
    EXPECT_TRUE(s->lineAnimating());
    s->setString("other");
    EXPECT_FALSE(s->lineAnimating());
    EXPECT_FALSE(s->lineAnimationConfigured());

    // Nothing to reveal in an empty text.
    s->setString("");
    s->startLineAnimation();
    EXPECT_FALSE(s->lineAnimationConfigured());
}

TEST_F(StringTest, HighlightedWordIsUncoveredWithTheTextUnderIt) {
    TEString* s = own(1, 300, 2);
    s->setString("pick *ITEM*gold coin* up\\nand go");
    TEString* word = own(2, 300, 1);
    word->setString("gold coin");
    word->setTextureMapping(CGRectMake(0, word->textureMapping().origin.y, 60, word->textureMapping().size.height));
    s->setGreenWord(word);
    const float start = s->splitGreenWordLineRatio().y;
    ASSERT_GT(start, 0);

    rig_.frame();
    EXPECT_FALSE(word->hidden()) << "no reveal: the word shows";
    EXPECT_FLOAT_EQ(word->renderRatio(), 1);

    s->startLineAnimation();
    rig_.frame();
    ASSERT_LE(s->lineAnimationRatio(), start);
    EXPECT_TRUE(word->hidden()) << "the reveal has not reached the word";
    while (s->lineAnimating() && s->lineAnimationRatio() <= start) rig_.frame();
    EXPECT_FALSE(word->hidden());
    const float expected = std::min(1.0f, (s->lineAnimationRatio() - start) * 300 / 60);
    EXPECT_FLOAT_EQ(word->renderRatio(), expected);
    EXPECT_LT(word->renderRatio(), 1);
    while (s->lineAnimating() && s->currentLineAnimation() == 0) rig_.frame();
    rig_.frame();
    EXPECT_FALSE(word->hidden());
    EXPECT_FLOAT_EQ(word->renderRatio(), 1) << "past the word's line";

    // Releasing the word string leaves no dangling link behind.
    strings().releaseString(2);
    EXPECT_EQ(s->greenWord(), nullptr);
    rig_.frames(2);
}

TEST_F(StringTest, PositionFollowsTheClipContainersScroll) {
    TEString* s = own(1);
    TEView* container = rig_.engine->allocViewWithIdent(3);
    s->setPosition({10, 100});
    s->setClip(container);
    container->initSubviewsOffsetWithDelta(12.7f);
    EXPECT_EQ(s->getPosition(), (CGPoint{10, 88}));
    EXPECT_EQ(s->getFrame(), anchorFrame(1, s->textureMapping().size));
}

}  // namespace
