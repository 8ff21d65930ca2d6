// game.json: the locales, Info.plist, string tables, data files, sounds,
// movies and the game's settings.

#include <algorithm>

#include "platform/Image.h"
#include "platform/Paths.h"
#include "tools/ContentCompilerImpl.h"
#include "tools/ContentMovie.h"

namespace ContentCompiler {

// Converts recursively, extending the place on the way down, as in "info.fonts[2]". One item that
// cannot be converted makes the whole value nothing, and its error is already recorded, so callers
// just return.
std::optional<PlistValue> Compiler::plist(const Json& v, const std::string& place) {
    switch (v.type()) {
    case Json::Type::Null: error(&v, place, "a property list holds no null"); return std::nullopt;
    case Json::Type::Bool: return PlistValue(v.boolValue());
    // The upper bound is 2^63, one more than a signed 64-bit integer can hold, so it is excluded;
    // the lower bound fits exactly and is allowed. 3.5 fails isInteger() and stays a real.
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

Data Compiler::xml(const PlistValue& v) {
    std::optional<std::string> text = v.toXml();
    return text ? Data::fromString(*text) : Data();
}

// A given "info" is used exactly as it stands: the default orientation is not merged into it. Null
// asks for the default dictionary with that one key.
void Compiler::emitInfo(const Json* info) {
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

// Order matters: locales_ is settled before the localizations are emitted, and file_ is set first
// because readDescription() and all messages use it.
void Compiler::readGame() {
    file_ = "game.json";
    locales_ = {"French"};
    if (!Paths::fileExists(Paths::join(dir_, file_))) {
        // Without game.json the localizations are still made, for the default locale alone.
        emitLocalizations(nullptr);
        return;
    }
    std::optional<Json> doc = readDescription();
    if (!doc) return;
    if (const Json* list = doc->find("locales")) {
        // A given list replaces the default rather than adding to it.
        locales_.clear();
        if (!list->isArray()) error(list, "locales", "\"locales\" must be a list of names");
        else
            for (const Json& loc : list->items()) {
                // A bad or repeated name is reported and skipped, so the rest of the list is still
                // checked and locales_ holds no duplicates.
                if (!loc.isString() || !Paths::isSafeName(loc.string())) error(&loc, "locales", "a locale is a plain name");
                else if (std::find(locales_.begin(), locales_.end(), loc.string()) != locales_.end())
                    error(&loc, "locales", "locale \"" + loc.string() + "\" given twice");
                else locales_.push_back(loc.string());
            }
        // An empty list, or one with no usable name, falls back to the default, so later passes
        // find at least one locale.
        if (locales_.empty()) locales_ = {"French"};
    }
    // Sounds first: the scenes' lines are checked against them.
    eachItem(*doc, "sounds", "", [&](const Json& s, const std::string& at) { emitSound(s, at); });
    emitLocalizations(&*doc);
    // When "info" is absent nothing is emitted here; run() adds the default at its end.
    if (const Json* info = doc->find("info")) emitInfo(info);
    emitStrings(*doc);
    eachItem(*doc, "data", "", [&](const Json& d, const std::string& at) { emitData(d, at); });
    eachItem(*doc, "movies", "", [&](const Json& m, const std::string& at) { emitMovie(m, at); });
    if (const Json* settings = doc->find("settings")) emitSettings(*settings);
}

// The game's own settings, read by the puzzles: "GameSettings.plist".
void Compiler::emitSettings(const Json& settings) {
    if (!settings.isObject()) return error(&settings, "settings", "\"settings\" must be an object");
    PlistDict d;
    for (const auto& [key, value] : settings.members()) {
        const std::string place = "settings." + key;
        if (key == "CashMachineCode") {
            // The code must be a JSON string, which keeps leading zeros: "0427" passes, while the
            // number 427 and the string "427" are refused.
            const bool digits = value.isString() && value.string().size() == 4 &&
                                std::all_of(value.string().begin(), value.string().end(),
                                            [](char c) { return c >= '0' && c <= '9'; });
            if (!digits) return error(&value, place, "the code is a string of exactly four decimal digits");
            d.set(key, value.string());
        } else {
            // Only a warning: the compile goes on and the key does not reach the file.
            warn(&value, place, "unknown setting \"" + key + "\" is left out");
        }
    }
    // An empty "settings" object still produces the file, with an empty dictionary.
    emit("GameSettings.plist", xml(PlistValue(std::move(d))), &settings, "settings");
}

// A placeholder movie "<name>.mp4" at the bundle root.
void Compiler::emitMovie(const Json& m, const std::string& at) {
    auto name = string(m, "name", at);
    if (!name || !Paths::isSafeName(*name)) return error(&m, at, "a movie needs a plain \"name\"");
    MovieSpec spec;
    spec.seconds = number(m, "seconds", 12, at);
    // The lower limit of 1 keeps the frame rate from being zero; a refused value falls back to 15,
    // with the error recorded.
    spec.fps = static_cast<int>(integer(m, "fps", 15, at, 1, 60));
    spec.tone = number(m, "tone", 110, at);
    // Zero is refused and exactly 60 is accepted. Written as a negated range, the test also
    // refuses a NaN, which fails both comparisons.
    if (!(spec.seconds > 0 && spec.seconds <= 60)) return error(m.find("seconds"), at, "a movie lasts 0 to 60 seconds");
    // A refused colour leaves the default background of MovieSpec in place. The call needs this->
    // because the new variable color hides the method in its own initializer.
    if (const Json* c = m.find("background"))
        if (auto color = this->color(c, at + ".background")) spec.background = *color;
    std::string why;
    std::optional<Data> bytes = ContentMovie::encode(spec, &why);
    if (!bytes) return error(&m, at, why);
    emit(*name + ".mp4", std::move(*bytes), &m, at);
}

// The content comes from the first of "plist", "picture", "text" and "file" that is found, in that
// order; further ones are ignored. The name may contain folders, since emit() checks it as a
// relative path.
void Compiler::emitData(const Json& d, const std::string& at) {
    auto name = string(d, "name", at);
    if (!name) return error(&d, at, "a data file needs a \"name\"");
    // Once this member exists the other kinds are not tried, even if its conversion fails.
    if (const Json* v = d.find("plist")) {
        auto value = plist(*v, at + ".plist");
        if (!value) return;
        // A game-data file is a container of a binary property list; other
        // names get the property list as it is.
        if (name->size() > 4 && name->compare(name->size() - 4, 4, ".dat") == 0) {
            auto bytes = value->toBinary();
            if (!bytes) return error(v, at, "the property list cannot be written");
            emit(*name, gameData(Data(std::move(*bytes))), &d, at);
        } else {
            emit(*name, xml(*value), &d, at);
        }
    } else if (const Json* pic = d.find("picture")) {
        // A picture the engine opens by name (the start-up picture).
        auto pixels = picture(*pic, at + ".picture");
        // No error is added here, as the entry simply ends when picture() gives nothing.
        if (!pixels) return;
        emit(*name, Image::encodePNG(pixels->rgba.data(), pixels->width, pixels->height, !opaque(*pixels)), &d, at);
    } else if (auto text = string(d, "text", at)) {
        emit(*name, Data::fromString(*text), &d, at);
    } else if (auto from = string(d, "file", at)) {
        // The source path gets the same test that emit() applies to the target name, before it is
        // joined to the description folder and read.
        if (!isSafeRelativePath(*from)) return error(d.find("file"), at, "\"" + *from + "\" lies outside the description folder");
        Data bytes = Data::mapFile(Paths::join(dir_, *from));
        if (bytes.isNull()) return error(d.find("file"), at, "cannot read \"" + *from + "\"");
        emit(*name, Data(bytes.bytes(), bytes.length()), &d, at);
    } else {
        error(&d, at, "a data file has \"plist\", \"picture\", \"text\" or \"file\"");
    }
}

}  // namespace ContentCompiler
