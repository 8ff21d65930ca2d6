#pragma once
// Splitting one fuzz input into a few small parameters and the rest.

#include <cstddef>
#include <cstdint>

struct FuzzInput {
    const uint8_t* data;
    size_t size;

    // The next byte, 0 once the input is used up.
    uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    // The next two bytes, little-endian.
    uint16_t u16() {
        uint16_t lo = byte();
        return static_cast<uint16_t>(lo | (byte() << 8));
    }
};
