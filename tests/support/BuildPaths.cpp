/*
 * Hands out two paths fixed when this object is compiled.
 */
#include "BuildPaths.h"

const char* adventureSourceDir() { return ADVENTURE_BUILD_SOURCE_DIR; }
const char* adventureBinaryDir() { return ADVENTURE_BUILD_BINARY_DIR; }
