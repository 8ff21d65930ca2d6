#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "../support/TempDir.h"
#include "platform/AudioDecoder.h"
#include "platform/AudioStream.h"

// The streaming reader against the whole-file decode of the same fixtures,
// which are made at test time with the ffmpeg command-line tool.
namespace {

std::string ffmpegTool() {
    static const std::string tool = [] {
        const char* path = std::getenv("PATH");
        std::string rest = path ? path : "";
        size_t start = 0;
        while (start < rest.size()) {
            size_t end = std::min(rest.find(':', start), rest.size());
            std::filesystem::path candidate = std::filesystem::path(rest.substr(start, end - start)) / "ffmpeg";
            if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate.string();
            start = end + 1;
        }
        return std::string();
    }();
    return tool;
}

bool runFfmpeg(const std::string& args) {
    std::string command = "'" + ffmpegTool() + "' -hide_banner -loglevel error -nostdin -y " + args;
    return std::system(command.c_str()) == 0;
}

// Everything the stream gives, read `chunk` frames at a time.
std::vector<int16_t> readAll(AudioStream& s, size_t chunk) {
    std::vector<int16_t> all, buffer(chunk * s.channels());
    for (;;) {
        size_t got = s.read(buffer.data(), chunk);
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(got * s.channels()));
        if (got < chunk) return all;
    }
}

std::vector<int16_t> readFrames(AudioStream& s, size_t frames) {
    std::vector<int16_t> out(frames * s.channels());
    out.resize(s.read(out.data(), frames) * s.channels());
    return out;
}

// The frames [from, from + count) of a whole decode.
std::vector<int16_t> slice(const DecodedAudio& a, int64_t from, int64_t count) {
    auto begin = a.samples.begin() + static_cast<ptrdiff_t>(from * a.channels);
    return {begin, begin + static_cast<ptrdiff_t>(count * a.channels)};
}

class AudioStreamFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (ffmpegTool().empty()) return;
        dir_ = new TempDir;
        // Two seconds, so that seeks cross many packets; 440 Hz left, 660 Hz right.
        const std::string stereo =
            "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=2 "
            "-f lavfi -i sine=frequency=660:sample_rate=22050:duration=2 -filter_complex amerge ";
        auto make = [&](const std::string& args, const std::string& name) {
            ok_ = ok_ && runFfmpeg(args + " '" + dir_->file(name) + "'");
        };
        make(stereo + "-c:a pcm_s16be", "pcm.caf");
        make(stereo + "-c:a pcm_s16le", "pcm.wav");
        make(stereo + "-c:a adpcm_ima_qt", "ima4.caf");
        make(stereo + "-c:a alac", "alac.caf");
        // IMA4 again with a packet table: 690 packets of 64 frames, the first
        // 100 frames priming and 44000 frames of sound.
        if (ok_) {
            std::string table = "pakt";
            auto put = [&](uint64_t v, int bytes) {
                for (int i = bytes - 1; i >= 0; --i) table.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
            };
            put(24, 8), put(690, 8), put(44000, 8), put(100, 4), put(60, 4);
            dir_->write("ima4-table.caf", dir_->read("ima4.caf") + table);
        }
        make("-f lavfi -i sine=frequency=440:sample_rate=22050:duration=0.2 -ac 6 -c:a pcm_s16le", "six.wav");
        for (const char* encoder : {"libmp3lame", "mp3"}) {
            if (runFfmpeg(stereo + "-c:a " + encoder + " '" + dir_->file("tone.mp3") + "' 2>/dev/null")) {
                hasMp3_ = true;
                break;
            }
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (ffmpegTool().empty()) GTEST_SKIP() << "ffmpeg is not installed";
        ASSERT_TRUE(ok_) << "could not make the fixture files";
    }
    static std::string file(const char* name) { return dir_->file(name); }
    static std::vector<const char*> exactFiles() { return {"pcm.caf", "pcm.wav", "ima4.caf", "ima4-table.caf", "alac.caf"}; }

    static TempDir* dir_;
    static bool ok_;
    static bool hasMp3_;
};
TempDir* AudioStreamFiles::dir_ = nullptr;
bool AudioStreamFiles::ok_ = true;
bool AudioStreamFiles::hasMp3_ = false;

}  // namespace

TEST_F(AudioStreamFiles, ChunkedReadsGiveTheWholeFileDecode) {
    std::vector<const char*> files = exactFiles();
    if (hasMp3_) files.push_back("tone.mp3");
    for (const char* name : files) {
        SCOPED_TRACE(name);
        std::optional<DecodedAudio> whole = AudioDecoder::decodeFile(file(name));
        ASSERT_TRUE(whole);
        std::unique_ptr<AudioStream> s = AudioStream::open(file(name));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->channels(), 2);
        EXPECT_EQ(s->sampleRate(), 22050);
        EXPECT_EQ(s->position(), 0);
        EXPECT_FALSE(s->atEnd());
        // An odd chunk size that no packet size divides.
        EXPECT_EQ(readAll(*s, 1000), whole->samples);
        EXPECT_TRUE(s->atEnd());
        EXPECT_FALSE(s->hasError());
        EXPECT_EQ(s->position(), whole->frames);
        EXPECT_DOUBLE_EQ(s->currentTime(), static_cast<double>(whole->frames) / 22050.0);
        int16_t spare[8];
        EXPECT_EQ(s->read(spare, 4), 0u);
    }
}

TEST_F(AudioStreamFiles, DurationOfTheFile) {
    struct Case {
        const char* name;
        int64_t frames;
    };
    for (const Case& c : {Case{"pcm.caf", 44100}, Case{"pcm.wav", 44100}, Case{"ima4-table.caf", 44000}}) {
        std::unique_ptr<AudioStream> s = AudioStream::open(file(c.name));
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(s->frameCount(), c.frames) << c.name;
        EXPECT_DOUBLE_EQ(s->duration(), c.frames / 22050.0) << c.name;
    }
    // Packetised formats declare whole packets; lossy ones estimate.
    std::vector<const char*> estimated = {"ima4.caf", "alac.caf"};
    if (hasMp3_) estimated.push_back("tone.mp3");
    for (const char* name : estimated) {
        std::unique_ptr<AudioStream> s = AudioStream::open(file(name));
        ASSERT_TRUE(s) << name;
        EXPECT_NEAR(s->duration(), 2.0, 0.2) << name;
    }
}

TEST_F(AudioStreamFiles, SeeksLandOnTheExactFrame) {
    for (const char* name : exactFiles()) {
        SCOPED_TRACE(name);
        std::optional<DecodedAudio> whole = AudioDecoder::decodeFile(file(name));
        ASSERT_TRUE(whole);
        std::unique_ptr<AudioStream> s = AudioStream::open(file(name));
        ASSERT_TRUE(s);
        readFrames(*s, 3000);
        // Backwards and forwards, inside packets and on their edges (IMA4
        // packets hold 64 frames, ALAC ones 4096).
        for (int64_t frame : {int64_t(4097), int64_t(65), int64_t(0), int64_t(4096), int64_t(30001),
                              int64_t(12345), whole->frames - 10}) {
            SCOPED_TRACE(frame);
            ASSERT_TRUE(s->seekToFrame(frame));
            EXPECT_EQ(s->position(), frame);
            EXPECT_FALSE(s->atEnd());
            int64_t count = std::min<int64_t>(2000, whole->frames - frame);
            EXPECT_EQ(readFrames(*s, 2000), slice(*whole, frame, count));
            EXPECT_EQ(s->position(), frame + count);
        }
        ASSERT_TRUE(s->seek(1.5));
        EXPECT_EQ(s->position(), 33075);
        EXPECT_DOUBLE_EQ(s->currentTime(), 1.5);
        EXPECT_EQ(readFrames(*s, 100), slice(*whole, 33075, 100));
    }
}

TEST_F(AudioStreamFiles, SeeksOutsideTheFileAreClamped) {
    std::optional<DecodedAudio> whole = AudioDecoder::decodeFile(file("pcm.caf"));
    ASSERT_TRUE(whole);
    std::unique_ptr<AudioStream> s = AudioStream::open(file("pcm.caf"));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->seek(10.0));
    EXPECT_EQ(s->position(), 44100);
    EXPECT_TRUE(s->atEnd());
    int16_t spare[4];
    EXPECT_EQ(s->read(spare, 2), 0u);
    ASSERT_TRUE(s->seek(-3.0));
    EXPECT_EQ(s->position(), 0);
    EXPECT_EQ(readFrames(*s, 10), slice(*whole, 0, 10));
    EXPECT_FALSE(s->seek(std::nan("")));
    EXPECT_EQ(s->position(), 10);
}

TEST_F(AudioStreamFiles, RewindAfterTheEndStartsAnotherLoop) {
    std::vector<const char*> files = exactFiles();
    if (hasMp3_) files.push_back("tone.mp3");
    for (const char* name : files) {
        SCOPED_TRACE(name);
        std::unique_ptr<AudioStream> s = AudioStream::open(file(name));
        ASSERT_TRUE(s);
        std::vector<int16_t> first = readAll(*s, 4096);
        ASSERT_TRUE(s->atEnd());
        ASSERT_TRUE(s->rewind());
        EXPECT_FALSE(s->atEnd());
        EXPECT_EQ(s->position(), 0);
        EXPECT_EQ(readAll(*s, 777), first);
    }
}

TEST_F(AudioStreamFiles, Mp3SeeksLandNearTheTime) {
    if (!hasMp3_) GTEST_SKIP() << "no MP3 encoder";
    std::optional<DecodedAudio> whole = AudioDecoder::decodeFile(file("tone.mp3"));
    ASSERT_TRUE(whole);
    std::unique_ptr<AudioStream> s = AudioStream::open(file("tone.mp3"));
    ASSERT_TRUE(s);
    for (double t : {1.0, 0.3, 1.7}) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(s->seek(t));
        int64_t at = s->position();
        // One MPEG frame (576 frames at this rate) either way.
        EXPECT_NEAR(static_cast<double>(at), t * 22050, 576.0);
        // What follows is what the whole decode has at the reported position.
        std::vector<int16_t> got = readFrames(*s, 1000), want = slice(*whole, at, 1000);
        ASSERT_EQ(got.size(), want.size());
        double err = 0;
        for (size_t i = 0; i < got.size(); ++i) err = std::max(err, std::fabs(double(got[i]) - want[i]));
        EXPECT_LT(err, 64.0);
    }
}

TEST_F(AudioStreamFiles, DamagedDataIsReportedAndClearedBySeeking) {
    std::string alac = dir_->read("alac.caf");
    size_t data = alac.find("data");
    ASSERT_NE(data, std::string::npos);
    // Spoil the third packet onwards for a while; the first two decode.
    for (size_t i = data + 16 + 9000; i < data + 16 + 11000 && i < alac.size(); ++i) alac[i] = '\xff';
    dir_->write("damaged.caf", alac);
    std::unique_ptr<AudioStream> s = AudioStream::open(file("damaged.caf"));
    ASSERT_TRUE(s);
    std::vector<int16_t> got = readAll(*s, 1024);
    EXPECT_TRUE(s->hasError());
    EXPECT_LT(s->errorCode(), 0);
    EXPECT_FALSE(s->atEnd());
    EXPECT_LT(got.size(), size_t(44100 * 2));
    int16_t spare[4];
    EXPECT_EQ(s->read(spare, 2), 0u);

    ASSERT_TRUE(s->rewind());
    EXPECT_FALSE(s->hasError());
    EXPECT_EQ(s->errorCode(), 0);
    std::optional<DecodedAudio> clean = AudioDecoder::decodeFile(file("alac.caf"));
    ASSERT_TRUE(clean);
    EXPECT_EQ(readFrames(*s, 4096), slice(*clean, 0, 4096));
}

TEST_F(AudioStreamFiles, OpenFailuresSayWhichStep) {
    dir_->write("garbage.wav", std::string(3000, '\x11'));
    // Only ever a local file, whatever the name looks like ("concat:" would
    // otherwise name the library's protocol, reading "tone.caf", which is absent).
    std::filesystem::copy_file(file("pcm.caf"), file("concat:tone.caf"),
                               std::filesystem::copy_options::overwrite_existing);
    struct Case {
        const char* name;
        AudioOpenStep step;
    };
    for (const Case& c : {Case{"missing.mp3", AudioOpenStep::open}, Case{"garbage.wav", AudioOpenStep::open},
                          Case{"six.wav", AudioOpenStep::channelCount}}) {
        SCOPED_TRACE(c.name);
        AudioOpenError e;
        e.code = 12345;
        EXPECT_FALSE(AudioStream::open(file(c.name), &e));
        EXPECT_EQ(e.step, c.step);
        if (c.step == AudioOpenStep::open) {
            EXPECT_LT(e.code, 0);
        }
    }
    std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir_->path());
    for (const std::string& path : {file("pcm.caf"), std::string("concat:tone.caf")}) {
        AudioOpenError e{AudioOpenStep::open, -1};
        std::unique_ptr<AudioStream> s = AudioStream::open(path, &e);
        EXPECT_TRUE(s) << path;
        if (s) {
            EXPECT_EQ(s->frameCount(), 44100);
        }
        EXPECT_EQ(e.step, AudioOpenStep::none);
        EXPECT_EQ(e.code, 0);
    }
    std::filesystem::current_path(cwd);
}
