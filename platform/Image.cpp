/*
 * Turns PNG bytes into pixel buffers and pixel buffers into PNG bytes. Decoding checks the
 * signature, then sends files whose first chunk is CgBI to a hand-written reader and the rest to
 * libpng; both fill a DecodeState that becomes an Image. Encoding goes through one function that
 * serves colour pixels and alpha masks. A mask is an 8-bit grey PNG with a small text entry, which
 * the encoder writes and the decoder looks for. Bad input ends in a null reference, empty data or
 * false, and libpng's errors are brought back to that form through setjmp.
 */
#include "platform/Image.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr char kMaskKeyword[] = "Mask";
constexpr char kMaskText[] = "alpha";

// Each byte is widened before shifting, since a top byte of 0x80 or more would otherwise shift
// into the sign bit of an int. Bytes 0, 0, 1, 0 give 256, and p needs no alignment.
uint32_t readBE32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool isCrushed(const uint8_t* bytes, size_t length) {
    // The first chunk's type is at offset 12, after the 8-byte signature and a 4-byte length, so
    // 16 bytes must exist before it is compared.
    return length >= 16 && std::memcmp(bytes, kSignature, 8) == 0 &&
           std::memcmp(bytes + 12, "CgBI", 4) == 0;
}

// ---- libpng glue. Errors leave through png_longjmp to the setjmp in the
// caller; nothing with a destructor lives in the frames that jump skips.

[[noreturn]] void onPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Installed to keep warnings quiet, as libpng's default handler prints them to stderr.
void onPngWarning(png_structp, png_const_charp) {}

// A read position in bytes owned by the caller, which must stay valid until the decode is over.
struct MemoryReader {
    const uint8_t* next;
    size_t left;
};

void readFromMemory(png_structp png, png_bytep out, size_t count) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // png_error does not return, so the copy below is reached only when enough bytes are left.
    if (count > reader->left) png_error(png, "truncated");
    std::memcpy(out, reader->next, count);
    reader->next += count;
    reader->left -= count;
}

// Everything the decoder builds, kept outside the setjmp frame's own locals so
// that a jump back leaves it in a defined state for its destructor.
struct DecodeState {
    std::vector<uint8_t> pixels;
    // These point into pixels, so pixels must not be resized once they are set.
    std::vector<png_bytep> rows;
    png_uint_32 width = 0, height = 0;
    ImageAlpha alpha = ImageAlpha::None;
};

// Sees the text entries read so far, and png_read_info stops at the image data. The encoder sets
// its marker before png_write_info, which places it early enough. The stored length excludes the
// terminating zero, hence sizeof minus one.
bool hasMaskMarker(png_structp png, png_infop info) {
    png_textp text = nullptr;
    int count = 0;
    png_get_text(png, info, &text, &count);
    for (int i = 0; i < count; ++i)
        if (text[i].key && std::strcmp(text[i].key, kMaskKeyword) == 0 && text[i].text &&
            text[i].text_length == sizeof kMaskText - 1 &&
            std::memcmp(text[i].text, kMaskText, sizeof kMaskText - 1) == 0)
            return true;
    return false;
}

// Whether every chunk up to IEND lies wholly inside the file. libpng
// allocates a chunk's stated length before it reads the chunk, whatever its
// memory limits say, so a few bytes could otherwise claim gigabytes.
bool chunksFitTheFile(const uint8_t* bytes, size_t length) {
    // Starts behind the signature. The caller has checked for at least 8 bytes, without which the
    // unsigned subtraction below would wrap.
    size_t pos = 8;
    while (length - pos >= 8) {
        const uint32_t chunkLength = readBE32(bytes + pos);
        // Subtracting from what is left avoids a sum that could overflow, and the first test keeps
        // the second from wrapping. With 32 bytes left, 24 follow the chunk's length and type: a
        // body of 20 leaves 4 for the checksum and passes, a body of 21 fails.
        if (chunkLength > length - pos - 8 || length - pos - 8 - chunkLength < 4) return false;
        const bool end = std::memcmp(bytes + pos + 4, "IEND", 4) == 0;
        pos += 12 + size_t(chunkLength);
        if (end) break;
    }
    // Also reached when the bytes run out without an IEND. That case is left to png_read_end,
    // which refuses it.
    return true;
}

bool decodeStandard(const uint8_t* bytes, size_t length, DecodeState& state) {
    if (length < 8 || !chunksFitTheFile(bytes, length)) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    MemoryReader reader{bytes, length};
    // An error in the calls below lands here with a nonzero value and frees both structures. png
    // and info are not changed between this point and a jump, so they still hold valid values.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, readFromMemory);
    // Must come before png_read_info, so that an image beyond maxSide is refused while its header
    // is read and before pixels are allocated.
    png_set_user_limits(png, Image::maxSide, Image::maxSide);
    // Inflated chunks (compressed text, profiles) are held to about the file's size too.
    png_set_chunk_malloc_max(png, length + (size_t{1} << 20));
    png_read_info(png, info);

    int depth = 0, colorType = 0;
    png_get_IHDR(png, info, &state.width, &state.height, &depth, &colorType, nullptr, nullptr, nullptr);
    const bool transparencyChunk = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Only plain 8-bit grey with the marker keeps one byte per pixel. Ordinary grey pictures take
    // the other branch and become four bytes.
    const bool mask = colorType == PNG_COLOR_TYPE_GRAY && depth == 8 && !transparencyChunk &&
                      hasMaskMarker(png, info);
    if (mask) {
        state.alpha = ImageAlpha::Only;
    } else {
        // These steps bring the other layouts to 8-bit RGBA. A 2-bit grey value of 2 is expanded
        // to 170, copied to red, green and blue, and given a fourth byte of 255.
        if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
        if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        if (transparencyChunk) png_set_tRNS_to_alpha(png);
        if (depth == 16) png_set_scale_16(png);
        if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
        const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || transparencyChunk;
        // The added byte makes the pixels opaque, while the image is still marked as having no
        // alpha.
        if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        state.alpha = alpha ? ImageAlpha::Last : ImageAlpha::None;
    }
    // Must be asked for before png_read_update_info, which settles the final row layout. The
    // returned pass count isn't needed, because png_read_image runs the passes itself.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const size_t rowBytes = size_t(state.width) * (mask ? 1 : 4);
    // libpng writes its own row size into the buffers, so a mismatch would run past a row. The
    // error jumps to the cleanup above.
    if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected layout");
    state.pixels.resize(rowBytes * state.height);
    state.rows.resize(state.height);
    for (png_uint_32 y = 0; y < state.height; ++y) state.rows[y] = &state.pixels[y * rowBytes];
    png_read_image(png, state.rows.data());
    // Insists on the rest of the file through IEND, so a cut file is refused.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// ---- Crushed files, read without libpng: their checksums and headerless
// deflate stream are not what it accepts.

int paeth(int a, int b, int c) {
    // Picks the neighbour closest to left + up - upper left, with ties going to a, then b. For a =
    // 10, b = 20, c = 15 the estimate is 15, the distances are 5, 5 and 0, and c is returned.
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p;
    const int pb = p > b ? p - b : b - p;
    const int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Undoes the per-row filters in place; rows are 1 filter byte + rowBytes.
bool unfilter(std::vector<uint8_t>& raw, size_t rowBytes, size_t height, size_t bpp) {
    const size_t stride = rowBytes + 1;
    for (size_t y = 0; y < height; ++y) {
        uint8_t* row = &raw[y * stride + 1];
        const uint8_t* above = y > 0 ? &raw[(y - 1) * stride + 1] : nullptr;
        const uint8_t filter = raw[y * stride];
        // Runs left to right and top to bottom, because each prediction uses bytes that are
        // already restored. Neighbours outside the image count as 0, and left means the same
        // channel one pixel back, bpp bytes away.
        for (size_t i = 0; i < rowBytes; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            const int up = above ? above[i] : 0;
            const int upLeft = above && i >= bpp ? above[i - bpp] : 0;
            int predicted;
            switch (filter) {
            case 0: predicted = 0; break;
            case 1: predicted = left; break;
            case 2: predicted = up; break;
            // Added as int, so the sum doesn't wrap at 256: 200 and 101 average to 150.
            case 3: predicted = (left + up) / 2; break;
            case 4: predicted = paeth(left, up, upLeft); break;
            default: return false;
            }
            // The addition wraps modulo 256 as the filters require, so 250 plus 10 gives 4.
            row[i] = uint8_t(row[i] + predicted);
        }
    }
    return true;
}

// A piece of compressed data inside the file's bytes. It owns nothing and is valid only as long as
// they are.
struct Span {
    const uint8_t* bytes;
    size_t length;
};

// Inflates the headerless stream into exactly `expected` bytes; any other
// amount, or a broken stream, fails.
bool inflateRaw(const std::vector<Span>& input, std::vector<uint8_t>& out, size_t expected) {
    out.resize(expected + 1);  // one spare byte shows a stream that runs long
    z_stream z{};
    // Negative window bits tell zlib to expect raw deflate data, without its header and closing
    // checksum.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    int status = Z_OK;
    // The image data is one stream that may be cut at any byte, so all pieces feed the same
    // z_stream, which carries its state across the cuts.
    for (const Span& s : input) {
        z.next_in = const_cast<Bytef*>(s.bytes);
        z.avail_in = uInt(s.length);
        while (z.avail_in > 0 && status == Z_OK) {
            status = inflate(&z, Z_NO_FLUSH);
            if (status == Z_BUF_ERROR) break;
        }
        if (status != Z_OK) break;
    }
    // Both tests are needed: the stream must have reached its own end, and it must have produced
    // the exact size. If it runs long, the spare byte is filled or the stream doesn't finish, and
    // either fails.
    const bool ok = status == Z_STREAM_END && z.total_out == expected;
    inflateEnd(&z);
    out.resize(expected);
    return ok;
}

// Divides by alpha, which must not be 0. Adding a / 2 rounds to nearest: c = 64 with a = 128 gives
// (16320 + 64) / 128 = 128. A colour larger than its alpha would exceed 255 and is capped.
uint8_t unpremultiply(uint8_t c, uint8_t a) {
    const unsigned v = (unsigned(c) * 255 + a / 2) / a;
    return uint8_t(v > 255 ? 255 : v);
}

// Walks the chunks, gathers the image data, then inflates it, undoes the filters and reorders the
// pixels. The order is fixed, as filters work on the file's bytes before any colour is changed.
bool decodeCrushed(const uint8_t* bytes, size_t length, DecodeState& state) {
    size_t pos = 8;
    bool sawHeader = false, sawEnd = false;
    unsigned channels = 0;
    std::vector<Span> data;
    // An empty chunk takes 12 bytes: length, type and checksum. The check on chunkLength keeps pos
    // within the file, so length - pos doesn't wrap.
    while (!sawEnd && length - pos >= 12) {
        const uint32_t chunkLength = readBE32(bytes + pos);
        const uint8_t* type = bytes + pos + 4;
        const uint8_t* body = bytes + pos + 8;
        if (chunkLength > length - pos - 12) return false;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            // A second header is refused, since it could change the size after data was collected.
            if (sawHeader || chunkLength != 13) return false;
            state.width = readBE32(body);
            state.height = readBE32(body + 4);
            const uint8_t depth = body[8], colorType = body[9];
            // Checked before the size is used, which bounds the buffers computed from it further
            // down.
            if (state.width == 0 || state.height == 0 || state.width > Image::maxSide ||
                state.height > Image::maxSide)
                return false;
            // compression, filter method and interlace must all be 0
            if (depth != 8 || body[10] != 0 || body[11] != 0 || body[12] != 0) return false;
            if (colorType == PNG_COLOR_TYPE_RGB_ALPHA) channels = 4;
            else if (colorType == PNG_COLOR_TYPE_RGB) channels = 3;
            else return false;
            sawHeader = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (!sawHeader) return false;
            // Only the position is stored, not a copy, and the chunks may be many.
            data.push_back({body, chunkLength});
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            sawEnd = true;
        } else if (std::memcmp(type, "CgBI", 4) != 0 && (type[0] & 0x20) == 0) {
            // Bit 0x20 of the first letter marks lower case, which PNG uses for chunks a reader
            // may skip. So tEXt is passed over and PLTE ends up here.
            return false;  // a critical chunk this reader does not know
        }
        pos += 12 + size_t(chunkLength);
    }
    if (!sawHeader || !sawEnd || data.empty()) return false;

    const size_t rowBytes = size_t(state.width) * channels;
    std::vector<uint8_t> raw;
    // Each row has one filter byte in front, so a 2 by 2 image with 4 channels must inflate to (8
    // + 1) * 2 = 18 bytes.
    if (!inflateRaw(data, raw, (rowBytes + 1) * state.height)) return false;
    if (!unfilter(raw, rowBytes, state.height, channels)) return false;

    state.alpha = channels == 4 ? ImageAlpha::PremultipliedLast : ImageAlpha::None;
    state.pixels.resize(size_t(state.width) * state.height * 4);
    uint8_t* out = state.pixels.data();
    for (size_t y = 0; y < state.height; ++y) {
        const uint8_t* in = &raw[y * (rowBytes + 1) + 1];
        for (size_t x = 0; x < state.width; ++x, in += channels, out += 4) {
            const uint8_t a = channels == 4 ? in[3] : 255;
            // The file stores blue, green, red, so the outer two are swapped on the way out.
            // Opaque pixels need no division, and fully clear ones must avoid it because alpha is
            // the divisor.
            if (a == 255) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            } else if (a == 0) {
                out[0] = out[1] = out[2] = 0;
            } else {
                out[0] = unpremultiply(in[2], a);
                out[1] = unpremultiply(in[1], a);
                out[2] = unpremultiply(in[0], a);
            }
            out[3] = a;
        }
    }
    return true;
}

// ---- Writing.

void appendToVector(png_structp png, png_bytep bytes, size_t count) {
    // libpng calls this repeatedly with pieces of the output. The vector is reached through the io
    // pointer that encode sets.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), bytes, bytes + count);
}
// Has to exist although it does nothing: without a flush function libpng would use its default,
// which takes the io pointer for a FILE.
void flushNothing(png_structp) {}

// Held by the callers of encode, so a jump back into encode leaves both vectors to be destroyed
// normally.
struct EncodeState {
    std::vector<uint8_t> out;
    std::vector<png_bytep> rows;
};

// Writes 8-bit rows of `channels` bytes per pixel (4 = RGBA input, written as
// RGBA or, with dropAlpha, RGB; 1 = grey) with optional mask marker.
bool encode(const uint8_t* pixels, unsigned width, unsigned height, unsigned channels,
            bool dropAlpha, bool maskMarker, EncodeState& state) {
    if (!pixels || width == 0 || height == 0 || width > PNG_UINT_31_MAX || height > PNG_UINT_31_MAX)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Counts the input's bytes, so it stays at 4 per pixel even when alpha is dropped from the
    // output.
    const size_t rowBytes = size_t(width) * channels;
    // Filled before setjmp, so the vector no longer changes once libpng can jump. The const_cast
    // satisfies libpng's row type; the rows are only read.
    state.rows.resize(height);
    for (unsigned y = 0; y < height; ++y)
        state.rows[y] = const_cast<png_bytep>(pixels + y * rowBytes);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &state.out, appendToVector, flushNothing);
    const int colorType = channels == 1 ? PNG_COLOR_TYPE_GRAY
                          : dropAlpha   ? PNG_COLOR_TYPE_RGB
                                        : PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_text text{};
    if (maskMarker) {
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char*>(kMaskKeyword);
        text.text = const_cast<char*>(kMaskText);
        text.text_length = sizeof kMaskText - 1;
        png_set_text(png, info, &text, 1);
    }
    png_set_compression_level(png, Z_BEST_SPEED);  // frame dumps want speed over size
    png_write_info(png, info);
    if (dropAlpha) png_set_filler(png, 0, PNG_FILLER_AFTER);  // input keeps a 4th byte to skip
    png_write_image(png, state.rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Image::Image(unsigned width, unsigned height, ImageAlpha alpha, std::vector<uint8_t> pixels)
    : width_(width), height_(height), alpha_(alpha), pixels_(std::move(pixels)) {
    // Makes the buffer fit the stated size whatever was passed in: missing bytes become 0 and
    // extra ones are cut.
    pixels_.resize(bytesPerRow() * height_);
}

Ref<Image> Image::decodePNG(const uint8_t* bytes, size_t length) {
    // Both decoders start at offset 8 and rely on this check having passed.
    if (!bytes || length < 8 || std::memcmp(bytes, kSignature, 8) != 0) return nullptr;
    DecodeState state;
    const bool ok = isCrushed(bytes, length) ? decodeCrushed(bytes, length, state)
                                             : decodeStandard(bytes, length, state);
    if (!ok) return nullptr;
    return makeRef<Image>(state.width, state.height, state.alpha, std::move(state.pixels));
}

Ref<Image> Image::imageWithContentsOfFile(const std::string& path) {
    // The mapping only has to last for the decode, because the image owns its decoded pixels.
    const Data data = Data::mapFile(path);
    if (data.isNull()) return nullptr;
    return decodePNG(data);
}

Data Image::encodePNG(const uint8_t* rgba, unsigned width, unsigned height, bool keepAlpha) {
    EncodeState state;
    // Four channels describe the input, which has a fourth byte in either case; keepAlpha decides
    // only whether it is written.
    if (!encode(rgba, width, height, 4, !keepAlpha, false, state)) return {};
    return Data(std::move(state.out));
}

Data Image::encodeMaskPNG(const uint8_t* alpha, unsigned width, unsigned height) {
    EncodeState state;
    // The mask marker is what lets decodePNG bring this back as an alpha-only image instead of a
    // grey picture.
    if (!encode(alpha, width, height, 1, false, true, state)) return {};
    return Data(std::move(state.out));
}

bool Image::writePNGFile(const std::string& path, const uint8_t* rgba, unsigned width,
                         unsigned height, bool keepAlpha) {
    // Encoded before the file is opened, so a failed encode doesn't empty an existing file.
    const Data png = encodePNG(rgba, width, height, keepAlpha);
    if (png.isNull()) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(png.bytes(), 1, png.length(), f) == png.length();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts too, since buffered bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && written;
}
