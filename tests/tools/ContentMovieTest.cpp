// Placeholder movies of the content compiler: what a frame shows, the encoded
// file read back by the game's decoder, and descriptions it refuses.

#include <gtest/gtest.h>

#include <vector>

#include "platform/MovieDecoder.h"
#include "tests/tools/ContentFixtures.h"
#include "tools/ContentMovie.h"

namespace {

// Pixels of the counter's bar colour, near enough for a decoded picture.
int barPixels(const uint8_t* rgba, size_t count, int tolerance) {
    // Counts the pixels whose red, green and blue each lie within the tolerance of the bar colour.
    // Alpha is ignored, and count is in pixels, not bytes.
    int n = 0;
    const Rgba8 c = ContentMovie::kBarColor;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = rgba + i * 4;
        if (std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance && std::abs(p[2] - c.b) <= tolerance)
            ++n;
    }
    return n;
}

TEST(ContentMovie, EachFrameShowsItsNumberAsABar) {
    MovieSpec spec;
    // Frame 0 must hold no bar pixel at all, so the background and the digits may not use that
    // exact colour either. Frame 179 shows that a long bar keeps its full area inside the 480
    // pixel width.
    for (int index : {0, 1, 37, 179}) {
        const Pixmap p = ContentMovie::frame(spec, index);
        ASSERT_EQ(p.width, 480u);
        EXPECT_EQ(barPixels(p.rgba.data(), p.rgba.size() / 4, 0),
                  index * ContentMovie::kBarStep * ContentMovie::kBarHeight)
            << index;
    }
    EXPECT_NE(ContentMovie::frame(spec, 12).rgba, ContentMovie::frame(spec, 13).rgba) << "the digits change too";
}

TEST(ContentMovie, TheCompiledMovieDecodesWithItsFramesInOrder) {
    Description d;
    // One second at 10 frames per second gives the ten frames counted at the end.
    d.file("game.json", R"({"movies": [{"name": "Clip", "seconds": 1, "fps": 10}]})");
    ContentBundle bundle = d.compile();
    ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
    ASSERT_TRUE(bundle.files.count("Clip.mp4"));
    TempDir out;
    // The decoder opens a path, so the bundle has to be on disk first.
    ASSERT_TRUE(ContentCompiler::write(bundle, out.path(), nullptr));

    std::unique_ptr<MovieDecoder> movie = MovieDecoder::open(out.file("Clip.mp4"));
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->width(), 480);
    EXPECT_EQ(movie->height(), 320);
    EXPECT_TRUE(movie->hasAudio());
    EXPECT_NEAR(movie->duration(), 1.0, 0.1);
    std::vector<uint8_t> rgba(480 * 320 * 4);
    int frames = 0;
    // Each call moves on to the next picture, which convertCurrentFrame then turns into RGBA, and
    // an empty time ends the loop.
    while (std::optional<double> t = movie->nextVideoFrame()) {
        ASSERT_TRUE(movie->convertCurrentFrame(rgba.data(), 480 * 4));
        // The bar survives the encoding, give or take its edges.
        const int expected = frames * ContentMovie::kBarStep * ContentMovie::kBarHeight;
        // Encoding shifts colours slightly, hence 24 per channel here against 0 for the raw frame,
        // and 16 pixels of slack in the area.
        EXPECT_NEAR(barPixels(rgba.data(), 480 * 320, 24), expected, 16) << "frame " << frames;
        EXPECT_NEAR(*t, frames / 10.0, 1e-3);
        ++frames;
    }
    EXPECT_EQ(frames, 10);
}

TEST(ContentMovie, BadMovieDescriptionsAreRefused) {
    const char* cases[] = {
        R"({"movies": [{"seconds": 1}]})",
        R"({"movies": [{"name": "../Out", "seconds": 1}]})",
        R"({"movies": [{"name": "Clip", "seconds": 0}]})",
        R"({"movies": [{"name": "Clip", "seconds": 1, "fps": 0}]})",
        R"({"movies": [{"name": "Clip", "seconds": 1, "background": [1, 2]}]})",
    };
    // In order: no name, a name that climbs out of the output folder, no duration, no frame rate,
    // and a background with two components. A refusal must also leave the bundle without files.
    for (const char* text : cases) {
        Description d;
        d.file("game.json", text);
        ContentBundle bundle = d.compile();
        EXPECT_FALSE(bundle.ok()) << text;
        EXPECT_TRUE(bundle.files.empty()) << text;
    }
}

}  // namespace
