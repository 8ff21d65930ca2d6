// The text form of strings tables.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Bundle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    (void)Bundle::parseStringsTable(std::string_view(reinterpret_cast<const char*>(bytes), size));
    return 0;
}
