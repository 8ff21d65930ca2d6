#include "scene/TEExitHotspot.h"

#include "scene/TEScene.h"

TEExitHotspot::~TEExitHotspot() { unload(); }

bool TEExitHotspot::initWithCoder(KeyedUnarchiver& coder) {
    scene_ = coder.decodeObjectOfClass<TEScene>("ExitHotspotScene");
    name_ = coder.decodeString("ExitHotspotName");
    position_ = {coder.decodeFloat("ExitHotspotPositionX"), coder.decodeFloat("ExitHotspotPositionY")};
    angle_ = coder.decodeFloat("ExitHotspotAngle");
    return true;
}

void TEExitHotspot::unload() {
    scene_.reset();
    name_.clear();
}
