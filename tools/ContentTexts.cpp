// Texts: a scene's text tables by locale, the game's string tables and the
// localization folders.

#include <algorithm>

#include "tools/ContentCompilerImpl.h"

namespace ContentCompiler {

// Text of a record in every locale of the scene. Every record claims its
// key whether or not it has texts, so colliding keys are found either way.
void Compiler::text(const Json* value, const std::string& key, const std::string& place, bool required) {
    // The place is stored as the owner so that a later collision can name who took the key first.
    // emplace leaves an existing owner as it was.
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
            // A text of the wrong type is not stored, so a required key then also gets the "no
            // text" warning below.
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
void Compiler::reservedText(const std::string& value, const std::string& key, const Json* at, const std::string& place) {
    auto [owner, added] = keyOwners_.emplace(key, place);
    if (!added) return error(at, place, "text key \"" + key + "\" collides with " + owner->second);
    for (const std::string& loc : sceneLocales_) texts_[loc][key] = value;
}

// Writes what text() and reservedText() have gathered, so it has to run after them. Name "Intro"
// with locale "en" gives "Intro-en.dat".
void Compiler::emitTexts(const std::string& name, const Json& doc) {
    for (const std::string& loc : sceneLocales_) {
        PlistDict table;
        // Indexing creates an empty table for a locale that got no texts, so its file is still
        // written.
        for (const auto& [key, t] : texts_[loc]) table.set(key, t);
        auto bytes = PlistValue(std::move(table)).toBinary();
        if (!bytes) {
            error(&doc, "", "the " + loc + " texts cannot be written");
            // Only this locale is given up; the others are still written.
            continue;
        }
        emit(name + "-" + loc + ".dat", gameData(Data(std::move(*bytes))), &doc, "");
    }
}

// Writes one file for each of locales_, not the scene's own list. A "defaultLocale" in the
// document goes into all of them; without it, or without a document, each file names its own
// locale.
void Compiler::emitLocalizations(const Json* doc) {
    std::optional<std::string> fixed;
    if (doc) fixed = string(*doc, "defaultLocale", "defaultLocale");
    for (const std::string& loc : locales_) {
        PlistDict d;
        d.set("defaultLocale", fixed.value_or(loc));
        emit(loc + ".lproj/defaultLocale.strings", xml(PlistValue(std::move(d))), doc, "locales");
    }
}

// Turns the description's order around: it lists table, key, then locale, while the output is one
// file per locale holding all the tables.
void Compiler::emitStrings(const Json& doc) {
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
                // A string stands for every locale, and an object is asked for this one. Null then
                // means that the object lacks the locale, or that the value is neither kind, which
                // the next check reports.
                const Json* v = t.isString() ? &t : (t.isObject() ? t.find(loc) : nullptr);
                if (!t.isString() && !t.isObject()) {
                    error(&t, place + "." + key, "a text is a string or an object of texts by locale");
                    // Leaves the locale loop, so a wrong value is reported once rather than once
                    // per locale.
                    break;
                }
                if (!v) warn(&t, place + "." + key, "no " + loc + " text");
                else if (!v->isString()) error(v, place + "." + key, "a text is a string");
                else tableByLocale[loc].set(key, v->string());
            }
        }
        // Every locale gets the table, even an empty one, so a missing text costs only its key and
        // not the table.
        for (const std::string& loc : locales_) byLocale[loc].set(table, PlistValue(std::move(tableByLocale[loc])));
    }
    for (const std::string& loc : locales_)
        emit("localizedStrings." + loc, xml(PlistValue(std::move(byLocale[loc]))), tables, "strings");
}

}  // namespace ContentCompiler
