// The load menu: six save slots with their pictures and play times; a
// confirmed slot grows to full screen and that game loads.

#include <cstring>
#include <optional>

#include "engine/GameEngine.h"
#include "engine/GameEngine_Localization.h"
#include "game/GameEngine_Menu.h"
#include "game/GameInterface.h"
#include "game/TEGameStateSlotInfo.h"
#include "interface/InterfaceMenu.h"
#include "interface/InterfaceObjects.h"
#include "minigames/MiniGameMainMenu.h"
#include "platform/DateText.h"
#include "platform/GL.h"
#include "render/Renderer.h"
#include "render/TEString.h"
#include "render/TEView.h"
#include "render/TileStringEngine.h"
#include "render/TileViewEngine.h"
#include "scene/TEAnchor.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshSplit.h"
#include "scene/TESceneLocalization.h"

namespace {

constexpr float kBlurDuration = 0.6f;
constexpr float kSlotFade = 0.6f;
constexpr float kZoomFadeOut = 0.4f;
constexpr float kZoomDuration = 1.0f;
// Slightly longer than kZoomDuration, so the timed callback comes after the zoom has had its full
// second.
constexpr float kZoomDone = 1.1f;
constexpr float kFullScreenFade = 0.2f;

GameEngine_Menu* flow() { return GameEngine_Menu::instance(); }
TileStringEngine* strings() {
    Renderer* renderer = Renderer::shared();
    return renderer ? renderer->tileStringEngine() : nullptr;
}
// A missing menu, a missing key and the missing-text marker all end as an empty string, so callers
// have a single case to test. refreshSlot hides the date label on it.
std::string menuText(const char* key) {
    GameEngine_Menu* menu = flow();
    std::string text = menu ? menu->localizedMenuString(key).value_or(std::string()) : std::string();
    return text == TESceneLocalization::kMissingText ? std::string() : text;
}
void setRenderingMainMenuString(bool on) {
    if (GameEngine_Menu* menu = flow()) menu->setRenderingMainMenuString(on);
}

// A piece of slot art as one quad: its texture and the texture coordinates of
// its first four vertices (lower-left, lower-right, upper-left, upper-right).
struct QuadArt {
    Texture2D* texture = nullptr;
    GLshort st[8]{};
};
// Gives no art if the mesh, its frame, the first split or the texture is absent, or if there are
// fewer than four vertices to read. Callers must check the optional before using the texture
// pointer.
std::optional<QuadArt> quadArt(const TERenderMesh* mesh) {
    const TEMesh* frame = mesh ? mesh->currentMesh() : nullptr;
    const TEMeshSplit* split = frame ? frame->meshSplit1() : nullptr;
    if (!split || !split->texture() || split->vertexCount() < 4) return std::nullopt;
    QuadArt art;
    art.texture = split->texture();
    for (size_t i = 0; i < 4; ++i) {
        tagGLboVCT v;
        // The buffer is raw bytes, so each vertex is copied out rather than read through a cast
        // pointer, which avoids alignment and aliasing trouble.
        std::memcpy(&v, split->bufferData().bytes() + i * sizeof(tagGLboVCT), sizeof v);
        art.st[2 * i] = v.texCoord.u;
        art.st[2 * i + 1] = v.texCoord.v;
    }
    return art;
}

// The save date in the player's language; no text when it cannot be written.
std::string slotDateText(const TEGameStateSlotInfo& info) {
    // A slot without a date gives an empty text. Without a localization object the formatter gets
    // an empty locale name.
    if (!info.date()) return {};
    GameEngine_Localization* localization = GameEngine_Localization::instance();
    return mediumDateText(*info.date(), localization ? localization->locale() : std::string());
}

}  // namespace

// Lays slots 1 to 6 out as two rows of three, with the origin at the lower left of each picture.
// On a 480 by 320 screen slot 1 is at (60, 190). Slot 5 has r = 1 and c = 1, which puts it at
// (200, 90). Tap views, texts, icons and the start of the zoom all derive from this rectangle, so
// a change here moves them together.
CGRect MiniGameMainMenu::slotShotRect(int n) {
    const float w = GameEngine::screenWidth(), h = GameEngine::screenHeight();
    const int r = (n - 1) / 3, c = (n - 1) - 3 * r;
    return {{60 + static_cast<float>(c) * (w - 200) / 2, (h - 130) - static_cast<float>(r) * (h - 220)}, {80, 50}};
}

// Slot numbers start at 1 and the array at 0. Out of range gives null, and so does any number once
// removeLoadMenu has emptied the array. The pointer is borrowed from the array and must not be
// kept past that.
TEGameStateSlotInfo* MiniGameMainMenu::slotInfo(int n) const {
    if (n < 1 || n > static_cast<int>(saveSlotInfoArray_.size())) return nullptr;
    return saveSlotInfoArray_[static_cast<size_t>(n - 1)].get();
}

// The four timings each animate one number, held in x: left, bottom, width and height in that
// order. fullscreenSlotAnimationStart fills them in the same order.
CGRect MiniGameMainMenu::fullscreenSlotRect() const {
    return {{fullscreenSlotRect_[0].value.x, fullscreenSlotRect_[1].value.x},
            {fullscreenSlotRect_[2].value.x, fullscreenSlotRect_[3].value.x}};
}

// Opens the menu in two stages, first the blur and then the fade-in of the slots. The lock taken
// here is held across both and released in showLoadMenuDidStop.
void MiniGameMainMenu::showLoadMenu() {
    lock();
    // The slot texts are drawn by the ordinary string pass.
    setRenderingMainMenuString(false);
    if (GameEngine_Menu* menu = flow()) menu->setRenderMode(2);
    blur_.start(1, 0, kBlurDuration, blur_.value, {1, 0, 0}, this,
                selector(&MiniGameMainMenu::showLoadMenuBlurDidStop));
}

void MiniGameMainMenu::showLoadMenuBlurDidStop() {
    backButtonState_ = 0;
    addBackButton();
    // The slots are built only after the blur has ended. They must exist before the fade that
    // follows, since that is what makes them visible.
    allocLoadMenu();
    saveSlotAlpha_.start(1, 0, kSlotFade, {0, 0, 0}, {1, 0, 0}, this,
                         selector(&MiniGameMainMenu::showLoadMenuDidStop));
}

void MiniGameMainMenu::showLoadMenuDidStop() {
    // The back button leaves state 0 in the same step that releases the lock, when the slots are
    // fully shown.
    backButtonState_ = 1;
    unlock();
}

// Creates a tap view and two texts for each slot, then reads the saves. Views and texts start
// hidden, and refreshSlot shows those that have something to offer.
void MiniGameMainMenu::allocLoadMenu() {
    // The slot art is the pull-down menu's, lent for the menu.
    if (!nodeSlotShotEmpty_)
        if (InterfaceMenu* lender = InterfaceObjects::shared().menu.get())
            setSlotArt(Ref<TERenderMesh>(lender->nodeSlotShotFrame()), Ref<TERenderMesh>(lender->nodeSlotShotEmpty()),
                       Ref<TERenderMesh>(lender->nodeSlotHighlight()), Ref<TERenderMesh>(lender->nodeIconTimer()));
    GameEngine* engine = GameEngine::instance();
    TileStringEngine* engineStrings = strings();
    for (int n = 1; n <= kSaveSlots; ++n) {
        const CGRect r = slotShotRect(n);
        if (engine) {
            // An old view or string with the same ident is dropped first, so building the menu
            // twice does not leave doubles.
            engine->removeViewWithIdent(kViewSlotBase + n);
            if (TEView* view = engine->allocViewWithIdent(kViewSlotBase + n)) {
                view->setAnchor(8);
                view->setPosition(r.origin);
                view->setSize(r.size);
                view->setNoTexture(true);
                view->setRollover(true);
                view->setEnabled(false);
                view->setHidden(true);
                view->setSoundViewTouchOutside(0);
            }
        }
        if (!engineStrings) continue;
        // The date hangs at x + 40, the middle of the 80 wide picture. The play time starts at x +
        // 26, which leaves room for the timer icon that renderLoadMenuIcons puts at x + 14.
        const struct {
            int ident, anchor;
            CGPoint at;
        } texts[] = {{kStringDateBase + n, 3, {r.origin.x + 40, r.origin.y - 18}},
                     {kStringPlayTimeBase + n, 8, {r.origin.x + 26, r.origin.y - 36}}};
        for (const auto& t : texts) {
            engineStrings->releaseString(t.ident);
            TEString* s = engineStrings->allocString(t.ident, "", 12, r.size.width, 1);
            if (!s) continue;
            s->setRenderShadow(false);
            s->setRenderOutline(true);
            s->setAnchor(t.anchor);
            s->setPosition(t.at);
            s->setString("");
            s->setHidden(true);
        }
    }
    saveSlotInfoArray_.clear();
    saveSlotInfoArray_.reserve(kSaveSlots);
    for (int n = 1; n <= kSaveSlots; ++n) {
        // The entry has to be in the array before refreshSlot(n) runs, because that finds it
        // through slotInfo and returns at once if it is absent.
        saveSlotInfoArray_.push_back(makeRef<TEGameStateSlotInfo>());
        refreshSlot(n, true);
    }
}

// Reads slot n again and brings its view and texts in line with it. The view and strings are
// looked up by ident and may be absent, so each is handled separately.
void MiniGameMainMenu::refreshSlot(int n, bool fade) {
    TEGameStateSlotInfo* info = slotInfo(n);
    if (!info) return;
    GameEngine_Menu* menu = flow();
    if (menu) menu->loadGameStateSlotInfo(info, n);
    GameEngine* engine = GameEngine::instance();
    TEView* view = engine ? engine->viewWithIdent(kViewSlotBase + n) : nullptr;
    TileStringEngine* engineStrings = strings();
    TEString* date = engineStrings ? engineStrings->stringWithIdent(kStringDateBase + n) : nullptr;
    TEString* time = engineStrings ? engineStrings->stringWithIdent(kStringPlayTimeBase + n) : nullptr;
    const bool used = !info->empty();
    if (view) {
        // An empty slot gets no tap area at all, so it shows neither rollover nor reaction.
        view->setHidden(!used);
        view->setEnabled(used);
    }
    if (date) {
        // The date label doubles as the notice for an empty slot. If neither a date nor the notice
        // can be written, the label is hidden.
        date->setString(used ? slotDateText(*info) : menuText("SlotEmpty"));
        // Alpha is put back to 1 in case an earlier fade left it lower. With `fade` set, the loop
        // below starts it again from 0.
        date->setAlpha(1);
        date->setHidden(date->string().empty());
    }
    if (time) {
        time->setString(used && menu ? menu->playTimeString(info->playtime(), false, false) : std::string());
        time->setAlpha(1);
        time->setHidden(!used);
    }
    if (fade)
        for (TEString* s : {date, time})
            if (s && !s->string().empty()) {
                s->setAlpha(0);
                s->alphaTo(1, 1, 0, kSlotFade, nullptr, nullptr);
            }
}

// The highlight is worked out afresh on each call, and the lowest slot number under the rollover
// wins. The zoom is advanced here too, so it stands still if this is not called.
void MiniGameMainMenu::updateLoadMenu() {
    GameEngine* engine = GameEngine::instance();
    slotHighlightIndex_ = kNone;
    for (int n = 1; engine && n <= kSaveSlots; ++n)
        if (TEView* view = engine->viewWithIdent(kViewSlotBase + n); view && view->rolloverHighlighted()) {
            slotHighlightIndex_ = static_cast<unsigned>(n);
            break;
        }
    if (fullscreenSlotRunning_) updateFullscreenSlotAnimation();
}

void MiniGameMainMenu::slotMenuSlotDidSelect(int n) {
    TEGameStateSlotInfo* info = slotInfo(n);
    if (!info || info->empty()) return;
    // The choice is stored before the question is asked, because the answer callbacks carry no
    // slot number and rely on this field.
    slotLoadIndex_ = static_cast<unsigned>(n);
    GameEngine_Menu* menu = flow();
    AlertView* alert = menu ? menu->interfaceAlertView() : nullptr;
    // No alert to ask with: the answer is no.
    if (!alert) {
        slotMenuSlotDidSelectLoadConfirmNo(nullptr);
        return;
    }
    alert->showWithType(1, menuText("AlertLoadGameConfirm"), this,
                        selector(&MiniGameMainMenu::slotMenuSlotDidSelectLoadConfirmYes),
                        selector(&MiniGameMainMenu::slotMenuSlotDidSelectLoadConfirmNo), nullptr);
}

void MiniGameMainMenu::slotMenuSlotDidSelectLoadConfirmYes(Object*) {
    if (slotLoadIndex_ == kNone)
        hideLoadMenu();
    else
        fullscreenSlotAnimationStart();
}

// Saying no only forgets the choice. The menu stays open with its slots untouched.
void MiniGameMainMenu::slotMenuSlotDidSelectLoadConfirmNo(Object*) { slotLoadIndex_ = kNone; }

// Zooms the chosen slot to full screen while texts and other slots fade out. For slot 1 at 480 by
// 320 the left edge runs from 60 to 0, the bottom from 190 to 0, the width from 80 to 480 and the
// height from 50 to 320. slotLoadIndex_ must hold a valid slot number here.
void MiniGameMainMenu::fullscreenSlotAnimationStart() {
    lock();
    fullscreenSlotRunning_ = true;
    const CGRect from = slotShotRect(static_cast<int>(slotLoadIndex_));
    const float to[4] = {0, 0, GameEngine::screenWidth(), GameEngine::screenHeight()};
    const float start[4] = {from.origin.x, from.origin.y, from.size.width, from.size.height};
    for (size_t i = 0; i < 4; ++i)
        fullscreenSlotRect_[i].start(4, 0, kZoomDuration, {start[i], 0, 0}, {to[i], 0, 0});
    if (TileStringEngine* engineStrings = strings())
        for (int ident = kStringDateBase + 1; ident <= kStringPlayTimeBase + kSaveSlots; ++ident)
            if (TEString* s = engineStrings->stringWithIdent(ident)) s->alphaTo(0, 1, 0, kZoomFadeOut, nullptr, nullptr);
    // This fade has no callback, since the timed call below ends the sequence. The chosen slot
    // does not follow it, as renderLoadMenu draws that one with alpha 1.
    saveSlotAlpha_.start(1, 0, kZoomFadeOut, saveSlotAlpha_.value, {0, 0, 0});
    if (GameEngine* engine = GameEngine::instance())
        engine->performTarget(this, selector(&MiniGameMainMenu::fullscreenSlotAnimationDidStop), kZoomDone);
}

void MiniGameMainMenu::updateFullscreenSlotAnimation() {
    const float dt = GameEngine::deltaTime();
    for (KtTiming& t : fullscreenSlotRect_) t.update(dt);
}

void MiniGameMainMenu::fullscreenSlotAnimationDidStop() {
    unlock();
    GameEngine_Menu* menu = flow();
    TEGameStateSlotInfo* info = slotInfo(static_cast<int>(slotLoadIndex_));
    // The menu takes over showing the picture at full screen, so it remains visible when
    // hideLoadMenuDidStop removes the slots. Without slot info it gets null.
    if (menu) menu->setFullScreenTexture(info ? info->screenshot() : nullptr);
    // The zoom's own lock was released above. This one covers the fade and is released by
    // hideLoadMenuDidStop.
    lock();
    if (menu) {
        ++fadeUnits_;
        menu->fullScreenTextureFadeDuration(kFullScreenFade, this,
                                            selector(&MiniGameMainMenu::fullscreenSlotAnimationFadeDidStop));
    } else {
        fullscreenSlotAnimationFadeDidStop();
    }
}

void MiniGameMainMenu::fullscreenSlotAnimationFadeDidStop() {
    // hideLoadMenuDidStop gives back the unit taken for the fade.
    if (fadeUnits_ > 0) --fadeUnits_;
    // Cleared before the slots are removed, so updateLoadMenu stops advancing the zoom.
    fullscreenSlotRunning_ = false;
    hideLoadMenuDidStop();
}

// Leaves the menu by fading slots, texts and blur together. The blur carries the callback, and as
// both durations are 0.6 the slots are gone by the time they are removed.
void MiniGameMainMenu::hideLoadMenu() {
    lock();
    backButtonState_ = 0;
    if (TileStringEngine* engineStrings = strings())
        for (int ident = kStringDateBase + 1; ident <= kStringPlayTimeBase + kSaveSlots; ++ident)
            if (TEString* s = engineStrings->stringWithIdent(ident)) s->alphaTo(0, 1, 0, kSlotFade, nullptr, nullptr);
    saveSlotAlpha_.start(1, 0, kSlotFade, saveSlotAlpha_.value, {0, 0, 0});
    blur_.start(1, 0, kBlurDuration, blur_.value, {0, 0, 0}, this, selector(&MiniGameMainMenu::hideLoadMenuDidStop));
}

// Both ways out end here: going back, with slotLoadIndex_ at kNone, and loading, with a slot
// number in it. Each arrives holding one lock, which is released here.
void MiniGameMainMenu::hideLoadMenuDidStop() {
    backButtonState_ = 0;
    removeBackButton();
    removeLoadMenu();
    GameEngine_Menu* menu = flow();
    if (menu) menu->setRenderMode(1);
    // Turns back on what showLoadMenu turned off, once the slot strings have been released.
    setRenderingMainMenuString(true);
    unlock();
    // The number is taken out and the field reset before acting on it, so no old choice is left
    // for the next time the menu opens.
    const unsigned slot = slotLoadIndex_;
    slotLoadIndex_ = kNone;
    if (slot >= 1 && slot <= static_cast<unsigned>(kSaveSlots)) {
        // The full-screen picture stays while the game loads.
        if (menu) menu->loadGameStateSlotFromMainMenu(static_cast<int>(slot));
    } else {
        if (menu) menu->setFullScreenTexture(nullptr);
        mainMenuShowRoot();
    }
}

void MiniGameMainMenu::removeLoadMenu() {
    GameEngine* engine = GameEngine::instance();
    TileStringEngine* engineStrings = strings();
    for (int n = 1; n <= kSaveSlots; ++n) {
        if (engine) engine->removeViewWithIdent(kViewSlotBase + n);
        if (engineStrings) {
            engineStrings->releaseString(kStringDateBase + n);
            engineStrings->releaseString(kStringPlayTimeBase + n);
        }
    }
    // From here slotInfo returns null for each slot, which refreshSlot and renderSlotScreenshot
    // both accept.
    saveSlotInfoArray_.clear();
    slotHighlightIndex_ = kNone;
}

void MiniGameMainMenu::renderLoadMenu() {
    for (int n = 1; n <= kSaveSlots; ++n) {
        CGRect r = slotShotRect(n);
        // The highlight is drawn before the picture, so it lies underneath.
        if (static_cast<unsigned>(n) == slotHighlightIndex_ && nodeSlotHighlight_ && nodeSlotHighlight_->anchor()) {
            nodeSlotHighlight_->anchor()->setPosition(r.origin);
            nodeSlotHighlight_->render();
        }
        float alpha = saveSlotAlpha_.value.x;
        if (fullscreenSlotRunning_ && static_cast<unsigned>(n) == slotLoadIndex_) {
            // The slot being loaded leaves its place in the grid and follows the animated
            // rectangle, opaque while the rest fades.
            r = fullscreenSlotRect();
            alpha = 1;
        }
        renderSlotScreenshot(slotInfo(n), r, alpha, 1, true);
    }
    renderLoadMenuIcons();
}

// Draws one slot as a quad with up to two textures: colour on stage 0 and, where there is a mask,
// its alpha on stage 1. Used slots show their screenshot, others the empty-slot art.
void MiniGameMainMenu::renderSlotScreenshot(TEGameStateSlotInfo* info, CGRect r, float alpha, float scale,
                                            bool mask) {
    Renderer* renderer = Renderer::shared();
    if (!renderer || !info || alpha <= 0) return;
    // The inset is applied on both sides. At scale 1 it is zero; at 0.9 a width of 80 loses 8 at
    // each edge and becomes 64.
    const float dx = (1 - scale) * r.size.width, dy = (1 - scale) * r.size.height;
    const float x0 = r.origin.x + dx, y0 = r.origin.y + dy;
    const float x1 = r.origin.x + r.size.width - dx, y1 = r.origin.y + r.size.height - dy;
    const GLfloat vertices[] = {x0, y0, x1, y0, x0, y1, x1, y1};

    Texture2D* picture = info->empty() ? nullptr : info->screenshot();
    // A picture without a GL name cannot be bound, so such a slot is drawn with the empty-slot
    // art.
    if (picture && !picture->name()) picture = nullptr;
    GLuint colourName = 0, alphaName = 0;
    GLshort colourCoords[8]{}, alphaCoords[8]{};
    if (picture) {
        // The picture lies in the framebuffer's portrait orientation: a quarter turn.
        const auto s = static_cast<GLshort>(picture->maxS() * 1024);
        const auto t = static_cast<GLshort>(picture->maxT() * 1024);
        // In the order lower left, lower right, upper left, upper right: going right on screen
        // lowers t, and going up raises s. This order must match that of `vertices`.
        const GLshort turned[] = {0, t, 0, 0, s, t, s, 0};
        std::memcpy(colourCoords, turned, sizeof turned);
        colourName = picture->name();
        // Without a mask request or frame art alphaName stays 0, and the picture is drawn
        // square-edged from stage 0 alone.
        if (const std::optional<QuadArt> frame = mask ? quadArt(nodeSlotShotFrame_.get()) : std::nullopt) {
            alphaName = frame->texture->nameA();
            std::memcpy(alphaCoords, frame->st, sizeof alphaCoords);
        }
    } else {
        const std::optional<QuadArt> empty = quadArt(nodeSlotShotEmpty_.get());
        if (!empty || !empty->texture->name()) return;
        colourName = empty->texture->name();
        alphaName = empty->texture->nameA();
        std::memcpy(colourCoords, empty->st, sizeof colourCoords);
        std::memcpy(alphaCoords, empty->st, sizeof alphaCoords);
    }

    // Colour from stage 0; the alpha is `alpha` times stage 1's.
    const GLint mode = alpha < 1 ? GL_MODULATE : GL_REPLACE;
    renderer->enableBlendNormal();
    renderer->enableTexture(true);
    renderer->bindTexture(colourName, GL_LINEAR, GL_LINEAR, mode);
    renderer->enableClientStateVertexArray(true, false, false, true);
    // Alpha is greater than 0 here because of the early return, and 1 or more is held at 255, so
    // the cast cannot overflow. An alpha of 0.5 gives 127.
    const auto a = static_cast<GLubyte>(alpha >= 1 ? 255 : alpha * 255);
    gl::Color4ub(255, 255, 255, a);
    gl::VertexPointer(2, GL_FLOAT, 0, vertices);
    gl::TexCoordPointer(2, GL_SHORT, 0, colourCoords);
    if (alphaName) {
        renderer->bindTextureStage1(alphaName, GL_LINEAR, GL_LINEAR, mode);
        // These coordinates are for stage 1, so the call has to follow bindTextureStage1. Placed
        // earlier, it would replace the colour coordinates.
        gl::TexCoordPointer(2, GL_SHORT, 0, alphaCoords);
    }
    gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Stage 1 is switched off again so that later draws with a single texture are not masked by
    // it.
    if (alphaName) renderer->disableTextureStage1();
    gl::Color4ub(255, 255, 255, 255);
}

// Draws the timer icon beside each visible play time, reusing one node that is moved from slot to
// slot. Taking the text's alpha makes the icon fade in and out with it, with no timing of its own.
void MiniGameMainMenu::renderLoadMenuIcons() {
    TileStringEngine* engineStrings = strings();
    if (!engineStrings || !nodeIconTimer_ || !nodeIconTimer_->anchor()) return;
    for (int n = 1; n <= kSaveSlots; ++n) {
        const TEString* time = engineStrings->stringWithIdent(kStringPlayTimeBase + n);
        if (!time || time->hidden() || time->string().empty()) continue;
        const CGRect r = slotShotRect(n);
        nodeIconTimer_->anchor()->setPosition({r.origin.x + 14, r.origin.y - 28});
        nodeIconTimer_->setAlphaFloat(time->alpha());
        nodeIconTimer_->render();
    }
}
