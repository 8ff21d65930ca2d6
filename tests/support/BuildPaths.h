#pragma once

// Where the sources and the build tree lie. Only tests/support/BuildPaths.cpp
// is compiled with the two paths, so every other test object is the same in
// any checkout and the compiler cache serves them all.
const char* adventureSourceDir();
const char* adventureBinaryDir();

#define ADVENTURE_SOURCE_DIR adventureSourceDir()
#define ADVENTURE_BINARY_DIR adventureBinaryDir()
