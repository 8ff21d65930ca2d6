#pragma once
// Path helpers for names that come from content or saved files.

#include <string>
#include <string_view>

namespace Paths {
// A name that may become one path component: not empty, no '/' or '\\', no
// "..", no NUL byte. Anything else finds nothing and writes nothing.
bool isSafeName(std::string_view name);
// dir + "/" + component, without doubling the separator.
std::string join(std::string_view dir, std::string_view component);
bool fileExists(const std::string& path);  // a regular file
bool directoryExists(const std::string& path);
// Creates the folder and its parents; true when it exists afterwards.
bool makeDirectories(const std::string& path);
// Writes through a temporary file in the same folder renamed over the target.
bool writeFileAtomically(const std::string& path, const void* bytes, size_t length);
bool removeFile(const std::string& path);
}  // namespace Paths
