#pragma once
// The program's GL texture: pixels in one of eight formats, the content size
// inside a power-of-two texture, and an optional second GL object (the alpha
// texture of formats 4 and 7, or the framebuffer of a render target).

#include <cstdint>
#include <string_view>

#include "platform/Data.h"
#include "platform/GL.h"
#include "platform/Geometry.h"
#include "platform/KeyedArchive.h"
#include "platform/Object.h"
#include "platform/Text.h"

class Image;

class Texture2D : public Coding {
public:
    enum PixelFormat : int {
        kFormatRGBA8888 = 1,
        kFormatRGBA4444 = 2,
        kFormatRGB565 = 3,
        kFormatRGB565A8 = 4,  // 565 colour, A8 alpha texture in nameA
        kFormatA8 = 5,
        kFormatPVRTC = 6,     // PVRTC 4 bpp RGB, square
        kFormatPVRTCA8 = 7,   // PVRTC 4 bpp RGB, square, A8 alpha texture in nameA
        kFormatRGBA5551 = 8,
    };

    Texture2D() = default;
    // Deletes the GL names it still owns.
    ~Texture2D() override;

    // ---- Upload mark (read and cleared by the frame loop)
    static void textureUploaded();
    static bool resetTextureUploaded();

    // ---- Creation
    // Raw upload; width and height must be powers of two already. Formats 1,
    // 2, 3, 5 and 6; nil for any other.
    static Ref<Texture2D> initWithData(const void* data, int pixelFormat, unsigned pixelsWide,
                                       unsigned pixelsHigh, CGSize contentSize);
    // Archive buffers, already power-of-two sized; a buffer shorter than its
    // size needs gives storage without content.
    static Ref<Texture2D> initWithBuffer8888(const void* buffer, int bufferSize, CGSize size);
    static Ref<Texture2D> initWithBuffer5551(const void* buffer, int bufferSize, CGSize size);
    static Ref<Texture2D> initWithBufferA8(const void* buffer, int bufferSize, CGSize size);
    // Format 4 with an alpha plane (alpha byte count above 0), else 3.
    static Ref<Texture2D> initWithBuffer5658(const void* color, int colorSize, const void* alpha,
                                             int alphaSize, CGSize size);
    // The same for a square of side trunc(sqrt(colorSize / 2)).
    static Ref<Texture2D> initWithBuffer5658(const void* color, int colorSize, const void* alpha,
                                             int alphaSize);
    // A square of side trunc(sqrt(2 colorSize)); format 7 with an alpha plane, else 6.
    static Ref<Texture2D> initWithBufferPVRTCA(const void* color, int colorSize, const void* alpha,
                                               int alphaSize);
    // A decoded image redrawn into a power-of-two buffer, its first rows at the
    // top: format 1 (premultiplied RGBA) for an image with alpha, 5 (A8) for a
    // mask without colour space, else 3 (RGB 565). Sides above 1024 are halved
    // with the content until they fit. Nil, with the log line "Image is Null",
    // when there is no image. The whole image is always uploaded: the
    // alpha-split flag changes nothing.
    static Ref<Texture2D> initWithImage(const Image* image, bool allowAlphaSplit);
    // Empty RGB 565 render target with its own framebuffer in nameA.
    static Ref<Texture2D> initWithFramebufferTexture(CGSize size);
    // The same without framebuffer.
    static Ref<Texture2D> initWithFramebufferTextureMipMap(CGSize size);
    // Text drawn white into an A8 texture of the dimensions' power-of-two
    // size, word-wrapped with the alignment; the content size is the text's
    // measured size. Nil when the font size is unusable or no font opens.
    static Ref<Texture2D> initWithString(std::string_view string, CGSize dimensions, TextAlignment alignment,
                                         std::string_view fontName, float fontSize);
    // Texture files: gtca (format 7) and gtc (format 6); nil when the data is
    // shorter than its header and stated byte counts, or its sides are not
    // powers of two up to 4096.
    static Ref<Texture2D> initWithDataGTCA(const Data& data);
    static Ref<Texture2D> initWithDataPVRTC(const Data& data);

    // ---- Archives (class "Texture2D")
    // Reads the texture record and uploads it. Unusable records (format 2, a
    // format outside 1 to 8, missing sizes, buffers that do not inflate) give a
    // texture without GL storage, which draws as no texture.
    bool initWithCoder(KeyedUnarchiver& coder) override;
    const char* archiveClassName() const override { return "Texture2D"; }
    static void registerArchiveClass(ClassRegistry& registry = ClassRegistry::shared());

    // ---- Release and reload
    // A digest is present and there is GL storage.
    bool canBeUnloaded() const;
    bool canBeCopied() const { return canBeUnloaded(); }
    void unload() override { unload(false); }
    // Without force a texture without digest is left alone.
    void unload(bool force);
    // Adopts the GL names of an equal texture (same sizes, format, coordinates
    // and digest) while this one has none; the other gives them up.
    bool copyTexture(Texture2D* other);
    // Forgets the names without deleting them: their new owner deletes them.
    void hasBeenCopied();

    // ---- Accessors
    GLuint name() const { return name_; }
    GLuint nameA() const { return nameA_; }
    CGSize contentSize() const { return contentSize_; }
    unsigned pixelsWide() const { return pixelsWide_; }
    unsigned pixelsHigh() const { return pixelsHigh_; }
    int pixelFormat() const { return pixelFormat_; }
    float maxS() const { return maxS_; }
    float maxT() const { return maxT_; }
    const Data& digest() const { return digest_; }
    void setDigest(Data digest) { digest_ = std::move(digest); }

    // n when it is 1 or a power of two, else the next power of two above it.
    static unsigned powerOfTwo(unsigned n);

protected:
    // The common upload frame: every new name is bound with nearest filters
    // and replace mode through the renderer.
    static void bindForUpload(GLuint name);
    static void endUpload();
    static GLuint generateTexture();
    // glTexImage2D of a tightly packed buffer; no content when `pixels` is
    // null or shorter than the image.
    static void uploadPixels(GLenum format, GLenum type, unsigned width, unsigned height,
                             unsigned bytesPerPixel, const void* pixels, size_t byteCount);
    // PVRTC 4 bpp colour of width x height pixels, decoded and sent as RGB
    // 565; no content when the data is shorter than the image or the size is
    // not one PVRTC has.
    static void uploadPvrtc(unsigned width, unsigned height, const void* data, size_t byteCount);
    // Bytes of a PVRTC 4 bpp image (one 8-byte word per 4 x 4 pixels, at
    // least two words a side); 0 for a size PVRTC does not have.
    static size_t pvrtcByteCount(unsigned width, unsigned height);

    void setSizes(CGSize content, unsigned wide, unsigned high, int format);

    GLuint name_ = 0;
    GLuint nameA_ = 0;
    bool nameAIsFramebuffer_ = false;
    CGSize contentSize_;
    unsigned pixelsWide_ = 0, pixelsHigh_ = 0;
    int pixelFormat_ = 0;
    float maxS_ = 0, maxT_ = 0;
    Data digest_;

private:
    // Takes the GL names and sizes of a texture just made; it gives them up.
    void adopt(Texture2D& made);
    static Ref<Texture2D> initWithBuffer(int format, GLenum glFormat, GLenum type, unsigned bytesPerPixel,
                                         const void* buffer, int bufferSize, CGSize size);
    static Ref<Texture2D> framebufferTexture(CGSize size, bool withFramebuffer);
};
