// The bundle tool: inspect bundle files and wrap files into game-data containers.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/Utility.h"
#include "platform/Data.h"
#include "platform/Paths.h"
#include "tools/BundleDump.h"
#include "tools/ContentCompiler.h"

namespace {

int usage(std::FILE* to) {
    std::fputs(
        "usage: bundletool dump FILE      print a game-data container, keyed archive or\n"
        "                                 property list as readable JSON\n"
        "       bundletool pack IN OUT    wrap the file IN into the game-data container OUT\n"
        "       bundletool compile DIR OUT\n"
        "                                 compile the content description in DIR into the\n"
        "                                 bundle folder OUT (nothing is written on errors)\n",
        to);
    // The stream doubles as the reason for the call: help that was asked for goes to stdout and
    // exits 0, a malformed command line goes to stderr and exits 2. Status 1 is left to commands
    // that were understood but failed.
    return to == stdout ? 0 : 2;
}

}  // namespace

// Each command must match by name and by exact argument count, and returns from its own block.
// Anything else falls through to the last line, so "pack IN" without OUT (argc 3) prints the usage
// and exits 2.
int main(int argc, char** argv) {
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) return usage(stdout);
    if (argc == 3 && !std::strcmp(argv[1], "dump")) {
        Data bytes = Data::mapFile(argv[2]);
        if (!bytes) {
            std::fprintf(stderr, "bundletool: cannot read %s\n", argv[2]);
            return 1;
        }
        auto json = BundleDump::dumpFile(bytes);
        if (!json) {
            std::fprintf(stderr, "bundletool: %s is not a container, archive or property list\n", argv[2]);
            return 1;
        }
        // fputs adds no newline, so the output ends just as the dumped text does.
        std::fputs(json->c_str(), stdout);
        return 0;
    }
    if (argc == 4 && !std::strcmp(argv[1], "pack")) {
        Data bytes = Data::mapFile(argv[2]);
        if (!bytes) {
            std::fprintf(stderr, "bundletool: cannot read %s\n", argv[2]);
            return 1;
        }
        // The limit is inclusive: 4294967295 bytes pass, one more is refused. Checking before the
        // wrapping and writing means a refused input leaves an existing OUT untouched.
        if (bytes.length() > UINT32_MAX) {
            std::fprintf(stderr, "bundletool: %s is too large for a container\n", argv[2]);
            return 1;
        }
        Data container = Utility::writeGameData(Utility::kGameDataIdentifier, bytes);
        if (!Paths::writeFileAtomically(argv[3], container.bytes(), container.length())) {
            std::fprintf(stderr, "bundletool: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (argc == 4 && !std::strcmp(argv[1], "compile")) {
        ContentBundle bundle = ContentCompiler::compile(argv[2]);
        // Warnings are printed even when the compile succeeds and do not change the exit status.
        for (const std::string& w : bundle.warnings) std::fprintf(stderr, "warning: %s\n", w.c_str());
        for (const std::string& e : bundle.errors) std::fprintf(stderr, "error: %s\n", e.c_str());
        // Tested only after the loops, so that one run reports all collected errors, and before
        // write, so that a failed compile never reaches OUT.
        if (!bundle.ok()) {
            std::fprintf(stderr, "bundletool: %zu error(s), nothing written\n", bundle.errors.size());
            return 1;
        }
        std::string error;
        if (!ContentCompiler::write(bundle, argv[3], &error)) {
            std::fprintf(stderr, "bundletool: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    return usage(stderr);
}
