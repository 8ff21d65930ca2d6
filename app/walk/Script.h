#pragma once
// The words of a walk line: numbers, points and seconds as the commands read
// them, and how a command is made or refused.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/walk/Walkthrough.h"

namespace walk {

// The words after a command's name.
using Words = std::vector<std::string>;

bool toFloat(const std::string& s, float& out);
bool toInt(const std::string& s, int& out);
// A landscape point on the screen, from two words.
bool toPoint(const std::string& x, const std::string& y, CGPoint& out);
// Seconds from 0 to the longest wait.
bool toSeconds(const std::string& s, double& out);
// `count` numbers from word `first` on.
bool toFloats(const Words& a, size_t first, size_t count, float* out);

template <class T, class... A>
std::unique_ptr<WalkCommand> made(A&&... args) {
    return std::make_unique<T>(std::forward<A>(args)...);
}

// No command: `why` is the line's refusal.
std::unique_ptr<WalkCommand> refuse(std::string* error, const std::string& why);

extern const std::string kPointRange;
extern const std::string kSecondsRange;

}  // namespace walk
