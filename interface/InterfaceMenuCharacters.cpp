// The character pages: the portraits of the characters met, and their texts.

#include <algorithm>
#include <cmath>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceMenu.h"
#include "platform/TextCase.h"
#include "render/TEString.h"
#include "render/TileStringEngine.h"
#include "scene/TEAction.h"
#include "scene/TEAnchor.h"
#include "scene/TECondition.h"
#include "scene/TEMesh.h"
#include "scene/TERenderMesh.h"
#include "scene/TEZone.h"

namespace {

// Filter for the saved order: charactersLoad skips an entry that isn't listed here. Each name must
// also match a child node of the "MenuInfo" scene exactly, since the same string is used for the
// node lookup.
constexpr const char* kCharacters[] = {
    "Varer",    "Anna",      "Felicity", "Stranger", "Don",          "Todd",   "Vuzirer",   "HotdogMan",
    "Maid",     "Jeweller",  "Customer", "Psycho",   "Receptionist", "Bum",    "Secretary", "Guard",
    "BusDriver", "OldLady",  "Tony",     "Hippie",   "Nathaly",      "Employee"};
constexpr size_t kMaxNodes = std::size(kCharacters);

// Ident shared by charactersLoad, menuInfoRefreshStrings, charactersFadeOut and charactersUnload
// to reach the one description string.
constexpr int kStringDescription = 54;
constexpr int kSoundSelect = 3;
constexpr float kFade = 0.2f;
constexpr float kGlide = 0.5f;
constexpr int kEaseOut = 3;

// The content rectangle and the strip's layout.
constexpr float kContentX = 37, kContentY = 78, kContentW = 307, kContentH = 213;
// kSpacing equals kPortrait, so neighbours touch without a gap. Positions step by kSpacing while
// the scroll limit in menuInfoTouchEndedCancel multiplies kPortrait, so changing one alone would
// shift where the strip stops on the right.
constexpr float kMargin = 8, kRowY = 91, kPortrait = 80, kSpacing = 80;

bool known(const std::string& name) {
    return std::find(std::begin(kCharacters), std::end(kCharacters), name) != std::end(kCharacters);
}

// Does nothing for a null node, a node that isn't a TERenderMesh, or one without a current mesh.
// Only the mesh current at the time of the call is changed.
void setMeshAlpha(TERenderNode* node, uint8_t alpha) {
    auto* mesh = dynamic_cast<TERenderMesh*>(node);
    if (TEMesh* frame = mesh ? mesh->currentMesh() : nullptr) frame->setAlpha(alpha);
}

// Gives 0 when there is no mesh to ask, so charactersRender treats such a node as hidden.
uint8_t meshAlpha(const TERenderNode* node) {
    auto* mesh = dynamic_cast<const TERenderMesh*>(node);
    TEMesh* frame = mesh ? mesh->currentMesh() : nullptr;
    return frame ? frame->alpha() : 0;
}

}  // namespace

// The portrait row with the same gap below as above: 2 * (91 - 78) + 80 = 106 high, so y runs from
// 78 to 184. Touches must begin inside it to scroll or select.
CGRect InterfaceMenu::menuInfoCharacterRect() {
    return CGRectMake(kContentX, kContentY, kContentW, 2 * (kRowY - kContentY) + kPortrait);
}

// Floored so portraits stay on whole units while the offset glides. Index 2 at offset -30 lands at
// x = -30 + 37 + 8 + 160 = 175.
CGPoint InterfaceMenu::menuInfoCharacterPosition(uint32_t index, float offset) {
    return {std::floor(offset + kContentX + kMargin + kSpacing * static_cast<float>(index)), kRowY};
}

// Tests against the anchors as charactersUpdate last placed them, not against the current offset.
// Height is checked only through the strip, so a tap just above or below a portrait still counts.
// Both edges are inclusive and the lower index wins: at offset 0 with widths of 80, x = 125
// belongs to portrait 0, and x = 40 lies in the margin and gives kNoCharacter.
uint32_t InterfaceMenu::menuInfoCharacterUnderLocation(CGPoint p) const {
    const CGRect strip = menuInfoCharacterRect();
    if (!CGRectContainsPointInclusive(strip, p)) return kNoCharacter;
    for (size_t i = 0; i < menuInfoNodes_.size(); ++i) {
        const TEAnchor* anchor = menuInfoNodes_[i]->anchor();
        if (!anchor) continue;
        const float x = anchor->position().x;
        if (p.x >= x && p.x <= x + anchor->size().width) return static_cast<uint32_t>(i);
    }
    return kNoCharacter;
}

std::string InterfaceMenu::upperCased(const std::string& text) { return upperCase(text); }

std::string InterfaceMenu::menuInfoBoxText(const std::optional<std::string>& name,
                                           const std::optional<std::string>& info) {
    // Both missing (no character met): the box stays empty.
    if (!name && !info) return "";
    return name.value_or("") + " - " + info.value_or("");
}

std::optional<std::string> InterfaceMenu::menuInfoString(const std::string& key,
                                                         const std::optional<std::string>& character,
                                                         bool uppercase) const {
    if (!character) return std::nullopt;
    if (menuInfo_) {
        for (const Ref<TEZone>& zone : menuInfo_->zones()) {
            if (!zone || zone->localizedName() != *character) continue;
            for (const Ref<TEAction>& action : zone->actions()) {
                if (!action || action->dialogLines().empty() || !action->dialogLines().front()) continue;
                const TECondition* condition = action->condition();
                if (!condition || condition->content() != key) continue;
                const std::string text = action->dialogLines().front()->localizedDialog();
                return uppercase ? upperCased(text) : text;
            }
            // Only the first zone with the character's name is searched.
            break;
        }
    }
    return std::string("??");
}

// Replacing the whole timing drops a running glide, so the next update can't carry the strip away
// from the given value.
void InterfaceMenu::menuInfoStopOffset(float value) {
    menuInfoOffset_ = KtTiming{};
    menuInfoOffset_.value = {value, 0, 0};
}

// Builds the strip from the scene and the saved order, then selects the first portrait. The node
// pointers kept here are plain ones into the scene, so they are valid only while menuInfo_ holds
// it.
void InterfaceMenu::charactersLoad() {
    if (menuInfo_) menuInfo_->unload();
    menuInfo_ = TEScene::sceneNamed("MenuInfo");
    menuInfoNodes_.clear();
    menuInfoHighlight_ = nullptr;
    TERenderNode* root = menuInfo_ ? menuInfo_->rootNode() : nullptr;
    if (root) {
        const CGPoint centre{GameEngine::screenWidth() / 2, GameEngine::screenHeight() / 2};
        for (const auto& child : root->childs()) {
            if (!child) continue;
            // A node without an anchor would be skipped by both the placing and the hit test, so
            // it gets one of portrait size. The centre is only a starting point: charactersUpdate
            // moves the strip's nodes.
            if (!child->anchor()) {
                auto anchor = makeRef<TEAnchor>();
                anchor->setSize({kPortrait, kPortrait});
                anchor->setAnchor({0, 0});
                anchor->setPosition(centre);
                child->setAnchor(anchor);
            }
            auto* mesh = dynamic_cast<TERenderMesh*>(child.get());
            if (TEMesh* frame = mesh ? mesh->currentMesh() : nullptr) frame->setOpaque(false);
        }
        menuInfoHighlight_ = dynamic_cast<TERenderMesh*>(root->firstChildMeshNamed("Highlight"));
        if (GameEngine_Menu* flow = GameEngine_Menu::instance()) {
            for (const std::string& name : flow->characterInfoOrderArray()) {
                if (!known(name)) continue;
                TERenderNode* node = root->firstChildNamed(name);
                // A damaged saved order may name a character twice: it is shown once.
                if (!node || node == menuInfoHighlight_ ||
                    std::find(menuInfoNodes_.begin(), menuInfoNodes_.end(), node) != menuInfoNodes_.end())
                    continue;
                if (menuInfoNodes_.size() >= kMaxNodes) break;
                // Inserting at the front reverses the saved order: A, B, C is shown as C, B, A,
                // and the last entry becomes the one selected at first.
                menuInfoNodes_.insert(menuInfoNodes_.begin(), node);
            }
        }
    }
    if (TileStringEngine* strings = TileStringEngine::getInstance()) {
        if (TEString* s = strings->allocString(kStringDescription, TileStringEngine::kDefaultFontName, 16, 260, 6)) {
            s->setAnchor(6);
            s->setPosition({61, 280});
            s->setRenderOutline(true);
            s->setRenderShadow(false);
            s->setHidden(true);
        }
    }
    menuInfoTouch_ = nullptr;
    menuInfoStopOffset(0);
    menuInfoSelectedCharacter_ = 0;
    // Must come last: it reads the selected index and the node list, and looks up the description
    // string allocated above.
    menuInfoRefreshStrings();
}

// The node pointers are dropped before the scene they point into is released.
void InterfaceMenu::charactersUnload() {
    if (TileStringEngine* strings = TileStringEngine::getInstance()) strings->releaseString(kStringDescription);
    menuInfoHighlight_ = nullptr;
    menuInfoNodes_.clear();
    if (menuInfo_) menuInfo_->unload();
    menuInfo_ = nullptr;
    menuInfoTouch_ = nullptr;
    menuInfoStopOffset(0);
}

void InterfaceMenu::charactersFadeOut() {
    if (TileStringEngine* strings = TileStringEngine::getInstance())
        if (TEString* s = strings->stringWithIdent(kStringDescription)) s->alphaTo(0, 1, 0, kFade, nullptr, nullptr);
}

void InterfaceMenu::menuInfoRefreshStrings() {
    std::optional<std::string> name;
    // With an empty strip index 0 is out of range, the name stays unset, and both the box and the
    // description become empty.
    if (menuInfoSelectedCharacter_ < menuInfoNodes_.size()) name = menuInfoNodes_[menuInfoSelectedCharacter_]->name();
    menuInfoBoxString_ = menuInfoBoxText(menuInfoString("_NAME", name, true), menuInfoString("_INFO", name, true));
    TileStringEngine* strings = TileStringEngine::getInstance();
    if (!strings) return;
    setPanelBoxString(menuInfoBoxString_);
    if (TEString* s = strings->stringWithIdent(kStringDescription)) {
        s->setString(menuInfoString("_DESC", name, false).value_or(""));
        // Starting from 0 makes the new text fade in on every selection, whatever alpha the
        // previous fade had reached.
        s->setAlpha(0);
        s->setHidden(false);
        s->alphaTo(1, 1, 0, kFade, nullptr, nullptr);
    }
}

void InterfaceMenu::charactersUpdate(TEMeshBatch*, TEMeshBatch*) {
    menuInfoOffset_.update(GameEngine::deltaTime());
    const float o = menuInfoOffset_.value.x;
    // Hidden first, so it stays hidden when no portrait matches the selection, as with an empty
    // strip.
    setMeshAlpha(menuInfoHighlight_, 0);
    const CGRect content = CGRectMake(kContentX, kContentY, kContentW, kContentH);
    for (size_t i = 0; i < menuInfoNodes_.size(); ++i) {
        TERenderNode* node = menuInfoNodes_[i];
        const CGPoint p = menuInfoCharacterPosition(static_cast<uint32_t>(i), o);
        if (i == menuInfoSelectedCharacter_ && menuInfoHighlight_) {
            if (TEAnchor* a = menuInfoHighlight_->anchor()) a->setPosition(p);
            setMeshAlpha(menuInfoHighlight_, 255);
        }
        TEAnchor* anchor = node->anchor();
        if (!anchor) continue;
        anchor->setPosition(p);
        const CGRect box = CGRectMake(p.x, p.y, anchor->size().width, anchor->size().height);
        // Alpha serves as the visibility flag charactersRender reads. At offset -109 portrait 0
        // spans -64 to 16, left of the content edge at 37, and is hidden; portrait 1 spans 16 to
        // 96 and is shown.
        setMeshAlpha(node, CGRectIntersectsRect(box, content) ? 255 : 0);
    }
}

void InterfaceMenu::charactersRender() {
    // Drawn before the portraits, so the highlight lies beneath them.
    if (menuInfoHighlight_ && meshAlpha(menuInfoHighlight_) != 0) menuInfoHighlight_->render();
    for (TERenderNode* node : menuInfoNodes_)
        if (meshAlpha(node) != 0) node->render();
}

// One touch at a time drives the strip; later ones are ignored until menuInfoTouchEndedCancel
// clears it.
void InterfaceMenu::charactersTouchesBegan(const TouchSet& touches, Event*) {
    if (menuInfoTouch_) return;
    GameEngine* engine = GameEngine::instance();
    if (!engine) return;
    const CGRect strip = menuInfoCharacterRect();
    for (const Ref<Touch>& touch : touches) {
        if (!touch) continue;
        const CGPoint p = engine->locationInGLView(touch.get());
        if (!CGRectContainsPointInclusive(strip, p)) continue;
        menuInfoTouch_ = touch;
        // The glide stops where it is.
        menuInfoStopOffset(menuInfoOffset_.value.x);
        return;
    }
}

// The offset isn't limited during a drag, so the strip can be pulled past its ends; the release
// brings it back.
void InterfaceMenu::charactersTouchesMoved(const TouchSet& touches, Event*) {
    GameEngine* engine = GameEngine::instance();
    if (!menuInfoTouch_ || !engine || !touchSetContains(touches, menuInfoTouch_.get())) return;
    const float dx = engine->locationInGLView(menuInfoTouch_.get()).x -
                     engine->previousLocationInGLView(menuInfoTouch_.get()).x;
    menuInfoStopOffset(menuInfoOffset_.value.x + dx);
}

void InterfaceMenu::charactersTouchesEnded(const TouchSet& touches, Event*) {
    if (menuInfoTouch_ && touchSetContains(touches, menuInfoTouch_.get())) menuInfoTouchEndedCancel(false);
}

void InterfaceMenu::charactersTouchesCancelled(const TouchSet& touches, Event*) {
    if (menuInfoTouch_ && touchSetContains(touches, menuInfoTouch_.get())) menuInfoTouchEndedCancel(true);
}

// Needs menuInfoTouch_ to be set, which both callers check. A single tap selects, a quick release
// inside the limits glides on, and a release beyond them glides back.
void InterfaceMenu::menuInfoTouchEndedCancel(bool cancelled) {
    GameEngine* engine = GameEngine::instance();
    const float n = static_cast<float>(menuInfoNodes_.size());
    // Leftmost offset, leaving the margin after the last portrait: 5 portraits give 307 - 400 - 16
    // = -109. When all fit, as 3 do, the minimum with 0 makes both limits 0, which keeps the clamp
    // range valid and returns the strip to its start.
    const float low = std::min(kContentW - kPortrait * n - 2 * kMargin, 0.0f);
    const float offset = menuInfoOffset_.value.x;
    const float clamped = std::clamp(offset, low, 0.0f);
    if (!cancelled && menuInfoTouch_->tapCount() == 1) {
        // The point (-1, -1) lies outside the strip, so it selects nothing.
        const CGPoint p = GameEngine::touchLocation(menuInfoTouch_.get(), {-1, -1});
        const uint32_t under = menuInfoCharacterUnderLocation(p);
        // Tapping the portrait already selected neither restarts the text fade nor plays the
        // sound.
        if (under != kNoCharacter && under != menuInfoSelectedCharacter_) {
            menuInfoSelectedCharacter_ = under;
            menuInfoRefreshStrings();
            if (SoundEngine* s = engine ? engine->soundEngine() : nullptr) s->startSoundIdent(kSoundSelect);
        }
        menuInfoStopOffset(clamped);
    } else if (offset >= low && offset <= 0) {
        if (cancelled) {
            menuInfoStopOffset(offset);
        } else {
            const float dx = engine ? engine->locationInGLView(menuInfoTouch_.get()).x -
                                          engine->previousLocationInGLView(menuInfoTouch_.get()).x
                                    : 0;
            // The last movement decides: with a lower limit of -109, offset -50 and dx -8 aim for
            // -130 and glide to -109. At 4 or less the strip stays where the drag left it.
            if (std::fabs(dx) > 4)
                menuInfoOffset_.start(kEaseOut, 0, kGlide, {offset, 0, 0},
                                      {std::clamp(offset + 10 * dx, low, 0.0f), 0, 0});
        }
    } else {
        // Also taken by a cancelled touch: an offset of 30 glides back to 0.
        menuInfoOffset_.start(kEaseOut, 0, kGlide, {offset, 0, 0}, {clamped, 0, 0});
    }
    // Cleared last, since the tap count and locations above are read from it.
    menuInfoTouch_ = nullptr;
}

// The scene stays owned by this menu; the result is null after charactersUnload.
TEScene* InterfaceMenu::menuInfo() const { return menuInfo_.get(); }
