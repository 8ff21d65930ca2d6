// PNG decoding, standard and crushed (CgBI) files.
#include <cstddef>
#include <cstdint>

#include "platform/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    Ref<Image> image = Image::decodePNG(bytes, size);
    if (image) {
        // Every pixel the image claims is there.
        const std::vector<uint8_t>& px = image->pixels();
        volatile uint8_t sink = px.empty() ? 0 : px.back();
        (void)sink;
    }
    return 0;
}
