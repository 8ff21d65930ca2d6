// The walk as it runs: one command in progress a frame, the walk's finger,
// and the end of the run.
#include "app/walk/Walkthrough.h"

#include <cmath>
#include <cstdio>

#include "app/walk/Screen.h"
#include "game/GameEngine_Menu.h"
#include "platform/Backend.h"

using Progress = WalkCommand::Progress;

double Walkthrough::now() const { return backend_ ? backend_->clock().now() : 0; }

void Walkthrough::fail(const std::string& why) {
    if (failed_) return;
    failed_ = true;
    failure_ = "line " + std::to_string(currentLine()) + ": " + why;
}

void Walkthrough::eventsAfterFrame(long frame, HeadlessBackend& backend, std::vector<ScriptEvent>& events) {
    backend_ = &backend;
    frame_ = frame;
    events_ = &events;
    const size_t before = events.size();
    while (!failed_ && next_ < lines_.size()) {
        if (!started_) {
            started_ = true;
            commandStart_ = now();
        }
        const Progress progress = lines_[next_].command->step(*this);
        if (progress == Progress::Running) break;
        if (progress == Progress::Failed) {
            fail("failed");  // a command that named nothing
            std::fprintf(stderr, "walk: %s\n", failure_.c_str());
            backend.quit(2);
            break;
        }
        ++next_;
        started_ = false;
        // The next command's touches start in the next frame.
        if (events.size() != before) break;
    }
    if (finished() && !failed_) backend.quit(0);
    events_ = nullptr;
}

bool Walkthrough::gameTakesInput() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    return walk::viewsTakeInput() && flow && flow->gameUserInteraction();
}

bool Walkthrough::canTouchDown(CGPoint p) const {
    if (fingerDown_ || !lastTapAt_) return !fingerDown_;
    // Half a point more than the window, against rounding on the way to portrait.
    if (std::hypot(p.x - lastTapAt_->x, p.y - lastTapAt_->y) > TouchTracker::kMultiTapDistance + 0.5f) return true;
    return now() - lastTapTime_ > TouchTracker::kMultiTapSeconds + 1e-6;
}

void Walkthrough::push(ScriptEvent::Kind kind, CGPoint p, int finger) {
    if (!events_) return;
    ScriptEvent e;
    e.frame = frame_;
    e.kind = kind;
    e.finger = finger;
    e.x = p.x;
    e.y = p.y;
    e.line = currentLine();
    events_->push_back(e);
}

void Walkthrough::touchDown(CGPoint p) {
    push(ScriptEvent::Kind::TouchDown, p);
    fingerDown_ = true;
    downAt_ = p;
    fingerAt_ = p;
}

void Walkthrough::touchMove(CGPoint p) {
    push(ScriptEvent::Kind::TouchMove, p);
    fingerAt_ = p;
}

void Walkthrough::touchOther(ScriptEvent::Kind kind, int finger, CGPoint p) {
    if (finger != kFinger) push(kind, p, finger);
}

void Walkthrough::otherTouchDown(int finger, CGPoint p) { push(ScriptEvent::Kind::TouchDown, p, finger); }
void Walkthrough::otherTouchUp(int finger, CGPoint p) { push(ScriptEvent::Kind::TouchUp, p, finger); }
void Walkthrough::shake() { push(ScriptEvent::Kind::Shake, {}); }

void Walkthrough::touchUp(CGPoint p) {
    push(ScriptEvent::Kind::TouchUp, p);
    fingerDown_ = false;
    fingerAt_ = p;
    // A finger that lifts near where it came down was a tap, and counts for the next.
    if (std::hypot(p.x - downAt_.x, p.y - downAt_.y) <= TouchTracker::kMultiTapDistance) {
        lastTapAt_ = p;
        lastTapTime_ = now();
    }
}

CGPoint drawingFromLandscape(CGPoint p) { return {p.x, walk::kHeight - p.y}; }
CGPoint landscapeFromDrawing(CGPoint p) { return {p.x, walk::kHeight - p.y}; }
