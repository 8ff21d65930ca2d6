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

private:
    Ref<TEScene> scene_;  // back reference, owned until unload
    std::string name_;
    CGPoint position_{};
    float angle_ = 0;
};
