#pragma once
// How one input of the menu target is laid out, shared with the seed writer.
//
// The flags byte: its low three bits pick the panel asked for while the
// lever's opening turn runs (none, inventory, 3D view, slots, character pages,
// options, none, none), with the gears unless bit 3 asks for the switch at
// once; bit 4 opens the open menu again once the opening and that switch are
// over; bit 5 plays on the tutorial's scene, with its script, instead of the
// saved game; bit 6 closes the menu at the end.
//
// A step's kind (its second byte, modulo the count): finger 0 down, moved or
// lifted at the step's point; a tap or a level drag by y - 128 points of
// finger 1 there; a tap on the view whose ident is viewIdents()[x modulo
// their count], where it shows; the handle grabbed by finger 2 and swung to
// ratio y / 255 (lifted there when x is odd); a panel switch to panel(x),
// with the gears when y is even; the menu opened again.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz_menu {

constexpr uint8_t kAtOnce = 0x08, kReopen = 0x10, kTutorial = 0x20, kClose = 0x40;
enum class Step : uint8_t { Down, Move, Up, Tap, Drag, TapView, Pull, Switch, Open, Count };

constexpr int kFrames = 100;          // of 1/20 s
constexpr int kOpeningFrame = 1;      // the lever is still turning
constexpr int kReopenFrame = 30;      // the opening and a switch with the gears are over
constexpr size_t kMaxSteps = 32;

// Panel 1 is none.
inline uint32_t panel(uint8_t bits) {
    static constexpr uint32_t kPanels[8] = {1, 2, 3, 5, 6, 7, 1, 1};
    return kPanels[bits & 7];
}

// The menu's buttons, the back button, the options and the six slots.
inline const std::vector<int>& viewIdents() {
    static const std::vector<int> idents = {102, 103, 104, 105, 106, 86, 88, 89, 90, 91, 92, 93, 94, 95};
    return idents;
}

}  // namespace fuzz_menu
