#pragma once
// What the fingerprint scanner and the fingerprint pad share: one finger held
// inside the scene's "_SCAN" zone drives a timed scan whose progress is the
// opacity of the root's "Fingerprint" mesh. The subclass says what a scan
// does (startScanning, update, stopScanning) and what follows it.
//
// The lock units, delayed calls and the loop go through the puzzle kit, whose
// unload cancels the calls and gives back the units they would have given,
// so that leaving mid-result leaves the lock as it was.

#include <string>

#include "minigames/MiniGameBase.h"
#include "minigames/MiniGameKit.h"
#include "platform/Object.h"
#include "scene/TERenderMesh.h"
#include "scene/TEZone.h"

class TEScene;

class MiniGameDigiBase : public MiniGameBase<MiniGame> {
public:
    static constexpr const char* kZoneScanName = "_SCAN";
    static constexpr const char* kMeshName = "Fingerprint";
    static constexpr const char* kSoundLoop = "scanloop";
    static constexpr const char* kSoundBip = "scanbip";
    static constexpr const char* kSoundSuccess = "scansuccess";
    static constexpr const char* kSoundFailure = "scanfailure";

    ~MiniGameDigiBase() override;

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    // Forgets the mesh, releases the zone and the finger, stops "scanloop",
    // cancels the delayed calls and gives back the lock units still held.
    // A second call does nothing more.
    void unload() override;

    // `point` in view coordinates, tested in scene coordinates (through the
    // inverse of the root's transform). NO without a zone.
    bool zoneContainsPoint(CGPoint point) const;

    // ---- State, for the screens' data and for tests
    TERenderMesh* meshFingerPrint() const { return meshFingerPrint_.get(); }
    TEZone* zoneScan() const { return zoneScan_.get(); }
    Touch* touchScan() const { return touchScan_.get(); }
    bool scanning() const { return touchScan_ != nullptr; }
    float scanTime() const { return scanTime_; }
    int lockUnitsHeld() const { return kit_.lockUnits(); }

protected:
    // Finds the mesh and the zone in the current scene, hides the mesh and
    // preloads the four sounds.
    MiniGameDigiBase();

    virtual void startScanning() = 0;
    virtual void stopScanning() = 0;

    // The finger is let go; the scan's own state is the subclass's.
    void releaseTouch() { touchScan_ = nullptr; }
    void setOpacity(float opacity);
    MiniGameKit& kit() { return kit_; }
    static TEScene* scene();
    static void playSound(const char* name);

    float scanTime_ = 0;

private:
    Weak<TERenderMesh> meshFingerPrint_;  // the scene's, not owned
    Ref<TEZone> zoneScan_;
    Ref<Touch> touchScan_;
    MiniGameKit kit_{this};
    bool unloaded_ = false;
};
