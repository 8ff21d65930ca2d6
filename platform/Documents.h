#pragma once
#include <optional>
#include <string>

// The folder the game writes its saved files into: platformSettings().documentsPath,
// or "$XDG_DATA_HOME/adventure/Documents" (default "~/.local/share/..."),
// created when missing. Nothing when it cannot be made.
namespace Documents {
std::optional<std::string> directory();
// directory() + "/" + name for a safe name; nothing otherwise.
std::optional<std::string> pathFor(const std::string& name);
}  // namespace Documents
