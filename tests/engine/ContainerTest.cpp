/*
 * Builds small byte strings and compressed streams by hand and checks how Utility reads them. The
 * first group covers fields padded to 32 bytes and read through a moving offset. The second covers
 * the container, a 64-byte header with a magic number and a length followed by the payload. The
 * third covers gzip and zlib. Input is mostly made by the helpers here rather than by Utility, so
 * a mistake shared by its writer and reader would still show. Refused input comes back as a null
 * Data, which the tests keep apart from an empty one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "engine/Utility.h"

namespace {

// The length is written as given and is not compared with the payload, which lets a test state a
// length that the bytes do not back up. The magic takes bytes 0..3, the length bytes 32..35, and
// the rest of the 64-byte header stays zero. padTo can only lengthen the result.
std::string container(uint32_t magic, uint32_t length, std::string_view payload, size_t padTo = 0) {
    std::string out(64, '\0');
    for (int i = 0; i < 4; ++i) {
        // The cast keeps the low byte of the shifted value, so the order is little-endian: 907 is
        // 0x038B and is stored as 8B 03 00 00.
        out[i] = static_cast<char>(magic >> (8 * i));
        out[32 + i] = static_cast<char>(length >> (8 * i));
    }
    out += payload;
    if (out.size() < padTo) out.resize(padTo, '\0');
    return out;
}

Data bytes(std::string_view s) { return Data::fromString(s); }

// zlib's compress2 with a chosen wrapper: 15 = zlib, 31 = gzip.
Data compressed(const std::string& plain, int windowBits) {
    // The zeroed struct leaves zlib's allocator hooks null, which makes it use its default
    // allocator.
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst case for this stream's settings, so a single deflate call with
    // Z_FINISH has room to complete.
    std::vector<uint8_t> out(deflateBound(&z, plain.size()) + 32);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // Z_STREAM_END means that all input was taken and the trailer written; any other result would
    // leave a cut stream in the tests below.
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return Data(std::move(out));
}

}  // namespace

TEST(AlignedFields, FieldSizesRoundUpTo32) {
    struct Case {
        uint32_t length, size;
    } cases[] = {{0, 0}, {1, 32}, {4, 32}, {32, 32}, {33, 64}, {64, 64}, {65, 96}};
    // The size is rounded up to whole 32-byte blocks: 33 needs two blocks and gives 64, while 64
    // is already whole and stays as it is.
    for (auto c : cases) EXPECT_EQ(Utility::alignedSize(c.length), c.size) << c.length;

    // The 96 bytes are used up exactly by the reads below: 33 bytes take 64, then 32 bytes take
    // 32, which leaves the offset at the end.
    Data d = bytes(std::string(96, 'x'));
    uint32_t offset = 0;
    EXPECT_EQ(Utility::readBytesLength(0, d, &offset), nullptr);
    EXPECT_EQ(offset, 0u) << "a field of 0 bytes occupies nothing";
    // The result is a pointer into the Data itself, so it is valid only as long as those bytes
    // are.
    EXPECT_EQ(Utility::readBytesLength(33, d, &offset), d.bytes());
    EXPECT_EQ(offset, 64u);
    EXPECT_EQ(Utility::readBytesLength(32, d, &offset), d.bytes() + 64);
    EXPECT_EQ(offset, 96u);
    EXPECT_EQ(Utility::readBytesLength(1, d, &offset), nullptr) << "past the end";
}

TEST(AlignedFields, IntegersAreLittleEndianAndAdvance32) {
    std::string raw(64, '\0');
    raw[0] = 0x01, raw[1] = 0x02, raw[2] = 0x03, raw[3] = 0x04;
    // With the top bit set in byte 35 and 0xff in byte 32, a reader that sign-extended its chars
    // would get a wrong value here.
    raw[32] = static_cast<char>(0xff), raw[35] = static_cast<char>(0x80);
    Data d = bytes(raw);
    uint32_t offset = 0;
    EXPECT_EQ(Utility::readIntegerFromData(d, &offset), 0x04030201u);
    EXPECT_EQ(offset, 32u);
    EXPECT_EQ(Utility::readIntegerFromData(d, &offset), 0x800000ffu);
    // The offset is now 64, the full length. The 0 returned here looks the same as a stored 0, so
    // a caller cannot tell them apart by the value.
    EXPECT_EQ(Utility::readIntegerFromData(d, &offset), 0u) << "outside the data";
}

TEST(GameDataContainer, Payloads) {
    // Payload of 5 bytes sits at 64..68, sharing the container's bytes.
    Data file = bytes(container(907, 5, "hello", 96));
    Data payload = Utility::readGameData(907, file);
    ASSERT_FALSE(payload.isNull());
    EXPECT_EQ(payload.view(), "hello");
    // Equal addresses show that the payload is a window into the file and not a copy.
    EXPECT_EQ(payload.bytes(), file.bytes() + 64);

    // A bare 64-byte header with L = 0 is a complete container with an empty payload.
    Data empty = Utility::readGameData(907, bytes(container(907, 0, "")));
    // Null means refused and empty means a valid container without payload, so callers have to
    // test isNull and not empty.
    ASSERT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.empty());

    // The padding after the payload may be missing at the end of the file.
    EXPECT_EQ(Utility::readGameData(907, bytes(container(907, 3, "abc"))).view(), "abc");
}

TEST(GameDataContainer, RefusesForeignAndShortFiles) {
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"other magic", container(908, 5, "hello")},
        {"plist bytes", std::string("bplist00") + std::string(60, '\0')},
        {"shorter than the header", container(907, 0, "").substr(0, 63)},
        {"empty file", ""},
        {"stated length past the end", container(907, 100, "short")},
        {"huge stated length", container(907, 0xffffffffu, "x")},
    };
    // The plist case has 68 bytes, more than a header, so its size alone does not refuse it. The
    // huge length guards the bounds check against 32-bit wrap-around: 0xffffffff + 64 would become
    // 63, which seems to fit a 65-byte file.
    for (const auto& c : cases) EXPECT_TRUE(Utility::readGameData(907, bytes(c.file)).isNull()) << c.what;
}

TEST(GameDataContainer, WriterAndReaderAgree) {
    Data payload = bytes("some payload bytes");
    Data file = Utility::writeGameData(907, payload);
    // The payload has 18 bytes, which the writer pads to 32 after the 64-byte header.
    EXPECT_EQ(file.length(), 64u + 32u);
    // The reader returns the 18 stated bytes without the padding, otherwise the comparison would
    // fail.
    EXPECT_EQ(Utility::readGameData(907, file), payload);
}

TEST(Compression, InflateGzipAndZlibAlike) {
    std::string plain;
    for (int i = 0; i < 5000; ++i) plain += "line " + std::to_string(i) + "\n";
    for (int bits : {15, 31}) {
        Data z = compressed(plain, bits);
        // The expected size is only a hint: 0 gives none, 10 is far too small, and the last is
        // exact. All three must yield the whole text.
        for (uint32_t expected : {0u, 10u, static_cast<uint32_t>(plain.size())}) {
            Data out = Utility::gzipInflate(z, expected);
            ASSERT_FALSE(out.isNull()) << bits << " " << expected;
            EXPECT_EQ(out.view(), plain);
        }
    }
}

TEST(Compression, InflateFailures) {
    Data empty(std::vector<uint8_t>{});
    EXPECT_TRUE(Utility::gzipInflate(empty).isSameAs(empty)) << "empty input is answered with itself";

    std::string plain(20000, 'q');
    Data z = compressed(plain + "tail", 31);
    // A plain gzip header has 10 bytes, so that cut leaves a header without data. The last cut
    // removes only the final trailer byte.
    for (size_t cut : {size_t{1}, size_t{10}, z.length() / 2, z.length() - 1})
        EXPECT_TRUE(Utility::gzipInflate(z.subdata(0, cut)).isNull()) << "truncated at " << cut;

    std::vector<uint8_t> corrupt = z.toVector();
    // Flipping the first byte breaks the gzip signature while the rest of the stream stays intact.
    corrupt[0] ^= 0xff;
    EXPECT_TRUE(Utility::gzipInflate(Data(corrupt)).isNull());
    EXPECT_TRUE(Utility::gzipInflate(bytes("not compressed at all")).isNull());
}

// A stream cut anywhere, its trailer included, is refused whether or not
// the caller knows the size it inflates to.
TEST(Compression, EveryCutOfAStreamIsRefused) {
    std::string plain;
    for (int i = 0; i < 300; ++i) plain += "row " + std::to_string(i % 17) + ";";
    for (int bits : {15, 31}) {
        Data z = compressed(plain, bits);
        // The uncut stream has to work first, otherwise the refusals below would prove nothing
        // about the cuts.
        ASSERT_EQ(Utility::gzipInflate(z, static_cast<uint32_t>(plain.size())).view(), plain);
        // The exact size is the harder case: when only trailer bytes are missing, the output may
        // already be complete, and the stream must still be refused.
        for (uint32_t expected : {0u, static_cast<uint32_t>(plain.size())})
            for (size_t cut = 1; cut < z.length(); ++cut)
                ASSERT_TRUE(Utility::gzipInflate(z.subdata(0, cut), expected).isNull())
                    << "bits " << bits << ", expected " << expected << ", cut at " << cut << " of " << z.length();
    }
}

TEST(Compression, AHugeExpectedSizeReservesNoMoreThanTheStreamCanHold) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own address space defeats the limit";
#else
    // A damaged record may state any size. In a child limited to a little
    // more address space than it has, a 4 GB buffer cannot be had; the few
    // bytes the stream really holds must still come out.
    std::string plain(1000, 'q');
    Data z = compressed(plain, 31);
    // The limit holds for a whole process, so it is set in a child and disappears with it.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        long pages = 0;
        // The first number in statm is the total program size in pages. If it cannot be read,
        // pages stays 0 and the child gives up with status 2.
        if (FILE* f = fopen("/proc/self/statm", "r")) {
            if (fscanf(f, "%ld", &pages) != 1) pages = 0;
            fclose(f);
        }
        // Present size plus 512 MiB: 10000 pages of 4096 bytes would give 40,960,000 + 536,870,912
        // bytes. The hard limit keeps the value that getrlimit returned.
        limit.rlim_cur = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (512u << 20);
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        bool ok = false;
        // An allocation failure thrown here must not unwind into the test framework inside the
        // child; it leaves ok false and ends as status 1.
        try {
            ok = Utility::gzipInflate(z, 0xFFFFFFFFu) == bytes(plain);
        } catch (...) {
        }
        // _exit skips exit handlers and the flushing of stdio buffers copied from the parent, so
        // the child does not print or tear down anything twice.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status, so this has to be checked before WEXITSTATUS
    // is read.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "the limit could not be set";
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

TEST(Compression, DeflateIsGzipThatInflatesBack) {
    Data zeros(std::vector<uint8_t>(100000, 0));
    Data z = Utility::gzipDeflate(zeros);
    ASSERT_FALSE(z.isNull());
    ASSERT_GE(z.length(), 2u);
    // 1f 8b is the gzip signature, which tells this output from a zlib stream.
    EXPECT_EQ(z.bytes()[0], 0x1f);
    EXPECT_EQ(z.bytes()[1], 0x8b);
    EXPECT_LT(z.length(), 1000u);
    EXPECT_EQ(Utility::gzipInflate(z, 0), zeros);
    EXPECT_EQ(Utility::gzipInflate(z, 100000), zeros);

    // Incompressible input larger than the first 16 KB output step.
    std::vector<uint8_t> noise(50000);
    uint32_t x = 12345;
    // The unsigned product wraps at 32 bits as intended, and the top byte is taken because the low
    // bits of such a generator repeat quickly. The fixed seed gives the same noise on each run.
    for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
    Data big(noise);
    EXPECT_EQ(Utility::gzipInflate(Utility::gzipDeflate(big)), big);

    Data empty(std::vector<uint8_t>{});
    // Empty input comes back as the same object, as with gzipInflate, so no gzip header is made
    // for it.
    EXPECT_TRUE(Utility::gzipDeflate(empty).isSameAs(empty));
}
