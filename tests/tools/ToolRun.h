#pragma once
// Runs the built bundle tool and collects what it prints.

#include <cstdio>
#include <string>

inline std::string runTool(const std::string& args, int* status) {
    std::string command = std::string(ADVENTURE_BINARY_DIR) + "/tools/bundletool " + args + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    *status = pclose(pipe);
    return out;
}
