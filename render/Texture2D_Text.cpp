// Text rasterized into an alpha texture (menu options, credits).

#include <algorithm>
#include <vector>

#include "render/Texture2D.h"

Ref<Texture2D> Texture2D::initWithString(std::string_view string, CGSize dimensions, TextAlignment alignment,
                                         std::string_view fontName, float fontSize) {
    Ref<Font> font = Font::named(fontName, fontSize);
    if (!font) return nullptr;
    unsigned width = powerOfTwo(static_cast<unsigned>(std::clamp(dimensions.width, 0.0f, 4096.0f)));
    unsigned height = powerOfTwo(static_cast<unsigned>(std::clamp(dimensions.height, 0.0f, 4096.0f)));
    std::vector<uint8_t> pixels(size_t{width} * height, 0);
    // The buffer's first row is the top of the text.
    TextCanvas canvas{pixels.data(), static_cast<int>(width), static_cast<int>(height), static_cast<int>(width), {0, 0}};
    drawInRect(string, canvas, {{0, 0}, dimensions}, *font, LineBreakMode::WordWrap, alignment);
    CGSize measured = sizeWithFont(string, *font, dimensions, LineBreakMode::WordWrap);
    return initWithData(pixels.data(), kFormatA8, width, height, measured);
}
