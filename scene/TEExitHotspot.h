#pragma once
// An exit arrow of a scene, shown for the zones that link it by name.

#include <string>

#include "platform/Geometry.h"
#include "platform/KeyedArchive.h"

class TEScene;

class TEExitHotspot : public Coding {
public:
    TEExitHotspot() = default;
    ~TEExitHotspot() override;

    // "ExitHotspotScene", "ExitHotspotName", "ExitHotspotPositionX",
    // "ExitHotspotPositionY", "ExitHotspotAngle".
    bool initWithCoder(KeyedUnarchiver& coder) override;
    const char* archiveClassName() const override { return "TEExitHotspot"; }
    // Releases the scene back reference and the name. A second call does nothing.
    void unload() override;

    TEScene* scene() const { return scene_.get(); }
    const std::string& name() const { return name_; }
    // Fractions of the scene's width and height.
    CGPoint position() const { return position_; }
    // Degrees.
    float angle() const { return angle_; }
    // The rotation of the arrow's view: angle - 90 degrees.
    float rotation() const { return angle_ - 90.0f; }

    // ---- Geometry in scene space
    // The parallax offset: the anchor position of the layer linked by the
    // first zone that links this hotspot; (0, 0) without such a zone, layer
    // or anchor.
    CGPoint offset() const;
    // The fractions applied to the scene's size, plus the offset.
    CGPoint positionInScene() const;
    // 42.5 scaled by the camera's horizontal scale.
    float radiusInScene() const;
    // Within 1.5 radii of the centre, or 3 radii when extended.
    bool containsPoint(CGPoint p, bool extended) const;

private:
    Ref<TEScene> scene_;  // back reference, owned until unload
    std::string name_;
    CGPoint position_{};
    float angle_ = 0;
};
