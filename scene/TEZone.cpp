#include "scene/TEZone.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "scene/TEAction.h"
#include "scene/TEScene.h"

bool TEPoint::initWithCoder(KeyedUnarchiver& coder) {
    x_ = coder.decodeFloat("PointX");
    y_ = coder.decodeFloat("PointY");
    return true;
}

TEZone::~TEZone() { unload(); }

bool TEZone::initWithCoder(KeyedUnarchiver& coder) {
    ident_ = coder.decodeString("ZoneIdent");
    scene_ = coder.decodeObjectOfClass<TEScene>("ZoneScene");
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
    ident_.clear();
}

std::string TEZone::keyForLocalizedName() const { return ident_ + "_ZoneName"; }

std::string TEZone::localizedName() const {
    return TEScene::localizedString(scene_.get(), keyForLocalizedName());
}

bool TEZone::isScript(std::string_view name) const {
    std::string mine = localizedName();
    icu::UnicodeString a = icu::UnicodeString::fromUTF8(icu::StringPiece(mine.data(), static_cast<int32_t>(mine.size())));
    icu::UnicodeString b = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    return a.caseCompare(b, U_FOLD_CASE_DEFAULT) == 0;
}
