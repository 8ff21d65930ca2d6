/*
 * Places an exit marker in its scene and tests whether a point hits it. containsPoint() measures
 * from positionInScene(), which scales the stored fractions by the camera's size and adds
 * offset(), the shift of the layer tied to the exit's zone.
 */
#include "scene/TEExitHotspot.h"

#include "scene/TEAnchor.h"
#include "scene/TERenderNode.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"

TEExitHotspot::~TEExitHotspot() { unload(); }

bool TEExitHotspot::initWithCoder(KeyedUnarchiver& coder) {
    scene_ = TEScene::decodeBackReference(coder, "ExitHotspotScene");
    name_ = coder.decodeString("ExitHotspotName");
    position_ = {coder.decodeFloat("ExitHotspotPositionX"), coder.decodeFloat("ExitHotspotPositionY")};
    angle_ = coder.decodeFloat("ExitHotspotAngle");
    return true;
}

void TEExitHotspot::unload() {
    scene_.reset();
    name_.clear();
}

CGPoint TEExitHotspot::offset() const {
    if (!scene_) return {0, 0};
    for (const Ref<TEZone>& zone : scene_->zones()) {
        if (zone->linkedExitHotspotName() != name_) continue;
        // Only the first zone that links the hotspot counts.
        if (!zone->linkedMeshName() || !scene_->rootNode()) return {0, 0};
        TERenderNode* layer = scene_->rootNode()->firstChildNamed(*zone->linkedMeshName());
        // A missing layer or anchor means no shift, so the marker stays at its stored place.
        return layer && layer->anchor() ? layer->anchor()->position() : CGPoint{0, 0};
    }
    return {0, 0};
}

CGPoint TEExitHotspot::positionInScene() const {
    TEAnchor* camera = scene_ ? scene_->anchor() : nullptr;
    CGSize size = camera ? camera->size() : CGSize{0, 0};
    CGPoint d = offset();
    // A stored x of 0.5 in a scene 1000 wide with a layer shift of 20 gives 520.
    return {position_.x * size.width + d.x, position_.y * size.height + d.y};
}

float TEExitHotspot::radiusInScene() const {
    TEAnchor* camera = scene_ ? scene_->anchor() : nullptr;
    // Without a camera the scene is drawn unscaled.
    return 42.5f * (camera ? camera->scale().x : 1.0f);
}

bool TEExitHotspot::containsPoint(CGPoint p, bool extended) const {
    // At scale 1 the reach is 63.75, or 127.5 when extended; squares are compared, which spares
    // the root.
    float r = 1.5f * radiusInScene() * (extended ? 2.0f : 1.0f);
    return CGPointDistance2(p, positionInScene()) <= r * r;
}
