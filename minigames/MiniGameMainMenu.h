#pragma once
// The main menu of "MainMenuStreet". Until it is built it shows nothing of
// its own, but its scene already behaves as the menu's: no pan, direct
// touches, no back button, the pull menu forced.

#include "minigames/MiniGameBase.h"

class MiniGameMainMenu : public MiniGameBase<MainMenuGame> {
public:
    // Sets the four flags on the flow controller's current scene, when there is one.
    MiniGameMainMenu();
    void tellAFriendDidStop() override;
    TERenderNode* nodeScreenHeadphones() const override;
    TERenderNode* nodeMoreGames() const override;
    Texture2D* textureCreditsMask() const override;
};
