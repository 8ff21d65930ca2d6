// Binary property lists: our own reader, then the writer over what it read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // Inputs need not spend their first mutations on the magic.
    std::vector<uint8_t> file;
    if (size < 8 || std::memcmp(bytes, "bplist00", 8) != 0) file.assign({'b', 'p', 'l', 'i', 's', 't', '0', '0'});
    file.insert(file.end(), bytes, bytes + size);
    std::optional<PlistValue> v = PlistValue::parse(file.data(), file.size());
    if (v) {
        (void)v->toBinary();
        (void)v->toXml();
    }
    return 0;
}
