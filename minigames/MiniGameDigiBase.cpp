/*
 * Turns touches into the start and end of a scan. A finger that begins inside the zone is kept in
 * touchScan_, and that reference alone says whether a scan is running. Leaving the zone, lifting
 * or cancelling calls the subclass's stopScanning, which must call releaseTouch, or no later
 * finger could start a scan. Mesh and zone are looked up once, at construction, so the scene has
 * to be current by then.
 */
#include "minigames/MiniGameDigiBase.h"

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "game/GameEngine_Menu.h"
#include "scene/TEAnchor.h"
#include "scene/TERenderMesh.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"

MiniGameDigiBase::MiniGameDigiBase() {
    if (TEScene* s = scene()) {
        if (TERenderNode* root = s->rootNode())
            meshFingerPrint_ = dynamic_cast<TERenderMesh*>(root->firstChildNamed(kMeshName));
        // The first zone of that name wins. If none is found, zoneContainsPoint answers false and
        // no scan can start.
        for (const Ref<TEZone>& zone : s->zones()) {
            if (zone->localizedName() == kZoneScanName) {
                zoneScan_ = zone;
                break;
            }
        }
    }
    setOpacity(0);
    if (SoundEngine* sound = GameEngine::instance() ? GameEngine::instance()->soundEngine() : nullptr)
        for (const char* name : {kSoundLoop, kSoundBip, kSoundSuccess, kSoundFailure}) sound->loadSound(name);
}

MiniGameDigiBase::~MiniGameDigiBase() { MiniGameDigiBase::unload(); }

void MiniGameDigiBase::unload() {
    if (unloaded_) return;
    unloaded_ = true;
    // Cancels the delayed calls, gives back their lock units, stops "scanloop".
    kit_.unload();
    touchScan_ = nullptr;
    meshFingerPrint_ = nullptr;
    zoneScan_ = nullptr;
}

// ---- Touches

void MiniGameDigiBase::touchesBegan(const TouchSet& touches, Event*) {
    // Comes before the scanning() test: a finger lifted during a lock would otherwise still count
    // as scanning and turn the new one away.
    forgetLiftedTouches({touchScan_});
    GameEngine* engine = GameEngine::instance();
    if (!engine || unloaded_ || engine->viewSelectionDetection() || engine->userInteraction() != 0 || scanning())
        return;
    for (const Ref<Touch>& touch : touches) {
        if (!zoneContainsPoint(engine->locationInGLView(touch.get()))) continue;
        // Stored before startScanning, so scanning() already holds inside it. Further fingers of
        // the same set are not looked at.
        touchScan_ = touch;
        startScanning();
        return;
    }
}

// Checks the kept finger, whichever touch moved. Sliding back in does not resume the scan, which
// starts only from touchesBegan.
void MiniGameDigiBase::touchesMoved(const TouchSet&, Event*) {
    GameEngine* engine = GameEngine::instance();
    if (!engine || engine->viewSelectionDetection() || engine->userInteraction() != 0 || !scanning()) return;
    if (!zoneContainsPoint(engine->locationInGLView(touchScan_.get()))) stopScanning();
}

// Other fingers may lift without disturbing the scan.
void MiniGameDigiBase::touchesEnded(const TouchSet& touches, Event*) {
    if (touchScan_ && touchSetContains(touches, touchScan_.get())) stopScanning();
}

void MiniGameDigiBase::touchesCancelled(const TouchSet& touches, Event*) {
    if (touchScan_ && touchSetContains(touches, touchScan_.get())) stopScanning();
}

bool MiniGameDigiBase::zoneContainsPoint(CGPoint point) const {
    if (!zoneScan_) return false;
    TEScene* s = zoneScan_->scene();
    if (TEAnchor* camera = s ? s->anchor() : nullptr) {
        const CGAffineTransform t = camera->affineTransform();
        // A root scaled to nothing shows no zone to touch.
        if (t.a * t.d - t.b * t.c == 0) return false;
        // The transform leads from scene to view, so its inverse is applied. With a root scaled by
        // 2 and shifted by 100, view x 300 becomes (300 - 100) / 2 = 100.
        point = CGPointApplyAffineTransform(point, CGAffineTransformInvert(t));
    }
    return zoneScan_->containsPoint(point);
}

// ---- Helpers

void MiniGameDigiBase::setOpacity(float opacity) {
    if (TERenderMesh* mesh = meshFingerPrint_.get()) mesh->setAlphaFloat(opacity);
}

TEScene* MiniGameDigiBase::scene() {
    GameEngine_Menu* menu = GameEngine_Menu::instance();
    return menu ? menu->scene() : nullptr;
}

void MiniGameDigiBase::playSound(const char* name) {
    GameEngine* engine = GameEngine::instance();
    if (SoundEngine* sound = engine ? engine->soundEngine() : nullptr) sound->startSoundVolumeLoop(name, 1.0f, false);
}
