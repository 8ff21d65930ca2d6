#pragma once
// Stand-in for the view batcher until it is built: the calls the renderer
// makes on it each frame, doing nothing.

#include "platform/Object.h"

class TileViewEngine : public Object {
public:
    void configure() {}
    void update() {}
    void refresh(bool needRefresh) { (void)needRefresh; }
};
