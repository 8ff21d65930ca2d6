#include "minigames/MiniGameDigiPad.h"

MiniGameDigiPad::MiniGameDigiPad() = default;
