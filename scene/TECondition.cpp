/*
 * Splits a condition text once, when it is decoded, and answers tests, assignments and command
 * lookups from the resulting pieces. split() marks the command keys and notes whether the whole
 * text was well formed. evaluate() and apply() work on the variable pieces through the current
 * variable store, while action() and runnerCommand() search by key and need neither store nor
 * scene. After unload() the pieces remain, but variables are no longer read or written.
 */
#include "scene/TECondition.h"

#include "platform/Ascii.h"

#include <array>

#include "scene/BackReference.h"
#include "scene/SceneArchive.h"
#include "scene/SceneVariables.h"
#include "scene/TEAction.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"

namespace {

// In the order the command test checks them.
constexpr std::array<std::string_view, 17> kCommandKeys = {
    "MUSIC",       "MOVIE",   "ITEM",             "GOTO",   "GAMEOVER", "DIALOG",
    "DIALOGWAIT",  "WAIT",    "EXITDIALOG",       "RANDOMDIALOG",       "NOCHARACTER",
    "NOBLUR",      "CROWBAR", "CELLPHONEMESSAGE", "CUSTOM", "ITUNES",   "TOUCH",
};

}  // namespace

void registerConditionArchiveClass(ClassRegistry& registry) { registry.registerClass<TECondition>("TECondition"); }

TECondition::~TECondition() { unload(); }

bool TECondition::initWithCoder(KeyedUnarchiver& coder) {
    // Scenes are archived records; a string or collection in its place is no scene.
    scene_ = coder.decodeObjectOfClass<Coding>("ConditionScene");
    if (auto* scene = dynamic_cast<TEScene*>(scene_.get()))
        scene_ = TEScene::backReference(Ref<TEScene>(scene));
    // A zone or an action there is held like a back reference of its class:
    // one read whole for this field would be held only by its own records.
    else if (auto* zone = dynamic_cast<TEZone*>(scene_.get()))
        scene_ = BackReferences<TEZone>::accept(Ref<TEZone>(zone));
    else if (auto* action = dynamic_cast<TEAction*>(scene_.get()))
        scene_ = BackReferences<TEAction>::accept(Ref<TEAction>(action));
    content_ = coder.decodeStringIfPresent("ConditionContent");
    split();
    return true;
}

void TECondition::unload() { scene_.reset(); }

void TECondition::split() {
    pieces_.clear();
    wellFormed_ = content_.has_value();
    if (!content_) return;
    std::string_view rest = *content_;
    while (true) {
        size_t comma = rest.find(',');
        std::string_view piece = rest.substr(0, comma);
        size_t equals = piece.find('=');
        // An empty text or a trailing comma yields a piece without "=" and so spoils the whole;
        // "A=1=2" does too, while "=1" passes with an empty key.
        if (equals == std::string_view::npos || piece.find('=', equals + 1) != std::string_view::npos) {
            // Only the flag changes and the loop goes on: "A=1,B" still keeps A for apply() and
            // action(), though evaluate() will say false.
            wellFormed_ = false;
        } else {
            Piece p{std::string(piece.substr(0, equals)), std::string(piece.substr(equals + 1)), false};
            p.command = specialKey(p.key);
            pieces_.push_back(std::move(p));
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

bool TECondition::specialKey(std::string_view key) {
    for (std::string_view command : kCommandKeys)
        if (equalsIgnoringAsciiCase(key, command)) return true;
    return false;
}

bool TECondition::evaluate() const {
    if (!wellFormed_) return false;
    SceneVariables* store = SceneVariables::current();
    for (const Piece& p : pieces_) {
        if (p.command) continue;
        // Without its scene the condition sees no variables at all, not even "0".
        if (!scene_) return false;
        // Without a store each variable counts as "0". The comparison is of text, so "1" and "01"
        // differ.
        if (store ? store->variableValueString(p.key) != p.value : p.value != "0") return false;
    }
    return true;
}

void TECondition::apply() const {
    SceneVariables* store = SceneVariables::current();
    if (!scene_ || !store) return;
    // Does not ask for a well-formed whole. With a repeated key the last value is the one stored
    // last.
    for (const Piece& p : pieces_)
        if (!p.command) store->setVariable(p.key, p.value);
}

std::optional<std::string> TECondition::action(std::string_view key) const {
    for (const Piece& p : pieces_)
        if (equalsIgnoringAsciiCase(p.key, key)) return p.value;
    return std::nullopt;
}

std::optional<TECondition::Command> TECondition::runnerCommand() const {
    // This order decides, not the order in the text: "DIALOG=x,ITEM=y" gives the ITEM command.
    static constexpr std::string_view kOrder[] = {"CELLPHONEMESSAGE", "ITEM", "MOVIE", "WAIT",
                                                  "GAMEOVER",         "GOTO", "DIALOG", "ITUNES"};
    for (std::string_view key : kOrder)
        if (std::optional<std::string> value = action(key)) return Command{std::string(key), std::move(*value)};
    return std::nullopt;
}
