#pragma once
// Runs a Python script with the system interpreter, an independent reader and
// writer of property lists for cross-checks.

#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "TempDir.h"

inline const char* pythonInterpreter() {
    static const char* found = [] {
        for (const char* p : {"/usr/bin/python3", "/usr/local/bin/python3"})
            if (std::FILE* f = std::fopen(p, "r")) {
                std::fclose(f);
                return p;
            }
        return static_cast<const char*>(nullptr);
    }();
    return found;
}

// Standard output of the script run with `args`, or nothing when it failed.
inline std::optional<std::string> runPython(const std::string& script, const std::string& args = {}) {
    const char* python = pythonInterpreter();
    if (!python) return std::nullopt;
    TempDir dir;
    dir.write("script.py", script);
    std::string command = std::string(python) + " " + dir.file("script.py") + " " + args;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    int status = pclose(pipe);
    if (status != 0) return std::nullopt;
    return out;
}
