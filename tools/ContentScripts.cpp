// The checks of what the actions say: conditions, the runner's commands,
// animation specs, the phone's scripts, the item lookups and the dialogue
// scenes; what could never work is refused, what looks wrong is warned of.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "interface/InventoryItem.h"
#include "platform/Ascii.h"
#include "tools/ContentCompilerImpl.h"

namespace ContentCompiler {

namespace {


// Each KEY=VALUE piece of a "KEY=VALUE,..." text, in order, until `f`
// answers true.
template <class F>
void eachPair(const std::string& text, F f) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string piece = text.substr(start, end - start);
        const size_t eq = piece.find('=');
        if (eq != std::string::npos && f(piece.substr(0, eq), piece.substr(eq + 1))) return;
        start = end + 1;
    }
}

// The value of `key` in a "KEY=VALUE,..." text, when it is there.
std::optional<std::string> commandValue(const std::string& text, const std::string& key) {
    std::optional<std::string> found;
    eachPair(text, [&](const std::string& k, const std::string& v) {
        if (k == key) found = v;
        return found.has_value();
    });
    return found;
}

// The GOTO values of a list of actions' "do" strings (the runner reads the
// key without regard to case).
std::vector<std::string> gotoValues(const Json* actions) {
    std::vector<std::string> found;
    if (!actions || !actions->isArray()) return found;
    for (const Json& a : actions->items()) {
        const Json* d = a.isObject() ? a.find("do") : nullptr;
        if (!d || !d->isString()) continue;
        eachPair(d->string(), [&](const std::string& k, const std::string& v) {
            if (equalsIgnoringAsciiCase(k, "GOTO")) found.push_back(v);
            return false;
        });
    }
    return found;
}

// A finite decimal number and nothing else: "12", "-3.5", ".5".
bool plainNumber(const std::string& text) {
    size_t i = text.size() && (text[0] == '-' || text[0] == '+') ? 1 : 0, digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i]))) ++digits;
        else if (text[i] == '.' && !point) point = true;
        else return false;
    }
    return digits > 0;
}

// The leading decimal number of a command's value, as the runner reads it
// ("2.5s" is 2.5; no digits read as 0).
double leadingNumber(const std::string& text) {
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

}  // namespace

ArchiveRecord* Compiler::condition(const std::string& content) {
    ArchiveRecord* c = make({"TECondition"});
    if (scene_) c->setObject("ConditionScene", scene_);
    c->setString("ConditionContent", content);
    return c;
}

// A "MUSIC" command names a track at the bundle root (any case), or "CURRENT".
void Compiler::checkMusic(const Json* at, const std::string& piece, const std::string& place) {
    const size_t equals = piece.find('=');
    if (lowerCase(piece.substr(0, equals)) != "music") return;
    const std::string value = piece.substr(equals + 1);
    const std::string track = value.substr(0, value.find('#'));
    if (track != "CURRENT" && !musicTracks_.count(lowerCase(track)))
        warn(at, place, "unknown music \"" + track + "\"");
}

// A "GAMEOVER" command names one of the five endings; any other plays as "JAIL".
void Compiler::checkGameOver(const Json* at, const std::string& piece, const std::string& place) {
    const size_t equals = piece.find('=');
    if (lowerCase(piece.substr(0, equals)) != "gameover") return;
    const std::string kind = piece.substr(equals + 1);
    static const std::set<std::string> kinds = {"JAIL", "KILLED", "DEAD", "END", "ENDTUTORIAL"};
    if (!kinds.count(kind)) warn(at, place, "game-over kind \"" + kind + "\" plays as JAIL");
}

// Conditions that could never mean what they say.
void Compiler::checkCondition(const Json* at, const std::string& content, const std::string& place) {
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
void Compiler::checkPhoneAction(const std::string& zoneName, const Json& a, const std::string& at, size_t& messages) {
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

std::optional<ArchiveRecord*> Compiler::conditionMember(const Json& desc, const char* key, const std::string& place) {
    std::optional<std::string> text = string(desc, key, place);
    if (!text) return std::nullopt;
    // The lookup zones' conditions are plain keys ("PaperCode,FRONT"), never tested.
    if (!(plainKeyConditions_ && std::string_view(key) == "if")) checkCondition(desc.find(key), *text, place);
    else checkLookupKey(desc.find(key), *text, place);
    return condition(*text);
}

void Compiler::checkItemName(const Json* at, const std::string& name, const std::string& place, const std::string& key) {
    if (!inventoryItemIndex(name)) error(at, place, key + ": \"" + name + "\" is not an inventory item");
}

// The item lookups find their action by item names: a misspelt one is never found.
void Compiler::checkLookupKey(const Json* at, const std::string& key, const std::string& place) {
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

// A picture scene ("Dialog" + ident) carries its picture as the root's
// first child and offers at most 20 questions; the synonym table's
// redirections are checked once every scene is read.
void Compiler::checkDialogScene(const std::string& name, const Json& doc) {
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

void Compiler::checkCustomRedirections() {
    for (const auto& [key, place] : customRedirections_)
        if (!customAnswers_.count(key))
            out_.warnings.push_back(place + ": no dialogue's \"_CUSTOM\" action answers CUSTOM=" + key);
}

// The runner reads a camera spec as "OFFSET=x" or "OFFSET=x:y" (the same
// for ZOOM); a mesh spec as "Mesh#animation" on a direct child of the root.
void Compiler::checkAnimation(const Json* at, const std::string& spec, const std::string& place,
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

// The exit overlay shows a hotspot only through a zone linked to it whose
// action leads out by a GOTO beginning with the hotspot's name, its own or
// that of an "_AUTO" follow-up: a hotspot no such GOTO can reach is refused.
void Compiler::checkExitHotspots(const Json& doc) {
    const Json* scripts = doc.find("scripts");
    const std::vector<std::string> followUps =
        gotoValues(scripts && scripts->isObject() ? scripts->find("_AUTO") : nullptr);
    const Json* zones = doc.find("zones");
    eachItem(doc, "exits", "", [&](const Json& e, const std::string& at) {
        const Json* name = e.find("name");
        if (!name || !name->isString()) return;
        const std::string& exit = name->string();
        auto leads = [&](const std::vector<std::string>& gotos) {
            for (const std::string& g : gotos)
                if (g.compare(0, exit.size(), exit) == 0) return true;
            return false;
        };
        bool linked = false, reached = false;
        if (zones && zones->isArray())
            for (const Json& z : zones->items()) {
                const Json* link = z.isObject() ? z.find("exit") : nullptr;
                if (!link || !link->isString() || link->string() != exit) continue;
                linked = true;
                reached = reached || leads(gotoValues(z.find("actions")));
            }
        if (linked && !reached) reached = leads(followUps);
        if (!reached)
            error(name, at, "exit hotspot \"" + exit + "\": no GOTO of a zone linked to it" +
                                (linked ? " (nor of \"_AUTO\")" : "") + " begins with its name, so it is never shown");
    });
}

// The runner's commands in an action's "do": what would quietly do
// nothing, or hold the player for good, is refused.
void Compiler::checkCommands(const Json* at, const std::string& content, const std::string& place,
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

}  // namespace ContentCompiler
