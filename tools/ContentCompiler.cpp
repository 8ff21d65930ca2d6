/*
 * Turns a description folder into a bundle held in memory, then writes that bundle to disk.
 * compile() lends its bundle to a Compiler, whose run() handles game.json, then the node archives,
 * then the scene archives, and ends with a check across them. Shared state such as file_, arena_
 * and textures_ describes the archive in hand, and beginArchive() must reset it before each one.
 * The typed readers record a bad value as an error and carry on with a fallback or nothing, so one
 * run can report many faults. A single error empties the bundle, and write() refuses it.
 */
#include "tools/ContentCompiler.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/Utility.h"
#include "platform/Paths.h"
#include "tools/ContentCompilerImpl.h"

namespace ContentCompiler {

namespace {

// Copies the bytes into a string, so the text stays valid once the mapping in d is gone.
std::optional<std::string> readText(const std::string& path) {
    Data d = Data::mapFile(path);
    if (d.isNull()) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(d.bytes()), d.length());
}

// A folder that cannot be opened gives an empty list, which is what makes nodes/ and scenes/
// optional.
std::vector<std::string> jsonFilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            // The suffix is cut off, so "hall.json" gives "hall". A file called just ".json" has
            // no name left and is skipped.
            if (n.size() > 5 && n.compare(n.size() - 5, 5, ".json") == 0) names.push_back(n.substr(0, n.size() - 5));
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());  // the same order on every machine
    return names;
}

}  // namespace

// Tests the parts between slashes one by one: "data/a.txt" checks "data", then "a.txt", and
// returns true at the last part. A doubled or trailing slash yields an empty part, which is tested
// like the others.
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

std::string lowerCase(std::string s) {
    // std::tolower is undefined for negative values, and a plain char above 127 may be negative,
    // hence the cast to unsigned char.
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

Data gameData(Data payload) { return Utility::writeGameData(Utility::kGameDataIdentifier, payload); }

// ------------------------------------------------------------ the passes

void Compiler::run() {
    // Must come first: it settles locales_ and emits the sounds before a scene is compiled.
    readGame();
    for (const std::string& name : jsonFilesIn(Paths::join(dir_, "nodes"))) compileArchiveFile("nodes", name, false);
    for (const std::string& name : jsonFilesIn(Paths::join(dir_, "scenes"))) compileArchiveFile("scenes", name, true);
    // The default is made only when no earlier pass produced this path, be it from "info" or from
    // a data file of that name.
    if (!out_.files.count("Info.plist")) emitInfo(nullptr);
    // Runs after the last scene because beginArchive() keeps customAnswers_ and
    // customRedirections_, which gather over all archives.
    checkCustomRedirections();
}

// Textures, node entries, scene_ and camera_ hold raw pointers to records owned by arena_, and
// pending_ points into the previous document. They are cleared together so that none outlives what
// it points to.
void Compiler::beginArchive(const std::string& folder, const std::string& name) {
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

// The description file_ names, parsed; nothing (with the refusal) when it cannot be read or parsed.
std::optional<Json> Compiler::readDescription() {
    std::string why;
    std::optional<std::string> text = readText(Paths::join(dir_, file_));
    std::optional<Json> doc = text ? Json::parse(*text, &why) : std::nullopt;
    if (!doc) {
        // Written without error() because there is no parsed value to take a line from; a parse
        // failure brings the parser's own message in why.
        out_.errors.push_back(file_ + ": " + (text ? why : "cannot be read"));
        return std::nullopt;
    }
    if (!doc->isObject()) {
        error(&*doc, "", "the description is an object");
        return std::nullopt;
    }
    return doc;
}

// The steps depend on each other: textures are defined before the records are built, and
// references are resolved before archiving, so the archive holds the finished records. doc must
// live until resolveReferences() returns, since pending entries keep pointers into it.
void Compiler::compileArchiveFile(const std::string& folder, const std::string& name, bool isScene) {
    beginArchive(folder, name);
    std::optional<Json> doc = readDescription();
    if (!doc) return;
    if (!Paths::isSafeName(name)) return error(&*doc, "", "archive name \"" + name + "\" is no file name");
    readTextures(*doc);
    if (isScene) checkDialogScene(name, *doc);
    const Object* root = isScene ? sceneRecord(*doc) : nodeArchiveRoot(*doc);
    // Comes before the test of root, so references are still processed when building the root
    // failed.
    resolveReferences();
    if (!root) return;
    std::optional<Data> archive = KeyedArchiver::archivedDataWithRootObject(root);
    if (!archive) return error(&*doc, "", "the archive cannot be written");
    // Both folders write to the bundle root: nodes/hall.json and scenes/hall.json would both make
    // "hall.dat", and emit() refuses the second.
    emit(name + ".dat", gameData(*archive), &*doc, "");
    if (isScene) emitTexts(name, *doc);
}

// ------------------------------------------------------------ refusals

std::string Compiler::where(const Json* at, const std::string& place) const {
    // Builds for example "scenes/hall.json:12: layers[0]". The line is left out without a value or
    // a positive line number, and the place when it is empty.
    std::string s = file_;
    if (at && at->line() > 0) s += ":" + std::to_string(at->line());
    if (!place.empty()) s += ": " + place;
    return s;
}

// Only records the fault; the caller has to return or choose a fallback itself.
void Compiler::error(const Json* at, const std::string& place, const std::string& what) {
    out_.errors.push_back(where(at, place) + ": " + what);
}

void Compiler::warn(const Json* at, const std::string& place, const std::string& what) {
    out_.warnings.push_back(where(at, place) + ": " + what);
}

// The single way into out_.files for the code here. The first file to claim a path keeps it, and a
// later one becomes an error instead of replacing it.
void Compiler::emit(const std::string& path, Data bytes, const Json* at, const std::string& place) {
    if (!isSafeRelativePath(path)) return error(at, place, "file name \"" + path + "\" leaves the bundle");
    if (out_.files.count(path)) return error(at, place, "file \"" + path + "\" is made twice");
    out_.files.emplace(path, std::move(bytes));
}

// ------------------------------------------------------------ typed reads

// The member when it is there and of its kind; refused (and nothing) when of another.
const Json* Compiler::typed(const Json& obj, const char* key, const std::string& place, bool (Json::*kind)() const,
                            const char* what) {
    // A null result means either absent or of the wrong kind, but only the second adds an error.
    // Callers can therefore treat both alike and use their fallback.
    const Json* v = obj.find(key);
    if (v && !(v->*kind)()) {
        error(v, place, std::string("\"") + key + "\" must be " + what);
        return nullptr;
    }
    return v;
}

double Compiler::number(const Json& obj, const char* key, double fallback, const std::string& place) {
    const Json* v = typed(obj, key, place, &Json::isNumber, "a number");
    return v ? v->number() : fallback;
}

bool Compiler::boolean(const Json& obj, const char* key, bool fallback, const std::string& place) {
    const Json* v = typed(obj, key, place, &Json::isBool, "true or false");
    return v ? v->boolValue() : fallback;
}

std::optional<std::string> Compiler::string(const Json& obj, const char* key, const std::string& place) {
    const Json* v = typed(obj, key, place, &Json::isString, "a string");
    if (!v) return std::nullopt;
    return v->string();
}

// A whole number within [lo, hi].
int64_t Compiler::integer(const Json& obj, const char* key, int64_t fallback, const std::string& place, int64_t lo,
                          int64_t hi) {
    const Json* v = obj.find(key);
    if (!v) return fallback;
    // The kind, whole-number and range tests all precede the cast below. With a range of 1 to 60,
    // 15.0 passes, while 15.5 and 61 are refused and give the fallback.
    if (!v->isNumber() || v->number() != std::floor(v->number()) || v->number() < double(lo) || v->number() > double(hi)) {
        error(v, place, std::string("\"") + key + "\" must be a whole number from " + std::to_string(lo) + " to " +
                            std::to_string(hi));
        return fallback;
    }
    return static_cast<int64_t>(v->number());
}

// [a, b] (or one number for both when `single` allows it).
std::pair<double, double> Compiler::pair(const Json& obj, const char* key, std::pair<double, double> fallback,
                                         const std::string& place, bool single) {
    const Json* v = obj.find(key);
    if (!v) return fallback;
    // With single set, a plain 2 means {2, 2}; otherwise a lone number is refused below.
    if (single && v->isNumber()) return {v->number(), v->number()};
    if (!v->isArray() || v->items().size() != 2 || !v->items()[0].isNumber() || !v->items()[1].isNumber()) {
        error(v, place, std::string("\"") + key + "\" must be two numbers");
        return fallback;
    }
    return {v->items()[0].number(), v->items()[1].number()};
}

// A list of n numbers, or nothing (with an error) when it is not one.
std::optional<std::vector<double>> Compiler::numbers(const Json* v, size_t n, const std::string& place, const char* what) {
    // Unlike the readers that take a key, a missing value is an error here, so callers with an
    // optional list must test for it first.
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

std::optional<Rgba8> Compiler::color(const Json* v, const std::string& place) {
    if (!v || !v->isArray() || (v->items().size() != 3 && v->items().size() != 4)) {
        error(v, place, "a colour is [r, g, b] or [r, g, b, a]");
        return std::nullopt;
    }
    // Alpha starts at 255, so [255, 0, 0] is fully opaque red.
    uint8_t c[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < v->items().size(); ++i) {
        const Json& item = v->items()[i];
        // The range is tested before rounding: 254.6 becomes 255, but 255.4 is refused. The
        // rounded value thus fits a byte.
        if (!item.isNumber() || item.number() < 0 || item.number() > 255) {
            error(&item, place, "colour channels lie in 0 ... 255");
            return std::nullopt;
        }
        c[i] = static_cast<uint8_t>(std::lround(item.number()));
    }
    return Rgba8{c[0], c[1], c[2], c[3]};
}

bool Compiler::object(const Json& v, const std::string& place, const char* refusal) {
    if (v.isObject()) return true;
    error(&v, place, refusal);
    return false;
}

const Json& Compiler::emptyObject() {
    // Built once and kept for the whole run, so callers may hold the reference.
    static const Json empty = *Json::parse("{}", nullptr);
    return empty;
}

std::optional<std::string> Compiler::ident(const Json& desc, const char* key, const std::string& place,
                                           std::set<std::string>& seen, const char* what) {
    std::optional<std::string> id = string(desc, key, place);
    if (!id || id->empty()) {
        // Absent and empty idents get their own messages. A value of the wrong kind gets none
        // here, because string() has already reported it.
        if (!desc.find(key)) error(&desc, place, std::string(what) + " needs an \"" + key + "\"");
        else if (id) error(desc.find(key), place, std::string(what) + " ident is empty");
        return std::nullopt;
    }
    // insert() both tests and records the ident, so the caller must pass the same set for all
    // idents that have to differ.
    if (!seen.insert(*id).second) {
        error(desc.find(key), place, std::string("duplicate ") + what + " ident \"" + *id + "\"");
        return std::nullopt;
    }
    return id;
}

// ------------------------------------------------------------ records

ArchiveRecord* Compiler::make(std::vector<std::string> hierarchy) {
    // arena_ owns the record; the returned pointer is good until the next beginArchive().
    arena_.push_back(makeRef<ArchiveRecord>(std::move(hierarchy)));
    return arena_.back().get();
}

// "omit": keys written by default that a fixture wants left out.
void Compiler::applyOmit(const Json& desc, ArchiveRecord* record, const std::string& place) {
    // Call this after the default keys are written: a key not yet present only draws a warning and
    // would then be written anyway.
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

ContentBundle compile(const std::string& descriptionDir) {
    ContentBundle out;
    if (!Paths::directoryExists(descriptionDir)) {
        out.errors.push_back(descriptionDir + ": no such folder");
        return out;
    }
    Compiler(descriptionDir, out).run();
    // Clears even the files that compiled well, so no partial bundle gets out; errors and warnings
    // stay for the caller.
    if (!out.ok()) out.files.clear();
    return out;
}

bool write(const ContentBundle& bundle, const std::string& outDir, std::string* error) {
    if (!bundle.ok()) {
        if (error) *error = "the description has errors";
        return false;
    }
    // Files go out one by one in path order, and the first failure ends the loop, leaving those
    // already written in place.
    for (const auto& [path, bytes] : bundle.files) {
        std::string full = Paths::join(outDir, path);
        // A path such as "a/b.txt" needs its folder first, so everything before the last slash is
        // created.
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
