// The layer check run on a copy of the source tree with one planted line: it
// passes on the tree as it is and fails on every include or link that points
// up.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Copies the layered folders' sources and build files of the checkout.
void copyTree(const std::string& to) {
    const fs::path from = ADVENTURE_SOURCE_DIR;
    for (const char* folder : {"platform", "engine", "render", "scene", "game", "interface", "minigames", "app"}) {
        // A checkout without one of these folders is still copied; recursive_directory_iterator
        // would throw on a missing path.
        if (!fs::exists(from / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(from / folder)) {
            const std::string ext = entry.path().extension().string();
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || !(ext == ".h" || ext == ".cpp" || name == "CMakeLists.txt")) continue;
            // The path relative to the checkout is kept, so each file lands in the copy under the
            // same layer's folder.
            const fs::path target = fs::path(to) / fs::relative(entry.path(), from);
            fs::create_directories(target.parent_path());
            fs::copy_file(entry.path(), target);
        }
    }
}

// Gives the script's exit code, which has to be unpacked from the wait status that std::system
// returns. A run that did not exit normally gives -1, which matches neither result the test
// expects.
int runCheck(const std::string& root) {
    const std::string command =
        "bash " + std::string(ADVENTURE_SOURCE_DIR) + "/scripts/check-layers.sh " + root + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Creates the folder and the file when they are missing, as for scene/New.cpp. The line break in
// front keeps the planted line apart from a last line without an ending. The stream is a
// temporary, so the file is closed and written out before the check runs.
void append(const std::string& path, const std::string& line) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::app) << "\n" << line << "\n";
}

TEST(LayerCheck, PassesOnTheTreeAndFailsOnAPlantedUpwardIncludeOrLink) {
    // A null file stands for the tree as it is. The failing rows also cover spaces around the #,
    // angle brackets, a link command spread over several lines and a target inside a generator
    // expression. The passing ones cover includes within one floor or downward, commented-out
    // lines and a file under tests, which belongs to no layer.
    struct Case {
        const char* file;
        const char* line;
        bool fails;
    } cases[] = {
        {nullptr, nullptr, false},
        {"engine/GameEngine.cpp", "#include \"game/GameEngine_Menu.h\"", true},
        {"engine/SoundEngine.h", "  #  include <interface/InterfaceFinger.h>", true},
        {"platform/Object.h", "#include \"engine/Utility.h\"", true},
        {"render/TEView.cpp", "#include \"scene/SceneArchive.h\"", true},
        {"game/GameEngine_Menu.cpp", "#include \"interface/InterfaceFinger.h\"", true},
        {"interface/InterfaceFinger.h", "#include \"minigames/MiniGame.h\"", true},
        {"game/GameEngine_Menu.cpp", "#include \"app/AppComposition.h\"", true},
        {"scene/New.cpp", "#include \"game/GameEngine_Menu.h\"", false},  // one floor
        {"render/TEView.cpp", "#include \"engine/GameEngine.h\"", false},  // one floor
        {"interface/InterfaceFinger.h", "#include \"game/GameEngine_Menu.h\"", false},
        {"game/GameEngine_Menu.cpp", "// #include \"interface/InterfaceFinger.h\"", false},
        {"tests/engine/New.cpp", "#include \"app/AppComposition.h\"", false},
        {"engine/CMakeLists.txt", "target_link_libraries(engine PUBLIC game)", true},
        {"render/CMakeLists.txt", "target_link_libraries(render\n  PUBLIC\n  scene)", true},
        {"scene/CMakeLists.txt", "target_link_libraries(scene PUBLIC $<TARGET_NAME_IF_EXISTS:app>)", true},
        {"game/CMakeLists.txt", "# target_link_libraries(game PUBLIC app)", false},
        {"app/CMakeLists.txt", "target_link_libraries(app PUBLIC engine)", false},
    };
    // Each case gets a copy of its own, so a line planted for one cannot make a later one fail.
    for (const Case& c : cases) {
        TempDir tree;
        copyTree(tree.path());
        if (c.file) append(tree.file(c.file), c.line);
        // The code must be exactly 1 for a violation. A script that bash cannot find ends with
        // 127, so a check that never ran is not mistaken for one that found the planted line.
        EXPECT_EQ(runCheck(tree.path()), c.fails ? 1 : 0) << (c.file ? c.file : "the tree") << ": "
                                                          << (c.line ? c.line : "");
    }
}

}  // namespace
