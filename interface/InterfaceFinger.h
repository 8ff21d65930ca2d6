#pragma once
// The finger cursor as the engine core sees it, until the in-game interface
// exists: it never asks for the magnifying glass.

#include "platform/Object.h"

class InterfaceFinger : public Object {
public:
    bool needRenderWithMagGlass() const { return false; }
};
