// Meshes: the frames of a render mesh (quads over a texture, two-sided
// cards, or explicit vertices and indices) and its animations.

#include <cmath>
#include <cstdio>

#include "tools/ContentCompilerImpl.h"

namespace ContentCompiler {

namespace {

// Stands in where a split has no usable texture, so the corner code can call uv() through one
// reference without testing a pointer.
const Texture kNoTexture{};

// Turns hex text into bytes, or nothing when it is malformed. Spaces are removed before the digits
// are paired, so "0A ff" and "0Aff" both give 10, 255, while an odd digit count or another
// character (a tab or newline too) refuses the whole string.
std::optional<Data> hexBytes(const std::string& hex) {
    std::vector<uint8_t> out;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string clean;
    for (char c : hex)
        if (c != ' ') clean += c;
    if (clean.size() % 2) return std::nullopt;
    for (size_t i = 0; i < clean.size(); i += 2) {
        int hi = digit(clean[i]), lo = digit(clean[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return Data(std::move(out));
}

// Stores each index low byte first, whatever the host's byte order: 258 (0x0102) becomes 02 01.
Data indexData(const std::vector<uint16_t>& indices) {
    std::vector<uint8_t> bytes;
    for (uint16_t i : indices) bytes.insert(bytes.end(), {uint8_t(i & 0xFF), uint8_t(i >> 8)});
    return Data(std::move(bytes));
}

}  // namespace

// Appends one vertex of the 16-byte layout; false when a value does not fit.
bool Compiler::vertex(std::vector<uint8_t>& buf, double x, double y, double z, double u, double v, Rgba8 c,
                      const Json* at, const std::string& place) {
    int16_t values[5];
    const double in[5] = {x, y, z, u, v};
    for (int i = 0; i < 5; ++i) {
        // Rounding comes before the range test, so 32767.4 is accepted as 32767 while 32767.5
        // becomes 32768 and is refused.
        double r = std::round(in[i]);
        if (r < -32768 || r > 32767) {
            char shown[64];
            std::snprintf(shown, sizeof shown, "%.0f", r);
            error(at, place, std::string("coordinate ") + shown + " is beyond 16 bits");
            // Leaves before any byte is appended. The buffer therefore stays a whole number of
            // 16-byte vertices, which the callers rely on when they take buf.size() / 16 as the
            // vertex count.
            return false;
        }
        values[i] = static_cast<int16_t>(r);
    }
    // Goes through uint16_t so that a negative value is split by its bit pattern: -2 is 0xFFFE and
    // is stored as FE FF.
    auto put16 = [&](int16_t s) {
        buf.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF));
        buf.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    };
    put16(values[0]);
    put16(values[1]);
    put16(values[2]);
    // A fourth, zero component after x, y and z. It puts the colour at byte 8 and u, v at bytes 12
    // and 14, which makes up the 16 bytes.
    put16(0);
    buf.insert(buf.end(), {c.r, c.g, c.b, c.a});
    put16(values[3]);
    put16(values[4]);
    return true;
}

// Builds one split from the first source present: "quads", then "card", then "vertices"; the later
// ones are not read. The record is returned even after an error, so frame() can attach it without
// a null test and one run can report several mistakes.
ArchiveRecord* Compiler::split(const Json& desc, const std::string& place) {
    ArchiveRecord* s = make({"TEMeshSplit"});
    if (!object(desc, place, "a split is an object")) return s;
    const Texture* texture = nullptr;
    if (auto name = string(desc, "texture", place)) {
        auto it = textures_.find(*name);
        // The split goes on with a null texture after this error. Its shapes are still checked,
        // but rectangles can no longer be compared with a picture size.
        if (it == textures_.end()) error(desc.find("texture"), place, "unknown texture \"" + *name + "\"");
        else texture = &it->second;
    }
    const Texture& pictured = texture ? *texture : kNoTexture;
    std::vector<uint8_t> buf;
    std::vector<uint16_t> indices;
    if (const Json* quads = desc.find("quads")) {
        if (!quads->isArray()) error(quads, place, "\"quads\" must be a list");
        else
            for (size_t i = 0; i < quads->items().size(); ++i)
                quad(quads->items()[i], place + ".quads[" + std::to_string(i) + "]", texture, buf, indices);
    } else if (const Json* cardSpec = desc.find("card")) {
        card(*cardSpec, place + ".card", texture, buf, indices);
    } else if (const Json* vertices = desc.find("vertices")) {
        if (!vertices->isArray()) error(vertices, place, "\"vertices\" must be a list");
        else
            for (size_t i = 0; i < vertices->items().size(); ++i) {
                const Json& v = vertices->items()[i];
                std::string at = place + ".vertices[" + std::to_string(i) + "]";
                if (!object(v, at, "a vertex is an object")) continue;
                Rgba8 c{255, 255, 255, 255};
                if (const Json* cj = v.find("color"))
                    if (auto cc = color(cj, at)) c = *cc;
                // u and v are given in the same picture coordinates as a quad's "rect" and go
                // through the same uv() conversion.
                auto [u, vv] = pictured.uv(number(v, "u", 0, at), number(v, "v", 0, at));
                // A vertex that is refused here or skipped above adds no bytes, so the vertices
                // after it get lower numbers than their positions in the list. The indices below
                // are compared with the vertices really stored.
                vertex(buf, number(v, "x", 0, at), number(v, "y", 0, at), number(v, "z", 0, at), u, vv, c, &v, at);
            }
        const Json* list = desc.find("indices");
        size_t count = buf.size() / 16;
        if (!list || !list->isArray()) {
            error(&desc, place, "explicit vertices need \"indices\"");
        } else {
            for (const Json& index : list->items()) {
                // With four vertices stored, 0 to 3 pass and 4 is refused. The test must come
                // before the narrowing to 16 bits below.
                if (!index.isInteger() || index.number() < 0 || index.number() >= double(count)) {
                    error(&index, place, "index beyond the vertices");
                    continue;
                }
                indices.push_back(static_cast<uint16_t>(index.number()));
            }
            // Counts the accepted indices, so one bad index among six leaves five and is reported
            // here as well. Quads and cards need no such test, since they append six indices at a
            // time.
            if (indices.size() % 3) error(list, place, "indices come three per triangle");
        }
    }
    // Exactly 65536 vertices are allowed, the last being number 65535. card() and quadVertices()
    // narrow their base index to 16 bits without a test of their own, so this is where too many
    // vertices are caught. It has to run before the buffer is moved away below.
    if (buf.size() / 16 > 65536) error(&desc, place, "more vertices than 16-bit indices reach");

    Data bufferData(std::move(buf));
    // Raw bytes replace the vertices built above, but the indices and the default primitive count
    // still come from the shapes.
    if (auto raw = string(desc, "vertexBytes", place)) {
        if (auto bytes = hexBytes(*raw)) bufferData = *bytes;
        else error(desc.find("vertexBytes"), place, "\"vertexBytes\" must be hexadecimal bytes");
    }
    // The default is the number of indices, not of triangles: a single quad gives 6.
    int64_t primitives = integer(desc, "primitiveCount", static_cast<int64_t>(indices.size()), place, INT32_MIN, INT32_MAX);

    writeSplit(s, boolean(desc, "opaque", false, place), texture, bufferData, indices, primitives);
    applyOmit(desc, s, place);
    return s;
}

// Every key of a split is written, in one order, whichever way its vertices came.
void Compiler::writeSplit(ArchiveRecord* s, bool opaque, const Texture* texture, Data vertices,
                          const std::vector<uint16_t>& indices, int64_t primitives) {
    s->setBool("MeshSplitOpaque", opaque);
    // The one key that depends on the input: it is left out when there is no texture or the
    // texture has no record.
    if (texture && texture->record) s->setObject("MeshSplitTexture", texture->record);
    s->setData("MeshSplitBufferData", std::move(vertices));
    s->setData("MeshSplitIndicesData", indexData(indices));
    s->setInt("MeshSplitPrimitiveCount", primitives);
}

// A two-sided card centred on the origin: "size" [w, h] and "thickness"
// in model units; "face" is the picture rectangle on the +z side (seen
// at load), "reverse" the one on the -z side, laid so that it reads the
// right way after a half turn about the vertical; "edge", when given,
// covers the four sides. Every side turns counter-clockwise seen from outside.
void Compiler::card(const Json& c, const std::string& place, const Texture* texture, std::vector<uint8_t>& buf,
                    std::vector<uint16_t>& indices) {
    if (!c.isObject()) return error(&c, place, "a card is an object");
    // A missing "size" reads as 0 by 0 and so fails the positive test below, which spares a
    // separate test for its presence.
    auto [w, h] = pair(c, "size", {0, 0}, place);
    const double t = number(c, "thickness", 0, place);
    if (w <= 0 || h <= 0) return error(&c, place, "a card needs a positive \"size\"");
    if (t < 0) return error(c.find("thickness"), place, "a card's thickness is not negative");
    // Gives nothing both for a missing rectangle and for a refused one. A rectangle may touch the
    // picture's far edge, since x + w equal to the width passes; without a texture there are no
    // bounds to test.
    auto rectangle = [&](const char* key) -> std::optional<std::array<double, 4>> {
        const Json* r = c.find(key);
        if (!r) return std::nullopt;
        const std::string what = std::string("\"") + key + "\"";
        auto v = numbers(r, 4, place, what.c_str());
        if (!v) return std::nullopt;
        if (texture && ((*v)[0] < 0 || (*v)[1] < 0 || (*v)[0] + (*v)[2] > texture->width ||
                        (*v)[1] + (*v)[3] > texture->height)) {
            error(r, place, "rectangle lies outside its texture's picture");
            return std::nullopt;
        }
        return std::array<double, 4>{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
    };
    // All three are read before any is judged, so mistakes in several of them show up in one run.
    // A refused "edge" then counts as absent and the card gets no sides.
    const auto face = rectangle("face"), reverse = rectangle("reverse"), edge = rectangle("edge");
    if (!face || !reverse) return error(&c, place, "a card needs \"face\" and \"reverse\" rectangles");
    const Texture& pictured = texture ? *texture : kNoTexture;
    using Corner = std::array<double, 3>;
    // Corners bottom-left, bottom-right, top-left, top-right as seen from outside.
    auto side = [&](std::array<Corner, 4> corners, const std::array<double, 4>& r) {
        // The picture's y runs down while the card's y runs up, so the rectangle's first corner
        // supplies the upper vertices and its opposite corner the lower ones.
        auto [u0, vTop] = pictured.uv(r[0], r[1]);
        auto [u1, vBottom] = pictured.uv(r[0] + r[2], r[1] + r[3]);
        const double us[4] = {u0, u1, u0, u1}, vs[4] = {vBottom, vBottom, vTop, vTop};
        // Taken before the four vertices are added, so that it is the number of the first of them.
        const auto base = static_cast<uint16_t>(buf.size() / 16);
        // A refused corner ends the side before its indices are written, so no triangle points at
        // a missing vertex. Corners already appended stay in the buffer unused.
        for (int i = 0; i < 4; ++i)
            if (!vertex(buf, corners[i][0], corners[i][1], corners[i][2], us[i], vs[i], Rgba8{255, 255, 255, 255}, &c,
                        place))
                return;
        for (uint16_t i : {0, 1, 2, 2, 1, 3}) indices.push_back(static_cast<uint16_t>(base + i));
    };
    // Half sizes on both sides of the origin: a width of 64 runs from -32 to 32. vertex() rounds
    // halves away from zero, so a width of 5 runs from -3 to 3.
    const double x = w / 2, y = h / 2, z = t / 2;
    side({Corner{-x, -y, z}, Corner{x, -y, z}, Corner{-x, y, z}, Corner{x, y, z}}, *face);
    // Seen from behind, left is +x, so the corners start there. This keeps the turn
    // counter-clockwise and the picture unmirrored.
    side({Corner{x, -y, -z}, Corner{-x, -y, -z}, Corner{x, y, -z}, Corner{-x, y, -z}}, *reverse);
    // With no thickness the front and back share the plane z = 0 and the four sides would have no
    // area.
    if (!edge || t == 0) return;
    // Right, left, top and bottom in this order, each showing the whole "edge" rectangle.
    side({Corner{x, -y, z}, Corner{x, -y, -z}, Corner{x, y, z}, Corner{x, y, -z}}, *edge);
    side({Corner{-x, -y, -z}, Corner{-x, -y, z}, Corner{-x, y, -z}, Corner{-x, y, z}}, *edge);
    side({Corner{-x, y, z}, Corner{x, y, z}, Corner{-x, y, -z}, Corner{x, y, -z}}, *edge);
    side({Corner{-x, -y, -z}, Corner{x, -y, -z}, Corner{-x, -y, z}, Corner{x, -y, z}}, *edge);
}

void Compiler::quad(const Json& q, const std::string& place, const Texture* texture, std::vector<uint8_t>& buf,
                    std::vector<uint16_t>& indices) {
    if (!q.isObject()) return error(&q, place, "a quad is an object");
    double rx = 0, ry = 0, rw = 0, rh = 0;
    if (const Json* rect = q.find("rect")) {
        auto r = numbers(rect, 4, place, "\"rect\"");
        // A malformed "rect" drops the quad instead of falling back to the whole picture.
        if (!r) return;
        rx = (*r)[0], ry = (*r)[1], rw = (*r)[2], rh = (*r)[3];
        if (texture && (rx < 0 || ry < 0 || rx + rw > texture->width || ry + rh > texture->height))
            return error(rect, place, "rectangle lies outside its texture's picture");
    } else if (texture) {
        // Without "rect" the whole picture is shown. With no texture either, the size stays 0 by
        // 0, so such a quad needs its own "size" to cover anything.
        rw = texture->width, rh = texture->height;
    }
    auto [ax, ay] = pair(q, "at", {0, 0}, place);
    // The rectangle's size is the default, one model unit per picture pixel: a "rect" of [0, 0,
    // 32, 16] alone makes a quad 32 wide and 16 high.
    auto [w, h] = pair(q, "size", {rw, rh}, place);
    double z = number(q, "z", 0, place);
    Rgba8 c{255, 255, 255, 255};
    if (const Json* cj = q.find("color"))
        if (auto cc = color(cj, place)) c = *cc;
    quadVertices(buf, indices, texture ? *texture : kNoTexture, {rx, ry, rw, rh}, {ax, ay}, {w, h}, z, c, &q, place);
}

// Bottom-left, bottom-right, top-left, top-right: 0, 1, 2 and 2, 1, 3 both
// turn counter-clockwise with y up. v = 0 is the picture's top row.
void Compiler::quadVertices(std::vector<uint8_t>& buf, std::vector<uint16_t>& indices, const Texture& texture,
                            std::array<double, 4> rect, std::pair<double, double> at, std::pair<double, double> size,
                            double z, Rgba8 c, const Json* where, const std::string& place) {
    auto [u0, vTop] = texture.uv(rect[0], rect[1]);
    auto [u1, vBottom] = texture.uv(rect[0] + rect[2], rect[1] + rect[3]);
    auto [ax, ay] = at;
    auto [w, h] = size;
    // With one quad already stored the buffer holds 64 bytes, so base is 4 and the new indices are
    // 4, 5, 6, 6, 5, 7.
    uint16_t base = static_cast<uint16_t>(buf.size() / 16);
    // The chain stops at the first corner that does not fit, so a quad far out of range is
    // reported once and not four times.
    bool fits = vertex(buf, ax, ay, z, u0, vBottom, c, where, place) &&
                vertex(buf, ax + w, ay, z, u1, vBottom, c, where, place) &&
                vertex(buf, ax, ay + h, z, u0, vTop, c, where, place) &&
                vertex(buf, ax + w, ay + h, z, u1, vTop, c, where, place);
    if (!fits) return;
    for (uint16_t i : {0, 1, 2, 2, 1, 3}) indices.push_back(static_cast<uint16_t>(base + i));
}

// A split that the description lacks leaves its key out altogether, unlike the keys inside a
// split.
ArchiveRecord* Compiler::frame(const Json& desc, const std::string& place) {
    ArchiveRecord* m = make({"TEMesh"});
    if (!object(desc, place, "a frame is an object")) return m;
    if (const Json* s1 = desc.find("split1")) m->setObject("MeshMeshSplit1", split(*s1, place + ".split1"));
    if (const Json* s2 = desc.find("split2")) m->setObject("MeshMeshSplit2", split(*s2, place + ".split2"));
    applyOmit(desc, m, place);
    return m;
}

ArchiveRecord* Compiler::animation(const Json& desc, const std::string& place) {
    ArchiveRecord* a = make({"TEMeshAnim"});
    if (!object(desc, place, "an animation is an object")) return a;
    if (auto c = conditionMember(desc, "if", place)) a->setObject("RenderMeshAnimCondition", *c);
    Records keys;
    if (const Json* list = desc.find("keys")) {
        if (!list->isArray()) error(list, place, "\"keys\" must be a list");
        else
            for (size_t i = 0; i < list->items().size(); ++i) {
                const Json& k = list->items()[i];
                std::string at = place + ".keys[" + std::to_string(i) + "]";
                ArchiveRecord* key = make({"TEMeshAnimKey"});
                // A key that is not an object is left out of the list, so the keys after it move
                // up by one.
                if (!object(k, at, "a key is an object")) continue;
                auto [ox, oy] = pair(k, "offset", {0, 0}, at);
                key->setFloat("MeshAnimKeyDurationMin", static_cast<float>(number(k, "min", 0.1, at)));
                key->setFloat("MeshAnimKeyDurationMax", static_cast<float>(number(k, "max", -1, at)));
                key->setFloat("MeshAnimKeyOffsetX", static_cast<float>(ox));
                key->setFloat("MeshAnimKeyOffsetY", static_cast<float>(oy));
                key->setInt("MeshAnimKeyFrame", integer(k, "frame", 0, at, 0, UINT32_MAX));
                key->setInt("MeshAnimKeyOpacity", integer(k, "opacity", 100, at, 0, UINT32_MAX));
                key->setBool("MeshAnimKeyInterpolation", boolean(k, "interpolate", false, at));
                applyOmit(k, key, at);
                keys.push_back(key);
            }
    }
    // Written even when there are no keys, so the array is there for every animation whose
    // description is an object.
    a->setArray("RenderMeshAnimKeys", std::move(keys));
    a->setBool("RenderMeshAnimReverse", boolean(desc, "pingpong", false, place));
    applyOmit(desc, a, place);
    return a;
}

}  // namespace ContentCompiler
