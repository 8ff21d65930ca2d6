// The game-data container and its aligned fields.
#include <cstddef>
#include <cstdint>

#include "engine/Utility.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    Data data(bytes, size);
    Data payload = Utility::readGameData(Utility::kGameDataIdentifier, data);
    if (!payload.isNull()) (void)Utility::gzipInflate(payload);
    // The same bytes walked as a texture file's fields.
    uint32_t offset = 0;
    for (int i = 0; i < 8 && offset < size; ++i) {
        uint32_t length = Utility::readIntegerFromData(data, &offset);
        const uint8_t* field = Utility::readBytesLength(length, data, &offset);
        if (field) {
            volatile uint8_t sink = field[length - 1];  // the whole field is inside the data
            (void)sink;
        }
    }
    return 0;
}
