#pragma once
// Input-script lines that play the main menu as a player would: at the first
// start a tap on the first flag of the language page, a double tap on each
// phase of the intro that takes one, then a tap on an option where the menu's
// camera shows it. The fixed-step clock makes every frame below exact;
// a change to the menu's timings shows here first.
//
// The scripts that go on after the choice are written as if its action (the
// new game, the continued game or the movie) ran in frame kScriptChoiceFrame;
// shifted() moves them to the frame the menu gives.

#include <cctype>
#include <sstream>
#include <string>

struct MainMenuScript {
    std::string lines;
    // The frame in which the chosen option's action runs.
    int actionFrame;
    std::string then(const std::string& rest) const;
};

constexpr int kScriptChoiceFrame = 81;

// Each line's leading frame number moved by `frames`; comments and blank
// lines stay as they are.
inline std::string shifted(const std::string& script, int frames) {
    std::istringstream in(script);
    std::string out, line;
    while (std::getline(in, line)) {
        size_t digits = 0;
        while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
        if (digits > 0) line = std::to_string(std::stoi(line.substr(0, digits)) + frames) + line.substr(digits);
        out += line + "\n";
    }
    return out;
}

inline std::string MainMenuScript::then(const std::string& rest) const {
    return lines + shifted(rest, actionFrame - kScriptChoiceFrame);
}

namespace main_menu_script {

inline std::string tap(int frame, int x, int y) {
    const std::string at = " 1 " + std::to_string(x) + " " + std::to_string(y) + "\n";
    return std::to_string(frame) + " down" + at + std::to_string(frame + 1) + " up" + at;
}
inline std::string doubleTap(int frame) { return tap(frame, 240, 160) + tap(frame + 2, 240, 160); }

// Where the root list shows New game, and Continue (its third line, when a
// game is in progress), and the extras list Previously; the root list's
// Extras is its fifth line. Landscape points from the top-left.
constexpr int kNewX = 150, kNewY = 70;
constexpr int kContinueX = 129, kContinueY = 141;
constexpr int kExtrasX = 98, kExtrasY = 216;
constexpr int kPreviouslyX = 146, kPreviouslyY = 70;

// The first flag of the language page (two languages, 100 apart about the
// middle), which shows from frame 61 at 1/60 s and 21 at 0.05 s.
constexpr int kFirstFlagX = 190, kFirstFlagY = 160;

// At 1/60 s a frame. Without settings the language page asks first: its flag
// is tapped in frame 62, the page leaves when that tap can no longer become
// a double tap, and the notice comes later than when a saved locale is read.
inline std::string skipWithoutSettings() {
    return tap(62, kFirstFlagX, kFirstFlagY) + doubleTap(214) + doubleTap(280);
}
inline MainMenuScript newGameWithoutSettings() {
    return {skipWithoutSettings() + tap(457, kNewX, kNewY), 538};
}
inline MainMenuScript continueWithoutSettings() {
    return {skipWithoutSettings() + tap(469, kContinueX, kContinueY), 556};
}
inline MainMenuScript continueWithSettings() {
    return {doubleTap(61) + doubleTap(127) + tap(316, kContinueX, kContinueY), 403};
}
// The street at rest, its root list still sliding in, from this frame on.
constexpr int kAtRestWithoutSettings = 352;

// At 0.05 s a frame, without settings: the first flag, Extras, then Previously.
inline MainMenuScript previouslyAtTwentyFrames() {
    return {tap(22, kFirstFlagX, kFirstFlagY) + doubleTap(73) + doubleTap(97) + tap(161, kExtrasX, kExtrasY) +
                tap(210, kPreviouslyX, kPreviouslyY),
            240};
}

}  // namespace main_menu_script
