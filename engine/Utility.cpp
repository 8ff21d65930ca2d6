// Device detection, random numbers, angles, easing and the animation record.
#include "engine/Utility.h"
