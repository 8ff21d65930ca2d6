// Texture files: "gtca" (PVRTC colour with an A8 plane, in 32-byte aligned
// fields) and "gtc" (raw square PVRTC), and the PVRTC upload behind both.

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Utility.h"
#include "platform/Pvrtc.h"
#include "render/Texture2D.h"

size_t Texture2D::pvrtcByteCount(unsigned width, unsigned height) { return Pvrtc::dataSize(width, height); }

void Texture2D::uploadPvrtc(unsigned width, unsigned height, const void* data, size_t byteCount) {
    // The GL here samples no PVRTC: the colour goes up decoded, as RGB 565,
    // which keeps the video memory at 2 bytes per pixel. The texture still
    // reports its PVRTC format and sizes.
    std::vector<uint16_t> pixels;
    if (data) pixels = Pvrtc::decodeRGB565(static_cast<const uint8_t*>(data), byteCount, width, height);
    uploadPixels(GL_RGB, GL_UNSIGNED_SHORT_5_6_5, width, height, 2, pixels.empty() ? nullptr : pixels.data(),
                 pixels.size() * 2);
}

Ref<Texture2D> Texture2D::initWithDataGTCA(const Data& data) {
    if (data.isNull()) return nullptr;
    uint32_t offset = 0;
    uint32_t width = Utility::readIntegerFromData(data, &offset);
    uint32_t height = Utility::readIntegerFromData(data, &offset);
    uint32_t colorSize = Utility::readIntegerFromData(data, &offset);
    uint32_t alphaSize = Utility::readIntegerFromData(data, &offset);
    if (offset != 128 || offset > data.length()) return nullptr;
    const uint8_t* color = Utility::readBytesLength(colorSize, data, &offset);
    const uint8_t* alpha = Utility::readBytesLength(alphaSize, data, &offset);
    // Outside the format: a texture without pixels, sizes past what GL takes,
    // or byte counts that do not hold the stated image.
    if (!color || !alpha || width == 0 || height == 0 || width > 4096 || height > 4096) return nullptr;
    size_t needed = pvrtcByteCount(width, height);  // 0: not a PVRTC size
    if (needed == 0 || colorSize < needed || alphaSize < size_t{width} * height) return nullptr;

    auto texture = makeRef<Texture2D>();
    bindForUpload(0);
    texture->name_ = generateTexture();
    uploadPvrtc(width, height, color, colorSize);
    texture->nameA_ = generateTexture();
    uploadPixels(GL_ALPHA, GL_UNSIGNED_BYTE, width, height, 1, alpha, alphaSize);
    endUpload();
    texture->setSizes({static_cast<float>(width), static_cast<float>(height)}, width, height, kFormatPVRTCA8);
    texture->maxS_ = texture->maxT_ = 1;
    return texture;
}

Ref<Texture2D> Texture2D::initWithDataPVRTC(const Data& data) {
    if (data.isNull() || data.empty()) return nullptr;
    float s = std::sqrt(2.0f * static_cast<float>(data.length()));
    unsigned n = static_cast<unsigned>(s);
    size_t needed = pvrtcByteCount(n, n);  // 0: not a PVRTC size
    if (needed == 0 || data.length() < needed) return nullptr;
    return initWithData(data.bytes(), kFormatPVRTC, n, n, {s, s});
}
