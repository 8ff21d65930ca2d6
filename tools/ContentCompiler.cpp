#include "tools/ContentCompiler.h"

#include <cstdio>
#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <array>
#include <optional>
#include <set>

#include "engine/Utility.h"
#include "platform/Image.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "tools/ArchiveRecord.h"
#include "tools/ContentAssets.h"
#include "tools/ContentMovie.h"
#include "tools/Json.h"
#include "interface/InventoryItem.h"
#include "platform/Ascii.h"

namespace {

using Records = ArchiveRecord::Objects;

// Sizes at which a scene's camera is archived zoomed out and its zone points
// are given in that camera's view.
constexpr float kZoomableMinHeight = 320, kZoomableMaxHeight = 600;
constexpr float kZoomedOutScale = 0.55f;
constexpr unsigned kMaxTextureSide = 1024;

bool isZoomable(float h) { return h > kZoomableMinHeight && h <= kZoomableMaxHeight; }

// Each path component is a safe name, so nothing lands outside the bundle.
bool isSafeRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    for (size_t start = 0;;) {
        size_t slash = path.find('/', start);
        std::string_view part = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (!Paths::isSafeName(part) || part == ".") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> readText(const std::string& path) {
    Data d = Data::mapFile(path);
    if (d.isNull()) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(d.bytes()), d.length());
}

std::vector<std::string> jsonFilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 5 && n.compare(n.size() - 5, 5, ".json") == 0) names.push_back(n.substr(0, n.size() - 5));
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());  // the same order on every machine
    return names;
}

struct Texture {
    ArchiveRecord* record = nullptr;
    unsigned width = 0, height = 0;  // the picture inside
    unsigned pixelsWide = 0, pixelsHigh = 0;
};

struct NodeEntry {
    std::string name;
    ArchiveRecord* node = nullptr;
    ArchiveRecord* anchor = nullptr;
    std::set<std::string> anims;
};

class Compiler {
public:
    Compiler(std::string dir, ContentBundle& out) : dir_(std::move(dir)), out_(out) {}

    void run() {
        readGame();
        for (const std::string& name : jsonFilesIn(Paths::join(dir_, "nodes"))) compileArchiveFile("nodes", name, false);
        for (const std::string& name : jsonFilesIn(Paths::join(dir_, "scenes"))) compileArchiveFile("scenes", name, true);
        if (!out_.files.count("Info.plist")) emitInfo(nullptr);
        checkCustomRedirections();
    }

private:
    // ------------------------------------------------------------ diagnostics

    std::string where(const Json* at, const std::string& place) const {
        std::string s = file_;
        if (at && at->line() > 0) s += ":" + std::to_string(at->line());
        if (!place.empty()) s += ": " + place;
        return s;
    }
    void error(const Json* at, const std::string& place, const std::string& what) {
        out_.errors.push_back(where(at, place) + ": " + what);
    }
    void warn(const Json* at, const std::string& place, const std::string& what) {
        out_.warnings.push_back(where(at, place) + ": " + what);
    }

    void emit(const std::string& path, Data bytes, const Json* at, const std::string& place) {
        if (!isSafeRelativePath(path)) return error(at, place, "file name \"" + path + "\" leaves the bundle");
        if (out_.files.count(path)) return error(at, place, "file \"" + path + "\" is made twice");
        out_.files.emplace(path, std::move(bytes));
    }

    // ------------------------------------------------------------ typed reads

    // The member as a number, `fallback` when absent; a wrong type is an error.
    double number(const Json& obj, const char* key, double fallback, const std::string& place) {
        const Json* v = obj.find(key);
        if (!v) return fallback;
        if (!v->isNumber()) {
            error(v, place, std::string("\"") + key + "\" must be a number");
            return fallback;
        }
        return v->number();
    }
    // A whole number within [lo, hi].
    int64_t integer(const Json& obj, const char* key, int64_t fallback, const std::string& place, int64_t lo, int64_t hi) {
        const Json* v = obj.find(key);
        if (!v) return fallback;
        if (!v->isNumber() || v->number() != std::floor(v->number()) || v->number() < double(lo) || v->number() > double(hi)) {
            error(v, place, std::string("\"") + key + "\" must be a whole number from " + std::to_string(lo) + " to " +
                                std::to_string(hi));
            return fallback;
        }
        return static_cast<int64_t>(v->number());
    }
    static const Json& emptyObject() {
        static const Json empty = *Json::parse("{}", nullptr);
        return empty;
    }
    bool boolean(const Json& obj, const char* key, bool fallback, const std::string& place) {
        const Json* v = obj.find(key);
        if (!v) return fallback;
        if (!v->isBool()) {
            error(v, place, std::string("\"") + key + "\" must be true or false");
            return fallback;
        }
        return v->boolValue();
    }
    std::optional<std::string> string(const Json& obj, const char* key, const std::string& place) {
        const Json* v = obj.find(key);
        if (!v) return std::nullopt;
        if (!v->isString()) {
            error(v, place, std::string("\"") + key + "\" must be a string");
            return std::nullopt;
        }
        return v->string();
    }
    // [a, b] (or one number for both when `single` allows it).
    std::pair<double, double> pair(const Json& obj, const char* key, std::pair<double, double> fallback,
                                   const std::string& place, bool single = false) {
        const Json* v = obj.find(key);
        if (!v) return fallback;
        if (single && v->isNumber()) return {v->number(), v->number()};
        if (!v->isArray() || v->items().size() != 2 || !v->items()[0].isNumber() || !v->items()[1].isNumber()) {
            error(v, place, std::string("\"") + key + "\" must be two numbers");
            return fallback;
        }
        return {v->items()[0].number(), v->items()[1].number()};
    }
    // A list of n numbers, or nothing (with an error) when it is not one.
    std::optional<std::vector<double>> numbers(const Json* v, size_t n, const std::string& place, const char* what) {
        if (!v || !v->isArray() || v->items().size() != n) {
            error(v, place, std::string(what) + " must be " + std::to_string(n) + " numbers");
            return std::nullopt;
        }
        std::vector<double> out;
        for (const Json& item : v->items()) {
            if (!item.isNumber()) {
                error(&item, place, std::string(what) + " must be " + std::to_string(n) + " numbers");
                return std::nullopt;
            }
            out.push_back(item.number());
        }
        return out;
    }
    std::optional<Rgba8> color(const Json* v, const std::string& place) {
        if (!v || !v->isArray() || (v->items().size() != 3 && v->items().size() != 4)) {
            error(v, place, "a colour is [r, g, b] or [r, g, b, a]");
            return std::nullopt;
        }
        uint8_t c[4] = {0, 0, 0, 255};
        for (size_t i = 0; i < v->items().size(); ++i) {
            const Json& item = v->items()[i];
            if (!item.isNumber() || item.number() < 0 || item.number() > 255) {
                error(&item, place, "colour channels lie in 0 ... 255");
                return std::nullopt;
            }
            c[i] = static_cast<uint8_t>(std::lround(item.number()));
        }
        return Rgba8{c[0], c[1], c[2], c[3]};
    }

    // ------------------------------------------------------------ records

    ArchiveRecord* make(std::vector<std::string> hierarchy) {
        arena_.push_back(makeRef<ArchiveRecord>(std::move(hierarchy)));
        return arena_.back().get();
    }

    // "omit": keys written by default that a fixture wants left out.
    void applyOmit(const Json& desc, ArchiveRecord* record, const std::string& place) {
        const Json* omit = desc.find("omit");
        if (!omit) return;
        if (!omit->isArray()) return error(omit, place, "\"omit\" must be a list of keys");
        for (const Json& key : omit->items()) {
            if (!key.isString()) {
                error(&key, place, "\"omit\" must be a list of keys");
            } else if (!record->remove(key.string())) {
                warn(&key, place, "no key \"" + key.string() + "\" to leave out");
            }
        }
    }

    ArchiveRecord* condition(const std::string& content) {
        ArchiveRecord* c = make({"TECondition"});
        if (scene_) c->setObject("ConditionScene", scene_);
        c->setString("ConditionContent", content);
        return c;
    }

    // A "MUSIC" command names a track at the bundle root (any case), or "CURRENT".
    void checkMusic(const Json* at, const std::string& piece, const std::string& place) {
        const size_t equals = piece.find('=');
        if (lowerCase(piece.substr(0, equals)) != "music") return;
        const std::string value = piece.substr(equals + 1);
        const std::string track = value.substr(0, value.find('#'));
        if (track != "CURRENT" && !musicTracks_.count(lowerCase(track)))
            warn(at, place, "unknown music \"" + track + "\"");
    }
    // A "GAMEOVER" command names one of the five endings; any other plays as "JAIL".
    void checkGameOver(const Json* at, const std::string& piece, const std::string& place) {
        const size_t equals = piece.find('=');
        if (lowerCase(piece.substr(0, equals)) != "gameover") return;
        const std::string kind = piece.substr(equals + 1);
        static const std::set<std::string> kinds = {"JAIL", "KILLED", "DEAD", "END", "ENDTUTORIAL"};
        if (!kinds.count(kind)) warn(at, place, "game-over kind \"" + kind + "\" plays as JAIL");
    }
    static std::string lowerCase(std::string s) {
        for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    }

    // Conditions that could never mean what they say.
    void checkCondition(const Json* at, const std::string& content, const std::string& place) {
        size_t start = 0;
        for (;;) {
            size_t comma = content.find(',', start);
            std::string piece = content.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            // "_NAME" and the like pick a text by key, as the lookup zones' plain keys do.
            const bool textKey = piece.size() > 1 && piece[0] == '_' && piece.find('=') == std::string::npos;
            if (!textKey && std::count(piece.begin(), piece.end(), '=') != 1)
                warn(at, place, "condition piece \"" + piece + "\" is not KEY=VALUE");
            else {
                checkMusic(at, piece, place);
                checkGameOver(at, piece, place);
                const size_t equals = piece.find('=');
                if (equals != std::string::npos && equalsIgnoringAsciiCase(piece.substr(0, equals), "USE"))
                    checkItemName(at, piece.substr(equals + 1), place, "USE");
            }
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }

    // The phone's scripts: a call answers only through its condition and plays
    // its dialogue; only the first message with lines is ever shown.
    void checkPhoneAction(const std::string& zoneName, const Json& a, const std::string& at, size_t& messages) {
        const Json* lines = a.find("lines");
        const bool hasLines = lines && lines->isArray() && !lines->items().empty();
        if (zoneName == "_CALL" || zoneName == "_CALLENDED") {
            const Json* c = a.find("if");
            if (zoneName == "_CALL" && (!c || !c->isString() || c->string().empty()))
                warn(&a, at, "a \"_CALL\" action without condition never answers");
            bool spoken = hasLines;
            if (hasLines)
                for (const Json& l : lines->items())
                    if (!l.isObject() || !l.find("text")) spoken = false;
            if (!spoken) warn(&a, at, "a \"" + zoneName + "\" action without a dialogue of spoken lines plays nothing");
        } else if (zoneName == "_MESSAGE" && hasLines && ++messages == 2) {
            warn(&a, at, "a second \"_MESSAGE\" action with lines is never shown (the phone shows the first)");
        }
    }

    std::optional<ArchiveRecord*> conditionMember(const Json& desc, const char* key, const std::string& place) {
        std::optional<std::string> text = string(desc, key, place);
        if (!text) return std::nullopt;
        // The lookup zones' conditions are plain keys ("PaperCode,FRONT"), never tested.
        if (!(plainKeyConditions_ && std::string_view(key) == "if")) checkCondition(desc.find(key), *text, place);
        else checkLookupKey(desc.find(key), *text, place);
        return condition(*text);
    }

    void checkItemName(const Json* at, const std::string& name, const std::string& place, const std::string& key) {
        if (!inventoryItemIndex(name)) error(at, place, key + ": \"" + name + "\" is not an inventory item");
    }

    // The item lookups find their action by item names: a misspelt one is never found.
    void checkLookupKey(const Json* at, const std::string& key, const std::string& place) {
        const std::string first = key.substr(0, key.find(','));
        if (lookupZone_ == "ITEMCOMBINE") {
            const size_t plus = first.find('+');
            if (plus == std::string::npos || first.find('+', plus + 1) != std::string::npos)
                return error(at, place, "ITEMCOMBINE: \"" + first + "\" is not two items joined by \"+\"");
            checkItemName(at, first.substr(0, plus), place, lookupZone_);
            checkItemName(at, first.substr(plus + 1), place, lookupZone_);
        } else if (lookupZone_ == "ITEMACTION") {
            checkItemName(at, first, place, lookupZone_);
        } else if (lookupZone_ == "ITEMNAME") {
            checkItemName(at, key, place, lookupZone_);
        }
    }

    // ------------------------------------------------------------ pictures and textures

    std::optional<Pixmap> paint(const Json& spec, const std::string& place) {
        if (!spec.isObject()) {
            error(&spec, place, "\"paint\" must be an object");
            return std::nullopt;
        }
        auto size = numbers(spec.find("size"), 2, place, "\"size\"");
        if (!size) return std::nullopt;
        if ((*size)[0] < 1 || (*size)[1] < 1 || (*size)[0] > 4096 || (*size)[1] > 4096) {
            error(spec.find("size"), place, "a painted picture is 1 to 4096 pixels on a side");
            return std::nullopt;
        }
        Pixmap p{static_cast<unsigned>((*size)[0]), static_cast<unsigned>((*size)[1])};
        if (const Json* fill = spec.find("fill"))
            if (auto c = color(fill, place)) Paint::fill(p, *c);
        if (const Json* ops = spec.find("ops")) {
            if (!ops->isArray()) {
                error(ops, place, "\"ops\" must be a list");
                return std::nullopt;
            }
            for (size_t i = 0; i < ops->items().size(); ++i) paintOp(p, ops->items()[i], place + ".ops[" + std::to_string(i) + "]");
        }
        if (const Json* sig = spec.find("signature")) signature(p, *sig, place + ".signature");
        return p;
    }

    // The 16 x 16 patch a frame dump is checked by: a colour at the top-left
    // corner, or {"color", "at"} where the top-left corner is not on screen.
    void signature(Pixmap& p, const Json& sig, const std::string& place) {
        const Json* colour = sig.isObject() ? sig.find("color") : &sig;
        std::pair<double, double> at{0, 0};
        if (sig.isObject()) at = pair(sig, "at", at, place);
        auto c = color(colour, place);
        if (!c) return;
        int x = static_cast<int>(std::lround(at.first)), y = static_cast<int>(std::lround(at.second));
        if (x < 0 || y < 0 || x + 16 > int(p.width) || y + 16 > int(p.height))
            return error(&sig, place, "the signature patch lies outside the picture");
        Paint::rect(p, x, y, 16, 16, *c);
    }

    void paintOp(Pixmap& p, const Json& op, const std::string& place) {
        // Beyond this every step is off the picture; the bound keeps the arithmetic in range.
        constexpr double kFar = 65536;
        auto bounded = [&](std::optional<std::vector<double>> v, const char* key) -> std::optional<std::vector<double>> {
            if (v && std::any_of(v->begin(), v->end(), [&](double d) { return std::fabs(d) > kFar; })) {
                error(op.find(key), place, std::string("\"") + key + "\" lies too far off the picture");
                return std::nullopt;
            }
            return v;
        };
        auto box = [&](const char* key) { return bounded(numbers(op.find(key), 4, place, key), key); };
        auto rgba = [&](const char* key) { return color(op.find(key), place); };
        auto i = [](double d) { return static_cast<int>(std::lround(d)); };
        if (op.has("rect")) {
            auto b = box("rect");
            auto c = rgba("color");
            if (b && c) Paint::rect(p, i((*b)[0]), i((*b)[1]), i((*b)[2]), i((*b)[3]), *c);
        } else if (op.has("gradient")) {
            auto b = box("gradient");
            auto from = rgba("from"), to = rgba("to");
            if (b && from && to)
                Paint::gradient(p, i((*b)[0]), i((*b)[1]), i((*b)[2]), i((*b)[3]), *from, *to,
                                boolean(op, "vertical", true, place));
        } else if (op.has("outline")) {
            auto b = box("outline");
            auto c = rgba("color");
            if (b && c)
                Paint::outline(p, i((*b)[0]), i((*b)[1]), i((*b)[2]), i((*b)[3]), static_cast<int>(integer(op, "width", 1, place, 1, 4096)), *c);
        } else if (op.has("disc")) {
            auto d = bounded(numbers(op.find("disc"), 3, place, "\"disc\""), "disc");
            auto c = rgba("color");
            if (d && c) Paint::disc(p, (*d)[0], (*d)[1], (*d)[2], *c);
        } else {
            error(&op, place, "a paint step is one of rect, gradient, outline, disc");
        }
    }

    std::optional<Pixmap> picture(const Json& spec, const std::string& place) {
        if (const Json* paintSpec = spec.find("paint")) return paint(*paintSpec, place + ".paint");
        std::optional<std::string> png = string(spec, "png", place);
        if (!png) {
            error(&spec, place, "a picture needs \"png\" or \"paint\"");
            return std::nullopt;
        }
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
            for (size_t k = 0; k < px.size(); ++k) {
                p.rgba[k * 4] = p.rgba[k * 4 + 1] = p.rgba[k * 4 + 2] = 255;
                p.rgba[k * 4 + 3] = px[k];
            }
        }
        return p;
    }

    static bool opaque(const Pixmap& p) {
        for (size_t i = 3; i < p.rgba.size(); i += 4)
            if (p.rgba[i] != 255) return false;
        return true;
    }

    void defineTexture(const std::string& name, const Json& spec, const Pixmap& pic, const std::string& place) {
        if (textures_.count(name)) return error(&spec, place, "texture \"" + name + "\" is defined twice");
        if (pic.width > kMaxTextureSide || pic.height > kMaxTextureSide)
            return error(&spec, place,
                         "picture of " + std::to_string(pic.width) + " x " + std::to_string(pic.height) +
                             " is larger than " + std::to_string(kMaxTextureSide) + " on a side");
        int format = static_cast<int>(integer(spec, "format", opaque(pic) ? 3 : 1, place, 1, 5));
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
        t->setData("TextureDigest", textureDigest(buffers));
        t->setInt("TextureFormat", format);
        if (!buffers.color.isNull()) t->setData("TextureBufferColorData", storeBuffer(buffers.color, storage));
        if (!buffers.alpha.isNull()) t->setData("TextureBufferAlphaData", storeBuffer(buffers.alpha, storage));
        t->setInt("TextureBufferColorDataSize", static_cast<int64_t>(buffers.color.isNull() ? 0 : buffers.color.length()));
        t->setInt("TextureBufferAlphaDataSize", static_cast<int64_t>(buffers.alpha.isNull() ? 0 : buffers.alpha.length()));
        t->setInt("TextureSizeWidth", buffers.pixelsWide);
        t->setInt("TextureSizeHeight", buffers.pixelsHigh);
        applyOmit(spec, t, place);
        textures_[name] = Texture{t, pic.width, pic.height, buffers.pixelsWide, buffers.pixelsHigh};
    }

    void readTextures(const Json& desc) {
        const Json* list = desc.find("textures");
        if (!list) return;
        if (!list->isObject()) return error(list, "textures", "\"textures\" must be an object of named pictures");
        for (const auto& [name, spec] : list->members()) {
            std::string place = "textures." + name;
            if (!spec.isObject()) {
                error(&spec, place, "a texture is an object");
                continue;
            }
            if (auto pic = picture(spec, place)) defineTexture(name, spec, *pic, place);
        }
    }

    // ------------------------------------------------------------ meshes

    // Appends one vertex of the 16-byte layout; false when a value does not fit.
    bool vertex(std::vector<uint8_t>& buf, double x, double y, double z, double u, double v, Rgba8 c,
                const Json* at, const std::string& place) {
        int16_t values[5];
        const double in[5] = {x, y, z, u, v};
        for (int i = 0; i < 5; ++i) {
            double r = std::round(in[i]);
            if (r < -32768 || r > 32767) {
                char shown[64];
                std::snprintf(shown, sizeof shown, "%.0f", r);
                error(at, place, std::string("coordinate ") + shown + " is beyond 16 bits");
                return false;
            }
            values[i] = static_cast<int16_t>(r);
        }
        auto put16 = [&](int16_t s) {
            buf.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF));
            buf.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
        };
        put16(values[0]);
        put16(values[1]);
        put16(values[2]);
        put16(0);
        buf.insert(buf.end(), {c.r, c.g, c.b, c.a});
        put16(values[3]);
        put16(values[4]);
        return true;
    }

    static std::optional<Data> hexBytes(const std::string& hex) {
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

    ArchiveRecord* split(const Json& desc, const std::string& place) {
        ArchiveRecord* s = make({"TEMeshSplit"});
        if (!desc.isObject()) {
            error(&desc, place, "a split is an object");
            return s;
        }
        const Texture* texture = nullptr;
        if (auto name = string(desc, "texture", place)) {
            auto it = textures_.find(*name);
            if (it == textures_.end()) error(desc.find("texture"), place, "unknown texture \"" + *name + "\"");
            else texture = &it->second;
        }
        auto uv = [&](double px, double py) -> std::pair<double, double> {
            if (!texture) return {0, 0};
            return {px * 1024.0 / texture->pixelsWide, py * 1024.0 / texture->pixelsHigh};
        };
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
                    if (!v.isObject()) {
                        error(&v, at, "a vertex is an object");
                        continue;
                    }
                    Rgba8 c{255, 255, 255, 255};
                    if (const Json* cj = v.find("color"))
                        if (auto cc = color(cj, at)) c = *cc;
                    auto [u, vv] = uv(number(v, "u", 0, at), number(v, "v", 0, at));
                    vertex(buf, number(v, "x", 0, at), number(v, "y", 0, at), number(v, "z", 0, at), u, vv, c, &v, at);
                }
            const Json* list = desc.find("indices");
            size_t count = buf.size() / 16;
            if (!list || !list->isArray()) {
                error(&desc, place, "explicit vertices need \"indices\"");
            } else {
                for (const Json& index : list->items()) {
                    if (!index.isInteger() || index.number() < 0 || index.number() >= double(count)) {
                        error(&index, place, "index beyond the vertices");
                        continue;
                    }
                    indices.push_back(static_cast<uint16_t>(index.number()));
                }
                if (indices.size() % 3) error(list, place, "indices come three per triangle");
            }
        }
        if (buf.size() / 16 > 65536) error(&desc, place, "more vertices than 16-bit indices reach");

        Data bufferData(std::move(buf));
        if (auto raw = string(desc, "vertexBytes", place)) {
            if (auto bytes = hexBytes(*raw)) bufferData = *bytes;
            else error(desc.find("vertexBytes"), place, "\"vertexBytes\" must be hexadecimal bytes");
        }
        int64_t primitives = integer(desc, "primitiveCount", static_cast<int64_t>(indices.size()), place, INT32_MIN, INT32_MAX);

        s->setBool("MeshSplitOpaque", boolean(desc, "opaque", false, place));
        if (texture) s->setObject("MeshSplitTexture", texture->record);
        s->setData("MeshSplitBufferData", bufferData);
        s->setData("MeshSplitIndicesData", indexData(indices));
        s->setInt("MeshSplitPrimitiveCount", primitives);
        applyOmit(desc, s, place);
        return s;
    }

    // A two-sided card centred on the origin: "size" [w, h] and "thickness"
    // in model units; "face" is the picture rectangle on the +z side (seen
    // at load), "reverse" the one on the -z side, laid so that it reads the
    // right way after a half turn about the vertical; "edge", when given,
    // covers the four sides. Every side turns counter-clockwise seen from outside.
    void card(const Json& c, const std::string& place, const Texture* texture, std::vector<uint8_t>& buf,
              std::vector<uint16_t>& indices) {
        if (!c.isObject()) return error(&c, place, "a card is an object");
        auto [w, h] = pair(c, "size", {0, 0}, place);
        const double t = number(c, "thickness", 0, place);
        if (w <= 0 || h <= 0) return error(&c, place, "a card needs a positive \"size\"");
        if (t < 0) return error(c.find("thickness"), place, "a card's thickness is not negative");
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
        const auto face = rectangle("face"), reverse = rectangle("reverse"), edge = rectangle("edge");
        if (!face || !reverse) return error(&c, place, "a card needs \"face\" and \"reverse\" rectangles");
        auto uv = [&](double px, double py) -> std::pair<double, double> {
            if (!texture) return {0, 0};
            return {px * 1024.0 / texture->pixelsWide, py * 1024.0 / texture->pixelsHigh};
        };
        using Corner = std::array<double, 3>;
        // Corners bottom-left, bottom-right, top-left, top-right as seen from outside.
        auto side = [&](std::array<Corner, 4> corners, const std::array<double, 4>& r) {
            auto [u0, vTop] = uv(r[0], r[1]);
            auto [u1, vBottom] = uv(r[0] + r[2], r[1] + r[3]);
            const double us[4] = {u0, u1, u0, u1}, vs[4] = {vBottom, vBottom, vTop, vTop};
            const auto base = static_cast<uint16_t>(buf.size() / 16);
            for (int i = 0; i < 4; ++i)
                if (!vertex(buf, corners[i][0], corners[i][1], corners[i][2], us[i], vs[i], Rgba8{255, 255, 255, 255}, &c,
                            place))
                    return;
            for (uint16_t i : {0, 1, 2, 2, 1, 3}) indices.push_back(static_cast<uint16_t>(base + i));
        };
        const double x = w / 2, y = h / 2, z = t / 2;
        side({Corner{-x, -y, z}, Corner{x, -y, z}, Corner{-x, y, z}, Corner{x, y, z}}, *face);
        side({Corner{x, -y, -z}, Corner{-x, -y, -z}, Corner{x, y, -z}, Corner{-x, y, -z}}, *reverse);
        if (!edge || t == 0) return;
        side({Corner{x, -y, z}, Corner{x, -y, -z}, Corner{x, y, z}, Corner{x, y, -z}}, *edge);
        side({Corner{-x, -y, -z}, Corner{-x, -y, z}, Corner{-x, y, -z}, Corner{-x, y, z}}, *edge);
        side({Corner{-x, y, z}, Corner{x, y, z}, Corner{-x, y, -z}, Corner{x, y, -z}}, *edge);
        side({Corner{-x, -y, -z}, Corner{x, -y, -z}, Corner{-x, -y, z}, Corner{x, -y, z}}, *edge);
    }

    void quad(const Json& q, const std::string& place, const Texture* texture, std::vector<uint8_t>& buf,
              std::vector<uint16_t>& indices) {
        if (!q.isObject()) return error(&q, place, "a quad is an object");
        double rx = 0, ry = 0, rw = 0, rh = 0;
        if (const Json* rect = q.find("rect")) {
            auto r = numbers(rect, 4, place, "\"rect\"");
            if (!r) return;
            rx = (*r)[0], ry = (*r)[1], rw = (*r)[2], rh = (*r)[3];
            if (texture && (rx < 0 || ry < 0 || rx + rw > texture->width || ry + rh > texture->height))
                return error(rect, place, "rectangle lies outside its texture's picture");
        } else if (texture) {
            rw = texture->width, rh = texture->height;
        }
        auto [ax, ay] = pair(q, "at", {0, 0}, place);
        auto [w, h] = pair(q, "size", {rw, rh}, place);
        double z = number(q, "z", 0, place);
        Rgba8 c{255, 255, 255, 255};
        if (const Json* cj = q.find("color"))
            if (auto cc = color(cj, place)) c = *cc;
        quadVertices(buf, indices, texture ? *texture : Texture{}, {rx, ry, rw, rh}, {ax, ay}, {w, h}, z, c, &q, place);
    }

    // Bottom-left, bottom-right, top-left, top-right: 0, 1, 2 and 2, 1, 3 both
    // turn counter-clockwise with y up. v = 0 is the picture's top row.
    void quadVertices(std::vector<uint8_t>& buf, std::vector<uint16_t>& indices, const Texture& texture,
                      std::array<double, 4> rect, std::pair<double, double> at, std::pair<double, double> size,
                      double z, Rgba8 c, const Json* where, const std::string& place) {
        auto uv = [&](double px, double py) -> std::pair<double, double> {
            if (!texture.record) return {0, 0};
            return {px * 1024.0 / texture.pixelsWide, py * 1024.0 / texture.pixelsHigh};
        };
        auto [u0, vTop] = uv(rect[0], rect[1]);
        auto [u1, vBottom] = uv(rect[0] + rect[2], rect[1] + rect[3]);
        auto [ax, ay] = at;
        auto [w, h] = size;
        uint16_t base = static_cast<uint16_t>(buf.size() / 16);
        bool fits = vertex(buf, ax, ay, z, u0, vBottom, c, where, place) &&
                    vertex(buf, ax + w, ay, z, u1, vBottom, c, where, place) &&
                    vertex(buf, ax, ay + h, z, u0, vTop, c, where, place) &&
                    vertex(buf, ax + w, ay + h, z, u1, vTop, c, where, place);
        if (!fits) return;
        for (uint16_t i : {0, 1, 2, 2, 1, 3}) indices.push_back(static_cast<uint16_t>(base + i));
    }

    static Data indexData(const std::vector<uint16_t>& indices) {
        std::vector<uint8_t> bytes;
        for (uint16_t i : indices) bytes.insert(bytes.end(), {uint8_t(i & 0xFF), uint8_t(i >> 8)});
        return Data(std::move(bytes));
    }

    ArchiveRecord* frame(const Json& desc, const std::string& place) {
        ArchiveRecord* m = make({"TEMesh"});
        if (!desc.isObject()) {
            error(&desc, place, "a frame is an object");
            return m;
        }
        if (const Json* s1 = desc.find("split1")) m->setObject("MeshMeshSplit1", split(*s1, place + ".split1"));
        if (const Json* s2 = desc.find("split2")) m->setObject("MeshMeshSplit2", split(*s2, place + ".split2"));
        applyOmit(desc, m, place);
        return m;
    }

    ArchiveRecord* animation(const Json& desc, const std::string& place) {
        ArchiveRecord* a = make({"TEMeshAnim"});
        if (!desc.isObject()) {
            error(&desc, place, "an animation is an object");
            return a;
        }
        if (auto c = conditionMember(desc, "if", place)) a->setObject("RenderMeshAnimCondition", *c);
        Records keys;
        if (const Json* list = desc.find("keys")) {
            if (!list->isArray()) error(list, place, "\"keys\" must be a list");
            else
                for (size_t i = 0; i < list->items().size(); ++i) {
                    const Json& k = list->items()[i];
                    std::string at = place + ".keys[" + std::to_string(i) + "]";
                    ArchiveRecord* key = make({"TEMeshAnimKey"});
                    if (!k.isObject()) {
                        error(&k, at, "a key is an object");
                        continue;
                    }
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
        a->setArray("RenderMeshAnimKeys", std::move(keys));
        a->setBool("RenderMeshAnimReverse", boolean(desc, "pingpong", false, place));
        applyOmit(desc, a, place);
        return a;
    }

    // ------------------------------------------------------------ nodes

    struct PendingReference {
        ArchiveRecord* anchor;
        std::string name;
        const Json* at;
        std::string place;
    };

    struct AnchorFields {
        int64_t depth = 1;
        double ratio = 1;
        std::pair<double, double> size{480, 320}, pivot{0, 0}, scale{1, 1}, position{0, 0};
        double rotation = 0, autoRotation = 0;
    };

    AnchorFields anchorFields(const Json& d, AnchorFields f, const std::string& place) {
        f.depth = integer(d, "depth", f.depth, place, 0, UINT32_MAX);
        f.ratio = number(d, "ratio", f.ratio, place);
        f.size = pair(d, "size", f.size, place);
        f.pivot = pair(d, "anchor", f.pivot, place);
        f.scale = pair(d, "scale", f.scale, place, true);
        f.position = pair(d, "position", f.position, place);
        f.rotation = number(d, "rotation", f.rotation, place);
        f.autoRotation = number(d, "autoRotation", f.autoRotation, place);
        return f;
    }

    // Every key is written, so that what the reader gets does not hang on its defaults.
    ArchiveRecord* anchorRecord(const AnchorFields& f) {
        ArchiveRecord* a = make({"TEAnchor"});
        a->setInt("AnchorDepth", f.depth);
        a->setFloat("AnchorDepthRatio", static_cast<float>(f.ratio));
        a->setFloat("AnchorSizeW", static_cast<float>(f.size.first));
        a->setFloat("AnchorSizeH", static_cast<float>(f.size.second));
        a->setFloat("AnchorAnchorX", static_cast<float>(f.pivot.first));
        a->setFloat("AnchorAnchorY", static_cast<float>(f.pivot.second));
        a->setFloat("AnchorScaleX", static_cast<float>(f.scale.first));
        a->setFloat("AnchorScaleY", static_cast<float>(f.scale.second));
        a->setFloat("AnchorPositionX", static_cast<float>(f.position.first));
        a->setFloat("AnchorPositionY", static_cast<float>(f.position.second));
        a->setFloat("AnchorRotation", static_cast<float>(f.rotation));
        a->setFloat("AnchorAutoRotation", static_cast<float>(f.autoRotation));
        return a;
    }

    ArchiveRecord* anchor(const Json& d, std::pair<double, double> size, const std::string& place, bool layer) {
        if (!d.isObject()) {
            error(&d, place, "an anchor is an object");
            return anchorRecord({});
        }
        AnchorFields defaults;
        defaults.size = size;
        AnchorFields f = anchorFields(d, defaults, place);
        ArchiveRecord* a = anchorRecord(f);
        if (auto ref = string(d, "reference", place)) {
            pending_.push_back({a, *ref, d.find("reference"), place});
        } else if (layer && f.depth != 1 && camera_) {
            a->setObject("AnchorReferenceAnchor", camera_);
        }
        applyOmit(d, a, place);
        return a;
    }

    // "picture": one frame showing the whole picture from the node's origin; a
    // picture wider than one texture goes on in the second split.
    ArchiveRecord* pictureFrame(const Json& spec, const std::string& name, const std::string& place,
                                std::pair<double, double>* size) {
        auto pic = picture(spec, place);
        if (!pic) return nullptr;
        if (pic->width > 2 * kMaxTextureSide || pic->height > kMaxTextureSide) {
            error(&spec, place, "a node picture is at most 2048 x 1024");
            return nullptr;
        }
        *size = {pic->width, pic->height};
        ArchiveRecord* m = make({"TEMesh"});
        unsigned x = 0;
        for (int part = 1; x < pic->width; ++part) {
            unsigned w = std::min(kMaxTextureSide, pic->width - x);
            std::string textureName = name + (part == 1 ? "" : "#" + std::to_string(part));
            defineTexture(textureName, spec, pic->crop(int(x), 0, w, pic->height), place);
            ArchiveRecord* s = make({"TEMeshSplit"});
            const Texture& texture = textures_[textureName];
            std::vector<uint8_t> buf;
            std::vector<uint16_t> indices;
            quadVertices(buf, indices, texture, {0, 0, double(w), double(pic->height)}, {double(x), 0},
                         {double(w), double(pic->height)}, 0, {255, 255, 255, 255}, &spec, place);
            s->setBool("MeshSplitOpaque", boolean(spec, "opaque", opaque(*pic), place));
            if (texture.record) s->setObject("MeshSplitTexture", texture.record);
            s->setData("MeshSplitBufferData", Data(std::move(buf)));
            s->setData("MeshSplitIndicesData", indexData(indices));
            s->setInt("MeshSplitPrimitiveCount", static_cast<int64_t>(indices.size()));
            m->setObject(part == 1 ? "MeshMeshSplit1" : "MeshMeshSplit2", s);
            x += w;
        }
        return m;
    }

    ArchiveRecord* node(const Json& desc, const std::string& place, bool layer) {
        if (!desc.isObject()) {
            error(&desc, place, "a node is an object");
            return make({"TERenderNode"});
        }
        std::optional<std::string> name = string(desc, "name", place);
        bool mesh = boolean(desc, "mesh", desc.has("frames") || desc.has("picture") || desc.has("anims"), place);
        ArchiveRecord* n = mesh ? make({"TERenderMesh", "TERenderNode"}) : make({"TERenderNode"});
        size_t entry = nodes_.size();
        nodes_.push_back({name.value_or(""), n, nullptr, {}});

        Records frames;
        std::pair<double, double> size{480, 320};
        if (const Json* pic = desc.find("picture")) {
            if (!mesh) error(pic, place, "a picture needs a mesh node");
            else if (!name) error(pic, place, "a node with a picture needs a name");
            else if (ArchiveRecord* f = pictureFrame(*pic, *name, place + ".picture", &size)) frames.push_back(f);
        }
        if (const Json* list = desc.find("frames")) {
            if (!list->isArray()) error(list, place, "\"frames\" must be a list");
            else
                for (size_t i = 0; i < list->items().size(); ++i)
                    frames.push_back(frame(list->items()[i], place + ".frames[" + std::to_string(i) + "]"));
        }
        ArchiveRecord* a = nullptr;
        if (const Json* d = desc.find("anchor")) a = anchor(*d, size, place + ".anchor", layer);
        else if (layer) a = anchor(emptyObject(), size, place + ".anchor", layer);
        nodes_[entry].anchor = a;

        ArchiveRecord::Entries anims;
        if (const Json* list = desc.find("anims")) {
            if (!list->isObject()) error(list, place, "\"anims\" must be an object of named animations");
            else
                for (const auto& [animName, animDesc] : list->members()) {
                    anims.emplace_back(animName, animation(animDesc, place + ".anims." + animName));
                    nodes_[entry].anims.insert(animName);
                }
        }
        std::sort(anims.begin(), anims.end(), [](const auto& x, const auto& y) { return x.first < y.first; });

        Records children;
        if (const Json* list = desc.find("children")) {
            if (!list->isArray()) error(list, place, "\"children\" must be a list");
            else
                for (size_t i = 0; i < list->items().size(); ++i)
                    children.push_back(node(list->items()[i], place + ".children[" + std::to_string(i) + "]", false));
        }

        if (name) n->setString("RenderNodeName", *name);
        if (a) n->setObject("RenderNodeAnchor", a);
        if (!children.empty()) n->setArray("RenderNodeChilds", std::move(children));
        if (mesh) {
            n->setDictionary("RenderMeshDictionaryOfMeshAnim", std::move(anims));
            n->setArray("RenderMeshArrayOfMesh", std::move(frames));
        }
        applyOmit(desc, n, place);
        return n;
    }

    void resolveReferences() {
        for (const PendingReference& p : pending_) {
            auto it = std::find_if(nodes_.begin(), nodes_.end(),
                                   [&](const NodeEntry& e) { return e.name == p.name && e.anchor; });
            if (it == nodes_.end()) error(p.at, p.place, "unknown node \"" + p.name + "\" (or it has no anchor)");
            else p.anchor->setObject("AnchorReferenceAnchor", it->anchor);
        }
    }

    // ------------------------------------------------------------ archives

    void beginArchive(const std::string& folder, const std::string& name) {
        file_ = folder + "/" + name + ".json";
        arena_.clear();
        textures_.clear();
        nodes_.clear();
        pending_.clear();
        texts_.clear();
        keyOwners_.clear();
        scene_ = nullptr;
        camera_ = nullptr;
    }

    void compileArchiveFile(const std::string& folder, const std::string& name, bool isScene) {
        beginArchive(folder, name);
        std::string error;
        std::optional<std::string> text = readText(Paths::join(dir_, file_));
        std::optional<Json> doc = text ? Json::parse(*text, &error) : std::nullopt;
        if (!doc) {
            out_.errors.push_back(file_ + ": " + (text ? error : "cannot be read"));
            return;
        }
        if (!doc->isObject()) return this->error(&*doc, "", "the description is an object");
        if (!Paths::isSafeName(name)) return this->error(&*doc, "", "archive name \"" + name + "\" is no file name");
        readTextures(*doc);
        if (isScene) checkDialogScene(name, *doc);
        const Object* root = isScene ? sceneRecord(*doc) : nodeArchiveRoot(*doc);
        resolveReferences();
        if (!root) return;
        std::optional<Data> archive = KeyedArchiver::archivedDataWithRootObject(root);
        if (!archive) return this->error(&*doc, "", "the archive cannot be written");
        emit(name + ".dat", Utility::writeGameData(Utility::kGameDataIdentifier, *archive), &*doc, "");
        if (isScene) emitTexts(name, *doc);
    }

    // ------------------------------------------------------------ choice dialogues

    // The value of `key` in a "KEY=VALUE,..." text, when it is there.
    static std::optional<std::string> commandValue(const std::string& text, const std::string& key) {
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find(',', start);
            if (end == std::string::npos) end = text.size();
            const std::string piece = text.substr(start, end - start);
            const size_t eq = piece.find('=');
            if (eq != std::string::npos && piece.substr(0, eq) == key) return piece.substr(eq + 1);
            start = end + 1;
        }
        return std::nullopt;
    }

    // A picture scene ("Dialog" + ident) carries its picture as the root's
    // first child and offers at most 20 questions; the synonym table's
    // redirections are checked once every scene is read.
    void checkDialogScene(const std::string& name, const Json& doc) {
        if (name.rfind("Dialog", 0) != 0) return;
        auto customs = [&](auto&& each) {
            const Json* scripts = doc.find("scripts");
            const Json* list = scripts && scripts->isObject() ? scripts->find("_CUSTOM") : nullptr;
            if (!list || !list->isArray()) return;
            for (const Json& a : list->items())
                if (a.isObject()) each(a);
        };
        if (name == "DialogCustomWords") {
            customs([&](const Json& a) {
                const Json* d = a.find("do");
                if (!d || !d->isString()) return;
                if (auto key = commandValue(d->string(), "CUSTOM")) customRedirections_.push_back({*key, where(d, "scripts._CUSTOM")});
            });
            return;
        }
        const Json* layers = doc.find("layers");
        if (!layers || !layers->isArray() || layers->items().empty())
            error(&doc, "layers", "a dialogue scene needs its picture as the first child of its root");
        size_t questions = 0;
        if (const Json* zones = doc.find("zones"); zones && zones->isArray())
            for (const Json& z : zones->items())
                if (const Json* actions = z.isObject() ? z.find("actions") : nullptr; actions && actions->isArray())
                    questions += actions->items().size();
        if (questions > 20) warn(doc.find("zones"), "zones", std::to_string(questions) + " questions: the list shows the first 20");
        customs([&](const Json& a) {
            const Json* c = a.find("if");
            if (c && c->isString())
                if (auto key = commandValue(c->string(), "CUSTOM")) customAnswers_.insert(*key);
        });
    }

    void checkCustomRedirections() {
        for (const auto& [key, place] : customRedirections_)
            if (!customAnswers_.count(key))
                out_.warnings.push_back(place + ": no dialogue's \"_CUSTOM\" action answers CUSTOM=" + key);
    }

    const Object* nodeArchiveRoot(const Json& doc) {
        const Json* root = doc.find("root");
        if (!root) {
            error(&doc, "", "a node archive needs a \"root\" node");
            return nullptr;
        }
        return node(*root, "root", false);
    }

    // ------------------------------------------------------------ scenes

    // Text of a record in every locale of the scene. Every record claims its
    // key whether or not it has texts, so colliding keys are found either way.
    void text(const Json* value, const std::string& key, const std::string& place, bool required = true) {
        auto [owner, added] = keyOwners_.emplace(key, place);
        if (!added) return error(value, place, "text key \"" + key + "\" collides with " + owner->second);
        std::map<std::string, std::string> byLocale;
        if (value && value->isString()) {
            for (const std::string& loc : sceneLocales_) byLocale[loc] = value->string();
        } else if (value && value->isObject()) {
            for (const auto& [loc, t] : value->members()) {
                if (std::find(sceneLocales_.begin(), sceneLocales_.end(), loc) == sceneLocales_.end()) {
                    warn(&t, place, "text for locale \"" + loc + "\" that the scene does not have");
                    continue;
                }
                if (!t.isString()) error(&t, place, "a text is a string");
                else byLocale[loc] = t.string();
            }
        } else if (value) {
            return error(value, place, "a text is a string or an object of texts by locale");
        }
        for (const std::string& loc : sceneLocales_) {
            auto it = byLocale.find(loc);
            if (it == byLocale.end()) {
                if (required) warn(value, place, "no " + loc + " text for \"" + key + "\"");
            } else {
                texts_[loc][key] = it->second;
            }
        }
    }

    // A text that is the same in every locale, such as a reserved zone name.
    void reservedText(const std::string& value, const std::string& key, const Json* at, const std::string& place) {
        auto [owner, added] = keyOwners_.emplace(key, place);
        if (!added) return error(at, place, "text key \"" + key + "\" collides with " + owner->second);
        for (const std::string& loc : sceneLocales_) texts_[loc][key] = value;
    }

    template <class F>
    void eachIn(const Json* list, const std::string& prefix, F f) {
        if (!list) return;
        if (!list->isArray()) return error(list, prefix, "a list expected");
        for (size_t i = 0; i < list->items().size(); ++i) {
            std::string at = prefix + "[" + std::to_string(i) + "]";
            if (!list->items()[i].isObject()) error(&list->items()[i], at, "an object expected");
            else f(list->items()[i], at);
        }
    }

    template <class F>
    void eachItem(const Json& desc, const char* key, const std::string& place, F f) {
        eachIn(desc.find(key), (place.empty() ? "" : place + ".") + key, f);
    }

    std::optional<std::string> ident(const Json& desc, const char* key, const std::string& place,
                                     std::set<std::string>& seen, const char* what) {
        std::optional<std::string> id = string(desc, key, place);
        if (!id || id->empty()) {
            if (!desc.find(key)) error(&desc, place, std::string(what) + " needs an \"" + key + "\"");
            else if (id) error(desc.find(key), place, std::string(what) + " ident is empty");
            return std::nullopt;
        }
        if (!seen.insert(*id).second) {
            error(desc.find(key), place, std::string("duplicate ") + what + " ident \"" + *id + "\"");
            return std::nullopt;
        }
        return id;
    }

    // The camera's node-to-parent transform, applied to a point.
    struct Affine {
        double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
        std::pair<double, double> apply(double x, double y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }
    };
    static Affine cameraTransform(double w, double h, std::pair<double, double> pivot, std::pair<double, double> scale,
                                  std::pair<double, double> position, double rotation) {
        // T(p) . R(-r) . S(s) . T(-(w ax, h ay))
        double rad = -rotation / 180.0 * M_PI, cs = std::cos(rad), sn = std::sin(rad);
        Affine t;
        t.a = cs * scale.first;
        t.b = sn * scale.first;
        t.c = -sn * scale.second;
        t.d = cs * scale.second;
        double ox = -w * pivot.first, oy = -h * pivot.second;
        t.tx = position.first + t.a * ox + t.c * oy;
        t.ty = position.second + t.b * ox + t.d * oy;
        return t;
    }

    const Object* sceneRecord(const Json& doc) {
        auto size = numbers(doc.find("size"), 2, "size", "\"size\"");
        if (!size) return nullptr;
        const double w = (*size)[0], h = (*size)[1];
        if (w <= 0 || h <= 0) {
            error(doc.find("size"), "size", "a scene has a positive size");
            return nullptr;
        }
        sceneLocales_ = locales_;
        if (const Json* list = doc.find("locales")) {
            sceneLocales_.clear();
            if (!list->isArray()) error(list, "locales", "\"locales\" must be a list");
            else
                for (const Json& loc : list->items()) {
                    if (!loc.isString() || std::find(locales_.begin(), locales_.end(), loc.string()) == locales_.end())
                        error(&loc, "locales", "a scene locale must be one of the game's locales");
                    else sceneLocales_.push_back(loc.string());
                }
        }
        ArchiveRecord* scene = make({"TEScene"});
        scene_ = scene;

        // The root's anchor is the camera: zoomed out and vertically centred for
        // scenes that zoom, else at rest at scale 1.
        const Json* camDesc = doc.find("camera");
        const Json& cam = camDesc && camDesc->isObject() ? *camDesc : emptyObject();
        if (camDesc && !camDesc->isObject()) error(camDesc, "camera", "the camera is an object");
        const bool zoomable = isZoomable(static_cast<float>(h));
        AnchorFields camera;
        camera.size = {w, h};
        if (zoomable) camera.scale = {kZoomedOutScale, kZoomedOutScale};
        camera = anchorFields(cam, camera, "camera");
        camera.depth = 1;
        if (zoomable && !cam.has("position"))
            camera.position = {0, -std::round((h * camera.scale.second - kZoomableMinHeight) / 2)};
        ArchiveRecord* root = make({"TERenderNode"});
        std::string rootName = string(doc, "rootName", "rootName").value_or("Root");
        nodes_.push_back({rootName, root, nullptr, {}});
        camera_ = anchorRecord(camera);
        nodes_.front().anchor = camera_;
        applyOmit(cam, camera_, "camera");
        Affine toCamera = zoomable ? cameraTransform(w, h, camera.pivot, camera.scale, camera.position, camera.rotation)
                                   : Affine{};

        Records layers;
        std::map<std::string, const NodeEntry*> layerByName;
        eachItem(doc, "layers", "", [&](const Json& l, const std::string& at) {
            size_t entry = nodes_.size();
            layers.push_back(node(l, at, true));
            if (!nodes_[entry].name.empty()) layerByName.emplace(nodes_[entry].name, nullptr);
        });
        for (const NodeEntry& e : nodes_)
            if (auto it = layerByName.find(e.name); it != layerByName.end() && !it->second) {
                // Only direct children of the root count for zones and animations.
                bool direct = std::find(layers.begin(), layers.end(), e.node) != layers.end();
                if (direct) it->second = &e;
            }
        root->setString("RenderNodeName", rootName);
        root->setObject("RenderNodeAnchor", camera_);
        if (!layers.empty()) root->setArray("RenderNodeChilds", std::move(layers));

        Records characters;
        std::map<std::string, ArchiveRecord*> characterByIdent;
        std::set<std::string> characterIdents;
        eachItem(doc, "characters", "", [&](const Json& c, const std::string& at) {
            auto id = ident(c, "ident", at, characterIdents, "character");
            if (!id) return;
            ArchiveRecord* r = make({"TECharacter"});
            r->setString("CharacterIdent", *id);
            r->setString("CharacterIdentifier", string(c, "identifier", at).value_or(*id));
            r->setObject("CharacterScene", scene);
            applyOmit(c, r, at);
            text(c.find("name"), *id + "_CharacterName", at);
            characters.push_back(r);
            characterByIdent[*id] = r;
        });

        Records exits;
        std::set<std::string> exitNames;
        eachItem(doc, "exits", "", [&](const Json& e, const std::string& at) {
            auto name = ident(e, "name", at, exitNames, "exit hotspot");
            if (!name) return;
            auto [x, y] = pair(e, "at", {w / 2, h / 2}, at);
            ArchiveRecord* r = make({"TEExitHotspot"});
            r->setObject("ExitHotspotScene", scene);
            r->setString("ExitHotspotName", *name);
            r->setFloat("ExitHotspotPositionX", static_cast<float>(x / w));
            r->setFloat("ExitHotspotPositionY", static_cast<float>((h - y) / h));
            r->setFloat("ExitHotspotAngle", static_cast<float>(number(e, "angle", 0, at)));
            applyOmit(e, r, at);
            exits.push_back(r);
        });

        Records zones;
        std::set<std::string> zoneIdents;
        size_t phoneMessages = 0;  // "_MESSAGE" actions with lines so far
        auto zoneRecord = [&](const std::string& id, const Json& z, const std::string& at, bool script,
                              const Json* actionList) {
            ArchiveRecord* r = make({"TEZone"});
            r->setString("ZoneIdent", id);
            r->setObject("ZoneScene", scene);
            if (auto mesh = string(z, "mesh", at)) {
                auto it = layerByName.find(*mesh);
                if (it == layerByName.end() || !it->second)
                    error(z.find("mesh"), at, "unknown node \"" + *mesh + "\" (zones follow direct children of the root)");
                r->setString("ZoneLinkedMeshName", *mesh);
            }
            if (auto exit = string(z, "exit", at)) {
                if (!exitNames.count(*exit)) error(z.find("exit"), at, "unknown exit hotspot \"" + *exit + "\"");
                r->setString("ZoneLinkedExitHotspotName", *exit);
            }
            r->setBool("ZoneScript", script);
            Records points;
            if (const Json* poly = z.find("poly")) {
                if (script) warn(poly, at, "a script zone has no polygon");
                if (!poly->isArray()) error(poly, at, "\"poly\" must be a list of points");
                else
                    for (size_t i = 0; i < poly->items().size(); ++i) {
                        auto p = numbers(&poly->items()[i], 2, at + ".poly[" + std::to_string(i) + "]", "a point");
                        if (!p) continue;
                        auto [px, py] = toCamera.apply((*p)[0], h - (*p)[1]);
                        ArchiveRecord* pt = make({"TEPoint"});
                        pt->setFloat("PointX", static_cast<float>(px));
                        pt->setFloat("PointY", static_cast<float>(py));
                        points.push_back(pt);
                    }
            } else if (!script) {
                warn(&z, at, "a zone without \"poly\" is never hit");
            }
            r->setArray("ZonePoints", std::move(points));
            Records actions;
            std::set<std::string> actionIdents;
            // The phone finds its scripts by the zone's name: a script's key, or a
            // zone whose name is one plain text.
            std::string phoneName = id;
            if (!script) {
                const Json* name = z.find("name");
                phoneName = name && name->isString() ? name->string() : std::string();
            }
            eachIn(actionList, at + (script ? "" : ".actions"), [&](const Json& a, const std::string& aat) {
                auto aid = ident(a, "ident", aat, actionIdents, "action");
                if (aid) actions.push_back(action(a, aat, id + "_" + *aid, *aid, r, characterByIdent, layerByName, script, id));
                checkPhoneAction(phoneName, a, aat, phoneMessages);
            });
            r->setArray("ZoneActions", std::move(actions));
            applyOmit(z, r, at);
            zones.push_back(r);
        };
        eachItem(doc, "zones", "", [&](const Json& z, const std::string& at) {
            auto id = ident(z, "ident", at, zoneIdents, "zone");
            if (!id) return;
            text(z.find("name"), *id + "_ZoneName", at);
            zoneRecord(*id, z, at, false, z.find("actions"));
        });
        if (const Json* scripts = doc.find("scripts")) {
            if (!scripts->isObject()) {
                error(scripts, "scripts", "\"scripts\" must be an object of named action lists");
            } else {
                for (const auto& [name, list] : scripts->members()) {
                    std::string at = "scripts." + name;
                    if (!zoneIdents.insert(name).second) {
                        error(&list, at, "duplicate zone ident \"" + name + "\"");
                        continue;
                    }
                    if (!list.isArray()) {
                        error(&list, at, "a script is a list of actions");
                        continue;
                    }
                    // The reserved name is the zone's name in every locale.
                    reservedText(name, name + "_ZoneName", &list, at);
                    static const std::set<std::string> lookupZones{"MENU", "ITEMCOMBINE", "ITEMACTION", "ITEMNAME",
                                                                   "USE", "_STRING"};
                    plainKeyConditions_ = lookupZones.count(name) > 0;
                    lookupZone_ = plainKeyConditions_ ? name : std::string();
                    zoneRecord(name, emptyObject(), at, true, &list);
                    plainKeyConditions_ = false;
                    lookupZone_.clear();
                }
            }
        }

        scene->setObject("SceneRootNode", root);
        scene->setArray("SceneCharacters", std::move(characters));
        scene->setArray("SceneExitHotspots", std::move(exits));
        scene->setArray("SceneZones", std::move(zones));
        applyOmit(doc, scene, "");
        return scene;
    }

    ArchiveRecord* action(const Json& a, const std::string& at, const std::string& key, const std::string& id,
                          ArchiveRecord* zone, const std::map<std::string, ArchiveRecord*>& characters,
                          const std::map<std::string, const NodeEntry*>& layers, bool script,
                          const std::string& zoneIdent) {
        ArchiveRecord* r = make({"TEAction"});
        r->setString("ActionIdent", id);
        r->setObject("ActionZone", zone);
        for (const auto& [member, field] : {std::pair{"in", "ActionAnimationIn"}, std::pair{"out", "ActionAnimationOut"}}) {
            auto anim = string(a, member, at);
            if (!anim) continue;
            checkAnimation(a.find(member), *anim, at, layers);
            r->setString(field, *anim);
        }
        if (auto c = conditionMember(a, "if", at)) r->setObject("ActionCondition", *c);
        if (auto v = conditionMember(a, "do", at)) {
            checkCommands(a.find("do"), a.find("do")->string(), at, zoneIdent);
            r->setObject("ActionVariable", *v);
        }
        // The engine runs script actions itself; nobody reads their verbs.
        text(a.find("verb"), key + "_ActionVerb", at, !script);
        Records lines;
        std::set<std::string> lineIdents;
        size_t index = 0;
        eachItem(a, "lines", at, [&](const Json& l, const std::string& lat) {
            ++index;
            std::string lid = string(l, "ident", lat).value_or(std::to_string(index));
            if (!lineIdents.insert(lid).second) return error(&l, lat, "duplicate line ident \"" + lid + "\"");
            ArchiveRecord* line = make({"TEDialogLine"});
            line->setString("DialogLineIdent", lid);
            line->setObject("DialogLineAction", r);
            if (const Json* s = l.find("sound")) line->setObject("DialogLineSoundObject", sound(*s, lat));
            if (auto by = string(l, "by", lat)) {
                auto it = characters.find(*by);
                if (it == characters.end()) error(l.find("by"), lat, "unknown character \"" + *by + "\"");
                else line->setObject("DialogLineCharacter", it->second);
            }
            text(l.find("text"), key + "_" + lid + "_DialogLine_Dialog", lat, !script);
            applyOmit(l, line, lat);
            lines.push_back(line);
        });
        r->setArray("ActionDialogLines", std::move(lines));
        applyOmit(a, r, at);
        return r;
    }

    // The runner reads a camera spec as "OFFSET=x" or "OFFSET=x:y" (the same
    // for ZOOM); a mesh spec as "Mesh#animation" on a direct child of the root.
    void checkAnimation(const Json* at, const std::string& spec, const std::string& place,
                        const std::map<std::string, const NodeEntry*>& layers) {
        if (spec.rfind("ZOOM=", 0) == 0 || spec.rfind("OFFSET=", 0) == 0) {
            const std::string value = spec.substr(spec.find('=') + 1);
            const size_t colon = value.find(':');
            const bool wellFormed =
                plainNumber(value.substr(0, colon)) &&
                (colon == std::string::npos || plainNumber(value.substr(colon + 1)));
            if (!wellFormed) error(at, place, "camera spec \"" + spec + "\" is not NAME=x or NAME=x:y");
            return;
        }
        size_t hash = spec.find('#');
        if (hash == std::string::npos) return warn(at, place, "animation \"" + spec + "\" plays nothing");
        std::string mesh = spec.substr(0, hash), anim = spec.substr(hash + 1);
        auto it = layers.find(mesh);
        if (it == layers.end() || !it->second) return error(at, place, "unknown node \"" + mesh + "\"");
        if (!it->second->anims.count(anim)) error(at, place, "node \"" + mesh + "\" has no animation \"" + anim + "\"");
    }
    // A finite decimal number and nothing else: "12", "-3.5", ".5".
    static bool plainNumber(const std::string& text) {
        size_t i = text.size() && (text[0] == '-' || text[0] == '+') ? 1 : 0, digits = 0;
        bool point = false;
        for (; i < text.size(); ++i) {
            if (std::isdigit(static_cast<unsigned char>(text[i]))) ++digits;
            else if (text[i] == '.' && !point) point = true;
            else return false;
        }
        return digits > 0;
    }

    // The runner's commands in an action's "do": what would quietly do
    // nothing, or hold the player for good, is refused.
    void checkCommands(const Json* at, const std::string& content, const std::string& place,
                       const std::string& zoneIdent) {
        const bool sceneScript = equalsIgnoringAsciiCase(zoneIdent, "_LOAD") || equalsIgnoringAsciiCase(zoneIdent, "_SHOW");
        const bool itemReply = lookupZone_ == "ITEMCOMBINE" || lookupZone_ == "ITEMACTION";
        static const std::set<std::string> chainEnds{"GOTO", "MOVIE", "GAMEOVER", "DIALOG", "ITUNES", "CROWBAR"};
        auto upperAscii = [](std::string text) {
            for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return text;
        };
        size_t start = 0;
        for (;;) {
            const size_t comma = content.find(',', start);
            const std::string piece = content.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            const size_t equals = piece.find('=');
            const std::string key = piece.substr(0, equals);
            const std::string value = equals == std::string::npos ? std::string() : piece.substr(equals + 1);
            if (equalsIgnoringAsciiCase(key, "ITEM")) {
                size_t from = 0;
                for (;;) {
                    const size_t plus = value.find('+', from);
                    const std::string name = value.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
                    if (!inventoryItemIndex(name)) error(at, place, "\"" + name + "\" is not an inventory item");
                    if (plus == std::string::npos) break;
                    from = plus + 1;
                }
            } else if (itemReply && chainEnds.count(upperAscii(key))) {
                // The menu waits for the combination's end, which these never give.
                error(at, place, key + " in \"" + zoneIdent + "\": it ends the action chain, and the menu would wait for good");
            } else if (equalsIgnoringAsciiCase(key, "CROWBAR") && sceneScript) {
                error(at, place, "CROWBAR in \"" + zoneIdent + "\": a crowbar given up would never end the scene's script");
            } else if (equalsIgnoringAsciiCase(key, "WAIT")) {
                const double seconds = leadingNumber(value);
                if (seconds > 60) warn(at, place, "\"" + piece + "\" holds the player over a minute");
            }
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    // The leading decimal number of a command's value, as the runner reads it
    // ("2.5s" is 2.5; no digits read as 0).
    static double leadingNumber(const std::string& text) {
        size_t i = 0;
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        const size_t begin = i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
            size_t j = i + 1;
            if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
            if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
                i = j;
                while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
            }
        }
        const double v = std::strtod(text.substr(begin, i - begin).c_str(), nullptr);
        return std::isfinite(v) ? v : 0;
    }

    ArchiveRecord* sound(const Json& s, const std::string& place) {
        ArchiveRecord* r = make({"TESound"});
        std::string name, mode = "NOWAIT", volume = "NORMAL";
        if (s.isString()) {
            name = s.string();
        } else if (s.isObject()) {
            name = string(s, "name", place).value_or("");
            mode = string(s, "mode", place).value_or(mode);
            volume = string(s, "volume", place).value_or(volume);
        } else {
            error(&s, place, "a sound is a name or an object");
        }
        static const std::set<std::string> modes{"NOWAIT", "WAIT", "LOOP"};
        static const std::set<std::string> volumes{"LOUD", "HIGH", "NORMAL", "QUIET", "SUBTLE"};
        if (!modes.count(mode)) warn(&s, place, "sound mode \"" + mode + "\" plays as NOWAIT");
        if (!volumes.count(volume)) warn(&s, place, "sound volume \"" + volume + "\" plays as NORMAL");
        if (!knownSounds_.count(name)) warn(&s, place, "unknown sound \"" + name + "\"");
        r->setString("SoundName", name);
        r->setString("SoundMode", mode);
        r->setString("SoundVolume", volume);
        if (s.isObject()) applyOmit(s, r, place);
        return r;
    }

    void emitTexts(const std::string& name, const Json& doc) {
        for (const std::string& loc : sceneLocales_) {
            PlistDict table;
            for (const auto& [key, t] : texts_[loc]) table.set(key, t);
            auto bytes = PlistValue(std::move(table)).toBinary();
            if (!bytes) {
                error(&doc, "", "the " + loc + " texts cannot be written");
                continue;
            }
            emit(name + "-" + loc + ".dat", Utility::writeGameData(Utility::kGameDataIdentifier, Data(std::move(*bytes))),
                 &doc, "");
        }
    }

    // ------------------------------------------------------------ game.json

    std::optional<PlistValue> plist(const Json& v, const std::string& place) {
        switch (v.type()) {
        case Json::Type::Null: error(&v, place, "a property list holds no null"); return std::nullopt;
        case Json::Type::Bool: return PlistValue(v.boolValue());
        case Json::Type::Number:
            // Whole numbers beyond 64 bits stay reals rather than wrap.
            if (v.isInteger() && v.number() >= -9223372036854775808.0 && v.number() < 9223372036854775808.0)
                return PlistValue(static_cast<long long>(v.number()));
            return PlistValue(v.number());
        case Json::Type::String: return PlistValue(v.string());
        case Json::Type::Array: {
            PlistValue::Array a;
            for (size_t i = 0; i < v.items().size(); ++i) {
                auto item = plist(v.items()[i], place + "[" + std::to_string(i) + "]");
                if (!item) return std::nullopt;
                a.push_back(std::move(*item));
            }
            return PlistValue(std::move(a));
        }
        case Json::Type::Object: {
            PlistDict d;
            for (const auto& [k, m] : v.members()) {
                auto item = plist(m, place + "." + k);
                if (!item) return std::nullopt;
                d.set(k, std::move(*item));
            }
            return PlistValue(std::move(d));
        }
        }
        return std::nullopt;
    }

    Data xml(const PlistValue& v) {
        std::optional<std::string> text = v.toXml();
        return text ? Data::fromString(*text) : Data();
    }

    void emitInfo(const Json* info) {
        PlistValue value = PlistValue(PlistDict{});
        if (info) {
            auto v = plist(*info, "info");
            if (!v) return;
            if (!v->isDict()) return error(info, "info", "\"info\" must be an object");
            value = std::move(*v);
        } else {
            PlistDict d;
            d.set("UIInterfaceOrientation", "UIInterfaceOrientationLandscapeRight");
            value = PlistValue(std::move(d));
        }
        emit("Info.plist", xml(value), info, "info");
    }

    void readGame() {
        file_ = "game.json";
        locales_ = {"French"};
        std::string path = Paths::join(dir_, file_);
        if (!Paths::fileExists(path)) {
            emitLocalizations(nullptr);
            return;
        }
        std::string err;
        std::optional<std::string> text = readText(path);
        std::optional<Json> doc = text ? Json::parse(*text, &err) : std::nullopt;
        if (!doc) {
            out_.errors.push_back(file_ + ": " + (text ? err : "cannot be read"));
            return;
        }
        if (!doc->isObject()) return error(&*doc, "", "the description is an object");
        if (const Json* list = doc->find("locales")) {
            locales_.clear();
            if (!list->isArray()) error(list, "locales", "\"locales\" must be a list of names");
            else
                for (const Json& loc : list->items()) {
                    if (!loc.isString() || !Paths::isSafeName(loc.string())) error(&loc, "locales", "a locale is a plain name");
                    else if (std::find(locales_.begin(), locales_.end(), loc.string()) != locales_.end())
                        error(&loc, "locales", "locale \"" + loc.string() + "\" given twice");
                    else locales_.push_back(loc.string());
                }
            if (locales_.empty()) locales_ = {"French"};
        }
        // Sounds first: the scenes' lines are checked against them.
        eachItem(*doc, "sounds", "", [&](const Json& s, const std::string& at) { emitSound(s, at); });
        emitLocalizations(&*doc);
        if (const Json* info = doc->find("info")) emitInfo(info);
        emitStrings(*doc);
        eachItem(*doc, "data", "", [&](const Json& d, const std::string& at) { emitData(d, at); });
        eachItem(*doc, "movies", "", [&](const Json& m, const std::string& at) { emitMovie(m, at); });
        if (const Json* settings = doc->find("settings")) emitSettings(*settings);
    }

    // The game's own settings, read by the puzzles: "GameSettings.plist".
    void emitSettings(const Json& settings) {
        if (!settings.isObject()) return error(&settings, "settings", "\"settings\" must be an object");
        PlistDict d;
        for (const auto& [key, value] : settings.members()) {
            const std::string place = "settings." + key;
            if (key == "CashMachineCode") {
                const bool digits = value.isString() && value.string().size() == 4 &&
                                    std::all_of(value.string().begin(), value.string().end(),
                                                [](char c) { return c >= '0' && c <= '9'; });
                if (!digits) return error(&value, place, "the code is a string of exactly four decimal digits");
                d.set(key, value.string());
            } else {
                warn(&value, place, "unknown setting \"" + key + "\" is left out");
            }
        }
        emit("GameSettings.plist", xml(PlistValue(std::move(d))), &settings, "settings");
    }

    // A placeholder movie "<name>.mp4" at the bundle root.
    void emitMovie(const Json& m, const std::string& at) {
        auto name = string(m, "name", at);
        if (!name || !Paths::isSafeName(*name)) return error(&m, at, "a movie needs a plain \"name\"");
        MovieSpec spec;
        spec.seconds = number(m, "seconds", 12, at);
        spec.fps = static_cast<int>(integer(m, "fps", 15, at, 1, 60));
        spec.tone = number(m, "tone", 110, at);
        if (!(spec.seconds > 0 && spec.seconds <= 60)) return error(m.find("seconds"), at, "a movie lasts 0 to 60 seconds");
        if (const Json* c = m.find("background"))
            if (auto color = this->color(c, at + ".background")) spec.background = *color;
        std::string why;
        std::optional<Data> bytes = ContentMovie::encode(spec, &why);
        if (!bytes) return error(&m, at, why);
        emit(*name + ".mp4", std::move(*bytes), &m, at);
    }

    void emitLocalizations(const Json* doc) {
        std::optional<std::string> fixed;
        if (doc) fixed = string(*doc, "defaultLocale", "defaultLocale");
        for (const std::string& loc : locales_) {
            PlistDict d;
            d.set("defaultLocale", fixed.value_or(loc));
            emit(loc + ".lproj/defaultLocale.strings", xml(PlistValue(std::move(d))), doc, "locales");
        }
    }

    void emitStrings(const Json& doc) {
        const Json* tables = doc.find("strings");
        if (!tables) return;
        if (!tables->isObject()) return error(tables, "strings", "\"strings\" must be an object of tables");
        std::map<std::string, PlistDict> byLocale;
        for (const auto& [table, entries] : tables->members()) {
            std::string place = "strings." + table;
            if (!entries.isObject()) {
                error(&entries, place, "a string table is an object of texts");
                continue;
            }
            std::map<std::string, PlistDict> tableByLocale;
            for (const auto& [key, t] : entries.members()) {
                for (const std::string& loc : locales_) {
                    const Json* v = t.isString() ? &t : (t.isObject() ? t.find(loc) : nullptr);
                    if (!t.isString() && !t.isObject()) {
                        error(&t, place + "." + key, "a text is a string or an object of texts by locale");
                        break;
                    }
                    if (!v) warn(&t, place + "." + key, "no " + loc + " text");
                    else if (!v->isString()) error(v, place + "." + key, "a text is a string");
                    else tableByLocale[loc].set(key, v->string());
                }
            }
            for (const std::string& loc : locales_) byLocale[loc].set(table, PlistValue(std::move(tableByLocale[loc])));
        }
        for (const std::string& loc : locales_)
            emit("localizedStrings." + loc, xml(PlistValue(std::move(byLocale[loc]))), tables, "strings");
    }

    void emitData(const Json& d, const std::string& at) {
        auto name = string(d, "name", at);
        if (!name) return error(&d, at, "a data file needs a \"name\"");
        if (const Json* v = d.find("plist")) {
            auto value = plist(*v, at + ".plist");
            if (!value) return;
            // A game-data file is a container of a binary property list; other
            // names get the property list as it is.
            if (name->size() > 4 && name->compare(name->size() - 4, 4, ".dat") == 0) {
                auto bytes = value->toBinary();
                if (!bytes) return error(v, at, "the property list cannot be written");
                emit(*name, Utility::writeGameData(Utility::kGameDataIdentifier, Data(std::move(*bytes))), &d, at);
            } else {
                emit(*name, xml(*value), &d, at);
            }
        } else if (const Json* pic = d.find("picture")) {
            // A picture the engine opens by name (the start-up picture).
            auto pixels = picture(*pic, at + ".picture");
            if (!pixels) return;
            emit(*name, Image::encodePNG(pixels->rgba.data(), pixels->width, pixels->height, !opaque(*pixels)), &d, at);
        } else if (auto text = string(d, "text", at)) {
            emit(*name, Data::fromString(*text), &d, at);
        } else if (auto from = string(d, "file", at)) {
            if (!isSafeRelativePath(*from)) return error(d.find("file"), at, "\"" + *from + "\" lies outside the description folder");
            Data bytes = Data::mapFile(Paths::join(dir_, *from));
            if (bytes.isNull()) return error(d.find("file"), at, "cannot read \"" + *from + "\"");
            emit(*name, Data(bytes.bytes(), bytes.length()), &d, at);
        } else {
            error(&d, at, "a data file has \"plist\", \"picture\", \"text\" or \"file\"");
        }
    }

    // Voices of a tune: each a string of steps apart by spaces, a note name,
    // "-" for a rest or "." to hold the note before.
    bool tune(const Json& voices, const std::string& at, std::vector<std::vector<double>>& out) {
        if (!voices.isArray() || voices.items().empty()) {
            error(&voices, at, "\"voices\" is a list of strings of notes");
            return false;
        }
        for (const Json& v : voices.items()) {
            if (!v.isString()) {
                error(&v, at, "a voice is a string of notes");
                return false;
            }
            std::vector<double>& voice = out.emplace_back();
            std::string_view rest = v.string();
            while (!rest.empty()) {
                const size_t space = rest.find(' ');
                const std::string_view note = rest.substr(0, space);
                rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
                if (note.empty()) continue;
                if (note == "-") {
                    voice.push_back(0);
                } else if (note == ".") {
                    voice.push_back(SoundSpec::kHeldNote);
                } else if (auto f = noteFrequency(note)) {
                    voice.push_back(*f);
                } else {
                    error(&v, at, "\"" + std::string(note) + "\" is no note (A4, C#5, Bb3, - or .)");
                    return false;
                }
            }
            if (voice.empty()) {
                error(&v, at, "a voice without notes");
                return false;
            }
        }
        return true;
    }

    void emitSound(const Json& s, const std::string& at) {
        auto name = string(s, "name", at);
        if (!name) return error(&s, at, "a sound needs a \"name\"");
        std::string type = string(s, "type", at).value_or("wav");
        if (type != "wav" && type != "caf") return error(s.find("type"), at, "a sound is wav or caf");
        SoundSpec spec;
        spec.frequency = number(s, "tone", 440, at);
        spec.seconds = number(s, "seconds", 0.5, at);
        spec.rate = static_cast<int>(integer(s, "rate", 22050, at, 1000, 192000));
        spec.channels = static_cast<int>(integer(s, "channels", 1, at, 1, 2));
        spec.volume = number(s, "volume", 0.5, at);
        if (spec.seconds < 0 || spec.seconds > 600) return error(&s, at, "a sound lasts 0 to 600 seconds");
        if (const Json* voices = s.find("voices")) {
            if (!tune(*voices, at + ".voices", spec.voices)) return;
            spec.step = number(s, "step", 0.25, at);
            if (!(spec.step >= 0.01 && spec.step <= 10)) return error(s.find("step"), at, "a step lasts 0.01 to 10 seconds");
            size_t steps = 0;
            for (const auto& voice : spec.voices) steps = std::max(steps, voice.size());
            if (double(steps) * spec.step > 600) return error(voices, at, "a sound lasts 0 to 600 seconds");
        }
        std::vector<int16_t> samples = synthesize(spec);
        emit(*name + "." + type, type == "wav" ? wavFile(samples, spec.rate, spec.channels)
                                                : cafFile(samples, spec.rate, spec.channels),
             &s, at);
        knownSounds_.insert(baseName(*name));
        // Music is looked for in the bundle root only.
        if (name->find('/') == std::string::npos) musicTracks_.insert(lowerCase(*name));
    }

    std::string dir_;
    ContentBundle& out_;
    std::string file_;
    std::vector<std::string> locales_;
    std::set<std::string> knownSounds_;
    std::set<std::string> musicTracks_;  // lower case

    // Per archive.
    std::vector<Ref<ArchiveRecord>> arena_;
    std::map<std::string, Texture> textures_;
    std::vector<NodeEntry> nodes_;
    std::vector<PendingReference> pending_;
    std::map<std::string, std::map<std::string, std::string>> texts_;
    std::map<std::string, std::string> keyOwners_;
    std::set<std::string> customAnswers_;                                  // CUSTOM keys the dialogues answer
    std::vector<std::pair<std::string, std::string>> customRedirections_;  // key, place
    std::vector<std::string> sceneLocales_;
    ArchiveRecord* scene_ = nullptr;
    ArchiveRecord* camera_ = nullptr;
    bool plainKeyConditions_ = false;
    std::string lookupZone_;  // the lookup zone whose actions are being read
};

}  // namespace

namespace ContentCompiler {

ContentBundle compile(const std::string& descriptionDir) {
    ContentBundle out;
    if (!Paths::directoryExists(descriptionDir)) {
        out.errors.push_back(descriptionDir + ": no such folder");
        return out;
    }
    Compiler(descriptionDir, out).run();
    if (!out.ok()) out.files.clear();
    return out;
}

bool write(const ContentBundle& bundle, const std::string& outDir, std::string* error) {
    if (!bundle.ok()) {
        if (error) *error = "the description has errors";
        return false;
    }
    for (const auto& [path, bytes] : bundle.files) {
        std::string full = Paths::join(outDir, path);
        size_t slash = full.rfind('/');
        if (slash != std::string::npos && !Paths::makeDirectories(full.substr(0, slash))) {
            if (error) *error = "cannot create the folder of " + full;
            return false;
        }
        if (!Paths::writeFileAtomically(full, bytes.bytes(), bytes.length())) {
            if (error) *error = "cannot write " + full;
            return false;
        }
    }
    return true;
}

}  // namespace ContentCompiler
