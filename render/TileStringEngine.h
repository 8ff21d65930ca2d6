#pragma once
// Stand-in for the string batcher until it is built: the calls the renderer
// makes on it each frame, doing nothing.

#include "platform/Object.h"

class TileStringEngine : public Object {
public:
    void configure() {}
    void update() {}
    void refresh(bool needRefresh) { (void)needRefresh; }
};
