// The zlib and gzip inflate wrapper; the first four bytes are the expected size.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/Utility.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    uint32_t expected = 0;
    if (size >= 4) {
        std::memcpy(&expected, bytes, 4);
        bytes += 4;
        size -= 4;
    }
    Data out = Utility::gzipInflate(Data(bytes, size), expected);
    // What inflates deflates and inflates back to itself.
    if (!out.isNull() && !out.empty() && out.length() < (1u << 20)) {
        Data again = Utility::gzipInflate(Utility::gzipDeflate(out));
        if (again.length() != out.length() || std::memcmp(again.bytes(), out.bytes(), out.length()) != 0)
            __builtin_trap();
    }
    return 0;
}
