// Pictures (a PNG file of the description folder, or painted) and the
// texture records an archive's meshes draw with.

#include "platform/Image.h"
#include "platform/Paths.h"
#include "tools/ContentCompilerImpl.h"

namespace ContentCompiler {

// "paint" wins: when both are given, "png" is not looked at. An empty result from the PNG path has
// already been reported, so the caller needs no error of its own.
std::optional<Pixmap> Compiler::picture(const Json& spec, const std::string& place) {
    if (const Json* paintSpec = spec.find("paint")) return paint(*paintSpec, place + ".paint");
    std::optional<std::string> png = string(spec, "png", place);
    if (!png) {
        error(&spec, place, "a picture needs \"png\" or \"paint\"");
        return std::nullopt;
    }
    // Checked before the path is joined to dir_, so that a description cannot name a file outside
    // its folder.
    if (!isSafeRelativePath(*png)) {
        error(spec.find("png"), place, "picture \"" + *png + "\" lies outside the description folder");
        return std::nullopt;
    }
    Ref<Image> image = Image::imageWithContentsOfFile(Paths::join(dir_, *png));
    if (!image) {
        error(spec.find("png"), place, "cannot read the PNG picture \"" + *png + "\"");
        return std::nullopt;
    }
    Pixmap p(image->width(), image->height());
    const std::vector<uint8_t>& px = image->pixels();
    if (image->hasColorSpace()) {
        p.rgba = px;
    } else {
        // Without a colour space the image holds one byte per pixel, which becomes the alpha of a
        // white pixel. Byte 128 at k = 2 sets rgba[8] to rgba[10] to 255 and rgba[11] to 128.
        for (size_t k = 0; k < px.size(); ++k) {
            p.rgba[k * 4] = p.rgba[k * 4 + 1] = p.rgba[k * 4 + 2] = 255;
            p.rgba[k * 4 + 3] = px[k];
        }
    }
    return p;
}

bool Compiler::opaque(const Pixmap& p) {
    // Alpha is every fourth byte, starting at 3. A single value below 255 is enough to say no; a
    // picture without pixels counts as opaque.
    for (size_t i = 3; i < p.rgba.size(); i += 4)
        if (p.rgba[i] != 255) return false;
    return true;
}

// Checks everything before making the record, and adds to textures_ last, so a refused texture
// leaves neither behind.
void Compiler::defineTexture(const std::string& name, const Json& spec, const Pixmap& pic, const std::string& place) {
    if (textures_.count(name)) return error(&spec, place, "texture \"" + name + "\" is defined twice");
    if (pic.width > kMaxTextureSide || pic.height > kMaxTextureSide)
        return error(&spec, place,
                     "picture of " + std::to_string(pic.width) + " x " + std::to_string(pic.height) +
                         " is larger than " + std::to_string(kMaxTextureSide) + " on a side");
    // Without a "format", an opaque picture gets 3 and one with transparency gets 1.
    int format = static_cast<int>(integer(spec, "format", opaque(pic) ? 3 : 1, place, 1, 5));
    // The range given above lets 2 through, so it has to be refused here.
    if (format != 1 && format != 3 && format != 4 && format != 5)
        return error(spec.find("format"), place, "texture format " + std::to_string(format) + " is not 1, 3, 4 or 5");
    TextureStorage storage = TextureStorage::Zlib;
    if (auto s = string(spec, "storage", place)) {
        if (*s == "gzip") storage = TextureStorage::Gzip;
        else if (*s == "raw") storage = TextureStorage::Raw;
        else if (*s != "zlib") return error(spec.find("storage"), place, "storage is zlib, gzip or raw");
    }
    TextureBuffers buffers = encodeTexture(pic, static_cast<TextureFormat>(format));
    ArchiveRecord* t = make({"Texture2D"});
    // The digest is taken from the encoded buffers before storeBuffer(), so the same picture and
    // format give the same digest whichever storage is chosen.
    t->setData("TextureDigest", textureDigest(buffers));
    t->setInt("TextureFormat", format);
    if (!buffers.color.isNull()) t->setData("TextureBufferColorData", storeBuffer(buffers.color, storage));
    if (!buffers.alpha.isNull()) t->setData("TextureBufferAlphaData", storeBuffer(buffers.alpha, storage));
    // These are the lengths before storage, not those of the stored data. A null buffer has its
    // data field left out, but its size is still written, as 0.
    t->setInt("TextureBufferColorDataSize", static_cast<int64_t>(buffers.color.isNull() ? 0 : buffers.color.length()));
    t->setInt("TextureBufferAlphaDataSize", static_cast<int64_t>(buffers.alpha.isNull() ? 0 : buffers.alpha.length()));
    t->setInt("TextureSizeWidth", buffers.pixelsWide);
    t->setInt("TextureSizeHeight", buffers.pixelsHigh);
    applyOmit(spec, t, place);
    // Keeps both sizes, the picture's own and that of the encoded buffers, since the encoder
    // reports its own width and height.
    textures_[name] = Texture{t, pic.width, pic.height, buffers.pixelsWide, buffers.pixelsHigh};
}

void Compiler::readTextures(const Json& desc) {
    const Json* list = desc.find("textures");
    if (!list) return;
    if (!list->isObject()) return error(list, "textures", "\"textures\" must be an object of named pictures");
    for (const auto& [name, spec] : list->members()) {
        std::string place = "textures." + name;
        // A bad entry is skipped and the loop goes on, so one run can report the faults of several
        // textures.
        if (!object(spec, place, "a texture is an object")) continue;
        if (auto pic = picture(spec, place)) defineTexture(name, spec, *pic, place);
    }
}

}  // namespace ContentCompiler
