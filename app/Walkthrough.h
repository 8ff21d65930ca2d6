#pragma once
// The walkthrough driver lives in app/walk/.
#include "app/walk/Walkthrough.h"
