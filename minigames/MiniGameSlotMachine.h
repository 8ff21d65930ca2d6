#pragma once
// The puzzle of the scene "SlotMachine": two games on the machine, chosen
// from the game variables each time the scene is shown. With the scalpel in
// use the player turns its six screws out one at a time (drawn in 3D over
// the machine); once they are out and the cover is off, the wires inside are
// welded together. A screw counts as out only once its removal has set its
// variable: leaving earlier means turning it again next time.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "minigames/MiniGameBase.h"
#include "minigames/MiniGameKit.h"
#include "minigames/ScrewTurning.h"
#include "minigames/SlotMachineWire.h"
#include "platform/Touch.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"

class TERenderMesh;
class Texture2D;

// One wire of the wire game: its hanging end (the physics), the finger that
// pulls it or holds the knot of its weld, and its partner once welded.
// Positions are in the drawing space.
class Wire : public Object {
public:
    enum State : uint32_t { Free = 0, Pulled = 1, Returning = 2, Welded = 3 };
    static constexpr float kGrabRadius2 = 1024;
    static constexpr float kWeldDistance2 = 400;
    static constexpr float kWeldBreak2 = 3600;
    static constexpr float kPulledOffset = 60;
    static constexpr float kReturnThreshold = 120;
    static constexpr float kReturnLength = 60;
    static constexpr float kReturnSeconds = 0.3f;
    static constexpr int kReturnCurve = 4;
    static constexpr uint32_t kSparkPause = 3;

    // `hook` is measured from the top of the screen.
    Wire(CGPoint hook, uint32_t index);
    ~Wire() override;

    uint32_t index() const { return index_; }
    CGPoint hookPosition() const { return physics_.hookPosition(); }
    CGPoint sparkDefaultPosition() const { return physics_.sparkDefaultPosition(); }
    // First match wins: welded, pulled, returning, free.
    State state() const;
    // A left wire: only it draws and offers the knot of its weld.
    bool canRenderWeldedKnot() const;
    Wire* weldedWire() const;
    Touch* pullingTouch() const { return pullingTouch_.get(); }
    Touch* knotTouch() const { return knotTouch_.get(); }
    void setPullingTouch(Touch* t) { pullingTouch_ = Ref<Touch>(t); }
    void setKnotTouch(Touch* t) { knotTouch_ = Ref<Touch>(t); }
    SlotMachineWire& physics() { return physics_; }
    const SlotMachineWire& physics() const { return physics_; }

    // Where the free end is now.
    CGPoint sparkPosition() const;
    // On the line between the two hooks of the weld, `offset` from the middle.
    CGPoint weldPositionOffset(float offset) const;
    CGPoint weldPosition() const { return weldPositionOffset(0); }

    bool startPulling(Touch* touch);
    bool startMovingKnot(Touch* touch);
    void stopPulling();
    void stopMovingKnot();
    bool movingKnotTooFar() const;
    // This end leaves the weld where the knot finger is, and sparks.
    void internStopMovingKnotAndRelease();
    bool weldWith(Wire* other);
    void setWeldedWire(Wire* partner);
    // One frame: the spark cycle, the timed return, then the physics.
    void update(float dt, const WireGravityInput& input, const std::vector<Ref<Wire>>& wires);
    void update(float dt, const WireGravityInput& input) { update(dt, input, {}); }
    // The spark cycle alone: the pause shortens and the spark grows while
    // another held end is within 80.
    void updateSpark(float dt, const std::vector<Ref<Wire>>& wires);
    // From this held end to the nearest other held end, squared; the
    // largest float when this end is not held or no other is.
    float distance2ToClosestPossibleWeld(const std::vector<Ref<Wire>>& wires) const;

    // ---- Drawing: the pieces of this wire into `wireBatch`, its spark into
    // `sparkBatch`, all at `alpha`.
    void addToWireBatch(TEMeshBatch* wireBatch, TEMeshBatch* sparkBatch, float alpha) const;
    // The hook moved 2 towards `p`.
    CGPoint rootPositionFromHookTo(CGPoint p) const;
    // Clockwise degrees at `s` from straight down to the direction of `e`.
    static float rotationFrom(CGPoint s, CGPoint e);
    void addWireStart(CGPoint s, CGPoint e, TEMeshBatch* batch, float alpha) const;
    void addWireAnchorStart(CGPoint s, CGPoint e, TEMeshBatch* batch, float alpha) const;
    void addWireUnsheathedStart(CGPoint s, CGPoint e, TEMeshBatch* batch, float alpha) const;
    void addWireMovingStart(CGPoint s, CGPoint e, TEMeshBatch* batch, float alpha) const;
    void addKnotPosition(CGPoint p, float rotation, TEMeshBatch* batch, float alpha) const;
    void addKnot2Position(CGPoint p, float rotation, TEMeshBatch* batch, float alpha) const;
    void addSparkPosition(CGPoint p, TEMeshBatch* batch, float alpha) const;

    // The spark cycle the drawing reads: frame 0 to 2 while showing, the
    // pause after.
    uint32_t sparkFrame = kSparkPause;
    float sparkDuration = 0;
    float sparkTime = 0;
    CGPoint sparkScale{0.6f, 0.6f};
    Weak<TERenderMesh> spark;
    // The shared meshes, owned by the puzzle.
    Weak<TERenderMesh> spark01, spark02, spark03;
    Weak<TERenderMesh> wire, knot, knot2, wireUnsheathed, wireMoving, wireAnchor;

private:
    void clearElastic();
    // The physics resumed with the end at `p`, and beyond 120 from the hook
    // the timed return towards 60 from it.
    void releaseAt(CGPoint p);

    uint32_t index_;
    SlotMachineWire physics_;
    Ref<Touch> pullingTouch_;
    Ref<Touch> knotTouch_;
    Weak<Object> weldedWire_;  // a Wire
};

// The drawing order: negative when `a` is drawn before (under) `b`. Welded
// right wires first, then welded left ones, free and returning ones, those
// whose partner's knot is held, and held wires last, on top; within a group
// the higher index first. The context is not read.
int compareWireDrawOrder(const Wire* a, const Wire* b, void* context);

// The electric shock of the glove rule: three frames of 0.1 s at one place,
// drawn into its batch. The puzzle keeps a pool of one.
class Spark : public Object {
public:
    static constexpr float kFrameSeconds = 0.1f;

    // Ignored while it shows.
    void impulsePosition(CGPoint p, float scale);
    // Advances the frame and, while it still shows, adds it to the batch.
    void update();

    // The pool: made anew with one spark, fired at the first that is not
    // showing, stepped each frame, released with the puzzle.
    static void allocSparksBatch(TEMeshBatch* batch, TERenderMesh* spark01, TERenderMesh* spark02,
                                 TERenderMesh* spark03);
    static void impulsePoolPosition(CGPoint p, float scale);
    static void updatePool();
    static void releaseSparks();
    static const std::vector<Ref<Spark>>& pool();

    Weak<TERenderMesh> spark01, spark02, spark03;
    Weak<TEMeshBatch> meshBatch;
    uint32_t sparkFrame = 0;
    float sparkTime = 0;
    CGPoint position{};
    CGPoint scale{1, 1};
    bool active = false;
};

class MiniGameSlotMachine : public MiniGameBase<SlotMachineGame> {
public:
    static constexpr uint32_t kNoScrew = 2147483647;
    static constexpr int kScrewCount = 6;
    static constexpr const char* kArrowArchive = "ArrowSlotMachine";
    static constexpr const char* kToolModel = "ScalpelSlotMachine";

    // Where each screw is turned and how the scalpel sits on it.
    struct ScrewPlacement {
        float rotationTarget, rotation, x, y, rx, ry, rz;
        CGPoint arrow, pivot;
    };
    static const std::array<ScrewPlacement, kScrewCount> kScrews;
    // The row of screw n (1 to 6); any other n reads the first.
    static const ScrewPlacement& placement(uint32_t n);
    static std::string screwVariable(uint32_t n);

    MiniGameSlotMachine();
    ~MiniGameSlotMachine() override;

    // ---- Contract
    void update() override;
    void render() override;
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void triggerActionVariables(TEAction* action) override;
    void sceneDidShow() override;
    void sceneWillHide() override;
    void unload() override;
    TERenderNode* mesh() const override;
    TERenderNode* arrow() const override;

    // ---- Own operations
    void startCurrentGame();
    // The first screw whose variable reads 0, else none.
    static uint32_t firstScrewInPlace();
    void refreshScrew();
    void screwGameShow();
    void screwGameShowDidStop();
    void screwRemovedTrigger();
    void screwRemovedTriggerHideDidStop();
    void screwRemovedTriggerActionDidStop();
    void wireGameShow();
    // The hooks as stored, from the top of the screen; 0 to 4 on the left.
    static const std::array<CGPoint, 10> kHooks;
    // (left, right) in the order they are tested.
    static const std::array<std::pair<uint32_t, uint32_t>, 5> kCorrectPairs;
    void wireCheckWeldingAndTriggerSuccess();
    void wireGameShowSuccessAnimation();
    void wireGameShowSuccessAnimationDidStop();
    void wireGameShowSuccessAnimationDialogDidStop();
    void sparkNoGlovesDidStop();
    // Runs the action of the scene's zone of that name when it has exactly
    // one; else the completion (if any) at once.
    void triggerActionFromZoneName(const std::string& name, SEL selector);
    void triggerActionFromZoneNameDidStop() {}
    bool isLocationOnArrow(CGPoint location) const;
    // The arrow's anchor position; far away without an arrow.
    CGPoint arrowLocation() const;
    void refreshTimer();
    void renderTimer() const;

    // ---- State, open to tests
    uint32_t currentGame() const { return currentGame_; }
    uint32_t currentScrew() const { return currentScrew_; }
    bool coverRemoved() const { return coverRemoved_; }
    bool usingGloves() const { return usingGloves_; }
    const ScrewTurning& turning() const { return overlays_.turning; }
    ScrewTurning& turning() { return overlays_.turning; }
    TERenderMesh* timerOuter() const { return overlays_.timerOuter.get(); }
    TERenderMesh* arrowMesh() const { return overlays_.arrow.get(); }
    TERenderMesh* toolMesh() const { return mesh_.get(); }
    Texture2D* timerInnerTexure() const { return overlays_.timerInnerTexure.get(); }
    TERenderMesh* cover() const { return meshSlotMachineCover_; }
    TERenderMesh* screwMesh(uint32_t n, char part) const;
    // The wires' alpha from the cover's fade: 1 without a cover.
    float wireAlpha() const;
    float toolX() const { return x_; }
    float toolY() const { return y_; }
    CGPoint toolRotation() const { return {rx_, ry_}; }
    float toolRotationZ() const { return rz_; }
    const MiniGameKit& kit() const { return kit_; }
    const std::vector<Ref<Wire>>& wires() const { return wires_; }
    Wire* wireAt(uint32_t index) const;
    // The fingers holding free ends and weld knots.
    TouchSet wireTouches() const;
    bool needWireSort() const { return needWireSort_; }
    bool weldSuccessTriggered() const { return weldSuccessTriggered_; }
    bool sparkNoGlovesTriggered() const { return sparkNoGlovesTriggered_; }
    // How often the wires have been put in drawing order.
    unsigned wireSortCount() const { return wireSortCount_; }
    TEMeshBatch* wireBatch() const { return meshWireBatch_.get(); }
    TEMeshBatch* sparkBatch() const { return meshSparkBatch_.get(); }
    // Where the two loops go (the engine's sound engine unless replaced).
    void setSounds(ScrewTurning::Sounds* sounds) { overlays_.setSounds(sounds); }

private:
    void loadArrowArchive();
    void giveScrewsPivots();
    // The ten wires from the hook table, with the shared pieces; welded in
    // their correct pairs in a repaired machine.
    void makeWires();
    void applyToolTransform() const;
    void sortWires();

    MiniGameKit kit_;
    ScrewTurningOverlays overlays_;
    uint32_t currentGame_ = 0;
    bool sparkNoGlovesTriggered_ = false;
    bool coverRemoved_ = false;
    bool usingGloves_ = false;
    bool weldSuccessTriggered_ = false;
    TERenderMesh* meshSlotMachineCover_ = nullptr;  // the scene's, not owned
    Ref<TERenderMesh> mesh_;
    std::array<Ref<TERenderMesh>, 3> meshSpark_;
    // Wire, WireKnot, WireKnotSmall, WireUnsheathed, WireMoving, WireAnchor.
    std::array<Ref<TERenderMesh>, 6> meshWire_;
    Ref<TEMeshBatch> meshWireBatch_;
    Ref<TEMeshBatch> meshSparkBatch_;
    uint32_t currentScrew_ = kNoScrew;
    float x_ = 0, y_ = 0, rx_ = 0, ry_ = 0, rz_ = 0;
    bool needWireSort_ = false;
    std::vector<Ref<Wire>> wires_;
    unsigned wireSortCount_ = 0;
    // Between a screw's last turn and the end of the overlays' fade-out,
    // which holds a unit of the lock.
    bool removalHiding_ = false;
};
