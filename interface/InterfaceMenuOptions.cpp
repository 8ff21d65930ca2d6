// The options panel: music and sound switches, and the way back to the main menu.

#include "interface/InterfaceMenu.h"

#include <optional>
#include <string>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "game/GameEngine_Menu.h"
#include "render/TEString.h"
#include "render/TEView.h"
#include "render/TileStringEngine.h"
#include "scene/TERenderMesh.h"
#include "scene/TERenderNode.h"

namespace {

// Builds, fades and clears the options panel and answers its taps. Nothing about the switches is
// kept here: optionsLoad reads the two volumes from the sound engine, and a tap reads the volume
// again, sets the opposite state, updates the mark and has the settings saved. The shared panel
// code calls optionsLoad first, optionsFadeOut while the panel is closing and optionsUnload to
// remove its views and strings. Quitting goes through an alert, whose yes answer sets a flag and
// closes the menu. The mesh getters at the end serve other panels.
constexpr int kViewMusicMark = 83;
constexpr int kViewSoundMark = 85;
constexpr int kViewMusic = 86;
constexpr int kViewSound = 88;
constexpr int kViewQuit = 89;
// Strings and views are numbered apart: 83 is the sound label here and the music mark above.
constexpr int kStringMusic = 81;
constexpr int kStringSound = 83;
constexpr int kStringQuit = 84;
constexpr float kFade = 0.2f;
// The size of each rect also becomes the size of the view in makeView, so changing it alters the
// tap area as well as the art.
constexpr CGRect kSwitchArt{{308, 692}, {41, 41}};
constexpr CGRect kMarkArt{{390, 692}, {41, 41}};
constexpr CGRect kQuitArt{{308, 650}, {41, 41}};

// The panel's views and strings, in the order they are made.
constexpr int kViews[] = {kViewMusic, kViewMusicMark, kViewSound, kViewSoundMark, kViewQuit};
// optionsFadeOut and optionsUnload walk these two tables. Whatever optionsLoad makes must be
// listed here too, or it stays behind when the panel goes.
constexpr int kStrings[] = {kStringMusic, kStringSound, kStringQuit};

SoundEngine* sounds() {
    GameEngine* engine = GameEngine::instance();
    return engine ? engine->soundEngine() : nullptr;
}

TEView* view(int ident) {
    GameEngine* engine = GameEngine::instance();
    return engine ? engine->viewWithIdent(ident) : nullptr;
}

// A 41-point square centred on the position; a mark starts hidden at alpha 0
// when its setting is off and takes no touch.
void makeView(int ident, CGPoint position, CGRect art, bool touch, bool shown) {
    GameEngine* engine = GameEngine::instance();
    TEView* v = engine ? engine->allocViewWithIdent(ident) : nullptr;
    if (!v) return;
    v->setAnchor(1);
    v->setPosition(position);
    v->setSize(art.size);
    v->setTextureMapping(art);
    v->setRollover(touch);
    v->setEnabled(touch);
    v->setAlpha(0);
    // A mark hidden here keeps alpha 0, which is why showMark has to change both the alpha and the
    // hidden flag.
    v->setHidden(!shown);
    if (shown) v->alphaTo(1, 1, 0, kFade, nullptr, nullptr);
}

void makeLabel(int ident, CGPoint position, const char* key) {
    TileStringEngine* strings = TileStringEngine::getInstance();
    if (!strings) return;
    TEString* s = strings->allocString(ident, TileStringEngine::kDefaultFontName, 16, 200, 1);
    if (!s) return;
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    // A missing text still gives a label, only an empty one, so fading and unloading need no
    // special case.
    const std::optional<std::string> text = flow ? flow->localizedMenuString(key) : std::nullopt;
    s->setAnchor(4);
    s->setPosition(position);
    s->setRenderOutline(true);
    s->setRenderShadow(false);
    s->setString(text.value_or(""));
    s->setAlpha(0);
    s->setHidden(false);
    s->alphaTo(1, 1, 0, kFade, nullptr, nullptr);
}

void showMark(int ident, bool on) {
    TEView* mark = view(ident);
    if (!mark) return;
    // Shown at once, without a fade: the tap is the answer.
    mark->alphaTo(on ? 1.0f : 0.0f, 1, 0, 0, nullptr, nullptr);
    mark->setAlpha(on ? 1 : 0);
    mark->setHidden(!on);
}

// Art the menu lends out, found by name in the interface tree.
TERenderMesh* interfaceMesh(TERenderNode* root, const char* name) {
    // Null when there is no tree, no node of that name, or a node that is not a TERenderMesh.
    return root ? dynamic_cast<TERenderMesh*>(root->firstChildMeshNamed(name)) : nullptr;
}

}  // namespace

void InterfaceMenu::optionsLoad() {
    SoundEngine* s = sounds();
    // Any volume other than 0 counts as on; without a sound engine both marks start hidden.
    const bool music = s && s->mainVolumeMusic() != 0;
    const bool sound = s && s->mainVolumeSound() != 0;
    makeView(kViewMusic, {290, 250}, kSwitchArt, true, true);
    makeView(kViewMusicMark, {290, 250}, kMarkArt, false, music);
    makeLabel(kStringMusic, {75, 250}, "MenuOptionsMusic");
    makeView(kViewSound, {290, 210}, kSwitchArt, true, true);
    makeView(kViewSoundMark, {290, 210}, kMarkArt, false, sound);
    makeLabel(kStringSound, {75, 210}, "MenuOptionsSound");
    makeView(kViewQuit, {290, 130}, kQuitArt, true, true);
    makeLabel(kStringQuit, {75, 130}, "MenuOptionsQuit");
}

void InterfaceMenu::optionsUnload() {
    if (TileStringEngine* strings = TileStringEngine::getInstance())
        for (int ident : kStrings) strings->releaseString(ident);
    if (GameEngine* engine = GameEngine::instance())
        for (int ident : kViews) engine->removeViewWithIdent(ident);
}

// Only starts the fade; the objects stay until optionsUnload. kFade equals the 0.2 seconds of the
// cover in fadeOutCurrentMenu, so change them together.
void InterfaceMenu::optionsFadeOut() {
    if (TileStringEngine* strings = TileStringEngine::getInstance())
        for (int ident : kStrings)
            if (TEString* s = strings->stringWithIdent(ident)) s->alphaTo(0, 1, 0, kFade, nullptr, nullptr);
    for (int ident : kViews)
        if (TEView* v = view(ident)) v->alphaTo(0, 1, 0, kFade, nullptr, nullptr);
}

bool InterfaceMenu::optionsViewTouchUpInside(TEView* tapped) {
    if (!tapped) return false;
    SoundEngine* s = sounds();
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    switch (tapped->ident()) {
        case kViewMusic: {
            // A tap turns any volume into 0 and 0 into full: 0.4 becomes 0, and the next tap gives
            // 1, not 0.4 again.
            const bool on = !(s && s->mainVolumeMusic() != 0);
            if (s) s->setMainVolumeMusic(on ? 1.0f : 0.0f);
            showMark(kViewMusicMark, on);
            if (flow) {
                flow->saveSettings();
                // Music is refreshed only when switched on, after the new volume is set.
                if (on) flow->refreshMusic();
            }
            return true;
        }
        case kViewSound: {
            const bool on = !(s && s->mainVolumeSound() != 0);
            if (s) s->setMainVolumeSound(on ? 1.0f : 0.0f);
            showMark(kViewSoundMark, on);
            if (flow) flow->saveSettings();
            return true;
        }
        case kViewQuit: goBackToMainMenu(); return true;
        // The marks are made disabled; should a tap on one arrive all the same, it is taken
        // without changing anything.
        case kViewMusicMark:
        case kViewSoundMark: return true;
        default: return false;
    }
}

void InterfaceMenu::goBackToMainMenu() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    AlertView* alert = flow ? flow->interfaceAlertView() : nullptr;
    if (!alert) return;
    // The flow needs no test of its own here: an alert can only have come from one.
    const std::optional<std::string> text = flow->localizedMenuString("AlertGoBackToMainMenu");
    alert->showWithType(1, text.value_or(""), this, ::selector(&InterfaceMenu::goBackToMainMenuAnswerYes), nullptr,
                        nullptr);
}

void InterfaceMenu::goBackToMainMenuAnswerYes(Object*) { goBackToMainMenuYes(); }

void InterfaceMenu::goBackToMainMenuYes() {
    // Set before closeMenu, so that the closing already finds it.
    triggerGoBackToMainMenu_ = true;
    closeMenu();
}

// The in-game panels never draw the flags; the main menu's language page borrows them.
TERenderMesh* InterfaceMenu::nodeFlagFrench() const { return interfaceMesh(root_.get(), "FlagFrench"); }
TERenderMesh* InterfaceMenu::nodeFlagEnglish() const { return interfaceMesh(root_.get(), "FlagEnglish"); }
TERenderMesh* InterfaceMenu::nodeFlagHighlight() const { return interfaceMesh(root_.get(), "FlagHighlight"); }
// The save slots panel draws with the meshes from here down. Each call searches the tree again and
// may give null, so callers test the result.
TERenderMesh* InterfaceMenu::nodeSlotShotFrame() const { return interfaceMesh(root_.get(), "SlotShotFrame"); }
TERenderMesh* InterfaceMenu::nodeSlotShotEmpty() const { return interfaceMesh(root_.get(), "SlotShotEmpty"); }
TERenderMesh* InterfaceMenu::nodeSlotHighlight() const { return interfaceMesh(root_.get(), "SlotHighlight"); }
TERenderMesh* InterfaceMenu::nodeIconTimer() const { return interfaceMesh(root_.get(), "IconTimer"); }
