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

#include "minigames/MiniGameBase.h"
#include "minigames/MiniGameKit.h"
#include "minigames/ScrewTurning.h"

class TEMeshBatch;
class TERenderMesh;
class Texture2D;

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
    void touchesMoved(const TouchSet& touches, Event* event) override;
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
    const ScrewTurning& turning() const { return turning_; }
    ScrewTurning& turning() { return turning_; }
    TERenderMesh* timerOuter() const { return timerOuter_.get(); }
    TERenderMesh* arrowMesh() const { return arrow_.get(); }
    TERenderMesh* toolMesh() const { return mesh_.get(); }
    Texture2D* timerInnerTexure() const { return timerInnerTexure_.get(); }
    TERenderMesh* cover() const { return meshSlotMachineCover_; }
    TERenderMesh* screwMesh(uint32_t n, char part) const;
    // The wires' alpha from the cover's fade: 1 without a cover.
    float wireAlpha() const;
    float toolX() const { return x_; }
    float toolY() const { return y_; }
    CGPoint toolRotation() const { return {rx_, ry_}; }
    float toolRotationZ() const { return rz_; }
    const MiniGameKit& kit() const { return kit_; }
    // Where the two loops go (the engine's sound engine unless replaced).
    void setSounds(ScrewTurning::Sounds* sounds) { sounds_ = sounds ? sounds : &ScrewTurning::Sounds::engine(); }

private:
    void loadArrowArchive();
    void giveScrewsPivots();
    void applyToolTransform() const;

    MiniGameKit kit_;
    ScrewTurning::Sounds* sounds_ = &ScrewTurning::Sounds::engine();
    uint32_t currentGame_ = 0;
    bool sparkNoGlovesTriggered_ = false;
    bool coverRemoved_ = false;
    bool usingGloves_ = false;
    bool weldSuccessTriggered_ = false;
    TERenderMesh* meshSlotMachineCover_ = nullptr;  // the scene's, not owned
    Ref<TERenderMesh> mesh_;
    Ref<TERenderMesh> arrow_;
    Ref<TERenderMesh> timerOuter_;
    Ref<Texture2D> timerInnerTexure_;
    std::array<Ref<TERenderMesh>, 3> meshSpark_;
    // Wire, WireKnot, WireKnotSmall, WireUnsheathed, WireMoving, WireAnchor.
    std::array<Ref<TERenderMesh>, 6> meshWire_;
    Ref<TEMeshBatch> meshWireBatch_;
    Ref<TEMeshBatch> meshSparkBatch_;
    ScrewTurning turning_;
    uint32_t currentScrew_ = kNoScrew;
    float x_ = 0, y_ = 0, rx_ = 0, ry_ = 0, rz_ = 0;
    bool needWireSort_ = false;
    bool loopsPlaying_ = false;
};
