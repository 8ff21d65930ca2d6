// Painted pictures: the painting primitives, and the "paint" description that
// drives them: {"size", "fill", "ops": [steps], "signature"}.

#include "tools/ContentPaint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "tools/ContentCompilerImpl.h"
#include "tools/ContentText.h"

// Copies a w by h window that may reach beyond the source; pixels outside it keep what the new
// Pixmap started with. Cropping from x = -2 with a width of 4 leaves columns 0 and 1 alone and
// fills 2 and 3 from source columns 0 and 1.
Pixmap Pixmap::crop(int x, int y, unsigned w, unsigned h) const {
    Pixmap out(w, h);
    for (unsigned row = 0; row < h; ++row)
        for (unsigned col = 0; col < w; ++col) {
            // Adding a negative int to the unsigned column would wrap round; as signed long the
            // sum stays negative and the test below catches it.
            long sx = long(x) + col, sy = long(y) + row;
            if (sx < 0 || sy < 0 || sx >= long(width) || sy >= long(height)) continue;
            std::memcpy(out.at(col, row), at(unsigned(sx), unsigned(sy)), 4);
        }
    return out;
}

namespace {

// Source-over of straight colours, `cover` scaling the source alpha.
void blend(uint8_t* d, Rgba8 c, double cover = 1.0) {
    double sa = c.a / 255.0 * cover, da = d[3] / 255.0;
    double oa = sa + da * (1 - sa);
    // Both sides are fully transparent. Stopping here avoids dividing by zero and clears whatever
    // colour the pixel held.
    if (oa <= 0) {
        d[0] = d[1] = d[2] = d[3] = 0;
        return;
    }
    const uint8_t src[3] = {c.r, c.g, c.b};
    // Colours are stored without their alpha multiplied in, so the weighted sum is divided by the
    // resulting alpha. Red at alpha 128 over an empty pixel stays (255, 0, 0, 128) and does not
    // darken.
    for (int i = 0; i < 3; ++i)
        d[i] = static_cast<uint8_t>(std::lround((src[i] * sa + d[i] * da * (1 - sa)) / oa));
    d[3] = static_cast<uint8_t>(std::lround(oa * 255));
}

// Calls f for the part of the box that lies on the picture. The column and row it passes count
// from the unclipped corner, so with x = -10 the first column is 10 and a gradient cut off at the
// left keeps its shades. A width or height of zero or less visits nothing.
template <class F>
void eachPixel(Pixmap& p, int x, int y, int w, int h, F f) {
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    // The far edge is summed as long before it is limited to the picture, so the addition is not
    // done in int.
    int x1 = std::min<long>(long(x) + w, p.width), y1 = std::min<long>(long(y) + h, p.height);
    for (int row = y0; row < y1; ++row)
        for (int col = x0; col < x1; ++col) f(p.at(unsigned(col), unsigned(row)), col - x, row - y);
}

// Needs t from 0 to 1: 200 and 100 at 0.25 give 175.
uint8_t mix(uint8_t a, uint8_t b, double t) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); }

}  // namespace

namespace Paint {

// Replaces every pixel, alpha included, whereas rect() blends over what is there.
void fill(Pixmap& p, Rgba8 c) {
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        p.rgba[i] = c.r;
        p.rgba[i + 1] = c.g;
        p.rgba[i + 2] = c.b;
        p.rgba[i + 3] = c.a;
    }
}

void rect(Pixmap& p, int x, int y, int w, int h, Rgba8 c) {
    eachPixel(p, x, y, w, h, [&](uint8_t* d, int, int) { blend(d, c); });
}

void gradient(Pixmap& p, int x, int y, int w, int h, Rgba8 from, Rgba8 to, bool vertical) {
    // One less than the length, so the last line gets exactly the end colour: five rows use 0,
    // 0.25, 0.5, 0.75 and 1. A single row would divide by zero, so it counts as one step and takes
    // the start colour.
    int steps = std::max((vertical ? h : w) - 1, 1);
    eachPixel(p, x, y, w, h, [&](uint8_t* d, int col, int row) {
        double t = double(vertical ? row : col) / steps;
        blend(d, {mix(from.r, to.r, t), mix(from.g, to.g, t), mix(from.b, to.b, t), mix(from.a, to.a, t)});
    });
}

void outline(Pixmap& p, int x, int y, int w, int h, int t, Rgba8 c) {
    rect(p, x, y, w, t, c);
    rect(p, x, y + h - t, w, t, c);
    // The upright bars leave out the top and bottom strips; otherwise a translucent colour would
    // be blended twice in the corners.
    rect(p, x, y + t, t, h - 2 * t, c);
    rect(p, x + w - t, y + t, t, h - 2 * t, c);
}

void disc(Pixmap& p, double cx, double cy, double r, Rgba8 c) {
    int x0 = int(std::floor(cx - r - 1)), y0 = int(std::floor(cy - r - 1));
    // The diameter, a pixel of margin on either side for the soft rim, and one more for what
    // floor() may have shifted the corner.
    int size = int(std::ceil(2 * r + 3));
    eachPixel(p, x0, y0, size, size, [&](uint8_t* d, int col, int row) {
        double dx = x0 + col + 0.5 - cx, dy = y0 + row + 0.5 - cy;
        // Distance is measured from the pixel's centre and the rim fades over one pixel: for a
        // radius of 10 the cover is 1 up to 9.5, a half at 10 and 0 from 10.5.
        double cover = std::clamp(r - std::sqrt(dx * dx + dy * dy) + 0.5, 0.0, 1.0);
        if (cover > 0) blend(d, c, cover);
    });
}

// Pixels off the picture are dropped, so a caller need not clip its shape first.
void blendPixel(Pixmap& p, long x, long y, Rgba8 c, double cover) {
    if (x < 0 || y < 0 || x >= long(p.width) || y >= long(p.height)) return;
    blend(p.at(unsigned(x), unsigned(y)), c, cover);
}

}  // namespace Paint

namespace ContentCompiler {

namespace {

// Beyond this every step is off the picture; the bound keeps the arithmetic in range.
constexpr double kFar = 65536;

// The members of one step as its painting reads them; a member that is wrong
// is refused and reads as nothing.
struct StepReader {
    Compiler& compiler;
    const Json& op;
    const std::string& place;

    // Refuses the whole list when one value is beyond the bound in either direction; exactly 65536
    // still passes. A list already refused goes through unchanged, without a second message.
    std::optional<std::vector<double>> bounded(std::optional<std::vector<double>> v, const char* key) const {
        if (v && std::any_of(v->begin(), v->end(), [&](double d) { return std::fabs(d) > kFar; })) {
            compiler.error(op.find(key), place, std::string("\"") + key + "\" lies too far off the picture");
            return std::nullopt;
        }
        return v;
    }
    // [x, y, w, h] in whole pixels.
    std::optional<std::array<int, 4>> box(const char* key) const {
        auto v = bounded(compiler.numbers(op.find(key), 4, place, key), key);
        if (!v) return std::nullopt;
        // Rounds before converting, where a plain cast would cut 2.6 down to 2.
        auto i = [](double d) { return static_cast<int>(std::lround(d)); };
        return std::array<int, 4>{i((*v)[0]), i((*v)[1]), i((*v)[2]), i((*v)[3])};
    }
    std::optional<Rgba8> rgba(const char* key) const { return compiler.color(op.find(key), place); }
};

void rectStep(Pixmap& p, const StepReader& r) {
    // Shape and colour are both read before either is tested, so mistakes in both appear in one
    // run.
    auto b = r.box("rect");
    auto c = r.rgba("color");
    if (b && c) Paint::rect(p, (*b)[0], (*b)[1], (*b)[2], (*b)[3], *c);
}

void gradientStep(Pixmap& p, const StepReader& r) {
    auto b = r.box("gradient");
    auto from = r.rgba("from"), to = r.rgba("to");
    if (b && from && to)
        Paint::gradient(p, (*b)[0], (*b)[1], (*b)[2], (*b)[3], *from, *to,
                        r.compiler.boolean(r.op, "vertical", true, r.place));
}

void outlineStep(Pixmap& p, const StepReader& r) {
    auto b = r.box("outline");
    auto c = r.rgba("color");
    if (b && c)
        Paint::outline(p, (*b)[0], (*b)[1], (*b)[2], (*b)[3],
                       static_cast<int>(r.compiler.integer(r.op, "width", 1, r.place, 1, 4096)), *c);
}

void discStep(Pixmap& p, const StepReader& r) {
    // Centre and radius stay fractional: pixel centres lie at halves, so a centre at 10.5 is the
    // middle of pixel 10 and 10 is the line between pixels 9 and 10.
    auto d = r.bounded(r.compiler.numbers(r.op.find("disc"), 3, r.place, "\"disc\""), "disc");
    auto c = r.rgba("color");
    if (d && c) Paint::disc(p, (*d)[0], (*d)[1], (*d)[2], *c);
}

// One line of text: its string, size, colour and place, with the alignment
// left, center or right (left when absent).
void textStep(Pixmap& p, const StepReader& r) {
    bool whole = true;
    for (const char* key : {"size", "color", "at"})
        if (!r.op.has(key)) {
            r.compiler.error(&r.op, r.place, std::string("a text step needs \"") + key + "\"");
            whole = false;
        }
    std::optional<std::string> text = r.compiler.string(r.op, "text", r.place);
    // The default of 0 marks a missing size, which the test before painting turns away.
    const int size = static_cast<int>(r.compiler.integer(r.op, "size", 0, r.place, Paint::kTextSizeMin, Paint::kTextSizeMax));
    std::optional<TextAlign> align = TextAlign::Left;
    if (const Json* a = r.op.find("align")) {
        static const std::pair<const char*, TextAlign> names[] = {
            {"left", TextAlign::Left}, {"center", TextAlign::Center}, {"right", TextAlign::Right}};
        // Emptied first, so that an unknown word leaves nothing and is told apart from an absent
        // member, which keeps Left.
        align.reset();
        for (const auto& [name, value] : names)
            if (a->isString() && a->string() == name) align = value;
        if (!align) r.compiler.error(a, r.place, "\"align\" is one of left, center, right");
    }
    // Placed after the text, size and alignment are read, so their mistakes are reported along
    // with the missing members.
    if (!whole) return;
    auto at = r.bounded(r.compiler.numbers(r.op.find("at"), 2, r.place, "\"at\""), "at");
    auto c = r.rgba("color");
    if (!text || !at || !c || !size || !align) return;
    const std::string why = Paint::text(p, {*text, size, *c, (*at)[0], (*at)[1], *align});
    if (!why.empty()) r.compiler.error(r.op.find("text"), r.place, why);
}

// A step is an object named by the member that gives its shape; the first
// name of this table that the step has decides.
struct PaintStep {
    const char* name;
    void (*paint)(Pixmap&, const StepReader&);
};
// Order matters: a step with both "rect" and "text" is painted as a rectangle. A new kind of step
// needs a row here, and paintOp() then finds it and lists it in its message.
constexpr PaintStep kSteps[] = {
    {"rect", rectStep},
    {"gradient", gradientStep},
    {"outline", outlineStep},
    {"disc", discStep},
    {"text", textStep},
};

}  // namespace

void Compiler::paintOp(Pixmap& p, const Json& op, const std::string& place) {
    for (const PaintStep& step : kSteps)
        if (op.has(step.name)) return step.paint(p, StepReader{*this, op, place});
    std::string names;
    for (const PaintStep& step : kSteps) names += (names.empty() ? "" : ", ") + std::string(step.name);
    error(&op, place, "a paint step is one of " + names);
}

std::optional<Pixmap> Compiler::paint(const Json& spec, const std::string& place) {
    if (!object(spec, place, "\"paint\" must be an object")) return std::nullopt;
    auto size = numbers(spec.find("size"), 2, place, "\"size\"");
    if (!size) return std::nullopt;
    // Tested before the conversion to unsigned, which drops fractions: 100.7 becomes 100, while
    // 4096.5 is refused.
    if ((*size)[0] < 1 || (*size)[1] < 1 || (*size)[0] > 4096 || (*size)[1] > 4096) {
        error(spec.find("size"), place, "a painted picture is 1 to 4096 pixels on a side");
        return std::nullopt;
    }
    Pixmap p{static_cast<unsigned>((*size)[0]), static_cast<unsigned>((*size)[1])};
    if (const Json* fill = spec.find("fill"))
        if (auto c = color(fill, place)) Paint::fill(p, *c);
    if (const Json* ops = spec.find("ops")) {
        // A malformed list gives up the picture, whereas a single bad step is reported and the
        // steps after it are still painted.
        if (!ops->isArray()) {
            error(ops, place, "\"ops\" must be a list");
            return std::nullopt;
        }
        for (size_t i = 0; i < ops->items().size(); ++i) paintOp(p, ops->items()[i], place + ".ops[" + std::to_string(i) + "]");
    }
    // Painted last, so that no step covers the patch.
    if (const Json* sig = spec.find("signature")) signature(p, *sig, place + ".signature");
    return p;
}

// The 16 x 16 patch a frame dump is checked by: a colour at the top-left
// corner, or {"color", "at"} where the top-left corner is not on screen.
void Compiler::signature(Pixmap& p, const Json& sig, const std::string& place) {
    // Anything but an object is taken as the colour itself, and the patch then sits at the
    // top-left corner.
    const Json* colour = sig.isObject() ? sig.find("color") : &sig;
    std::pair<double, double> at{0, 0};
    if (sig.isObject()) at = pair(sig, "at", at, place);
    auto c = color(colour, place);
    if (!c) return;
    int x = static_cast<int>(std::lround(at.first)), y = static_cast<int>(std::lround(at.second));
    // The patch may touch the far edge: at 84 it just fits a picture 100 wide. The sizes are made
    // int so that the comparison stays signed.
    if (x < 0 || y < 0 || x + 16 > int(p.width) || y + 16 > int(p.height))
        return error(&sig, place, "the signature patch lies outside the picture");
    // rect() blends, so the patch has exactly the given colour only when that colour is opaque.
    Paint::rect(p, x, y, 16, 16, *c);
}

}  // namespace ContentCompiler
