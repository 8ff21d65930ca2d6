#pragma once
// The content compiler: a folder of readable descriptions (JSON, PNG pictures)
// becomes a bundle folder of game-data archives, text tables, string tables,
// localization folders, Info.plist, data files and placeholder sounds.
//
// Layout of the description folder (every part optional):
//   game.json      locales, Info.plist, string tables, data files, sounds, movies
//   nodes/N.json   a node archive N.dat (interface atlases, item models, portraits)
//   scenes/N.json  a scene archive N.dat and its text tables N-<locale>.dat
// Pictures named by descriptions are PNG files relative to the folder, or are
// painted from a "paint" description.
//
// Everything is compiled in memory first; a description with any fault is
// refused as a whole, each fault named by file and place, and nothing is written.

#include <map>
#include <string>
#include <vector>

#include "platform/Data.h"

struct ContentBundle {
    std::vector<std::string> errors;    // "file: place: what"
    std::vector<std::string> warnings;  // the same form; they do not stop the compile
    std::map<std::string, Data> files;  // bundle-relative path -> bytes

    bool ok() const { return errors.empty(); }
};

namespace ContentCompiler {
ContentBundle compile(const std::string& descriptionDir);
// Writes every file under `outDir` (created when missing). Nothing is written
// for a bundle with errors; false with `error` set when writing fails.
bool write(const ContentBundle& bundle, const std::string& outDir, std::string* error);
}  // namespace ContentCompiler
