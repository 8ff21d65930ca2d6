// The subtitle label drawn over the movie on the offscreen context: where its
// text lands on the landscape picture and on the portrait surface, its two
// lines, its shadow, its alpha, and when its picture is uploaded again.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TileBatchRig.h"
#include "platform/Clock.h"
#include "platform/EglOffscreen.h"
#include "render/MovieLayer.h"
#include "render/Renderer.h"
#include "tests/support/GlContext.h"

namespace {

constexpr float kQuarterTurn = 1.5707963f;

class MovieLabelTest : public testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_GL(glTestContext(), "no offscreen GL context");
        fb_ = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0);
        ASSERT_TRUE(fb_);
        drainGlErrors();
        Clock::setSource(&clock);
        renderer_ = makeRef<Renderer>();
        renderer_->setHost(&host);
        renderer_->initView();
        renderer_->viewportRestore();
    }
    void TearDown() override {
        labels_.clear();  // their textures go while the context is current
        renderer_.reset();
        fb_.reset();
        Clock::setSource(nullptr);
    }

    // The subtitle label: a quarter turn about (40, 240) of the portrait window.
    MovieLabel& subtitle(const std::string& text) {
        auto label = makeRef<MovieLabel>(CGRectMake(0, 0, 400, 120));
        label->setTransform(AffineTransform::rotation(kQuarterTurn));
        label->setCenter({40, 240});
        label->setFont("MarkerFelt-Thin", 20);
        label->setTextAlignment(TextAlignment::Center);
        label->setNumberOfLines(3);
        label->setTextColor(RGBAColor::white());
        label->setText(text);
        labels_.push_back(label);
        return *label;
    }

    // The label over a grey level, read back (rows bottom up).
    std::vector<uint8_t> draw(MovieLabel& label, float grey = 0) {
        gl::ClearColor(grey, grey, grey, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT);
        label.drawOverMovie(*renderer_, {480, 320});
        EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
        return fb_->readPixels();
    }

    ManualClock clock;
    FakeHost host;

private:
    std::optional<OffscreenFramebuffer> fb_;
    Ref<Renderer> renderer_;
    std::vector<Ref<MovieLabel>> labels_;
};

// Runs of interface rows holding pixels that pass `test`, top first.
std::vector<std::pair<int, int>> rowBands(const std::vector<uint8_t>& frame, bool (*test)(Rgba)) {
    std::vector<std::pair<int, int>> bands;
    for (int y = 319; y >= 0; --y) {
        bool any = false;
        for (int x = 0; x < 480 && !any; ++x) any = test(pixelAtInterface(frame, x, y));
        if (!any) continue;
        if (!bands.empty() && bands.back().second == y + 1) bands.back().second = y;
        else bands.push_back({y, y});
    }
    return bands;
}

// Pixels where at least a quarter of the text (white over black) or of the
// shadow (black over mid grey) covers.
bool textInk(Rgba p) { return p.r > 64; }
bool shadowInk(Rgba p) { return p.r < 96; }

TEST_F(MovieLabelTest, TextShowsCentredLowOnTheLandscapePictureWithItsShadowRightAndDown) {
    MovieLabel& label = subtitle("Where is everybody?");
    const InkBox text = inkBox(draw(label), textInk);
    ASSERT_FALSE(text.empty());
    // The label lies along the bottom of the landscape picture, 40 points up.
    EXPECT_NEAR((text.minX + text.maxX) / 2.0, 240, 2);
    EXPECT_NEAR((text.minY + text.maxY) / 2.0, 40, 6);
    EXPECT_LT(text.maxY - text.minY, 30);
    EXPECT_GT(text.maxX - text.minX, 100);

    // The shadow alone: the label's right and down are the picture's right and down.
    label.setTextColor(RGBAColor::clear());
    label.setShadowColor(RGBAColor::black());
    label.setShadowOffset({1, 1});
    const InkBox shadow = inkBox(draw(label, 0.5f), shadowInk);
    EXPECT_EQ(shadow.minX, text.minX + 1);
    EXPECT_EQ(shadow.maxX, text.maxX + 1);
    EXPECT_EQ(shadow.minY, text.minY - 1);
    EXPECT_EQ(shadow.maxY, text.maxY - 1);
    EXPECT_EQ(shadow.count, text.count);
}

TEST_F(MovieLabelTest, ALineBreakGivesTwoCentredLines) {
    auto frame = draw(subtitle("ONE\nTHREE THREE"));
    auto bands = rowBands(frame, lit);
    ASSERT_EQ(bands.size(), 2u);
    const InkBox first = inkBox(frame, lit, 0, bands[0].second, 480, bands[0].first + 1);
    const InkBox second = inkBox(frame, lit, 0, bands[1].second, 480, bands[1].first + 1);
    EXPECT_LT(first.maxX - first.minX, second.maxX - second.minX) << "the longer line comes second";
    EXPECT_NEAR((first.minX + first.maxX) / 2.0, 240, 2);
    EXPECT_NEAR((second.minX + second.maxX) / 2.0, 240, 2);
    const float lineHeight = Font::named("MarkerFelt-Thin", 20)->lineHeight();
    EXPECT_NEAR(bands[0].first - bands[1].first, lineHeight, 1.5);
    // The pair sits about the label's middle.
    EXPECT_NEAR((bands[0].first + bands[1].second) / 2.0, 40, 6);
}

TEST_F(MovieLabelTest, ShownAlphaScalesEveryPixel) {
    MovieLabel& label = subtitle("Half seen");
    const auto full = draw(label);
    // Half way through a fade in.
    label.setAlpha(0);
    label.animateAlpha(1, 0.2);
    clock.advance(0.1);
    const auto half = draw(label);
    int shown = 0;
    for (size_t i = 0; i < full.size(); i += 4) {
        ASSERT_NEAR(half[i], full[i] / 2.0, 2.0) << i / 4;
        if (full[i] > 200) ++shown;
    }
    EXPECT_GT(shown, 50);
    // At alpha 0 or hidden nothing is drawn.
    clock.advance(1);
    label.setHidden(true);
    EXPECT_TRUE(inkBox(draw(label), lit).empty());
    label.setHidden(false);
    label.setAlpha(0);
    EXPECT_TRUE(inkBox(draw(label), lit).empty());
}

TEST_F(MovieLabelTest, OnThePortraitSurfaceTheTextRunsDownTheShortSide) {
    // A left-aligned text starts at the label's start edge. On the portrait
    // surface (rows bottom up) the label is a column about x = 40 whose start
    // is at the top (landscape right), or, turned with the picture, a column
    // about x = 280 whose start is at the bottom (landscape left).
    struct Case {
        bool left;
        int column;
        bool startsAtTop;
    } cases[] = {{false, 40, true}, {true, 280, false}};
    for (const Case& c : cases) {
        host.left = c.left;
        MovieLabel& label = subtitle("Left aligned text");
        label.setTextAlignment(TextAlignment::Left);
        const auto frame = draw(label);
        int minX = 320, maxX = -1, minY = 480, maxY = -1;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 320; ++x)
                if (frame[(size_t(y) * 320 + size_t(x)) * 4] > 40) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
        ASSERT_GE(maxX, 0) << c.left;
        EXPECT_GT(maxY - minY, 3 * (maxX - minX)) << "along the long side";
        EXPECT_NEAR((minX + maxX) / 2.0, c.column, 6) << c.left;
        // The label spans rows 40 ... 440; the text starts within a few points of its edge.
        if (c.startsAtTop) EXPECT_NEAR(maxY, 439, 4);
        else EXPECT_NEAR(minY, 40, 4);
    }
}

TEST_F(MovieLabelTest, PictureIsUploadedOnlyWhenTheLookChanges) {
    MovieLabel& label = subtitle("Once");
    draw(label);
    draw(label);
    EXPECT_EQ(label.uploadCount(), 1u);
    const GLuint texture = label.texture();
    EXPECT_NE(texture, 0u);
    label.setAlpha(0.5f);
    label.setCenter({60, 200});
    label.setText("Once");
    draw(label);
    EXPECT_EQ(label.uploadCount(), 1u);
    label.setText("Twice");
    draw(label);
    label.setShadowColor(RGBAColor::black());
    label.setShadowOffset({3, 3});
    draw(label);
    EXPECT_EQ(label.uploadCount(), 3u);
    EXPECT_EQ(label.texture(), texture);
    // The new picture is the one drawn: the shadow is there now (at half alpha).
    EXPECT_FALSE(inkBox(draw(label, 0.5f), shadowInk).empty());
    // A shorter text after a longer one, turned so that filtering reaches
    // past its edges, looks as on a label that never showed the longer one.
    label.setAlpha(1);
    label.setTransform(AffineTransform::rotation(1.2f));
    label.setText("A much longer line of text that leaves a wide picture");
    draw(label);
    label.setText("Hi");
    MovieLabel& fresh = subtitle("Hi");
    fresh.setTransform(AffineTransform::rotation(1.2f));
    fresh.setCenter({60, 200});
    fresh.setShadowColor(RGBAColor::black());
    fresh.setShadowOffset({3, 3});
    EXPECT_EQ(draw(label, 0.5f), draw(fresh, 0.5f));
    // After unload the next frame makes the texture again.
    label.unload();
    EXPECT_EQ(label.texture(), 0u);
    EXPECT_FALSE(inkBox(draw(label), lit).empty());
    EXPECT_EQ(label.uploadCount(), 6u);
}

}  // namespace
