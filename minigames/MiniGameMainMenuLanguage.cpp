// The language page: one flag per language of the bundle. At the first start
// it stands on black and leads into the headphones notice; from the extras
// list it stands over the blurred street.

#include <algorithm>

#include "engine/GameEngine.h"
#include "engine/GameEngine_Localization.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceMenu.h"
#include "interface/InterfaceObjects.h"
#include "minigames/MiniGameMainMenu.h"
#include "platform/GL.h"
#include "render/Renderer.h"
#include "render/TEView.h"
#include "scene/TEAnchor.h"

namespace {

constexpr float kBlurDuration = 0.6f;
constexpr float kFadeToBlackDuration = 1.0f;
constexpr int kSoundFlag = 3;

GameEngine_Menu* flow() { return GameEngine_Menu::instance(); }
float screenW() { return GameEngine::screenWidth(); }
float screenH() { return GameEngine::screenHeight(); }

// Hands back a reference, so the case without a localization object needs a list that outlives the
// call. The static empty one serves, and callers then simply see zero languages.
const std::vector<std::string>& localizations() {
    static const std::vector<std::string> none;
    GameEngine_Localization* localization = GameEngine_Localization::instance();
    return localization ? localization->localizations() : none;
}

}  // namespace

// Centres a row of flag positions on the screen. One flag stands at w / 2. For more, the row is as
// wide as the flags with 20 between them, at most w - fw so the outer flags stay on screen, but at
// least 100. With n = 3, fw = 64, w = 480 the span is 168 and the centres lie at 156, 240 and 324.
// With n = 2 the span of 84 is raised to 100, giving 190 and 290.
std::vector<CGPoint> MiniGameMainMenu::flagPositions(size_t n, float fw, float w, float h) {
    std::vector<CGPoint> positions;
    if (n == 0) return positions;
    float x0 = w / 2, step = 0;
    if (n >= 2) {
        const float gaps = static_cast<float>(n - 1);
        float span = std::min(gaps * (fw + 20), w - fw);
        span = std::max(span, 100.0f);
        x0 = w / 2 - span / 2;
        step = span / gaps;
    }
    // No more than kFlagCount positions come back, which also bounds the view idents handed out
    // from kViewFirstFlag.
    const size_t count = std::min(n, static_cast<size_t>(kFlagCount));
    for (size_t k = 0; k < count; ++k) positions.push_back({x0 + static_cast<float>(k) * step, h / 2});
    return positions;
}

// The name is compared exactly, and whatever is not "English" gets the French art. The result is
// null while no art has been lent.
TERenderMesh* MiniGameMainMenu::menuLanguageFlag(const std::string& localization) const {
    return localization == "English" ? nodeFlagEnglish_.get() : nodeFlagFrench_.get();
}

// Builds the tap views and takes a lock that menuLanguageShowFadeDidStop gives back. At the first
// start there is nothing to blur, so that callback is called directly; otherwise it runs when the
// blur has finished.
void MiniGameMainMenu::menuLanguageShow() {
    GameEngine* engine = GameEngine::instance();
    GameEngine_Menu* menu = flow();
    const float w = screenW(), h = screenH();
    menuLanguageActive_ = true;
    menuLanguageClosing_ = false;
    // The flags are the pull-down menu's art, lent for the page.
    if (!nodeFlagFrench_)
        if (InterfaceMenu* lender = InterfaceObjects::shared().menu.get())
            setFlagNodes(Ref<TERenderMesh>(lender->nodeFlagFrench()), Ref<TERenderMesh>(lender->nodeFlagEnglish()),
                         Ref<TERenderMesh>(lender->nodeFlagHighlight()));
    if (engine) {
        // Removing the ident before allocating it means that opening the page again replaces the
        // old view. The flag views below do the same.
        engine->removeViewWithIdent(kViewLanguageBlocker);
        if (TEView* blocker = engine->allocViewWithIdent(kViewLanguageBlocker)) {
            blocker->setAnchor(8);
            blocker->setPosition({0, 0});
            blocker->setSize({w, h});
            blocker->setNoTexture(true);
            blocker->setEnabled(false);
            blocker->setRollover(true);
            blocker->removeAllSounds();
        }
        CGSize flag{0, 0};
        // The tap areas take their size from the French art and use it for each language. Without
        // that art the size stays 0 by 0, and menuLanguageShowFadeDidStop closes the page.
        if (TEAnchor* anchor = nodeFlagFrench_ ? nodeFlagFrench_->anchor() : nullptr) flag = anchor->size();
        const std::vector<CGPoint> positions = flagPositions(localizations().size(), flag.width, w, h);
        for (size_t k = 0; k < positions.size(); ++k) {
            const int ident = kViewFirstFlag + static_cast<int>(k);
            engine->removeViewWithIdent(ident);
            TEView* view = engine->allocViewWithIdent(ident);
            if (!view) continue;
            view->setAnchor(1);
            view->setPosition(positions[k]);
            view->setSize(flag);
            view->setNoTexture(true);
            view->setRollover(true);
            view->setEnabled(true);
            view->removeAllSounds();
            view->setSoundViewTouchUpInside(kSoundFlag);
            view->setTouchUpInsideState(true);
        }
    }
    lock();
    if (animationState_ == kStateLanguage) {
        menuLanguageShowFadeDidStop();
    } else {
        // The button is added in state 0 and moves to state 2 when the blur has ended.
        backButtonState_ = 0;
        addBackButton();
        if (menu) menu->setRenderMode(2);
        // The blur starts from its present value, so a blur that is still partly in place goes on
        // without a jump.
        blur_.start(1, 0, kBlurDuration, blur_.value, {1, 0, 0}, this,
                    selector(&MiniGameMainMenu::menuLanguageShowFadeDidStop));
    }
}

void MiniGameMainMenu::menuLanguageShowFadeDidStop() {
    // The lock is released before the fallback below, because menuLanguageHide takes its own.
    unlock();
    if (animationState_ != kStateLanguage) backButtonState_ = 2;
    // Without flag art nothing can be shown or tapped: the first start takes
    // the first language, and from the extras list the page closes unchanged.
    if (!nodeFlagFrench_)
        menuLanguageHide(animationState_ == kStateLanguage && !localizations().empty()
                             ? static_cast<unsigned>(kViewFirstFlag)
                             : kNone);
}

// Fills the mesh batch that menuLanguageRender draws. Positions are read back from the tap views,
// so picture and touch area cannot drift apart.
void MiniGameMainMenu::menuLanguageUpdate() {
    GameEngine* engine = GameEngine::instance();
    if (!engine || !meshBatch_) return;
    const float b = blur_.value.x;
    // Over the street the flags follow the square of the blur and so lag behind it: at blur 0.5
    // their alpha is 0.25. On black there is no blur to follow and they are opaque.
    const float a = animationState_ == kStateLanguage ? 1.0f : b * b;
    const std::vector<std::string>& names = localizations();
    for (size_t k = 0; k < names.size() && k < static_cast<size_t>(kFlagCount); ++k) {
        TEView* view = engine->viewWithIdent(kViewFirstFlag + static_cast<int>(k));
        if (!view) break;
        const CGPoint at = view->position();
        // The highlight goes into the batch ahead of its flag, at the same position.
        if (view->rolloverHighlighted() && nodeFlagHighlight_ && nodeFlagHighlight_->anchor()) {
            nodeFlagHighlight_->anchor()->setPosition(at);
            meshBatch_->addNode(nodeFlagHighlight_.get());
        }
        // The batch copies the placed quads: one node serves every flag of its art.
        TERenderMesh* flag = menuLanguageFlag(names[k]);
        if (!flag || !flag->anchor()) continue;
        flag->anchor()->setPosition(at);
        flag->setAlphaFloat(a);
        meshBatch_->addNode(flag);
    }
}

// At the first start a black quad covers the screen. It has to be drawn before the batch, or it
// would hide the flags.
void MiniGameMainMenu::menuLanguageRender() {
    Renderer* renderer = Renderer::shared();
    if (animationState_ == kStateLanguage && renderer) {
        const auto w = static_cast<GLshort>(screenW());
        const auto h = static_cast<GLshort>(screenH());
        const GLshort vertices[] = {0, 0, w, 0, 0, h, w, h};
        renderer->enableBlendNormal();
        renderer->enableTexture(false);
        renderer->enableClientStateVertexArray(true, false, false, false);
        gl::Color4ub(0, 0, 0, 255);
        gl::VertexPointer(2, GL_SHORT, 0, vertices);
        gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // The colour is GL state that outlives this call. Left black, it would tint whatever is
        // drawn next with it.
        gl::Color4ub(255, 255, 255, 255);
    }
    if (meshBatch_) meshBatch_->render();
}

// Closes the page. A flag's view ident chooses that language, while kNone leaves the language as
// it is. The closing flag set here stays up until menuLanguageHideFadeDidStop clears it.
void MiniGameMainMenu::menuLanguageHide(unsigned ident) {
    // A second tap while the page leaves changes nothing more.
    if (!menuLanguageActive_ || menuLanguageClosing_) return;
    menuLanguageClosing_ = true;
    GameEngine* engine = GameEngine::instance();
    GameEngine_Menu* menu = flow();
    if (ident != kNone && engine) {
        // This is a copy, whereas localizations() gives a reference, so names[k] does not depend
        // on the localization's own list while the locale changes.
        const std::vector<std::string> names = localizations();
        for (size_t k = 0; k < names.size() && k < static_cast<size_t>(kFlagCount); ++k) {
            TEView* view = engine->viewWithIdent(kViewFirstFlag + static_cast<int>(k));
            if (!view) break;
            if (static_cast<unsigned>(view->ident()) != ident) continue;
            if (menu) {
                // The locale is set before saving so that the saved settings hold the new choice,
                // and refreshLocalization follows once both are done.
                menu->setLocale(names[k]);
                menu->saveSettings();
            }
            refreshLocalization();
            break;
        }
    }
    lock();
    if (animationState_ == kStateLanguage) {
        if (menu) {
            // The unit is counted before the fade starts and taken off in the callback, so the two
            // must stay paired.
            ++fadeUnits_;
            menu->startFadeIn(this, selector(&MiniGameMainMenu::menuLanguageHideFadeDidStop), kFadeToBlackDuration);
        } else {
            menuLanguageHideFadeDidStop();
        }
    } else {
        backButtonState_ = 0;
        blur_.start(1, 0, kBlurDuration, blur_.value, {0, 0, 0}, this,
                    selector(&MiniGameMainMenu::menuLanguageHideFadeDidStop));
    }
}

void MiniGameMainMenu::menuLanguageHideFadeDidStop() {
    // The test for zero keeps the count from going negative when this is called directly, without
    // a menu and so without a unit taken.
    if (animationState_ == kStateLanguage && fadeUnits_ > 0) --fadeUnits_;
    menuLanguageActive_ = false;
    menuLanguageClosing_ = false;
    unlock();
    if (GameEngine* engine = GameEngine::instance()) {
        engine->removeViewWithIdent(kViewLanguageBlocker);
        // Goes through all kFlagCount idents, even if fewer languages had a flag.
        for (int k = 0; k < kFlagCount; ++k) engine->removeViewWithIdent(kViewFirstFlag + k);
    }
    if (animationState_ == kStateLanguage) {
        headphonesShow(true);
    } else {
        backButtonState_ = 0;
        removeBackButton();
        // Undoes the render mode 2 set on opening, before the root menu comes back.
        if (GameEngine_Menu* menu = flow()) menu->setRenderMode(1);
        mainMenuShowRoot();
    }
}
