// XML property lists: the nesting check, libplist's parser and the conversion
// of its tree, then the writers over what was read.
#include <cstddef>
#include <cstdint>

#include "platform/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::optional<PlistValue> v = PlistValue::parse(bytes, size);
    if (v) {
        (void)v->toBinary();
        (void)v->toXml();
    }
    return 0;
}
