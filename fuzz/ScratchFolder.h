#pragma once
// A folder of its own under /tmp for one fuzzing process, removed when the
// process exits normally (a crash leaves it, with the input that caused it).

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

inline std::vector<std::string>& scratchFolders() {
    static std::vector<std::string>* folders = new std::vector<std::string>;  // read at exit
    return *folders;
}

inline std::string makeScratchFolder(const char* name) {
    std::string pattern = std::string("/tmp/") + name + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* dir = mkdtemp(buffer.data());
    if (!dir) std::abort();
    static std::once_flag registered;
    std::call_once(registered, [] {
        std::atexit([] {
            std::error_code error;
            for (const std::string& folder : scratchFolders()) std::filesystem::remove_all(folder, error);
        });
    });
    scratchFolders().push_back(dir);
    return dir;
}
