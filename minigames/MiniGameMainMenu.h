#pragma once
// The main menu of "MainMenuStreet". Until it is built it shows nothing of
// its own, but its scene already behaves as the menu's: no pan, direct
// touches, no back button, the pull menu forced. It already holds the
// headphone screen, the more-games panel and the credits mask, and three
// invisible buttons start a new game, continue the game in progress and play
// the story so far (skippable, back to the menu afterwards), so that scripted
// play can leave the menu.

#include "minigames/MiniGameBase.h"
#include "render/Texture2D.h"
#include "scene/TERenderNode.h"

class MiniGameMainMenu : public MiniGameBase<MainMenuGame> {
public:
    // The buttons' views, in the main menu's own ident range.
    static constexpr int kViewNewGame = 96;
    static constexpr int kViewContinue = 97;
    static constexpr int kViewPreviously = 98;
    // Where the buttons lie (centres, drawing space) and their size.
    static constexpr CGPoint kNewGameAt{120, 60};
    static constexpr CGPoint kContinueAt{360, 60};
    static constexpr CGPoint kPreviouslyAt{240, 160};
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
