#pragma once
// A walkthrough for headless runs: commands, one a line, that play the game
// by reading it as it runs (which zone lies where, whether input is open,
// whether a dialogue plays) instead of by frame numbers, and check what came
// of it. It is the headless backend's live event source: each frame it
// answers the touches of the command in progress, and it ends the run, with
// status 0 when every line was done, or 2 after printing the line that
// failed.
//
// The folder holds its parts: Script (the words of a line and the table of
// commands with their usage lines, which the README's list follows), Screen
// (what lies where on the screen), Gestures (the touches on the fixed-step
// clock), Waits (settle and the frames a condition must hold, and the checks
// read at once), and one file of commands per screen they drive. A command
// for a new screen goes into that screen's file and one row of the table.
//
// Points are landscape screen points, 480 x 320, origin top-left, as in the
// input script. act, three-finger-tap, tap-view and talk first wait, as
// settle does, for what they tap; a wait that passes its limit fails the
// line, and so does a glass, popup, choice, carried item or exit icon that
// never shows. No two taps of a walk make a double tap: a touch-down near
// the last tap waits out the tap-count window.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Geometry.h"
#include "platform/headless/HeadlessBackend.h"

class Walkthrough;

// What the walk reads of the main menu. The driver knows only the engine and
// the flow controller, so the program, which knows the menu, fills it in.
struct WalkMainMenu {
    // The intro state (4 at rest); none while no main menu shows.
    std::optional<unsigned> (*state)() = nullptr;
    // A double tap would skip the intro phase under way.
    bool (*skippable)() = nullptr;
    // A list has arrived and takes the finger.
    bool (*inputOpen)() = nullptr;
    // Where that option's middle lies, drawing space; none when not shown.
    std::optional<CGPoint> (*optionLocation)(const std::string& menuKey) = nullptr;
};

// What place-piece reads of the torn message running in the menu; the
// program, which knows the puzzle, fills it in. Points are drawing space.
struct WalkTornMessage {
    struct Piece {
        CGPoint at;
        float rotation;  // degrees
        CGPoint home;    // where it is placed
        bool placed;
        bool ringOn;  // the ring sits on it, faded in
    };
    // The puzzle is up and takes touches.
    bool (*playing)() = nullptr;
    std::optional<Piece> (*piece)(int index) = nullptr;
    // A point where a touch takes that piece; none while others cover it.
    std::optional<CGPoint> (*grabPoint)(int index) = nullptr;
};

// A command of one line, in progress.
class WalkCommand {
public:
    enum class Progress { Running, Done, Failed };
    virtual ~WalkCommand() = default;
    // One step a frame, from the frame after the previous command was done
    // (or the same frame, when that one took none). On Failed it names why
    // through the walk's fail().
    virtual Progress step(Walkthrough& walk) = 0;
};

// The table of commands: each makes its command from the words after its name,
// or answers null with a message.
struct WalkCommandKind {
    std::string_view name;
    std::string_view usage;
    std::unique_ptr<WalkCommand> (*make)(const std::vector<std::string>& args, std::string* error);
};

class Walkthrough : public HeadlessEventSource {
public:
    static const std::vector<WalkCommandKind>& commands();

    // Null, with "line N: why", when a line is malformed.
    static std::unique_ptr<Walkthrough> parse(std::string_view text, std::string* error = nullptr);
    static std::unique_ptr<Walkthrough> load(const std::string& path, std::string* error = nullptr);

    // What skip-intro and menu-option read; without it they fail their line.
    void setMainMenu(const WalkMainMenu& menu) { mainMenu_ = menu; }
    const WalkMainMenu& mainMenu() const { return mainMenu_; }
    // What place-piece reads; without it the command fails its line.
    void setTornMessage(const WalkTornMessage& torn) { tornMessage_ = torn; }
    const WalkTornMessage& tornMessage() const { return tornMessage_; }
    // Where dump writes.
    void setDumpDir(std::string dir) { dumpDir_ = std::move(dir); }
    size_t lineCount() const { return lines_.size(); }
    bool finished() const { return next_ >= lines_.size(); }
    bool failed() const { return failed_; }
    // The script line of the command in progress (0 when none).
    int currentLine() const { return next_ < lines_.size() ? lines_[next_].number : 0; }
    // "line N: why" of the failure, empty while none.
    const std::string& failure() const { return failure_; }

    void eventsAfterFrame(long frame, HeadlessBackend& backend, std::vector<ScriptEvent>& events) override;

    // ---- For the commands
    HeadlessBackend& backend() const { return *backend_; }
    const std::string& dumpDir() const { return dumpDir_; }
    double now() const;
    // Seconds since the command in progress took its first step.
    double elapsed() const { return now() - commandStart_; }
    void fail(const std::string& why);

    // The finger's state: one finger, landscape points.
    bool fingerDown() const { return fingerDown_; }
    // False while a touch-down at `p` would make a double tap with the last tap.
    bool canTouchDown(CGPoint p) const;
    void touchDown(CGPoint p);
    void touchMove(CGPoint p);
    void touchUp(CGPoint p);
    // Where the walk's finger is, or last was.
    CGPoint fingerAt() const { return fingerAt_; }
    // A further finger (1 and up) of a two-finger gesture; the walk keeps no
    // state for it.
    void touchOther(ScriptEvent::Kind kind, int finger, CGPoint p);
    // Fingers besides the walk's own, for gestures of several: 1 and up.
    void otherTouchDown(int finger, CGPoint p);
    void otherTouchUp(int finger, CGPoint p);
    // The device shaken: the backend's violent samples, one a frame.
    void shake();

    // The game takes a tap on the scene: input open, no view being touched,
    // no screen over the scene.
    static bool gameTakesInput();

    static constexpr double kSettleLimit = 30;
    // Seconds a command may wait or hold at most.
    static constexpr double kLongestWait = 600;
    static constexpr int kFinger = 0;

private:
    struct Line {
        int number;
        std::unique_ptr<WalkCommand> command;
    };
    void push(ScriptEvent::Kind kind, CGPoint p, int finger = kFinger);

    std::vector<Line> lines_;
    size_t next_ = 0;
    bool started_ = false;  // the command in progress took a step
    double commandStart_ = 0;
    bool failed_ = false;
    std::string failure_;
    std::string dumpDir_ = ".";
    WalkMainMenu mainMenu_;
    WalkTornMessage tornMessage_;

    HeadlessBackend* backend_ = nullptr;
    long frame_ = 0;
    std::vector<ScriptEvent>* events_ = nullptr;

    bool fingerDown_ = false;
    CGPoint downAt_{0, 0};
    CGPoint fingerAt_{0, 0};
    std::optional<CGPoint> lastTapAt_;
    double lastTapTime_ = 0;
};

// Landscape screen point (origin top-left) <-> drawing point (origin bottom-left).
CGPoint drawingFromLandscape(CGPoint landscape);
CGPoint landscapeFromDrawing(CGPoint drawing);
