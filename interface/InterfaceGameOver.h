#pragma once
// The game-over screen; until it is drawn it never runs: a start writes the
// kind to the log and goes straight back to the main menu.

#include <string>
#include <vector>

#include "game/GameInterface.h"

class InterfaceGameOver : public GameOverScreen {
public:
    InterfaceGameOver();

    void update() override;
    void render() override;
    bool active() const override;
    float sceneBlur() const override;
    void viewTouchUpInside(TEView* view) override;

    // Ends the game the way `kind` says ("JAIL", "KILLED", "DEAD", "END",
    // "ENDTUTORIAL"); no completion follows.
    void start(const std::string& kind);
    // "start:KIND", in order.
    const std::vector<std::string>& calls() const { return calls_; }

private:
    std::vector<std::string> calls_;
};
