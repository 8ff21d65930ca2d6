#pragma once
// The puzzle classes the puzzle-scene target drives, and how one input is
// laid out, shared with the seed writer. A later puzzle joins by a row here:
// its class as the factory names it, the scene the flow controller binds it
// to, and the bundle files (besides the scene) that the input also gives.
//
// Input: one byte choosing the row (modulo the table); one byte whose low four
// bits count the touch records that follow, four bytes each (frame, kind, x,
// y), and whose bit 4 puts the scalpel in use before the scene loads (the
// slot machine's screw game); then for each file of the row a little-endian u16 length and that many
// bytes; the rest is the scene's archive (without its game-data container).

#include <array>
#include <cstdint>
#include <vector>

namespace fuzz_puzzles {

struct PuzzleClass {
    const char* className;
    const char* scene;
    std::vector<const char*> files;
};

inline const std::vector<PuzzleClass>& classes() {
    static const std::vector<PuzzleClass> table = {
        {"MiniGameCashMachine", "CashMachine", {"GameSettings.plist"}},
        {"MiniGameDigiScan", "DigiScan", {}},
        {"MiniGameDigiPad", "DigiPad", {}},
        {"MiniGameMainMenu", "MainMenuStreet",
         {"MainMenuScroll.dat", "MainMenuRain.dat", "MainMenuTitle.dat", "ScreenHeadphones.dat"}},
        {"MiniGameSudoku", "Sudoku", {}},
        {"MiniGameSlotMachine", "SlotMachine", {"ArrowSlotMachine.dat", "ScalpelSlotMachine.dat"}},
        {"MiniGamePaintings", "VuzirerPaintings",
         {"Painting05.dat", "Painting04.dat", "Painting03.dat", "Painting02.dat", "Painting01.dat"}},
        {"MiniGamePaintingsCover", "VuzirerPaintingsCover", {"ArrowCrate.dat"}},
        // The tutorial script: each touch record also sends it one event (y
        // modulo the events) and reads every gate.
        {"MiniScriptTutorial", "Room0908Tutorial", {}},
    };
    return table;
}

// A touch record's kind (its second byte, modulo the count): a finger down,
// moved, lifted at the record's point, a tap in the middle of the zone
// whose index is the record's x byte (modulo the zones), a double tap at
// the record's point (the main menu's skip), or a finger going once round
// in one frame at radius 60: round the puzzle's turning arrow when it has
// one and x is below 128, else round the record's point; counter-clockwise
// when y is even. A finger held over frames is a down with its up in a
// later record.
enum class TouchKind : uint8_t { Down, Move, Up, TapZone, DoubleTap, Circle, Count };
constexpr int kFrames = 120;
constexpr int kMaxTouches = 15;

}  // namespace fuzz_puzzles
