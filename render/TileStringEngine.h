#pragma once
// All text of the interface: one shared 512 x 1024 coverage texture cut into
// 32 rows of 32 pixels (row 0 holds a pre-rendered glyph strip, rows 1 to 31
// go to strings), the strings themselves (at most 32), rasterizing of the
// strings whose text changed, and the batch that draws every visible string
// in one indexed call.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/GL.h"
#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/Text.h"
#include "render/TEString.h"
#include "render/TileViewEngine.h"

class TileStringEngine : public Object {
public:
    static constexpr int kTextureWide = 512;
    static constexpr int kTextureHigh = 1024;
    static constexpr int kRowHeight = 32;
    static constexpr int kRowCount = 32;
    static constexpr int kMaxStrings = 32;
    static constexpr int kMaxQuads = 352;
    static constexpr int kBufferSize = kMaxQuads * 4 * 16;  // 22528 bytes
    static constexpr int kStripFontSize = 14;
    static constexpr const char* kDefaultFontName = "MarkerFelt-Thin";
    // The glyph strip, left to right from x = 0.
    static constexpr const char* kStripCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZÇÉÈÀÂ 1234567890+-!?,.:;'";

    // init: becomes the shared instance.
    TileStringEngine();
    ~TileStringEngine() override;
    static TileStringEngine* getInstance() { return shared_; }

    static float clampBoxWidth(float width) { return width > kTextureWide ? kTextureWide : width; }
    // The font of that name; an empty or unknown name gives "MarkerFelt-Thin".
    // Null only for an unusable size.
    static Ref<Font> fontNamed(std::string_view name, float size);

    // The texture, the glyph strip and the quad buffers.
    void configure();

    // ---- Strings
    // A string with its own rows; none when 32 strings exist, the text would
    // be taller than 31 rows or no run of free rows is long enough.
    TEString* allocString(int ident, std::string_view fontName, float fontSize, float boxWidth, int lineCount);
    // A string set from the glyph strip (upper case, digits, a little
    // punctuation); none when 32 strings exist.
    TEString* allocStringUsingPreRenderedFont(int ident);
    TEString* stringWithIdent(int ident) const;
    void releaseString(int ident);
    void releaseAllStrings();
    const std::vector<Ref<TEString>>& arrayOfString() const { return arrayOfString_; }
    // The owner of a row (none for free rows and row 0).
    TEString* rowOwner(int row) const;

    // ---- Glyph strip
    // (sum of the glyph widths, strip line height) for a pre-rendered string;
    // (0, 0) for any other.
    CGSize actualStringSize(const TEString* string) const;
    float stripLineHeight() const { return stripLineHeight_; }
    // The strip x and width of a one-character string; none when the strip lacks it.
    struct Glyph {
        int x = 0, width = 0;
    };
    std::optional<Glyph> glyph(std::string_view character) const;

    // ---- Rasterizing
    static TextAlignment textAlignment(const TEString* string);
    static LineBreakMode lineBreakMode() { return LineBreakMode::MiddleTruncation; }
    bool needRenderOutdatedString() const { return needRenderOutdatedString_; }
    void setNeedRenderOutdatedString(bool v) { needRenderOutdatedString_ = v; }
    // Rasterizes every outdated string and uploads the texture.
    void renderOutdatedString();
    void renderString(TEString* string);
    // The line splitter: measures (outputs given, draw NO) or draws into the
    // string's rows at the current drawing origin (draw YES). Absent outputs are skipped.
    void splitStringOnLines(const TEString* string, CGRect* greenWordRect, CGPoint* greenWordLineRatio,
                            std::string* greenWordVariable, std::string* greenRealWord,
                            std::vector<float>* lineRatioArray, CGSize* actualSize, bool draw);
    // The vertical offset at which a multi-line text sits in its box.
    static float textOffsetY(const TEString* string);
    const uint8_t* textureData() const { return textureData_.get(); }
    GLuint texture() const { return texture_; }

    // ---- Per frame and drawing
    void update();
    // Rasterizes outdated strings and rebuilds the quads when forced, when
    // the engine asks for it or when something was rasterized.
    void refresh(bool force);
    void render();

    void setAlpha(float alpha, int exceptIdent);
    void resetAlphaAllStrings();
    float getAlphaAllStrings(const TEString* string) const;

    // One quad of an own-row string: line -1 for the whole box.
    bool addBufferObject(tagGLboVCT* dest, const TEString* string, int line, float ratio, const CGPoint* offset,
                         const tagGLColor* color);
    // One glyph quad: frame with its minimum and maximum corner, mapping in pixels.
    bool addBufferObject(tagGLboVCT* dest, int ident, CGPoint position, CGRect frame, CGRect mapping,
                         const CGPoint* offset, tagGLColor color, float alpha) const;
    // The whole string as one quad into the caller's four vertices, scaled by k.
    void addString(const TEString* string, tagGLboVCT* dest, float vertexScale) const;

    // ---- Read-outs
    GLint textureFilterMode() const { return textureFilterMode_; }
    int indicesCount() const { return indicesCount_; }
    int actualBufferSize() const { return actualBufferSize_; }
    const tagGLboVCT* buffer() const;
    GLuint vboid() const { return vboid_; }
    GLuint iboid() const { return iboid_; }

private:
    // One block: the vertex array, then the index array, each on 32 bytes.
    struct Memory {
        alignas(32) tagGLboVCT buffer[kMaxQuads * 4];
        alignas(32) uint16_t indicesBuffer[kMaxQuads * 6];
    };
    struct AlignedFree {
        void operator()(uint8_t* p) const;
    };
    static void refreshStrings();
    void bindStringTexture(GLint filter);
    void uploadTexture(bool firstTime);
    void buildGlyphStrip();
    void clearRect(int x, int y, int width, int height);
    TextCanvas canvasForRows(int top, int height, float originY);
    void configureBuffers();
    void rebuild();
    // The quads of one string; false once the buffer is full.
    bool emitString(const TEString* string, int& quads);
    bool emitPreRendered(const TEString* string, int& quads);
    tagGLboVCT* slot(int quads) const;

    static inline TileStringEngine* shared_ = nullptr;

    bool needRenderOutdatedString_ = false;
    GLuint texture_ = 0;
    std::unique_ptr<uint8_t[], AlignedFree> textureData_;
    std::vector<Ref<TEString>> arrayOfString_;
    std::vector<Ref<TEString>> arrayOfStringToUpdate_;
    std::array<TEString*, kRowCount> arrayOfStringSlot_{};

    // Where the splitter draws: the string's rows and the text's offset in them.
    struct DrawOrigin {
        float x = 0, top = 0, dy = 0;
        int rows = 0;
    };
    DrawOrigin drawOrigin_;

    Ref<Font> stripFont_;
    float stripLineHeight_ = 0;
    std::map<std::string, float, std::less<>> glyphs_;  // x + 1000 x width

    float alphaAllStrings_ = 1;
    int alphaExceptIdent_ = -1;

    GLint textureFilterMode_ = GL_NEAREST;
    std::unique_ptr<Memory> memory_;
    GLuint vboid_ = 0;
    GLuint iboid_ = 0;
    int actualBufferSize_ = 0;
    int indicesCount_ = 0;
};
