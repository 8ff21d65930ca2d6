// Text layout of arbitrary UTF-8: the string markup's line splitter with a
// stand-in measure, and the font layer's wrapping, measuring and drawing with
// a real font. The first bytes choose the box and the mode.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "platform/Text.h"
#include "render/LineSplitter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static Ref<Font> font = Font::named("Helvetica", 12);
    FuzzInput in{bytes, size};
    float width = in.u16() % 600, height = in.u16() % 400;
    uint8_t mode = in.byte();
    std::string_view text(reinterpret_cast<const char*>(in.data), in.size);

    LineTokens tokens = tokenizeLines(text);
    LineBox box{width, height, 14, 4};
    MeasureWord measure = [](std::string_view w) { return 6.0f * static_cast<float>(w.size()); };
    DrawWord draw = [](std::string_view, CGRect) {};
    LineStartOffset offset = [](int line) { return static_cast<float>(line % 3); };
    (void)layoutLines(tokens, box, measure, (mode & 1) ? &draw : nullptr, (mode & 2) ? &offset : nullptr);

    if (font && text.size() < 4096) {
        static const LineBreakMode modes[] = {LineBreakMode::WordWrap, LineBreakMode::Clip,
                                              LineBreakMode::MiddleTruncation};
        LineBreakMode m = modes[(mode >> 2) % 3];
        (void)sizeWithFont(text, *font, {width, height}, m);
        std::vector<uint8_t> pixels(64 * 32);
        TextCanvas canvas{pixels.data(), 64, 32, 64, {0, 0}};
        (void)drawInRect(text, canvas, {{0, 0}, {width, height}}, *font, m,
                         static_cast<TextAlignment>((mode >> 4) % 3));
    }
    return 0;
}
