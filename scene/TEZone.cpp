/*
 * Decodes zones, builds their polygons and tests points against them. Decoding only fills the
 * fields; `applyTransform` must run before `containsPoint` can hit anything, since it alone builds
 * the path. The scene back reference serves the hit test, which needs the linked layer's position,
 * and the names, which come from the scene's text table. Scene and zone own each other through it,
 * so `unload` is what breaks the cycle.
 */
#include "scene/TEZone.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "scene/BackReference.h"
#include "scene/TEAction.h"
#include "scene/TERenderNode.h"
#include "scene/TEScene.h"

bool TEPoint::initWithCoder(KeyedUnarchiver& coder) {
    x_ = coder.decodeFloat("PointX");
    y_ = coder.decodeFloat("PointY");
    return true;
}

void TEPoint::applyTransform(const CGAffineTransform* t) {
    if (!t) return;
    CGPoint p = CGPointApplyAffineTransform({x_, y_}, *t);
    x_ = p.x;
    y_ = p.y;
}

TEZone::~TEZone() { unload(); }

bool TEZone::initWithCoder(KeyedUnarchiver& coder) {
    BackReferences<TEZone>::Reading reading(this);
    ident_ = coder.decodeString("ZoneIdent");
    scene_ = TEScene::decodeBackReference(coder, "ZoneScene");
    linkedMeshName_ = coder.decodeStringIfPresent("ZoneLinkedMeshName");
    linkedExitHotspotName_ = coder.decodeStringIfPresent("ZoneLinkedExitHotspotName");
    script_ = coder.decodeBool("ZoneScript");
    points_ = coder.decodeArray<TEPoint>("ZonePoints");
    actions_ = coder.decodeArray<TEAction>("ZoneActions");
    return true;
}

void TEZone::unload() {
    // Taken out first: what an action releases may lead back here, and a
    // second pass must find nothing left to walk.
    std::vector<Ref<TEAction>> actions = std::move(actions_);
    actions_.clear();
    for (const Ref<TEAction>& a : actions) a->unload();
    scene_.reset();
    linkedMeshName_.reset();
    linkedExitHotspotName_.reset();
    points_.clear();
    path_.reset();
    ident_.clear();
}

void TEZone::applyTransform(const CGAffineTransform* t) {
    // The points are changed in place, so a second call with the same transform maps them again; a
    // null one only rebuilds the path.
    for (const Ref<TEPoint>& p : points_) p->applyTransform(t);
    if (script_) {
        path_.reset();
        return;
    }
    auto path = std::make_unique<PolygonPath>();
    if (!points_.empty()) {
        path->moveTo(points_.front()->point());
        for (const Ref<TEPoint>& p : points_) path->addLineTo(p->point());
        path->closeSubpath();
    }
    path_ = std::move(path);
}

bool TEZone::containsPoint(CGPoint p) const {
    if (!path_) return false;
    if (linkedMeshName_ && scene_ && scene_->rootNode()) {
        TERenderNode* layer = scene_->rootNode()->firstChildNamed(*linkedMeshName_);
        TEAnchor* a = layer ? layer->anchor() : nullptr;
        if (a && a->depth() != TEAnchor::kDepthNone) {
            // The layer is displaced vertically by code 5 and horizontally by
            // the others; the signs follow the content as it was made.
            if (a->depth() == 5) p.y += a->position().y;
            else p.x -= a->position().x;
        }
    }
    return path_->containsPoint(p);
}

CGRect TEZone::pathBounds() const { return path_ ? path_->boundingBox() : CGRectNull; }

std::string TEZone::keyForLocalizedName() const { return ident_ + "_ZoneName"; }

std::string TEZone::localizedName() const {
    return TEScene::localizedString(scene_.get(), keyForLocalizedName());
}

// Compares the localized name, not `ident_`: a zone whose text is missing is named "---" and so
// matches no script name such as "_LOAD".
bool TEZone::isScript(std::string_view name) const {
    std::string mine = localizedName();
    icu::UnicodeString a = icu::UnicodeString::fromUTF8(icu::StringPiece(mine.data(), static_cast<int32_t>(mine.size())));
    icu::UnicodeString b = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    return a.caseCompare(b, U_FOLD_CASE_DEFAULT) == 0;
}
