#pragma once
// Anchors stepped by the engine's own frames on the fixed-step clock: the
// flow controller's update steps the anchors the test hands it, so delayed
// completions run where they would in the game (before that update).

#include <cmath>
#include <string>
#include <vector>

#include "../engine/GameEngineTestRig.h"
#include "scene/TEAnchor.h"

class AnchorMenu : public RecordingMenu {
public:
    explicit AnchorMenu(Log& log) : RecordingMenu(log), log_(log) {}
    void update() override {
        log_.push_back("frame");
        for (TEAnchor* a : anchors) a->update();
    }
    std::vector<TEAnchor*> anchors;

private:
    Log& log_;
};

class AnchorRig : public EngineRig {
public:
    AnchorRig() {
        anchorMenu = makeRef<AnchorMenu>(log);
        engine->setGameEngineMenu(anchorMenu);
    }
    void step(TEAnchor& a) { anchorMenu->anchors = {&a}; }
    // Frames until the anchor stops zooming (at most two seconds).
    void finishZoom(TEAnchor& a) {
        for (int i = 0; i < 120 && a.zooming(); ++i) frame();
    }
    // The frame (1 = the first frame run since the log was cleared) in which
    // `entry` was logged; 0 when never.
    int frameOf(const std::string& entry) const {
        int frame = 0;
        for (const std::string& e : log) {
            if (e == "frame") ++frame;
            if (e == entry) return frame + 1;  // callbacks run before that frame's update
        }
        return 0;
    }
    Ref<AnchorMenu> anchorMenu;
};

inline bool finite(CGPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }
