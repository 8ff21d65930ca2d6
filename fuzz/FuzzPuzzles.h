#pragma once
// The puzzle classes the puzzle-scene target drives, and how one input is
// laid out, shared with the seed writer. A later puzzle joins by a row here:
// its class as the factory names it, the scene the flow controller binds it
// to, and the bundle files (besides the scene) that the input also gives.
//
// Input: one byte choosing the row (modulo the table); one byte whose low four
// bits count the touch records that follow, four bytes each (frame, kind, x,
// y), whose bit 4 puts the row's tool in use before the scene loads (the
// scalpel of the slot machine's screw game, the crate cover's screwdriver)
// and whose bit 5 takes the machine's cover off and puts the gloves on (its
// wire game); then for each file of the row a little-endian u16 length and
// that many bytes; the rest is the scene's archive (without its game-data
// container).

#include <array>
#include <cstdint>
#include <vector>

namespace fuzz_puzzles {

struct PuzzleClass {
    const char* className;
    const char* scene;
    std::vector<const char*> files;
    // The game variable that puts the puzzle's tool in use, when it has one.
    const char* toolInUse = nullptr;
};

inline const std::vector<PuzzleClass>& classes() {
    static const std::vector<PuzzleClass> table = {
        {"MiniGameCashMachine", "CashMachine", {"GameSettings.plist"}},
        {"MiniGameDigiScan", "DigiScan", {}},
        {"MiniGameDigiPad", "DigiPad", {}},
        {"MiniGameMainMenu", "MainMenuStreet",
         {"MainMenuScroll.dat", "MainMenuRain.dat", "MainMenuTitle.dat", "ScreenHeadphones.dat"}},
        {"MiniGameSudoku", "Sudoku", {}},
        {"MiniGameSlotMachine", "SlotMachine", {"ArrowSlotMachine.dat", "ScalpelSlotMachine.dat"},
         "slotmachineusingscalpel"},
        {"MiniGamePaintings", "VuzirerPaintings",
         {"Painting05.dat", "Painting04.dat", "Painting03.dat", "Painting02.dat", "Painting01.dat"}},
        {"MiniGamePaintingsCover", "VuzirerPaintingsCover", {"ArrowCrate.dat"},
         "vuzirerpaintingscoverusingscrewdriver"},
        // Not a scene's puzzle: the menu opens it over the office.
        {"MiniGameMessage", "Room0907Day", {"MiniGameMessage.dat"}},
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
// in one frame at radius 60: round the puzzle's turning arrow (the torn
// message's ring piece) when it has one and x is below 128, else round the record's point; counter-clockwise
// when y is even. A finger held over frames is a down with its up in a
// later record. Two fingers go down at the record's point and at its mirror
// across the middle of the screen, close in level towards each other in one
// frame until they are 100 + x % 40 points apart, and lift; an
// accelerometer sample of ((x - 128) / 64, (y - 128) / 64, -0.5) g is held
// from the record's frame on.
enum class TouchKind : uint8_t { Down, Move, Up, TapZone, DoubleTap, Circle, TwoFingers, Accelerometer, Count };
constexpr int kFrames = 120;
constexpr int kMaxTouches = 15;

}  // namespace fuzz_puzzles
