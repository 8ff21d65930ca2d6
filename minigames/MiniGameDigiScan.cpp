#include "minigames/MiniGameDigiScan.h"

MiniGameDigiScan::MiniGameDigiScan() = default;
