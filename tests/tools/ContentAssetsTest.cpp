/*
 * Checks that zlib and gzip results of storeBuffer inflate back to their input, and that a
 * compressed stream exactly as long as its input gives way to the raw bytes, so that equal length
 * can be taken to mean raw.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <random>

#include "engine/Utility.h"
#include "tools/ContentAssets.h"

namespace {

TEST(TextureStorage, CompressedBuffersInflateBackAndNeverPassForRaw) {
    std::mt19937 random(7);
    bool sameLengthSeen = false;
    // Random bytes followed by a run of zeros of growing length: somewhere the
    // stream is exactly as long as the bytes.
    for (size_t run = 0; run < 400; ++run) {
        // The noise costs a few bytes of framing and the growing run of zeros wins them back, so
        // the lengths meet at some run.
        std::vector<uint8_t> bytes(600);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        bytes.resize(bytes.size() + run, 0);
        Data raw(bytes);
        for (TextureStorage storage : {TextureStorage::Zlib, TextureStorage::Gzip}) {
            Data stored = storeBuffer(raw, storage);
            ASSERT_FALSE(stored.isNull());
            if (stored.length() == raw.length()) {
                sameLengthSeen = true;
                EXPECT_EQ(stored.view(), raw.view()) << "a stream of the content's length is stored raw";
            } else {
                EXPECT_EQ(Utility::gzipInflate(stored, static_cast<uint32_t>(raw.length())).view(), raw.view());
            }
        }
    }
    EXPECT_TRUE(sameLengthSeen);
    EXPECT_EQ(storeBuffer(Data::fromString("abc"), TextureStorage::Raw).view(), "abc");
}

}  // namespace
