#pragma once
// The crate lid of "VuzirerPaintingsCover", held by twelve screws. The
// picture is larger than the screen and the puzzle pans it itself. Without
// the screwdriver the player can only look around, and tapping a screw plays
// a comment ("_NEEDSCREWDRIVER") and leaves; with it a cross pulses in the
// middle of the screen, a drag that brings a screw under it snaps the camera
// onto that screw, and the screw is turned out with the tool. Each screw is
// stored as it comes out; after the twelfth the camera goes back, zooms out
// and the game moves on to "VuzirerPaintings".

#include <array>
#include <cstdint>
#include <string>

#include "engine/Utility.h"
#include "minigames/MiniGameBase.h"
#include "minigames/MiniGameKit.h"
#include "minigames/ScrewTurning.h"

class TEMeshBatch;
class TERenderMesh;

class MiniGamePaintingsCover : public MiniGameBase<PaintingsCoverGame> {
public:
    static constexpr uint32_t kNoScrew = 2147483647;
    static constexpr int kScrewCount = 12;
    static constexpr const char* kArrowArchive = "ArrowCrate";
    static constexpr const char* kToolModel = "ScrewdriverCrate";
    static constexpr const char* kNeedScrewdriver = "_NEEDSCREWDRIVER";
    static constexpr const char* kNextScene = "VuzirerPaintings";
    // Screw points in the scene root's coordinates, in table order.
    static const std::array<CGPoint, kScrewCount> kScrewPoints;
    // "vuzirerpaintingscoverscrew%dremoved" for screw n (1 to 12).
    static std::string screwVariable(uint32_t n);
    // The turning that screw number k + 1 needs with k already out.
    static float rotationTargetFor(int removed);

    MiniGamePaintingsCover();
    ~MiniGamePaintingsCover() override;

    // ---- Contract
    void update() override;
    void render() override;
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void sceneDidShow() override;
    void sceneWillHide() override;
    void unload() override;
    TERenderNode* screwdriver() const override;
    TERenderNode* arrow() const override;

    // ---- Own operations
    // The screw (0 to 11) under a screen point, or kNoScrew.
    uint32_t screwUnderLocation(CGPoint location) const;
    bool sceneDidMoveSnapToScrew();
    void snapToScrewDidStop();
    void snapToScrewShowDidStop();
    void screwRemovedTrigger();
    void screwRemovedTriggerHideDidStop();
    void screwRemovedTriggerFadeDidStop();
    void screwRemovedTriggerMoveDidStop();
    void screwRemovedTriggerZoomDidStop();
    void screwRemovedTriggerDelayDidStop();
    void pulseFadeOut();
    void pulseFadeOutDidStop();
    void triggerDialogNeedScrewdriver();
    void triggerDialogNeedScrewdriverDidStop();
    bool isLocationOnArrow(CGPoint location) const;
    CGPoint arrowLocation() const;
    void refreshTimer();
    void renderTimer() const;

    // ---- State, open to tests
    uint32_t state() const { return state_; }
    uint32_t currentScrew() const { return currentScrew_; }
    bool screwRemoved(uint32_t i) const { return i < kScrewCount && screwArrayRemoved_[i]; }
    float screwRotation() const { return screwRotation_; }
    float screwArrayRotation(uint32_t i) const { return i < kScrewCount ? screwArrayRotation_[i] : 0; }
    bool usingScrewdriver() const { return usingScrewdriver_; }
    bool needScrewdriverDialogTriggered() const { return needScrewdriverDialogTriggered_; }
    Touch* touchMoveScene() const { return touchMoveScene_.get(); }
    const KtTiming& pulseAlpha() const { return pulseAlpha_; }
    const KtTiming& screwRemovingAlpha() const { return screwRemovingAlpha_; }
    const ScrewTurning& turning() const { return overlays_.turning; }
    ScrewTurning& turning() { return overlays_.turning; }
    TERenderMesh* cross() const { return cross_.get(); }
    TERenderMesh* arrowMesh() const { return overlays_.arrow.get(); }
    TERenderMesh* timerOuter() const { return overlays_.timerOuter.get(); }
    TEMeshBatch* screwBatch() const { return screwBatch_.get(); }
    const MiniGameKit& kit() const { return kit_; }
    void setSounds(ScrewTurning::Sounds* sounds) { overlays_.setSounds(sounds); }

private:
    void loadArrowArchive();
    void dropDragTouch(const TouchSet& touches);
    bool inputBlocked() const;
    void stepPulse(float dt);
    void fillScrewBatch();

    MiniGameKit kit_;
    ScrewTurningOverlays overlays_;
    Ref<TERenderMesh> screwdriver_;
    Ref<TERenderMesh> cross_;
    Ref<TERenderMesh> screwShadow_, screwScrew_, screwSheen_;
    Ref<TEMeshBatch> screwBatch_;
    float pulseTime_ = 0;
    bool pulseIncrease_ = false;
    KtTiming pulseAlpha_;
    bool usingScrewdriver_ = false;
    uint32_t state_ = 0;
    std::array<bool, kScrewCount> screwArrayRemoved_{};
    std::array<float, kScrewCount> screwArrayRotation_{};
    KtTiming screwRemovingAlpha_;
    uint32_t currentScrew_ = kNoScrew;
    float screwRotation_ = 0;
    Ref<Touch> touchMoveScene_;
    bool needScrewdriverDialogTriggered_ = false;
    // Camera completions come through the scene; after unload they do nothing.
    bool unloaded_ = false;
};
