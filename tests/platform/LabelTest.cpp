// The text label: its defaults, the picture of its text (centred block,
// line breaks, line limit, shadow, colours) and the alpha animation on the
// platform clock.

#include "platform/Label.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace {

struct Box {
    int minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;  // inclusive
    bool any() const { return maxX >= 0; }
    void add(int x, int y) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
};

const uint8_t* pixel(const LabelBitmap& b, int x, int y) { return &b.rgba[(size_t(y) * size_t(b.width) + size_t(x)) * 4]; }

// Pixels with some red (white text) and pixels with alpha but no colour (a
// black shadow where no text is).
struct Ink {
    Box text, shadowOnly;
};

Ink inkOf(const LabelBitmap& b) {
    Ink ink;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const uint8_t* p = pixel(b, x, y);
            if (p[0] > 0) ink.text.add(x, y);
            else if (p[3] > 0) ink.shadowOnly.add(x, y);
        }
    return ink;
}

// Runs of rows holding ink: one per drawn line.
std::vector<std::pair<int, int>> inkRowBands(const LabelBitmap& b) {
    std::vector<std::pair<int, int>> bands;
    for (int y = 0; y < b.height; ++y) {
        bool any = false;
        for (int x = 0; x < b.width && !any; ++x) any = pixel(b, x, y)[3] > 0;
        if (!any) continue;
        if (!bands.empty() && bands.back().second == y - 1) bands.back().second = y;
        else bands.push_back({y, y});
    }
    return bands;
}

// The subtitle look.
Ref<Label> subtitle(const std::string& text, CGSize size = {400, 120}) {
    auto label = makeRef<Label>(CGRectMake(0, 0, size.width, size.height));
    label->setFont("MarkerFelt-Thin", 20);
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(3);
    label->setTextColor(RGBAColor::white());
    label->setText(text);
    return label;
}

TEST(Label, StartsClearAndUntouchableWithItsOwnLookValues) {
    auto label = makeRef<Label>(CGRectMake(0, 0, 400, 120));
    EXPECT_FALSE(label->hasBackgroundColor());
    EXPECT_FALSE(label->isOpaque());
    EXPECT_FALSE(label->isUserInteractionEnabled());
    EXPECT_EQ(label->alpha(), 1.0f);
    EXPECT_EQ(label->numberOfLines(), 1);
    EXPECT_EQ(label->shadowColor(), RGBAColor::clear());
    // No text: a clear picture of the bounds, rounded up to whole pixels.
    label->setFrame(CGRectMake(0, 0, 10.2f, 3));
    LabelBitmap b = label->rasterize();
    EXPECT_EQ(b.width, 11);
    EXPECT_EQ(b.height, 3);
    for (uint8_t v : b.rgba) ASSERT_EQ(v, 0);
    label->setFrame(CGRectMake(0, 0, 0, 50));
    EXPECT_EQ(label->rasterize().rgba.size(), 0u);
}

TEST(Label, TextBlockIsCentredInTheBounds) {
    // Moving an edge moves the ink by half as much; left alignment starts at the edge.
    const Box small = inkOf(subtitle("Hello there", {300, 120})->rasterize()).text;
    const Box large = inkOf(subtitle("Hello there", {400, 200})->rasterize()).text;
    ASSERT_TRUE(small.any());
    EXPECT_EQ(large.minX - small.minX, 50);
    EXPECT_EQ(large.minY - small.minY, 40);
    EXPECT_NEAR((large.minX + large.maxX) / 2.0, 200, 2);
    EXPECT_NEAR((large.minY + large.maxY) / 2.0, 100, 6);

    auto left = subtitle("Hello there", {400, 200});
    left->setTextAlignment(TextAlignment::Left);
    EXPECT_LE(inkOf(left->rasterize()).text.minX, 3);
}

TEST(Label, LineBreaksAndTheLineLimit) {
    auto label = subtitle("ONE\nTWO");
    const float lineHeight = Font::named("MarkerFelt-Thin", 20)->lineHeight();
    auto bands = inkRowBands(label->rasterize());
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_NEAR(bands[1].first - bands[0].first, lineHeight, 1.0);
    // Both lines together sit centred: as far from the top as from the bottom.
    EXPECT_NEAR(bands[0].first - 0, 120 - 1 - bands[1].second, 8);

    // A text that wraps to more lines than allowed shows the first three.
    const std::string longText = "one two three four five six seven eight nine ten eleven twelve";
    auto narrow = subtitle(longText, {90, 300});
    EXPECT_EQ(inkRowBands(narrow->rasterize()).size(), 3u);
    narrow->setNumberOfLines(0);
    EXPECT_GT(inkRowBands(narrow->rasterize()).size(), 3u);
    // Bounds too low for the limit keep what fits.
    auto low = subtitle(longText, {90, lineHeight * 2 + 1});
    EXPECT_EQ(inkRowBands(low->rasterize()).size(), 2u);
}

TEST(Label, ShadowFallsByItsOffsetUnderTheText) {
    auto label = subtitle("Shadow");
    const Ink plain = inkOf(label->rasterize());
    EXPECT_FALSE(plain.shadowOnly.any());
    struct Case {
        CGSize offset;
        int dx, dy;
    } cases[] = {{{1, 1}, 1, 1}, {{-2, 3}, -2, 3}, {{0.6f, -1.4f}, 1, -1}};
    for (const Case& c : cases) {
        label->setShadowColor(RGBAColor::black());
        label->setShadowOffset(c.offset);
        const Ink ink = inkOf(label->rasterize());
        ASSERT_TRUE(ink.shadowOnly.any()) << c.dx << "," << c.dy;
        // The text itself does not move.
        EXPECT_EQ(ink.text.minX, plain.text.minX);
        EXPECT_EQ(ink.text.minY, plain.text.minY);
        // The shadow's outer edge is the text's, moved by the offset.
        if (c.dx > 0) EXPECT_EQ(ink.shadowOnly.maxX, plain.text.maxX + c.dx);
        else EXPECT_EQ(ink.shadowOnly.minX, plain.text.minX + c.dx);
        if (c.dy > 0) EXPECT_EQ(ink.shadowOnly.maxY, plain.text.maxY + c.dy);
        else EXPECT_EQ(ink.shadowOnly.minY, plain.text.minY + c.dy);
    }
}

TEST(Label, ColoursArePremultipliedAndTheTextCoversItsShadow) {
    auto label = subtitle("IIII");
    label->setTextColor({1, 0.5f, 0, 0.5f});
    LabelBitmap b = label->rasterize();
    int solid = 0;
    for (int i = 0; i < b.width * b.height; ++i) {
        const uint8_t* p = &b.rgba[size_t(i) * 4];
        ASSERT_LE(p[0], p[3]);
        ASSERT_LE(p[1], p[3]);
        if (p[3] == 128) {
            ++solid;
            EXPECT_EQ(p[0], 128);
            EXPECT_EQ(p[1], 64);
            EXPECT_EQ(p[2], 0);
        }
    }
    EXPECT_GT(solid, 0);
    // Opaque white text over its own black shadow stays white where both are.
    label->setTextColor(RGBAColor::white());
    label->setShadowColor(RGBAColor::black());
    label->setShadowOffset({1, 0});
    b = label->rasterize();
    bool sawWhite = false;
    for (int i = 0; i < b.width * b.height; ++i) {
        const uint8_t* p = &b.rgba[size_t(i) * 4];
        if (p[3] == 255 && p[0] == 255) sawWhite = true;
    }
    EXPECT_TRUE(sawWhite);
    // A black background fills the bounds.
    label->setBackgroundColorBlack();
    b = label->rasterize();
    EXPECT_EQ(pixel(b, 0, 0)[3], 255);
    EXPECT_EQ(pixel(b, 0, 0)[0], 0);
}

TEST(Label, LookSerialMovesOnlyForChangesOfThePicture) {
    auto label = subtitle("Same");
    uint64_t serial = label->lookSerial();
    auto expectMoved = [&](bool moved, const char* what) {
        const uint64_t now = label->lookSerial();
        EXPECT_EQ(now != serial, moved) << what;
        serial = now;
    };
    label->setText("Same");
    label->setAlpha(0.3f);
    label->setCenter({40, 240});
    label->setTransform(AffineTransform::rotation(1.5707964f));
    expectMoved(false, "same text, alpha, centre, transform");
    label->setText("Other");
    expectMoved(true, "text");
    label->setFont("MarkerFelt-Thin", 24);
    expectMoved(true, "font");
    label->setFont("MarkerFelt-Thin", -3);
    expectMoved(false, "refused font size");
    EXPECT_EQ(label->fontSize(), 24);
    label->setShadowOffset({2, 2});
    expectMoved(true, "shadow offset");
    label->setFrame(CGRectMake(0, 0, 300, 120));
    expectMoved(true, "size");
    label->setBackgroundColorBlack();
    expectMoved(true, "background");
}

class LabelAlphaTest : public testing::Test {
protected:
    void SetUp() override { Clock::setSource(&clock); }
    void TearDown() override { Clock::setSource(nullptr); }
    ManualClock clock;
};

TEST_F(LabelAlphaTest, AnimationRampsLinearlyWhileThePropertyAnswersTheTarget) {
    auto label = makeRef<Label>(CGRectMake(0, 0, 10, 10));
    label->setAlpha(0);
    label->animateAlpha(1, 0.2);
    EXPECT_EQ(label->alpha(), 1.0f);
    EXPECT_TRUE(label->isAnimatingAlpha());
    struct Step {
        double dt;
        float shown;
    } steps[] = {{0, 0}, {0.05, 0.25f}, {0.05, 0.5f}, {0.1, 1}, {1, 1}};
    for (const Step& s : steps) {
        clock.advance(s.dt);
        EXPECT_NEAR(label->presentationAlpha(), s.shown, 1e-4) << clock.now();
    }
    EXPECT_FALSE(label->isAnimatingAlpha());
}

TEST_F(LabelAlphaTest, ANewAnimationStartsFromWhatIsShown) {
    auto label = makeRef<Label>(CGRectMake(0, 0, 10, 10));
    label->setAlpha(0);
    label->animateAlpha(1, 0.2);
    clock.advance(0.1);  // half way: 0.5 shown
    label->animateAlpha(0, 0.4);
    EXPECT_EQ(label->alpha(), 0.0f);
    EXPECT_NEAR(label->presentationAlpha(), 0.5f, 1e-4);
    clock.advance(0.2);
    EXPECT_NEAR(label->presentationAlpha(), 0.25f, 1e-4);
    clock.advance(0.2);
    EXPECT_EQ(label->presentationAlpha(), 0.0f);

    // Setting the alpha ends an animation; durations that are not usable act at once.
    label->animateAlpha(1, 10);
    clock.advance(1);
    label->setAlpha(0.75f);
    EXPECT_EQ(label->presentationAlpha(), 0.75f);
    EXPECT_FALSE(label->isAnimatingAlpha());
    for (double d : {0.0, -1.0, std::nan(""), double(INFINITY)}) {
        label->setAlpha(0);
        label->animateAlpha(1, d);
        EXPECT_EQ(label->presentationAlpha(), 1.0f) << d;
    }
    // Out-of-range alphas are clamped, NaN is 0.
    label->setAlpha(2);
    EXPECT_EQ(label->alpha(), 1.0f);
    label->animateAlpha(-1, 0.1);
    clock.advance(0.2);
    EXPECT_EQ(label->presentationAlpha(), 0.0f);
    label->setAlpha(std::nanf(""));
    EXPECT_EQ(label->alpha(), 0.0f);
}

}  // namespace
