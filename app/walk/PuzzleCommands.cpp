// The commands of the puzzles: a press on a puzzle's zone by its name, and
// the torn message's pieces placed, read through what the program tells the
// walk of it (WalkTornMessage).
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/walk/Commands.h"
#include "app/walk/Gestures.h"
#include "app/walk/Screen.h"
#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "scene/TEAnchor.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"

namespace walk {
namespace {

// Waits until the game takes input, then holds a finger on the zone of that
// localized name where the scene's hit test answers it. A zone that offers
// nothing to the hit test (a puzzle's touch area) is pressed inside its
// outline where no other zone answers.
class TouchZoneCommand : public WalkCommand {
public:
    TouchZoneCommand(std::string name, double seconds) : name_(std::move(name)), seconds_(seconds) {}

    Progress step(Walkthrough& walk) override {
        if (gesture_) return gesture_->step(walk);
        GameEngine_Menu* flow = GameEngine_Menu::instance();
        TEScene* scene = flow ? flow->scene() : nullptr;
        if (!steady_.held(scene && Walkthrough::gameTakesInput()))
            return waiting(walk, "the game took no input for touch-zone");
        std::vector<TEZone*> named;
        for (const Ref<TEZone>& z : scene->zones())
            if (z->localizedName() == name_ && !z->script()) named.push_back(z.get());
        if (named.empty()) return failed(walk, "scene " + flow->sceneName() + " has no zone named " + name_);
        auto isNamed = [&](TEZone* z) { return std::find(named.begin(), named.end(), z) != named.end(); };
        std::optional<CGPoint> at =
            findPoint([&](CGPoint p) { return isNamed(scene->zoneUnderLocation(p)) && !viewAt(p); });
        if (!at) at = findPoint([&](CGPoint p) { return insideOutline(*scene, named, p) && !viewAt(p); });
        if (!at) return failed(walk, "zone " + name_ + " is off screen");
        gesture_.emplace(std::vector<FingerPath>{still(*at)}, seconds_);
        return gesture_->step(walk);
    }

private:
    static bool insideOutline(TEScene& scene, const std::vector<TEZone*>& zones, CGPoint drawing) {
        if (scene.zoneUnderLocation(drawing)) return false;
        CGPoint p = drawing;
        if (TEAnchor* camera = scene.anchor()) {
            const CGAffineTransform t = camera->affineTransform();
            const float det = t.a * t.d - t.b * t.c;
            if (det == 0 || !std::isfinite(det)) return false;
            p = CGPointApplyAffineTransform(p, CGAffineTransformInvert(t));
        }
        for (TEZone* z : zones)
            if (z->containsPoint(p)) return true;
        return false;
    }

    std::string name_;
    double seconds_;
    Steady steady_;
    std::optional<PathGesture> gesture_;
};

// place-piece I: the torn message's piece dragged home, then turned upright
// with the ring, reading the live puzzle through the program's view of it. A
// piece covered by others first has the one on top carried aside.
class PlacePieceCommand : public WalkCommand {
public:
    explicit PlacePieceCommand(int index) : index_(index) {}
    Progress step(Walkthrough& walk) override {
        const WalkTornMessage& torn = walk.tornMessage();
        if (!torn.playing || !torn.piece || !torn.grabPoint) return failed(walk, "no torn message to play");
        if (next_ < path_.size()) {
            follow(walk);
            return Progress::Running;
        }
        if (walk.elapsed() > kLimit)
            return failed(walk, "piece " + std::to_string(index_) + " not placed within " + seconds(kLimit));
        GameEngine* engine = GameEngine::instance();
        const std::optional<WalkTornMessage::Piece> piece = torn.piece(index_);
        if (!piece) return failed(walk, "the torn message has no piece " + std::to_string(index_));
        if (piece->placed) return Progress::Done;
        if (!steady_.held(torn.playing() && engine && engine->userInteraction() == 0)) return Progress::Running;
        if (!dragged_) {
            drag(*piece, torn.grabPoint(index_));
            return Progress::Running;
        }
        if (!piece->ringOn) {
            // The ring comes onto the piece let go; once more if it went elsewhere.
            if (++ringWait_ > 60) dragged_ = false;
            return Progress::Running;
        }
        ringWait_ = 0;
        turn(*piece);
        return Progress::Running;
    }

private:
    static constexpr double kLimit = 30;
    static constexpr float kRingRadius = 92;

    void drag(const WalkTornMessage::Piece& piece, std::optional<CGPoint> grab) {
        path_.clear();
        next_ = 0;
        CGPoint from, to;
        if (grab) {
            from = *grab;
            to = {grab->x + piece.home.x - piece.at.x, grab->y + piece.home.y - piece.at.y};
            dragged_ = true;
        } else {
            // What lies on top of the piece goes to the free right side.
            from = piece.at;
            to = {440, 60 + 30.0f * static_cast<float>(parked_++ % 6)};
        }
        const int steps = 12;
        for (int i = 0; i <= steps; ++i) {
            const float t = static_cast<float>(i) / steps;
            path_.push_back({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        }
    }
    // Round the ring by the piece's turn the other way, aiming the arc at the screen's middle.
    void turn(const WalkTornMessage::Piece& piece) {
        path_.clear();
        next_ = 0;
        float r = std::fmod(piece.rotation, 360.0f);
        if (r > 180) r -= 360;
        if (r <= -180) r += 360;
        const float toMiddle = std::atan2(160 - piece.at.y, 240 - piece.at.x) * 180 / static_cast<float>(M_PI);
        const float start = toMiddle - r / 2;
        const int steps = std::max(2, static_cast<int>(std::ceil(std::fabs(r) / 6)));
        // A finger going counter-clockwise turns the piece the other way.
        for (int i = 0; i <= steps; ++i) {
            const float a = (start + r * static_cast<float>(i) / steps) * static_cast<float>(M_PI) / 180;
            path_.push_back({piece.at.x + kRingRadius * std::cos(a), piece.at.y + kRingRadius * std::sin(a)});
        }
    }
    // One point a frame: down on the first, moves, up on the last.
    void follow(Walkthrough& walk) {
        const CGPoint p = landscapeFromDrawing(path_[next_]);
        if (next_ == 0) {
            if (!walk.canTouchDown(p)) return;
            walk.touchDown(p);
        } else if (next_ + 1 == path_.size()) {
            walk.touchMove(p);
            walk.touchUp(p);
        } else {
            walk.touchMove(p);
        }
        ++next_;
        if (next_ == path_.size()) steady_ = Steady{};
    }

    int index_;
    bool dragged_ = false;
    int ringWait_ = 0;
    int parked_ = 0;
    std::vector<CGPoint> path_;
    size_t next_ = 0;
    Steady steady_;
};

}  // namespace

std::unique_ptr<WalkCommand> makeTouchZone(const Words& a, std::string* error) {
    double s = 0;
    if (a.empty() || a.size() > 2 || (a.size() == 2 && !toSeconds(a[1], s)))
        return refuse(error, "touch-zone takes a zone name and S" + kSecondsRange);
    return made<TouchZoneCommand>(a[0], s);
}

std::unique_ptr<WalkCommand> makePlacePiece(const Words& a, std::string* error) {
    int index = -1;
    if (a.size() != 1 || !toInt(a[0], index) || index < 0 || index > 11)
        return refuse(error, "place-piece takes a piece number 0 to 11");
    return made<PlacePieceCommand>(index);
}

}  // namespace walk
