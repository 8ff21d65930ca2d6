// Aligned fields, the game-data container and the zlib wrappers.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include <zlib.h>

#include "engine/Utility.h"

const uint8_t* Utility::readBytesLength(uint32_t length, const Data& data, uint32_t* offset) {
    if (length == 0 || !offset) return nullptr;
    uint64_t start = *offset;
    *offset = static_cast<uint32_t>(std::min<uint64_t>(start + alignedSize(length), UINT32_MAX));
    // The stated length must lie inside the data; the padding after the last
    // field may be missing.
    if (start + length > data.length()) return nullptr;
    return data.bytes() + start;
}

uint32_t Utility::readIntegerFromData(const Data& data, uint32_t* offset) {
    const uint8_t* p = readBytesLength(4, data, offset);
    if (!p) return 0;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

Data Utility::readGameData(uint32_t identifier, const Data& data) {
    if (data.isNull() || data.length() < 64) return {};
    uint32_t offset = 0;
    if (readIntegerFromData(data, &offset) != identifier) return {};
    uint32_t length = readIntegerFromData(data, &offset);
    if (length == 0) return data.subdata(64, 0);
    if (uint64_t{64} + length > data.length()) return {};
    const uint8_t* p = readBytesLength(length, data, &offset);
    if (!p) return {};
    return data.subdata(static_cast<size_t>(p - data.bytes()), length);
}

Data Utility::writeGameData(uint32_t identifier, const Data& payload) {
    std::vector<uint8_t> out(64 + alignedSize(static_cast<uint32_t>(payload.length())), 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, identifier);
    put32(32, static_cast<uint32_t>(payload.length()));
    if (!payload.empty()) std::memcpy(out.data() + 64, payload.bytes(), payload.length());
    return Data(std::move(out));
}

Data Utility::gzipInflate(const Data& data, uint32_t expectedSize) {
    if (data.isNull()) return {};
    if (data.empty()) return data;
    if (data.length() > UINT32_MAX) return {};
    const size_t inLength = data.length();
    size_t step = expectedSize ? inLength : std::max<size_t>(inLength / 2, 1);
    // No deflate stream grows more than about 1032 times; a larger expected
    // size (a damaged record) would only reserve memory that stays unused.
    const uint64_t most = uint64_t{inLength} * 1032 + 1024;
    std::vector<uint8_t> out;

    z_stream strm{};
    strm.next_in = const_cast<Bytef*>(data.bytes());
    strm.avail_in = static_cast<uInt>(inLength);
    if (inflateInit2(&strm, 15 + 32) != Z_OK) return {};
    int status = Z_OK;
    try {
        out.resize(expectedSize ? std::min<uint64_t>(expectedSize, most) : inLength + inLength / 2);
        while (status == Z_OK) {
            if (strm.total_out >= out.size()) out.resize(out.size() + step);
            strm.next_out = out.data() + strm.total_out;
            strm.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - strm.total_out, UINT32_MAX));
            status = inflate(&strm, Z_SYNC_FLUSH);
            // Input used up without the end of the stream: truncated.
            if (status == Z_OK && strm.avail_in == 0 && strm.avail_out != 0) status = Z_BUF_ERROR;
        }
    } catch (const std::bad_alloc&) {
        status = Z_MEM_ERROR;  // more than can be held: nothing, like any other failure
    }
    size_t total = strm.total_out;
    if (inflateEnd(&strm) != Z_OK || status != Z_STREAM_END) return {};
    out.resize(total);
    return Data(std::move(out));
}

Data Utility::gzipDeflate(const Data& data) {
    if (data.isNull()) return {};
    if (data.empty()) return data;
    z_stream strm{};
    if (deflateInit2(&strm, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::vector<uint8_t> out(16384);
    strm.next_in = const_cast<Bytef*>(data.bytes());
    strm.avail_in = static_cast<uInt>(data.length());
    int status = Z_OK;
    do {
        if (strm.total_out >= out.size()) out.resize(out.size() + 16384);
        strm.next_out = out.data() + strm.total_out;
        strm.avail_out = static_cast<uInt>(out.size() - strm.total_out);
        status = deflate(&strm, Z_FINISH);
    } while (status == Z_OK || (status == Z_BUF_ERROR && strm.avail_out == 0));
    size_t total = strm.total_out;
    deflateEnd(&strm);
    if (status != Z_STREAM_END) return {};
    out.resize(total);
    return Data(std::move(out));
}
