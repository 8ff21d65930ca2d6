#pragma once
// The demo's compiled "Interface" archive (glass, popup and the other
// interface art) copied into a test bundle, so that the cursor finds its
// nodes where the program finds them.

#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace interface_test {

inline std::string demoBundleFile(const std::string& name) {
    return std::string(ADVENTURE_BINARY_DIR) + "/content/bundle/" + name;
}

// False when the demo bundle has not been built.
inline bool copyDemoInterface(const TempDir& bundle) {
    std::error_code ec;
    std::filesystem::copy_file(demoBundleFile("Interface.dat"), bundle.file("Interface.dat"),
                               std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

}  // namespace interface_test
