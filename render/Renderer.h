#pragma once
// The renderer as the frame loop calls it, until the OpenGL state cache and
// the batchers exist: the per-frame update of the game and the rebuild step.

#include "platform/Object.h"

class Renderer : public Object {
public:
    void configure();
    void initView();
    // The game's update (and the batchers'), only when the frame's step is above 0.
    void update();
    // The batchers rebuild here when views or strings changed this frame.
    void refresh();
};
