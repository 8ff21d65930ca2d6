#pragma once
// The main menu of "MainMenuStreet". Until it is built it shows nothing of
// its own, but its scene already behaves as the menu's: no pan, direct
// touches, no back button, the pull menu forced. It already holds the
// headphone screen, the more-games panel and the credits mask.

#include "minigames/MiniGameBase.h"
#include "render/Texture2D.h"
#include "scene/TERenderNode.h"

class MiniGameMainMenu : public MiniGameBase<MainMenuGame> {
public:
    // Sets the four flags on the flow controller's current scene, when there is one.
    MiniGameMainMenu();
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
};
