#pragma once
// Texture records written the way the archive tool writes them.

#include <optional>

#include "platform/KeyedArchive.h"

struct TextureRecord : Coding {
    Data digest, color, alpha;
    int format = 0;
    int64_t colorSize = -1, alphaSize = -1;  // -1: the stored length
    int width = 0, height = 0;

    bool initWithCoder(KeyedUnarchiver&) override { return false; }
    void encodeWithCoder(KeyedArchiver& c) const override {
        if (!digest.isNull()) c.encodeData(digest, "TextureDigest");
        c.encodeInt(format, "TextureFormat");
        if (!color.isNull()) c.encodeData(color, "TextureBufferColorData");
        if (!alpha.isNull()) c.encodeData(alpha, "TextureBufferAlphaData");
        c.encodeInt64(colorSize >= 0 ? colorSize : static_cast<int64_t>(color.length()), "TextureBufferColorDataSize");
        c.encodeInt64(alphaSize >= 0 ? alphaSize : static_cast<int64_t>(alpha.length()), "TextureBufferAlphaDataSize");
        c.encodeInt(width, "TextureSizeWidth");
        c.encodeInt(height, "TextureSizeHeight");
    }
    const char* archiveClassName() const override { return "Texture2D"; }
};

inline Ref<Texture2D> decodeTexture(const TextureRecord& record) {
    static ClassRegistry registry = [] {
        ClassRegistry r;
        Texture2D::registerArchiveClass(r);
        return r;
    }();
    std::optional<Data> archive = KeyedArchiver::archivedDataWithRootObject(&record);
    if (!archive) return nullptr;
    return refCast<Texture2D>(KeyedUnarchiver::unarchiveObjectWithData(*archive, registry));
}
