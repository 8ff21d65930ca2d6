#pragma once
// Turning a screw out with a tool: the player circles a finger round an arrow
// and the screw's progress rises with the swept angle and falls back by
// itself; a pie in the upper left corner shows the work still to do, and the
// tool is a 3D item drawn in a perspective view over the scene. Each puzzle
// that unscrews holds one of these values and says what the progress drives
// (which meshes turn, what a finished screw does).

#include <array>
#include <cstdint>
#include <string>

#include "engine/MagGlassAssets.h"
#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/Touch.h"

class MiniGameKit;
class TERenderMesh;
class TERenderNode;
class Texture2D;

struct ScrewTurning {
    // The two loops that follow the turning.
    static constexpr const char* kSoundTurn = "unscrewing1";
    static constexpr const char* kSoundPitch = "unscrewing2";
    // The input ring around the arrow's centre, both bounds exclusive.
    static constexpr float kRingInner = 36, kRingOuter = 100;
    // The pie's centre and radius in the ring's picture, in pixels.
    static constexpr float kPieTextureX = 312, kPieTextureY = 152, kPieRadius = 32;
    // The tool view's frustum: near beyond far, the renderer's depth range
    // being reversed, so that nearer faces still win.
    static constexpr float kToolNear = 200, kToolFar = 0.1f;
    static constexpr float kToolHalfAngle = 0.4750108f;  // radians; tan = 18/35

    // Where the sound calls go; the engine's sound engine unless a test listens.
    class Sounds {
    public:
        virtual ~Sounds() = default;
        virtual void loop(const std::string& name, float volume, bool volumeFade, float pitch) = 0;
        virtual void stop(const std::string& name) = 0;
        // The sound engine of the running engine (nothing without one).
        static Sounds& engine();
    };

    // What the pie is drawn from: the ring's fade and its picture's size.
    // A missing ring or texture, or a texture without size, draws no pie.
    struct PieSource {
        bool ring = false;
        float ringAlpha = 0;  // 0 ... 1
        unsigned pixelsWide = 0, pixelsHigh = 0;
        float height = 320;  // of the landscape drawing space
        static PieSource of(const TERenderMesh* ring, const Texture2D* texture, float height);
    };

    enum class Step { Still, Stepped, Done };

    float timerValue = 0;  // progress p, 0 ... 1
    bool timerFreezed = false;
    float touchRotation = 0;    // degrees since the last step; negative is counter-clockwise
    float rotationTarget = -360;  // degrees that finish the screw without fall-back
    float rotation = 0;         // of the screw and tool, within (-360, 360)
    alignas(32) std::array<tagGLboVT, 6> timerBuffer{};
    alignas(32) std::array<uint16_t, 12> timerIndices{0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5};
    uint32_t timerPrimitiveCount = 0;

    static bool isLocationOnArrow(CGPoint location, CGPoint arrowLocation);

    // A screw begins: no progress, no input, both loops started silent.
    void begin(Sounds& sounds);
    // The turning input of one move event: the first touch whose previous and
    // current locations (the engine's landscape drawing space) both lie in
    // the ring counts.
    void touchesMoved(const TouchSet& touches, CGPoint arrowLocation);
    // One finger's move from `previous` to `current`; YES when it counted.
    bool move(CGPoint previous, CGPoint current, CGPoint arrowLocation);
    // One frame of dt seconds. `inputLocked` drops the input gathered. Done
    // when the progress reached 1 in this frame (no sound, no turn then);
    // Still when frozen or already done.
    Step step(float dt, bool inputLocked, const PieSource& pie, Sounds& sounds);
    // Rebuilds the pie's vertices and count from the progress.
    void refreshTimer(const PieSource& pie);
    // Draws the pie with the ring's alpha (0 ... 255) from the ring's picture.
    void renderTimer(uint8_t ringAlpha, const Texture2D* texture) const;
    // Both loops stopped.
    static void stopSounds(Sounds& sounds);

    // The perspective view the tool is drawn in, and back to 2D after it;
    // the puzzle applies its own transform and renders between the two.
    static void beginToolView(float width, float height);
    static void endToolView();
};

// The model with what both unscrewing puzzles draw and hear it by: the arrow
// the finger circles, the ring around the pie and the ring's picture, and
// where the two loops go. The puzzle says when a screw begins and ends and
// what turns with it.
struct ScrewTurningOverlays {
    // The arrow stays over whatever the scene draws at its place.
    static constexpr float kArrowDepth = 999;

    ScrewTurning turning;
    Ref<TERenderMesh> arrow;
    Ref<TERenderMesh> timerOuter;
    Ref<Texture2D> timerInnerTexure;
    ScrewTurning::Sounds* sounds = &ScrewTurning::Sounds::engine();
    bool loopsPlaying = false;

    // Takes "Arrow" and "TimerOuter" from the arrow archive's root (none
    // without a root; the puzzle removes what it keeps from the root): the
    // arrow drawn smooth and over the scene, the ring hung from the upper
    // left corner of a screen `height` high, its picture kept for the pie.
    void take(TERenderNode* root, float height);
    // Where the loops go; the engine's sound engine for none.
    void setSounds(ScrewTurning::Sounds* s) { sounds = s ? s : &ScrewTurning::Sounds::engine(); }

    // A screw begins: the model starts with both loops silent, and the ring
    // and the arrow fade in from nothing over 1 s after `fadeDelay`.
    void begin(float fadeDelay);
    // One frame of dt seconds, the input gathered dropped while the engine's
    // input is locked, the pie drawn on a screen `height` high.
    ScrewTurning::Step step(float dt, float height);
    static bool inputLocked();
    // A finished screw: both loops stop, the kit locks input, and the ring
    // and the arrow fade out in 0.2 s; then `hidden` runs on `owner` (the
    // kit's), after 0.2 s by the kit without an arrow to wait for.
    void hideFinishedScrew(MiniGameKit& kit, Object* owner, SEL hidden);
    // The scene starts to hide: the model stops stepping and the ring and the
    // arrow fade out in 0.1 s.
    void freezeAndFade();

    bool isLocationOnArrow(CGPoint location) const;
    // The arrow's anchor position; far away without an arrow.
    CGPoint arrowLocation() const;
    void refreshTimer(float height);
    void renderTimer() const;

    // The loops stopped if they play; the arrow, the ring and its picture
    // released; no pie.
    void release();
};
