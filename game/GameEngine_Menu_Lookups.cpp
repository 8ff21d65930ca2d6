#include <string_view>
#include <vector>

#include "engine/GameEngine.h"
#include "engine/Utility.h"
#include "game/GameEngine_Menu.h"
#include "platform/Reachability.h"
#include "scene/TECondition.h"
#include "scene/TEZone.h"

namespace {

// The pieces between `separator`s, empty ones included: "a,,b" gives three.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    for (;;) {
        size_t at = text.find(separator);
        out.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return out;
        text.remove_prefix(at + 1);
    }
}

// The action's condition text, read as a plain key; nothing without one.
const std::string* keyOf(const TEAction* action) {
    const TECondition* condition = action ? action->condition() : nullptr;
    if (!condition || !condition->content()) return nullptr;
    return &*condition->content();
}

// The zone's first action with a key that `matches` (key, action) accepts.
template <class Match>
Ref<TEAction> firstKeyed(const TEZone* zone, Match matches) {
    if (!zone) return nullptr;
    for (const Ref<TEAction>& action : zone->actions())
        if (const std::string* key = keyOf(action.get()); key && matches(*key, *action)) return action;
    return nullptr;
}

std::string textOrMissing(const std::optional<std::string>& text) {
    return text.value_or(std::string(TESceneLocalization::kMissingText));
}

}  // namespace

TEZone* GameEngine_Menu::miscZoneNamed(std::string_view name) const {
    if (!miscActions_) return nullptr;
    for (const Ref<TEZone>& zone : miscActions_->zones())
        if (zone && zone->localizedName() == name) return zone.get();
    return nullptr;
}

std::optional<std::string> GameEngine_Menu::localizedMenuString(const std::string& key) {
    if (!localizedMenuStringZone_) localizedMenuStringZone_ = Ref<TEZone>(miscZoneNamed("MENU"));
    Ref<TEAction> action = firstKeyed(localizedMenuStringZone_.get(), [&](const std::string& k, const TEAction& a) {
        return k == key && !a.dialogLines().empty() && a.dialogLines().front();
    });
    if (!action) return std::nullopt;
    return action->dialogLines().front()->localizedDialog();
}

Ref<TEAction> GameEngine_Menu::itemCombine(const std::string& itemA, const std::string& itemB) const {
    return firstKeyed(miscZoneNamed("ITEMCOMBINE"), [&](const std::string& key, const TEAction&) {
        std::vector<std::string_view> items = pieces(pieces(key, ',').front(), '+');
        return items.size() == 2 &&
               ((items[0] == itemA && items[1] == itemB) || (items[0] == itemB && items[1] == itemA));
    });
}

Ref<TEAction> GameEngine_Menu::itemDescription(const std::string& item, const std::string& orientation) const {
    return firstKeyed(miscZoneNamed("ITEMACTION"), [&](const std::string& key, const TEAction&) {
        std::vector<std::string_view> p = pieces(key, ',');
        // An entry for the item alone serves every orientation.
        return p.size() == 1 ? p[0] == item : p[0] == item && p[1] == orientation;
    });
}

std::string GameEngine_Menu::localizedItemName(const std::string& item) const {
    Ref<TEAction> action =
        firstKeyed(miscZoneNamed("ITEMNAME"), [&](const std::string& key, const TEAction&) { return key == item; });
    return action ? action->localizedVerb() : std::string(TESceneLocalization::kMissingText);
}

Ref<TEAction> GameEngine_Menu::randomActionItemNoUse() const {
    TEZone* zone = miscZoneNamed("USE");
    if (!zone || zone->actions().empty()) return nullptr;
    const auto count = static_cast<unsigned>(zone->actions().size());
    return zone->actions()[Utility::randomUnsignedInteger(count - 1)];
}

// ---- Store links
//
// One request at a time: it keeps its identifier, type and not-opened
// callback while an alert waits for the player. The callback is taken out
// before it runs, so it runs once at most.

void GameEngine_Menu::launchiTunes(const std::string& identifier, unsigned type, Object* target, SEL selector) {
    StoreRequest& r = storeRequest_;
    if (r.waiting != StoreRequest::Waiting::None && r.alert) {
        // The open question keeps its own request; this one is not opened.
        performSelector(target, selector);
        return;
    }
    r.waiting = StoreRequest::Waiting::None;
    r.didNotOpen.clear();
    if (target && selector) r.didNotOpen = {target, selector};
    r.identifier = identifier;
    r.type = type;

    if (Utility::OS_isMultitaskingSupported()) return launchiTunesOpen();

    // Leaving for the store ends the game here: ask first.
    AlertView* alert = interfaceAlertView();
    if (!alert) return storeRequestDidNotOpen();
    r.waiting = StoreRequest::Waiting::Question;
    r.alert = Weak<AlertView>(alert);
    const std::string message = textOrMissing(localizedMenuString(type == 1 ? "AppStoreLink" : "iTunesLink"));
    // A refused alert answers no before this returns.
    alert->showWithType(1, message, this, ::selector(&GameEngine_Menu::launchiTunesYes),
                        ::selector(&GameEngine_Menu::launchiTunesNo), nullptr);
}

void GameEngine_Menu::launchiTunesYes(Object*) {
    if (storeRequest_.waiting != StoreRequest::Waiting::Question) return;
    storeRequest_.waiting = StoreRequest::Waiting::None;
    launchiTunesOpen();
}

void GameEngine_Menu::launchiTunesNo(Object*) {
    if (storeRequest_.waiting != StoreRequest::Waiting::Question) return;
    storeRequest_.waiting = StoreRequest::Waiting::None;
    storeRequestDidNotOpen();
}

void GameEngine_Menu::launchiTunesYesNoConnection(Object*) {
    if (storeRequest_.waiting != StoreRequest::Waiting::NoConnection) return;
    storeRequest_.waiting = StoreRequest::Waiting::None;
    storeRequestDidNotOpen();
}

void GameEngine_Menu::launchiTunesOpen() {
    StoreRequest& r = storeRequest_;
    const std::string identifier = r.identifier.value_or("");
    const unsigned type = r.type;
    r.identifier.reset();
    r.type = 0;
    GameEngine* engine = GameEngine::instance();
    if (engine && Reachability::isInternetReachable()) {
        r.didNotOpen.clear();
        engine->launchiTunes(identifier, type);
        return;
    }
    AlertView* alert = engine ? interfaceAlertView() : nullptr;
    if (!alert) return storeRequestDidNotOpen();
    r.waiting = StoreRequest::Waiting::NoConnection;
    r.alert = Weak<AlertView>(alert);
    // Refused (another alert is up), the message answers at once too, so
    // the caller is not left waiting for a page that never opens.
    const SEL1 answer = ::selector(&GameEngine_Menu::launchiTunesYesNoConnection);
    alert->showWithType(0, textOrMissing(localizedMenuString("AlertNoInternetConnection")), this, answer, answer,
                        nullptr);
}

void GameEngine_Menu::storeRequestDidNotOpen() {
    StoreRequest& r = storeRequest_;
    r.identifier.reset();
    r.type = 0;
    Callback callback = r.didNotOpen;
    r.didNotOpen.clear();
    performSelector(callback.target.get(), callback.selector);
}
