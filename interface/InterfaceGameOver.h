#pragma once
// The game-over screen; until it is drawn it never runs.

#include "game/GameInterface.h"

class InterfaceGameOver : public GameOverScreen {
public:
    InterfaceGameOver();

    void update() override;
    void render() override;
    bool active() const override;
    float sceneBlur() const override;
    void viewTouchUpInside(TEView* view) override;
};
