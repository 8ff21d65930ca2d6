// The game variables, the inventory and character orders and the misc data.

#include <algorithm>
#include <climits>

#include "game/GameEngine_Menu.h"

namespace {

// The order getters return references, so they need an empty list that outlives the call.
const std::vector<std::string> kNoNames;

// Decimal integer prefix, saturating at the int range.
int integerValue(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    // At most one sign is taken, and the index steps past it after the comparison. "-12abc" gives
    // -12, while "abc" and "" give 0.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + (s[i] - '0');
        // Tested after each digit, so the long long cannot overflow however long the text is.
        // "-2147483648" also leaves here, since its digits exceed INT_MAX, and INT_MIN is its
        // exact value.
        if (value > INT_MAX) return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

// Case-sensitive prefix test; a name shorter than four characters does not match.
bool isItemVariable(const std::string& name) { return name.compare(0, 4, "Item") == 0; }

void removeAll(std::vector<std::string>& names, const std::string& name) {
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
}

}  // namespace

// Creates the four containers anew, dropping their old contents. Until this has run once, the
// setters here do nothing and the getters return defaults. The reserved sizes are not limits.
void GameEngine_Menu::resetGameState() {
    playTime_ = 0;
    playTimeLastReading_ = 0;
    variables_.emplace().reserve(100);
    miscDataDictionary_.emplace().reserve(10);
    inventoryItemOrderArray_.emplace().reserve(27);
    characterInfoOrderArray_.emplace().reserve(22);
    previousSceneName_.reset();
    sceneName_.clear();
    clearRestoredCamera();
    sceneToResume_.clear();
    // The inventory strip must not stay scrolled into items that are gone.
    if (interfaceMenu_) interfaceMenu_->resetItemOffset();
}

// An unset variable reads "0", the same as one set to zero.
std::string GameEngine_Menu::variableValueString(const std::string& name) const {
    if (!variables_ || name.empty()) return "0";
    auto it = variables_->find(name);
    return it == variables_->end() ? "0" : it->second;
}

int GameEngine_Menu::variableValueInteger(const std::string& name) const {
    return integerValue(variableValueString(name));
}

// Any nonzero number is true, negatives included. Asking for false therefore succeeds for an unset
// variable and for text without a leading number.
bool GameEngine_Menu::variable(const std::string& name, bool equalsBoolean) const {
    return (variableValueInteger(name) != 0) == equalsBoolean;
}

void GameEngine_Menu::setVariable(const std::string& name, const std::string& value) {
    if (!variables_ || name.empty()) return;
    // Must be read before the write below, or no change would ever be seen. An item going from 0
    // to 1 is appended to the order, and from 1 to 0 it is removed. From 2 to 3 it moves to the
    // end, while writing 2 again keeps its place.
    int before = variableValueInteger(name);
    (*variables_)[name] = value;
    int after = integerValue(value);
    if (!isItemVariable(name) || before == after) return;
    removeAll(*inventoryItemOrderArray_, name);
    if (after != 0) inventoryItemOrderArray_->push_back(name);
}

void GameEngine_Menu::setVariable(const std::string& name, int value) { setVariable(name, std::to_string(value)); }

// No value removes the variable; an empty string is stored as it is.
void GameEngine_Menu::setVariableValueString(const std::string& name, const std::optional<std::string>& value) {
    if (value)
        setVariable(name, *value);
    else
        removeVariable(name);
}

void GameEngine_Menu::removeVariable(const std::string& name) {
    if (!variables_ || name.empty()) return;
    variables_->erase(name);
    // An item that reads 0 is not held, so the menu must not list it.
    removeAll(*inventoryItemOrderArray_, name);
}

// Returns copies, so later changes do not reach the snapshot.
GameVariablesSnapshot GameEngine_Menu::allVariables() const {
    if (!variables_) return {};
    return {*variables_, *inventoryItemOrderArray_};
}

// Both parts are replaced together, so the order list fits the values again. Variables set since
// the snapshot disappear, while misc data and met characters stay.
void GameEngine_Menu::restorVariablesFrom(const GameVariablesSnapshot& snapshot) {
    if (!variables_) return;
    *variables_ = snapshot.variables;
    *inventoryItemOrderArray_ = snapshot.inventoryItemOrder;
}

const std::vector<std::string>& GameEngine_Menu::inventoryItemOrderArray() const {
    return inventoryItemOrderArray_ ? *inventoryItemOrderArray_ : kNoNames;
}

const std::vector<std::string>& GameEngine_Menu::characterInfoOrderArray() const {
    return characterInfoOrderArray_ ? *characterInfoOrderArray_ : kNoNames;
}

void GameEngine_Menu::dialogWithCharacter(const std::string& name) {
    if (!characterInfoOrderArray_ || name.empty()) return;
    std::vector<std::string>& met = *characterInfoOrderArray_;
    // A repeated meeting keeps the character's first position.
    if (std::find(met.begin(), met.end(), name) == met.end()) met.push_back(name);
}

Data GameEngine_Menu::miscDataForKey(const std::string& key) const {
    if (!miscDataDictionary_) return {};
    const PlistValue* value = miscDataDictionary_->find(key);
    // A missing key and a value of another kind both give a default Data.
    return value && value->isData() ? value->dataValue() : Data();
}

void GameEngine_Menu::setMiscData(const Data& data, const std::string& key) {
    if (!miscDataDictionary_) return;
    // Storing null data is the same as removing the key.
    if (data.isNull())
        miscDataDictionary_->erase(key);
    else
        miscDataDictionary_->set(key, PlistValue(data));
}

void GameEngine_Menu::removeMiscDataForKey(const std::string& key) {
    if (miscDataDictionary_) miscDataDictionary_->erase(key);
}
