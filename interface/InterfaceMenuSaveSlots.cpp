// The save slots panel, 5: the six player slots, saving into the tapped one.

#include <cstddef>
#include <string>

#include "engine/GameEngine.h"
#include "engine/GameEngine_Localization.h"
#include "engine/SoundEngine.h"
#include "game/GameEngine_Menu.h"
#include "game/TEGameStateSlotInfo.h"
#include "interface/InterfaceMenu.h"
#include "platform/DateText.h"
#include "platform/GL.h"
#include "render/Renderer.h"
#include "render/TEString.h"
#include "render/TEView.h"
#include "render/Texture2D.h"
#include "render/TileStringEngine.h"
#include "render/TileViewEngine.h"
#include "scene/TEAnchor.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshBatch.h"
#include "scene/TEMeshSplit.h"
#include "scene/TERenderMesh.h"

namespace {

// Shows six save slots with picture, date and play time, and saves into the one tapped. slotsLoad
// makes the tap areas and strings, then refreshSlot fills each slot from its saved state. A tap
// only asks for the save; saveSlotDidChange then turns the old picture over to the new one under
// an input lock, and the end of the animation refreshes the slot and gives the lock back. In each
// frame slotsUpdate advances the timing and finds the highlighted slot, and slotsRender draws from
// both. Slots count from 1, and kNoSlot marks none.
constexpr uint32_t kSlots = 6;
constexpr int kViewSlot = 89;        // + slot: the tap areas 90 to 95
constexpr int kStringDate = 84;      // + slot: 85 to 90
// The play times follow straight on from the dates, and the fading and unloading loops run through
// 85 to 96 as one range. More slots would make the two overlap.
constexpr int kStringPlayTime = 90;  // + slot: 91 to 96
constexpr float kFade = 0.2f;
// Twice kFade: the old texts fade out during the first half of the turn.
constexpr float kChangeDuration = 0.4f;
constexpr float kRefreshInterval = 1.0f;
constexpr int kSoundUsedSlot = 2;

TileStringEngine* strings() { return TileStringEngine::getInstance(); }

TEString* slotString(int ident) {
    TileStringEngine* s = strings();
    return s ? s->stringWithIdent(ident) : nullptr;
}

TEString* makeSlotString(int ident, int anchor, CGPoint position) {
    TileStringEngine* s = strings();
    TEString* string = s ? s->allocString(ident, TileStringEngine::kDefaultFontName, 12, 80, 1) : nullptr;
    if (!string) return nullptr;
    string->setAnchor(anchor);
    string->setPosition(position);
    string->setRenderShadow(false);
    string->setRenderOutline(true);
    string->setString("");
    // Stays hidden until refreshSlot has a text for it.
    string->setHidden(true);
    return string;
}

// Shown with its text at alpha 1; with fade it comes in from 0.
void showSlotString(TEString* string, const std::string& text, bool fade) {
    if (!string) return;
    string->setString(text);
    if (fade && !text.empty()) {
        // Alpha 0 hides a string: shown again for the fade.
        string->setAlpha(0);
        string->setHidden(false);
        string->alphaTo(1, 1, 0, kFade, nullptr, nullptr);
    } else {
        // An empty text comes here even with fade. The alpha is put back to 1 because
        // saveSlotDidChange may have faded the string to 0.
        string->setAlpha(1);
        string->setHidden(false);
    }
}

void setMeshAlpha(TERenderMesh* mesh, float alpha) {
    if (mesh) mesh->setAlphaFloat(alpha);
}

void moveMesh(TERenderMesh* mesh, CGPoint to) {
    // Moves only the anchor; callers run update on the mesh afterwards, before it is drawn or
    // batched.
    if (TEAnchor* a = mesh ? mesh->anchor() : nullptr) a->setPosition(to);
}

TEMeshSplit* firstSplit(TERenderMesh* mesh) {
    TEMesh* m = mesh ? mesh->currentMesh() : nullptr;
    return m ? m->meshSplit1() : nullptr;
}

// The texture coordinates of a mesh's first four vertices (its quad, in
// strip order), or null when the mesh has fewer.
const GLshort* quadTexCoords(TEMeshSplit* split) {
    if (!split || split->vertexCount() < 4) return nullptr;
    // Points into the split's own buffer, so it is good only while the split lives. The
    // coordinates are interleaved with the other vertex data and must be read with a stride of
    // sizeof(tagGLboVCT).
    return reinterpret_cast<const GLshort*>(split->bufferData().bytes() + offsetof(tagGLboVCT, texCoord));
}

}  // namespace

CGRect InterfaceMenu::slotShotRect(uint32_t slot) {
    // Three slots to a row, the second row 95 lower. Slot 5 gives i = 4, column 1, row 1 and so
    // the origin (150, 135). Slot 0 would wrap round, as the numbers are unsigned.
    const uint32_t i = slot - 1, c = i % 3, r = i / 3;
    return {{60.0f + 90.0f * static_cast<float>(c), 230.0f - 95.0f * static_cast<float>(r)}, {80, 50}};
}

TEGameStateSlotInfo* InterfaceMenu::saveSlotInfo(uint32_t slot) const {
    // The array counts from 0 and is empty while the panel is not loaded, so null is a normal
    // answer. The array keeps ownership of what is returned.
    if (slot < 1 || slot > saveSlotInfoArray_.size()) return nullptr;
    return saveSlotInfoArray_[slot - 1].get();
}

void InterfaceMenu::slotsLoad() {
    GameEngine* engine = GameEngine::instance();
    for (uint32_t n = 1; n <= kSlots; ++n) {
        const CGPoint at = slotShotRect(n).origin;
        if (TEView* v = engine ? engine->allocViewWithIdent(kViewSlot + static_cast<int>(n)) : nullptr) {
            v->setAnchor(8);
            v->setPosition(at);
            v->setSize({80, 50});
            // The view is only a tap area over the rect of slotShotRect; slotsRender draws the
            // picture.
            v->setNoTexture(true);
            v->setRollover(true);
            v->setEnabled(true);
            v->setSoundViewTouchUpInside(0);
        }
        makeSlotString(kStringDate + static_cast<int>(n), 3, {at.x + 40, at.y - 18});
        makeSlotString(kStringPlayTime + static_cast<int>(n), 8, {at.x + 26, at.y - 36});
    }
    saveSlotInfoArray_.clear();
    // The infos start blank and refreshSlot fills them, so both they and the strings above must
    // exist before it runs.
    for (uint32_t n = 1; n <= kSlots; ++n) saveSlotInfoArray_.push_back(makeRef<TEGameStateSlotInfo>());
    for (uint32_t n = 1; n <= kSlots; ++n) refreshSlot(n, true);
    if (GameEngine_Menu* flow = GameEngine_Menu::instance())
        setPanelBoxString(flow->playTimeString(flow->playTime(), true, true));
    // The play time was just shown, so the next refresh is due a full second from now.
    slotRefreshTime_ = 0;
}

void InterfaceMenu::slotsUnload() {
    if (GameEngine* engine = GameEngine::instance())
        for (uint32_t n = 1; n <= kSlots; ++n) engine->removeViewWithIdent(kViewSlot + static_cast<int>(n));
    if (TileStringEngine* s = strings())
        for (int ident = kStringDate + 1; ident <= kStringPlayTime + static_cast<int>(kSlots); ++ident)
            s->releaseString(ident);
    saveSlotInfoArray_.clear();
    slotHighlightIndex_ = kNoSlot;
    // Left during a change animation: its lock goes with the panel.
    if (slotAnimationLocked_) {
        slotAnimationLocked_ = false;
        unlock();
    }
    slotAnimation_ = nullptr;
    slotAnimationIndex_ = kNoSlot;
    // A fresh timing also drops the stop selector, so an animation cut short cannot report its end
    // to the next panel.
    slotAnimationTiming_ = KtTiming{};
}

void InterfaceMenu::slotsFadeOut() {
    for (int ident = kStringDate + 1; ident <= kStringPlayTime + static_cast<int>(kSlots); ++ident)
        if (TEString* s = slotString(ident)) s->alphaTo(0, 1, 0, kFade, nullptr, nullptr);
}

void InterfaceMenu::refreshSlot(uint32_t slot, bool fade) {
    TEGameStateSlotInfo* info = saveSlotInfo(slot);
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    if (!info) return;
    // Reads the saved state again into the same info object, so the pictures drawn from the array
    // change with this call.
    if (flow) flow->loadGameStateSlotInfo(info, static_cast<int>(slot));
    TEString* date = slotString(kStringDate + static_cast<int>(slot));
    TEString* playTime = slotString(kStringPlayTime + static_cast<int>(slot));
    if (!info->empty()) {
        std::string text;
        if (info->date()) {
            GameEngine_Localization* l = GameEngine_Localization::instance();
            text = mediumDateText(*info->date(), l ? l->locale() : std::string());
        }
        showSlotString(date, text, fade);
        showSlotString(playTime, flow ? flow->playTimeString(info->playtime(), false, false) : std::string(), fade);
    } else {
        const std::optional<std::string> empty = flow ? flow->localizedMenuString("SlotEmpty") : std::nullopt;
        showSlotString(date, empty.value_or(""), fade);
        if (playTime) {
            playTime->setString("");
            // Hiding it also removes the timer icon, which slotsUpdate draws only beside a
            // visible, non-empty play time.
            playTime->setHidden(true);
        }
    }
}

void InterfaceMenu::slotMenuSlotDidSelect(uint32_t slot) {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    if (!flow || slot < 1 || slot > kSlots) return;
    TEGameStateSlotInfo* info = saveSlotInfo(slot);
    // Tested before saving, while the info still tells whether the slot was in use.
    if (info && !info->empty())
        if (GameEngine* engine = GameEngine::instance())
            if (SoundEngine* s = engine->soundEngine()) s->startSoundIdent(kSoundUsedSlot);
    flow->saveGameStateSlot(static_cast<int>(slot));
}

bool InterfaceMenu::slotsViewTouchUpInside(TEView* view) {
    if (!view) return false;
    // The ident gives the slot: 92 is slot 3. Views outside 90 to 95 are left to others.
    const int slot = view->ident() - kViewSlot;
    if (slot < 1 || slot > static_cast<int>(kSlots)) return false;
    slotMenuSlotDidSelect(static_cast<uint32_t>(slot));
    return true;
}

void InterfaceMenu::saveSlotDidChange(int slot) {
    // Only the panel animates a slot; elsewhere the next load shows the save.
    if (currentMenu_ != 5 || saveSlotInfoArray_.empty() || slot < 1 || slot > static_cast<int>(kSlots)) return;
    // The flag keeps the lock single: a second change during the animation must not lock again,
    // since only one unlock follows.
    if (!slotAnimationLocked_) {
        lock();
        slotAnimationLocked_ = true;
    }
    slotAnimationIndex_ = static_cast<uint32_t>(slot);
    // The new state goes into an info of its own, because the array's entry still supplies the old
    // picture for the first half of the turn.
    slotAnimation_ = makeRef<TEGameStateSlotInfo>();
    if (GameEngine_Menu* flow = GameEngine_Menu::instance()) flow->loadGameStateSlotInfo(slotAnimation_.get(), slot);
    for (int ident : {kStringDate + slot, kStringPlayTime + slot})
        if (TEString* s = slotString(ident)) s->alphaTo(0, 1, 0, kFade, nullptr, nullptr);
    // The x value runs from 1 to 0; renderSlotScreenshot shows the old side above 0.5 and the new
    // side below.
    slotAnimationTiming_.start(1, 0, kChangeDuration, {1, 0, 0}, {0, 0, 0}, this,
                               ::selector(&InterfaceMenu::saveSlotDidChangeAnimationDidStop));
    if (GameEngine* engine = GameEngine::instance())
        if (SoundEngine* s = engine->soundEngine()) s->startSoundVolumeLoop("phonecamera", 1.0f, false);
}

void InterfaceMenu::saveSlotDidChangeAnimationDidStop() {
    slotAnimation_ = nullptr;
    // Needs the index, so it runs before the index is cleared. From here on the array's entry
    // holds the new save.
    if (slotAnimationIndex_ >= 1 && slotAnimationIndex_ <= kSlots) refreshSlot(slotAnimationIndex_, true);
    slotAnimationIndex_ = kNoSlot;
    slotAnimationTiming_ = KtTiming{};
    if (slotAnimationLocked_) {
        slotAnimationLocked_ = false;
        unlock();
    }
}

void InterfaceMenu::slotsUpdate(TEMeshBatch*, TEMeshBatch* above) {
    const float dt = GameEngine::deltaTime();
    slotAnimationTiming_.update(dt);
    slotRefreshTime_ += dt;
    if (slotRefreshTime_ >= kRefreshInterval) {
        // Subtracting keeps the remainder, so the refreshes do not drift: 1.02 leaves 0.02 for the
        // next second.
        slotRefreshTime_ -= kRefreshInterval;
        if (GameEngine_Menu* flow = GameEngine_Menu::instance())
            setPanelBoxString(flow->playTimeString(flow->playTime(), true, true), false);
    }
    GameEngine* engine = GameEngine::instance();
    // Worked out anew in each frame, so the highlight goes as soon as no view reports it.
    slotHighlightIndex_ = kNoSlot;
    for (uint32_t n = 1; n <= kSlots; ++n) {
        TEView* v = engine ? engine->viewWithIdent(kViewSlot + static_cast<int>(n)) : nullptr;
        if (v && v->rolloverHighlighted()) slotHighlightIndex_ = n;
    }
    // One mesh serves all the slots: it is moved, given its alpha, updated and added to the batch
    // for one slot before the next takes it.
    TERenderMesh* timer = nodeIconTimer();
    for (uint32_t n = 1; n <= kSlots; ++n) {
        TEString* s = slotString(kStringPlayTime + static_cast<int>(n));
        if (!timer || !s || s->hidden() || s->string().empty()) continue;
        const CGPoint at = slotShotRect(n).origin;
        moveMesh(timer, {at.x + 14, at.y - 28});
        // Takes the alpha of the play time, so icon and text fade together.
        setMeshAlpha(timer, s->alphaField());
        timer->update();
        if (above) above->addNode(timer);
    }
}

void InterfaceMenu::slotsRender() {
    TERenderMesh* highlight = nodeSlotHighlight();
    for (uint32_t n = 1; n <= kSlots; ++n) {
        TEGameStateSlotInfo* info = saveSlotInfo(n);
        const CGRect rect = slotShotRect(n);
        if (slotHighlightIndex_ == n && highlight) {
            moveMesh(highlight, rect.origin);
            highlight->update();
            highlight->render();
        }
        if (slotAnimationIndex_ == n) {
            const float a = slotAnimationTiming_.value.x;
            // Both sides are offered in each frame, and renderSlotScreenshot turns away the one
            // facing backwards. The old side uses the array's info, the new one slotAnimation_.
            renderSlotScreenshot(info, rect, a, false);
            renderSlotScreenshot(slotAnimation_.get(), rect, a, true);
        } else {
            renderSlotScreenshot(info, rect, 1.0f, false);
        }
    }
}

void InterfaceMenu::renderSlotScreenshot(TEGameStateSlotInfo* info, CGRect rect, float animation, bool flipped) {
    float k;
    if (!flipped) {
        if (!(animation > 0.5f)) return;
        // k is how far the side is open, from 0 edge on to 1 flat. A value of 0.75 opens the old
        // side to 0.5, and 0.25 opens the new side to 0.5; at exactly 0.5 neither is drawn.
        k = 2 * (animation - 0.5f);
    } else {
        if (!(animation < 0.5f)) return;
        k = 1 - 2 * animation;
    }
    if (k <= 0) return;
    if (k > 1) k = 1;
    Renderer* renderer = Renderer::shared();
    if (!renderer) return;

    // Texture name 0 is no texture in GL, so such a slot gets the empty art, as does one without a
    // save or screenshot.
    const bool picture = info && !info->empty() && info->screenshot() && info->screenshot()->name() != 0;
    TERenderMesh* frame = nodeSlotShotFrame();
    TERenderMesh* empty = nodeSlotShotEmpty();
    TERenderMesh* maskMesh = picture ? frame : empty;
    TEMeshSplit* maskSplit = firstSplit(maskMesh);
    Texture2D* maskTexture = maskSplit ? maskSplit->texture() : nullptr;
    const GLshort* maskCoords = quadTexCoords(maskSplit);
    // Without the art there is no outline to cut the picture with.
    if (!maskTexture || !maskCoords) return;

    const float x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    // Slants the upper and lower edges to suggest depth. For slot 1 at k = 0.5, x runs from 80 to
    // 120 and d is -6.25, making the left side 62.5 high and the right 37.5. The new side takes
    // the opposite sign and leans the other way.
    float d = -0.25f * h * (1 - k);
    if (flipped) d = -d;
    const float x0 = x + (1 - k) * w / 2, x1 = x + (0.5f + 0.5f * k) * w;
    const GLshort vertices[12] = {
        static_cast<GLshort>(x0), static_cast<GLshort>(y + d),     0,
        static_cast<GLshort>(x1), static_cast<GLshort>(y - d),     0,
        static_cast<GLshort>(x0), static_cast<GLshort>(y + h - d), 0,
        static_cast<GLshort>(x1), static_cast<GLshort>(y + h + d), 0,
    };
    // k is exactly 1 for a slot at rest, which gets smooth filtering; while turning it gets the
    // nearest texel.
    const GLint filter = k == 1 ? GL_LINEAR : GL_NEAREST;
    constexpr GLsizei kStride = sizeof(tagGLboVCT);

    renderer->enableBlendNormal();
    renderer->enableTexture(true);
    renderer->enableClientStateVertexArray(true, false, false, true);
    gl::VertexPointer(3, GL_SHORT, 0, vertices);
    // Declared outside the branch because GL keeps only the pointer and reads the values at
    // DrawArrays.
    GLshort shotCoords[8];
    if (picture) {
        Texture2D* shot = info->screenshot();
        // Texture coordinates are whole numbers in units of 1/1024: a maxS of 0.5 becomes 512.
        const GLshort s = static_cast<GLshort>(shot->maxS() * 1024), t = static_cast<GLshort>(shot->maxT() * 1024);
        // In the vertex order above, t changes along the width and s along the height, so the
        // texture is drawn turned by a quarter.
        const GLshort coords[8] = {0, t, 0, 0, s, t, s, 0};
        std::copy(coords, coords + 8, shotCoords);
        renderer->bindTexture(shot->name(), filter, filter, GL_REPLACE);
        gl::TexCoordPointer(2, GL_SHORT, 0, shotCoords);
    } else {
        renderer->bindTexture(maskTexture->name(), filter, filter, GL_REPLACE);
        gl::TexCoordPointer(2, GL_SHORT, kStride, maskCoords);
    }
    // The outline comes from the separate alpha texture when there is one, otherwise from the mask
    // texture itself.
    const GLuint alphaPlane = maskTexture->nameA() ? maskTexture->nameA() : maskTexture->name();
    renderer->bindTextureStage1(alphaPlane, filter, filter, GL_REPLACE);
    // These coordinates belong to the mask in stage 1, so they are set after it is bound; the
    // picture's own were set before.
    gl::TexCoordPointer(2, GL_SHORT, kStride, maskCoords);
    gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Switched off again so that the mask does not cut whatever is drawn next.
    renderer->disableTextureStage1();
}
