#pragma once
// The crowbar interaction as the scene and the flow controller see it, until
// the in-game interface exists: it is never started.

#include "scene/SceneHost.h"

class InterfaceCrowbar : public SceneCrowbar {
public:
    bool started() const override { return false; }
    void update() override {}
    void render() override {}
    // The shake callback it registers with the engine.
    void didShake() {}
};
