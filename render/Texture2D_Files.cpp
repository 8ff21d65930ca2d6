// Texture files: "gtca" (PVRTC colour with an A8 plane, in 32-byte aligned
// fields) and "gtc" (raw square PVRTC), and the PVRTC upload behind both.

#include <algorithm>
#include <cmath>

#include "engine/Utility.h"
#include "render/Texture2D.h"

size_t Texture2D::pvrtcByteCount(unsigned width, unsigned height) {
    // 4x4 pixels per 8-byte block; the format needs two blocks on each side.
    size_t bx = std::max(width / 4, 2u), by = std::max(height / 4, 2u);
    return bx * by * 8;
}

void Texture2D::uploadPvrtc(unsigned width, unsigned height, const void* data, size_t byteCount) {
    size_t needed = pvrtcByteCount(width, height);
    if (byteCount < needed) data = nullptr;
    gl::CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, static_cast<GLsizei>(width),
                             static_cast<GLsizei>(height), 0, data ? static_cast<GLsizei>(needed) : 0, data);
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
    if (colorSize < pvrtcByteCount(width, height) || alphaSize < size_t{width} * height) return nullptr;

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
    if (n == 0 || n > 4096 || data.length() < pvrtcByteCount(n, n)) return nullptr;
    return initWithData(data.bytes(), kFormatPVRTC, n, n, {s, s});
}
