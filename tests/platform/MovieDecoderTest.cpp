#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/MovieDecoder.h"
#include "tests/platform/MovieTestFiles.h"

namespace {

std::vector<uint8_t> frameOf(const MovieDecoder& d) {
    std::vector<uint8_t> px(static_cast<size_t>(d.width()) * d.height() * 4);
    EXPECT_TRUE(d.convertCurrentFrame(px.data(), static_cast<size_t>(d.width()) * 4));
    return px;
}

TEST(MovieDecoder, ReadsEveryVideoFrameInOrderAndConvertsToRgba) {
    REQUIRE_TEST_MOVIES();
    auto d = MovieDecoder::open(MovieTestFiles::get().sound);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->width(), 480);
    EXPECT_EQ(d->height(), 320);
    EXPECT_NEAR(d->frameRate(), 30.0, 1e-6);
    EXPECT_NEAR(d->duration(), 1.0, 0.05);
    EXPECT_FALSE(d->currentFrameTime());

    std::vector<double> times;
    std::vector<uint8_t> previous;
    int identical = 0;
    while (auto t = d->nextVideoFrame()) {
        times.push_back(*t);
        std::vector<uint8_t> px = frameOf(*d);
        for (size_t i = 3; i < px.size(); i += 4) ASSERT_EQ(px[i], 255) << "opaque";
        if (px == previous) ++identical;
        previous = std::move(px);
    }
    ASSERT_EQ(times.size(), 30u);
    for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], i / 30.0, 1e-3) << i;
    EXPECT_EQ(identical, 0) << "the test pattern moves every frame";
    EXPECT_TRUE(d->atEnd());
    EXPECT_FALSE(d->nextVideoFrame());
}

TEST(MovieDecoder, PlainColourComesOutAsThatColour) {
    REQUIRE_TEST_MOVIES();
    auto d = MovieDecoder::open(MovieTestFiles::get().silent);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->width(), 320);
    EXPECT_EQ(d->height(), 240);
    EXPECT_FALSE(d->hasAudio());
    EXPECT_EQ(d->sampleRate(), 0);
    int16_t pcm[16];
    EXPECT_EQ(d->readAudio(pcm, 8), 0u);
    ASSERT_TRUE(d->nextVideoFrame());
    std::vector<uint8_t> px = frameOf(*d);
    for (size_t at : {size_t{0}, size_t{(120 * 320 + 160) * 4}, px.size() - 4}) {
        EXPECT_GE(px[at], 240);
        EXPECT_LE(px[at + 1], 16);
        EXPECT_LE(px[at + 2], 16);
        EXPECT_EQ(px[at + 3], 255);
    }
}

TEST(MovieDecoder, AudioIsTheSineAsSixteenBitPcm) {
    REQUIRE_TEST_MOVIES();
    auto d = MovieDecoder::open(MovieTestFiles::get().sound);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->hasAudio());
    EXPECT_EQ(d->sampleRate(), 44100);
    EXPECT_EQ(d->channels(), 1);
    EXPECT_NEAR(d->audioTime(), 0.0, 1e-9);

    std::vector<int16_t> all;
    int16_t chunk[1000];
    size_t n;
    while ((n = d->readAudio(chunk, 1000)) > 0) all.insert(all.end(), chunk, chunk + n);
    EXPECT_NEAR(static_cast<double>(all.size()), 44100.0, 2048.0);
    EXPECT_TRUE(d->audioExhausted());
    EXPECT_NEAR(d->audioTime(), all.size() / 44100.0, 1e-6);
    // 440 Hz crosses zero 880 times a second; a wrong sample format or rate would not.
    // Counted with some hysteresis so that coding noise near zero does not add up.
    int crossings = 0, peak = 0, sign = 0;
    for (int16_t v : all) {
        int s = v > 1000 ? 1 : v < -1000 ? -1 : 0;
        if (s != 0 && sign != 0 && s != sign) ++crossings;
        if (s != 0) sign = s;
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    EXPECT_NEAR(crossings, 880, 4);
    EXPECT_GT(peak, 3000);
    // Reading the audio decoded the whole file on the way; the frames wait.
    EXPECT_TRUE(d->nextVideoFrame());
}

TEST(MovieDecoder, SeekShowsTheFrameAtThatTimeAndStartsTheAudioThere) {
    REQUIRE_TEST_MOVIES();
    auto d = MovieDecoder::open(MovieTestFiles::get().sound);
    ASSERT_TRUE(d);
    for (double target : {0.5, 0.0, 0.81}) {
        ASSERT_TRUE(d->seek(target));
        ASSERT_TRUE(d->currentFrameTime()) << target;
        EXPECT_LE(*d->currentFrameTime(), target + 1e-6);
        EXPECT_GT(*d->currentFrameTime(), target - 1.0 / 30);
        auto next = d->peekVideoFrameTime();
        ASSERT_TRUE(next);
        EXPECT_GT(*next, target);
        int16_t pcm[64];
        ASSERT_EQ(d->readAudio(pcm, 64), 64u);
        EXPECT_NEAR(d->audioTime(), target + 64 / 44100.0, 1.0 / 44100 + 1e-6) << target;
    }
}

TEST(MovieDecoder, DiscardingAudioKeepsPaceWithAClock) {
    REQUIRE_TEST_MOVIES();
    auto d = MovieDecoder::open(MovieTestFiles::get().sound);
    ASSERT_TRUE(d);
    while (auto t = d->nextVideoFrame()) {
        if (*t >= 0.5) break;
    }
    d->discardAudioBefore(0.5);
    int16_t pcm[10];
    ASSERT_EQ(d->readAudio(pcm, 10), 10u);
    EXPECT_NEAR(d->audioTime(), 0.5 + 10 / 44100.0, 2.0 / 44100);
    d->discardAudioBefore(0.1);  // the past is gone already
    EXPECT_NEAR(d->audioTime(), 0.5 + 10 / 44100.0, 2.0 / 44100);
}

TEST(MovieDecoder, MissingDamagedAndTruncatedFiles) {
    REQUIRE_TEST_MOVIES();
    TempDir dir;
    EXPECT_FALSE(MovieDecoder::open(dir.file("none.mp4")));
    EXPECT_FALSE(MovieDecoder::open(dir.path()));
    dir.write("garbage.mp4", std::string(5000, '\x5a'));
    EXPECT_FALSE(MovieDecoder::open(dir.file("garbage.mp4")));
    dir.write("empty.mp4", "");
    EXPECT_FALSE(MovieDecoder::open(dir.file("empty.mp4")));

    std::ifstream in(MovieTestFiles::get().sound, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Cut at several places: opening may fail, but reading never crashes or
    // runs past what is there.
    for (size_t cut : {bytes.size() / 8, bytes.size() / 2, bytes.size() - 100}) {
        std::string name = "cut" + std::to_string(cut) + ".mp4";
        dir.write(name, bytes.substr(0, cut));
        auto d = MovieDecoder::open(dir.file(name));
        if (!d) continue;
        int frames = 0;
        while (d->nextVideoFrame() && frames < 100) {
            std::vector<uint8_t> px(static_cast<size_t>(d->width()) * d->height() * 4);
            d->convertCurrentFrame(px.data(), static_cast<size_t>(d->width()) * 4);
            ++frames;
        }
        EXPECT_LE(frames, 30);
        int16_t pcm[512];
        while (d->readAudio(pcm, 256) > 0) {
        }
    }
}

// A stream whose sound turns from stereo to mono midway (two transport
// streams joined, as a cut-together file may be): the PCM keeps its format
// and reading it to the end neither crashes nor loses the second half.
TEST(MovieDecoder, SoundThatChangesItsChannelsMidwayKeepsPlaying) {
    REQUIRE_TEST_MOVIES();
    TempDir dir;
    std::string base = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi "
                       "-i testsrc=size=160x120:rate=25:duration=0.6 -f lavfi -i sine=frequency=440:duration=0.6 "
                       "-c:v mpeg4 -c:a aac -f mpegts ";
    if (std::system((base + "-ac 2 " + dir.file("a.ts")).c_str()) != 0 ||
        std::system((base + "-ac 1 " + dir.file("b.ts")).c_str()) != 0)
        GTEST_SKIP() << "no mpegts output";
    dir.write("joined.ts", dir.read("a.ts") + dir.read("b.ts"));
    // Into MP4 as it is: the packets after the join still carry mono sound.
    if (std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y -i " + dir.file("joined.ts") +
                     " -c copy -f mp4 " + dir.file("joined.mp4"))
                        .c_str()) != 0)
        GTEST_SKIP() << "no mp4 output";
    auto d = MovieDecoder::open(dir.file("joined.mp4"));
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->hasAudio());
    ASSERT_EQ(d->channels(), 2);
    std::vector<int16_t> pcm(2 * 1000);
    size_t total = 0, n;
    while ((n = d->readAudio(pcm.data(), 1000)) > 0) total += n;
    EXPECT_NEAR(static_cast<double>(total), 1.2 * 44100, 0.1 * 44100);
    EXPECT_TRUE(d->audioExhausted());
}

}  // namespace

namespace {

// Text that another demuxer would follow to other files opens nothing, even
// with a movie's name; a real movie next to it still opens.
TEST(MovieDecoder, OpensOnlyMp4FilesNeverWhatAPlaylistNames) {
    REQUIRE_TEST_MOVIES();
    TempDir dir;
    std::ifstream in(MovieTestFiles::get().sound, std::ios::binary);
    dir.write("inner.mp4", std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    ASSERT_TRUE(MovieDecoder::open(dir.file("inner.mp4")));
    const char* redirects[] = {
        "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\ninner.mp4\n#EXT-X-ENDLIST\n",
        "ffconcat version 1.0\nfile 'inner.mp4'\n",
    };
    for (const char* text : redirects) {
        dir.write("x.mp4", text);
        EXPECT_FALSE(MovieDecoder::open(dir.file("x.mp4"))) << text;
    }
}

}  // namespace
