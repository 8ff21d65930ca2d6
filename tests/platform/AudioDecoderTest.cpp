#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "../support/TempDir.h"
#include "platform/AudioDecoder.h"

// Fixture files are made at test time with the ffmpeg command-line tool from
// known sine signals; the tests skip when the tool is not installed.
namespace {

std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find(':', start);
        if (end == std::string::npos) end = rest.size();
        std::filesystem::path candidate = std::filesystem::path(rest.substr(start, end - start)) / name;
        std::error_code ec;
        if (end > start && std::filesystem::is_regular_file(candidate, ec) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        start = end + 1;
    }
    return {};
}

const std::string& ffmpegTool() {
    static const std::string tool = findOnPath("ffmpeg");
    return tool;
}

bool runFfmpeg(const std::string& args) {
    std::string command = "'" + ffmpegTool() + "' -hide_banner -loglevel error -nostdin -y " + args;
    return std::system(command.c_str()) == 0;
}

bool hasEncoder(const std::string& name) {
    return runFfmpeg("-f lavfi -i sine=duration=0.05 -c:a " + name + " -f null - 2>/dev/null");
}

std::string sine(int frequency, int rate, double seconds = 0.5) {
    return "-f lavfi -i sine=frequency=" + std::to_string(frequency) + ":sample_rate=" + std::to_string(rate) +
           ":duration=" + std::to_string(seconds) + " ";
}
// 440 Hz on the left, 660 Hz on the right.
std::string stereoSine(int rate) {
    return sine(440, rate) + sine(660, rate) + "-filter_complex amerge ";
}

// The tool's own decode of a file, for comparing lossless decodes exactly.
std::vector<int16_t> referenceDecode(const TempDir& dir, const std::string& name) {
    std::string raw = name + ".raw";
    if (!runFfmpeg("-i '" + dir.file(name) + "' -f s16le -c:a pcm_s16le '" + dir.file(raw) + "'")) return {};
    std::string bytes = dir.read(raw);
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return out;
}

// The lavfi sine source: amplitude 1/8 of full scale, starting at phase 0.
double expectedSine(int frequency, int rate, int64_t frame) {
    return std::sin(2.0 * M_PI * frequency * static_cast<double>(frame) / rate) * 32767.0 / 8.0;
}

struct SignalFit {
    double correlation;
    double maxError;
    double rmsError;
};

// How channel `channel` of the decode compares with the sine over `frames`.
SignalFit fit(const DecodedAudio& a, int channel, int frequency, int64_t frames) {
    double sxy = 0, sxx = 0, syy = 0, maxErr = 0, sq = 0;
    for (int64_t i = 0; i < frames; ++i) {
        double x = a.samples[static_cast<size_t>(i * a.channels + channel)];
        double y = expectedSine(frequency, a.sampleRate, i);
        sxy += x * y;
        sxx += x * x;
        syy += y * y;
        maxErr = std::max(maxErr, std::fabs(x - y));
        sq += (x - y) * (x - y);
    }
    return {sxy / std::sqrt(sxx * syy), maxErr, std::sqrt(sq / static_cast<double>(frames))};
}

std::string captureDecodeLog(const std::string& path, std::optional<DecodedAudio>* result) {
    testing::internal::CaptureStdout();
    *result = AudioDecoder::decodeFile(path);
    return testing::internal::GetCapturedStdout();
}

// A CAF packet table chunk for a file of constant-size packets (no entries).
std::string packetTable(int64_t packets, int64_t valid, int32_t priming, int32_t remainder) {
    std::string out = "pakt";
    auto put = [&](uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    put(24, 8);
    put(static_cast<uint64_t>(packets), 8);
    put(static_cast<uint64_t>(valid), 8);
    put(static_cast<uint32_t>(priming), 4);
    put(static_cast<uint32_t>(remainder), 4);
    return out;
}

bool containsLine(const std::string& log, const std::string& line) {
    return log.find(line) != std::string::npos;
}

class AudioDecoderFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (ffmpegTool().empty()) return;
        dir_ = new TempDir;
        const TempDir& d = *dir_;
        auto make = [&](const std::string& args, const std::string& name) {
            ok_ = ok_ && runFfmpeg(args + " '" + d.file(name) + "'");
        };
        make(sine(440, 22050) + "-c:a pcm_s16be", "be.caf");
        make(stereoSine(22050) + "-c:a pcm_s16le", "le.caf");
        make(sine(440, 44100) + "-c:a pcm_s16le", "tone.wav");
        make(stereoSine(22050) + "-c:a adpcm_ima_qt", "ima4.caf");
        make(stereoSine(22050) + "-c:a alac", "alac.caf");
        make(sine(440, 22050) + "-ac 6 -c:a pcm_s16le", "six.wav");
        make("-f lavfi -i color=c=red:s=8x8 -frames:v 1", "picture.png");
        mp3_ = hasEncoder("libmp3lame") ? "libmp3lame" : hasEncoder("mp3") ? "mp3" : "";
        if (!mp3_.empty()) make(sine(440, 22050) + "-c:a " + mp3_, "tone.mp3");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (ffmpegTool().empty()) GTEST_SKIP() << "ffmpeg is not installed";
        ASSERT_TRUE(ok_) << "could not make the fixture files";
    }
    static const TempDir& dir() { return *dir_; }

    static TempDir* dir_;
    static bool ok_;
    static std::string mp3_;
};
TempDir* AudioDecoderFiles::dir_ = nullptr;
bool AudioDecoderFiles::ok_ = true;
std::string AudioDecoderFiles::mp3_;

}  // namespace

TEST_F(AudioDecoderFiles, LosslessFilesDecodeExactly) {
    struct Case {
        const char* file;
        int channels;
        int rate;
        int64_t frames;
    };
    for (const Case& c : {Case{"be.caf", 1, 22050, 11025}, Case{"le.caf", 2, 22050, 11025},
                          Case{"tone.wav", 1, 44100, 22050}, Case{"alac.caf", 2, 22050, 11025}}) {
        SCOPED_TRACE(c.file);
        std::optional<DecodedAudio> a = AudioDecoder::decodeFile(dir().file(c.file));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->channels, c.channels);
        EXPECT_EQ(a->sampleRate, c.rate);
        EXPECT_EQ(a->frames, c.frames);
        ASSERT_EQ(a->samples.size(), static_cast<size_t>(c.frames * c.channels));
        EXPECT_EQ(a->byteSize(), static_cast<size_t>(c.frames * c.channels * 2));
        EXPECT_FLOAT_EQ(a->duration(), 0.5f);
        EXPECT_EQ(a->samples, referenceDecode(dir(), c.file));
        // And against the signal itself, left 440 Hz, right 660 Hz: catches a
        // byte-order or channel-order mix-up that both decodes could share.
        EXPECT_LE(fit(*a, 0, 440, a->frames).maxError, 2.0);
        if (c.channels == 2) {
            EXPECT_LE(fit(*a, 1, 660, a->frames).maxError, 2.0);
        }
    }
}

TEST_F(AudioDecoderFiles, LossyFilesFollowTheSignal) {
    {
        SCOPED_TRACE("ima4");
        std::optional<DecodedAudio> a = AudioDecoder::decodeFile(dir().file("ima4.caf"));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->channels, 2);
        EXPECT_EQ(a->sampleRate, 22050);
        // The file holds whole 64-frame packets and no packet table, so the
        // last packet's padding is part of the sound.
        EXPECT_EQ(a->frames, 11072);
        EXPECT_EQ(a->samples, referenceDecode(dir(), "ima4.caf"));
        SignalFit left = fit(*a, 0, 440, 11025), right = fit(*a, 1, 660, 11025);
        EXPECT_GT(left.correlation, 0.999);
        EXPECT_GT(right.correlation, 0.999);
        EXPECT_LT(left.rmsError, 100.0);
        EXPECT_LT(right.rmsError, 100.0);
    }
    if (mp3_.empty()) GTEST_SKIP() << "no MP3 encoder";
    {
        SCOPED_TRACE("mp3");
        std::optional<DecodedAudio> a = AudioDecoder::decodeFile(dir().file("tone.mp3"));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->channels, 1);
        EXPECT_EQ(a->sampleRate, 22050);
        EXPECT_NEAR(static_cast<double>(a->frames), 11025.0, 1152.0);
        SignalFit f = fit(*a, 0, 440, std::min<int64_t>(a->frames, 11025));
        EXPECT_GT(f.correlation, 0.98);
        EXPECT_LT(f.rmsError, 300.0);
    }
}

TEST_F(AudioDecoderFiles, FailuresLogTheirLineAndGiveNothing) {
    const std::string openLine = "MyGetOpenALAudioData: ExtAudioFileOpenURL FAILED, Error = ";
    const std::string formatLine =
        "MyGetOpenALAudioData: ExtAudioFileGetProperty(kExtAudioFileProperty_FileDataFormat) FAILED, Error = ";
    std::string caf = dir().read("be.caf");
    dir().write("garbage.caf", std::string(4000, '\x5a'));
    dir().write("empty.wav", "");
    dir().write("header-cut.caf", caf.substr(0, 40));

    struct Case {
        const char* file;
        std::string line;
    };
    for (const Case& c : {
             Case{"missing.caf", openLine + std::to_string(-ENOENT) + "\n"},
             Case{"garbage.caf", openLine},
             Case{"empty.wav", openLine},
             Case{"header-cut.caf", openLine},
             Case{"picture.png", formatLine},
             Case{"six.wav", "MyGetOpenALAudioData - Unsupported Format, channel count is greater than stereo\n"},
         }) {
        SCOPED_TRACE(c.file);
        std::optional<DecodedAudio> a;
        std::string log = captureDecodeLog(dir().file(c.file), &a);
        EXPECT_FALSE(a);
        EXPECT_TRUE(containsLine(log, c.line)) << log;
    }
}

TEST_F(AudioDecoderFiles, CutDataKeepsTheFramesThatAreThere) {
    std::string caf = dir().read("be.caf");
    // Header and the first 1000 frames of the mono 16-bit data, then half a frame.
    size_t dataStart = caf.find("data") + 12 + 4;  // chunk header, then the edit count
    dir().write("cut.caf", caf.substr(0, dataStart + 2000 + 1));
    std::optional<DecodedAudio> cut = AudioDecoder::decodeFile(dir().file("cut.caf"));
    std::optional<DecodedAudio> whole = AudioDecoder::decodeFile(dir().file("be.caf"));
    ASSERT_TRUE(cut);
    ASSERT_TRUE(whole);
    EXPECT_EQ(cut->frames, 1000);
    EXPECT_TRUE(std::equal(cut->samples.begin(), cut->samples.end(), whole->samples.begin()));
}

TEST_F(AudioDecoderFiles, DamagedCompressedDataIsAReadFailure) {
    std::string alac = dir().read("alac.caf");
    size_t data = alac.find("data");
    ASSERT_NE(data, std::string::npos);
    // Overwrite the middle of the compressed packets.
    for (size_t i = data + 16 + 1500; i < data + 16 + 2500 && i < alac.size(); ++i) alac[i] = '\xff';
    dir().write("damaged.caf", alac);
    std::optional<DecodedAudio> a;
    std::string log = captureDecodeLog(dir().file("damaged.caf"), &a);
    EXPECT_FALSE(a);
    EXPECT_TRUE(containsLine(log, "MyGetOpenALAudioData: ExtAudioFileRead FAILED, Error = -")) << log;
}

TEST_F(AudioDecoderFiles, PacketTableTrimsPrimingAndPadding) {
    // The IMA4 file holds 173 packets of 64 frames and no table of its own.
    std::string ima4 = dir().read("ima4.caf");
    std::vector<int16_t> all = referenceDecode(dir(), "ima4.caf");
    ASSERT_EQ(all.size(), size_t(11072 * 2));
    struct Case {
        std::string table;
        int64_t first;   // frame of the untrimmed decode that comes out first
        int64_t frames;
    };
    for (const Case& c : {
             Case{packetTable(173, 11025, 0, 47), 0, 11025},
             Case{packetTable(173, 11000, 64, 8), 64, 11000},
             // A table is no promise of frames that are not there; a nonsense
             // one is ignored.
             Case{packetTable(173, 20000, 0, 0), 0, 11072},
             Case{packetTable(173, 11025, -5, 47), 0, 11072},
         }) {
        SCOPED_TRACE(c.first * 100000 + c.frames);
        dir().write("table.caf", ima4 + c.table);
        std::optional<DecodedAudio> a = AudioDecoder::decodeFile(dir().file("table.caf"));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->frames, c.frames);
        std::vector<int16_t> want(all.begin() + c.first * 2, all.begin() + (c.first + c.frames) * 2);
        EXPECT_EQ(a->samples, want);
    }
}

TEST_F(AudioDecoderFiles, CutAndSpoiledFilesNeverReadOutOfBounds) {
    std::vector<std::string> files = {"be.caf", "le.caf", "tone.wav", "ima4.caf", "alac.caf"};
    if (!mp3_.empty()) files.push_back("tone.mp3");
    for (const std::string& name : files) {
        std::string bytes = dir().read(name);
        std::vector<std::string> variants;
        for (size_t cut : {size_t(4), size_t(12), size_t(30), size_t(64), size_t(100), size_t(300), bytes.size() / 2,
                           bytes.size() - 3})
            variants.push_back(bytes.substr(0, std::min(cut, bytes.size())));
        // Every header byte in turn set to 0xff, a few at a time.
        for (size_t at = 0; at < std::min<size_t>(bytes.size(), 160); at += 3) {
            std::string spoiled = bytes;
            for (size_t i = at; i < std::min(at + 3, spoiled.size()); ++i) spoiled[i] = '\xff';
            variants.push_back(spoiled);
        }
        for (size_t i = 0; i < variants.size(); ++i) {
            SCOPED_TRACE(name + " variant " + std::to_string(i));
            std::string path = "variant" + name.substr(name.find('.'));
            dir().write(path, variants[i]);
            std::optional<DecodedAudio> a;
            captureDecodeLog(dir().file(path), &a);
            if (!a) continue;
            EXPECT_TRUE(a->channels == 1 || a->channels == 2);
            EXPECT_GT(a->sampleRate, 0);
            EXPECT_EQ(a->samples.size(), static_cast<size_t>(a->frames * a->channels));
        }
    }
}
