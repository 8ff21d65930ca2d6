#pragma once
// What the flow controller calls of the in-game interface above it. The
// interface's classes implement these; the program makes them and hands
// their factories to the flow controller.

#include <functional>

#include "engine/FlowController.h"
#include "platform/Object.h"

// The finger cursor: for now only what the frame render asks of it.
class FingerCursor : public Object, public MagnifyingGlassCursor {};

using FingerCursorFactory = std::function<Ref<FingerCursor>()>;
