// Texture records of scene and interface archives.

#include <cmath>

#include "engine/Utility.h"
#include "render/Texture2D.h"

namespace {

// The most any record can hold: an RGBA image of the largest side taken.
constexpr int64_t kMaxBufferSize = int64_t{4096} * 4096 * 4;

// The stored bytes as they are when their length is the stated size, else
// inflated to that size; nothing for a size of 0 with other bytes. A size no
// record can need is damage: the inflater would reserve it all up front.
Data bufferFor(const Data& stored, int64_t size) {
    if (stored.isNull()) return {};
    if (size >= 0 && stored.length() == static_cast<uint64_t>(size)) return stored;
    if (size <= 0 || size > kMaxBufferSize) return {};
    Data inflated = Utility::gzipInflate(stored, static_cast<uint32_t>(size));
    return inflated;
}

int byteCount(const Data& d) { return static_cast<int>(std::min<size_t>(d.length(), INT32_MAX)); }

}  // namespace

void Texture2D::registerArchiveClass(ClassRegistry& registry) { registry.registerClass<Texture2D>("Texture2D"); }

void Texture2D::adopt(Texture2D& made) {
    name_ = made.name_;
    nameA_ = made.nameA_;
    nameAIsFramebuffer_ = made.nameAIsFramebuffer_;
    setSizes(made.contentSize_, made.pixelsWide_, made.pixelsHigh_, made.pixelFormat_);
    maxS_ = made.maxS_;
    maxT_ = made.maxT_;
    made.hasBeenCopied();
}

bool Texture2D::initWithCoder(KeyedUnarchiver& coder) {
    Data digest = coder.decodeData("TextureDigest");
    if (!digest.isNull()) digest_ = digest;
    int format = coder.decodeInt("TextureFormat");
    Data color = bufferFor(coder.decodeData("TextureBufferColorData"), coder.decodeInt64("TextureBufferColorDataSize"));
    Data alpha = bufferFor(coder.decodeData("TextureBufferAlphaData"), coder.decodeInt64("TextureBufferAlphaDataSize"));
    int64_t width = coder.decodeInt64("TextureSizeWidth"), height = coder.decodeInt64("TextureSizeHeight");
    // Sizes GL would refuse anyway count as missing.
    if (width < 0 || width > 4096 || height < 0 || height > 4096) width = height = 0;
    bool sized = width != 0 && height != 0;
    CGSize size{static_cast<float>(width), static_cast<float>(height)};

    Ref<Texture2D> made;
    switch (format) {
    case kFormatRGBA8888:
        if (sized) made = initWithBuffer8888(color.bytes(), byteCount(color), size);
        break;
    case kFormatRGB565:
    case kFormatRGB565A8:
        made = sized ? initWithBuffer5658(color.bytes(), byteCount(color), alpha.bytes(), byteCount(alpha), size)
                     : initWithBuffer5658(color.bytes(), byteCount(color), alpha.bytes(), byteCount(alpha));
        break;
    case kFormatA8:
        if (sized) made = initWithBufferA8(alpha.bytes(), byteCount(alpha), size);
        break;
    case kFormatPVRTC:
    case kFormatPVRTCA8:
        made = initWithBufferPVRTCA(color.bytes(), byteCount(color), alpha.bytes(), byteCount(alpha));
        break;
    case kFormatRGBA5551:
        if (sized) made = initWithBuffer5551(color.bytes(), byteCount(color), size);
        break;
    default:
        break;  // format 2 and unknown formats carry no GL storage
    }
    if (made) adopt(*made);
    return true;
}
