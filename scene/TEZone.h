#pragma once
// A hotspot of a scene: a polygon of points in scene space with the actions
// it offers, or a script zone (no polygon) whose actions the engine runs.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Geometry.h"
#include "platform/KeyedArchive.h"
#include "platform/PolygonPath.h"
#include "scene/TEAnchor.h"

class TEScene;
class TEAction;

// A corner of a zone polygon.
class TEPoint : public Coding {
public:
    TEPoint() = default;
    TEPoint(float x, float y) : x_(x), y_(y) {}

    // "PointX", "PointY".
    bool initWithCoder(KeyedUnarchiver& coder) override;
    const char* archiveClassName() const override { return "TEPoint"; }

    float x() const { return x_; }
    float y() const { return y_; }
    CGPoint point() const { return {x_, y_}; }
    // Maps the point through `t`; no transform leaves it.
    void applyTransform(const CGAffineTransform* t);

private:
    float x_ = 0;
    float y_ = 0;
};

class TEZone : public Coding {
public:
    TEZone() = default;
    ~TEZone() override;

    // "ZoneIdent", "ZoneScene", "ZoneLinkedMeshName", "ZoneLinkedExitHotspotName",
    // "ZoneScript", "ZonePoints", "ZoneActions".
    bool initWithCoder(KeyedUnarchiver& coder) override;
    const char* archiveClassName() const override { return "TEZone"; }
    // Unloads the actions, then releases the scene back reference and every
    // field. A second call does nothing.
    void unload() override;

    const std::string& ident() const { return ident_; }
    TEScene* scene() const { return scene_.get(); }
    const std::optional<std::string>& linkedMeshName() const { return linkedMeshName_; }
    const std::optional<std::string>& linkedExitHotspotName() const { return linkedExitHotspotName_; }
    bool script() const { return script_; }
    // Sets the flag only.
    void setScript(bool script) { script_ = script; }
    const std::vector<Ref<TEPoint>>& points() const { return points_; }
    const std::vector<Ref<TEAction>>& actions() const { return actions_; }

    // ---- Text, from the scene's table
    const std::string& keyForLocalization() const { return ident_; }
    std::string keyForLocalizedName() const;
    std::string localizedName() const;
    // The name equals `name` ignoring case.
    bool isScript(std::string_view name) const;

    // ---- Polygon
    // Maps every point through `t` (when given), then rebuilds the polygon
    // from the points: none for a script zone, an empty one without points.
    void applyTransform(const CGAffineTransform* t);
    // Nothing until built, and for a script zone.
    const PolygonPath* path() const { return path_.get(); }
    // Even-odd, after the linked layer's parallax displacement is taken out.
    bool containsPoint(CGPoint p) const;
    // CGRectNull without a polygon or points.
    CGRect pathBounds() const;

private:
    std::string ident_;
    Ref<TEScene> scene_;  // back reference, owned until unload
    std::optional<std::string> linkedMeshName_;
    std::optional<std::string> linkedExitHotspotName_;
    bool script_ = false;
    std::vector<Ref<TEPoint>> points_;
    std::unique_ptr<PolygonPath> path_;
    std::vector<Ref<TEAction>> actions_;
};
