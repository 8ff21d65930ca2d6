#pragma once
// The crowbar interaction; until it is drawn it is never started.

#include "game/GameInterface.h"

class InterfaceCrowbar : public CrowbarInteraction {
public:
    InterfaceCrowbar();

    bool started() const override;
    void update() override;
    void render() override;
    void didShake() override;
};
