#pragma once
// The main menu of "MainMenuStreet". Until it is built it shows nothing of
// its own, but its scene already behaves as the menu's: no pan, direct
// touches, no back button, the pull menu forced. It already holds the
// headphone screen, the more-games panel and the credits mask, and two
// invisible buttons start a new game and continue the game in progress, so
// that scripted play can leave the menu.

#include "minigames/MiniGameBase.h"
#include "render/Texture2D.h"
#include "scene/TERenderNode.h"

class MiniGameMainMenu : public MiniGameBase<MainMenuGame> {
public:
    // The buttons' views, in the main menu's own ident range.
    static constexpr int kViewNewGame = 96;
    static constexpr int kViewContinue = 97;
    // Where the buttons lie (centres, drawing space) and their size.
    static constexpr CGPoint kNewGameAt{120, 60};
    static constexpr CGPoint kContinueAt{360, 60};
    static constexpr CGSize kButtonSize{160, 80};

    // Sets the four flags on the flow controller's current scene, when there
    // is one, and adds the buttons.
    MiniGameMainMenu();
    ~MiniGameMainMenu() override;
    void unload() override;
    void viewTouchUpInside(TEView* view) override;
    void tellAFriendDidStop() override;
    TERenderNode* nodeScreenHeadphones() const override;
    TERenderNode* nodeMoreGames() const override;
    Texture2D* textureCreditsMask() const override;

private:
    // ---- The trees of "ScreenHeadphones" and "MoreGames", and the mask of
    // "MainMenuFade"; each null when its archive does not load.
    Ref<TERenderNode> nodeScreenHeadphones_;
    Ref<TERenderNode> nodeMoreGames_;
    Ref<Texture2D> textureCreditsMask_;
    bool loaded_ = false;
};
