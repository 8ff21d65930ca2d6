// The exit-hotspot overlay's and the direct-touch zones' share of
// InterfaceFinger: not built yet, so neither takes a touch.

#include "interface/InterfaceFinger.h"

void InterfaceFinger::directTouchBegan(Touch*) {}
void InterfaceFinger::directTouchMoved(const TouchSet&) {}
void InterfaceFinger::directTouchEnded(const TouchSet&) {}
void InterfaceFinger::directTouchCancelled(const TouchSet&) {}
bool InterfaceFinger::hasDirectTouch() const { return false; }
void InterfaceFinger::exitHotspotTouchesBegan(const TouchSet&, Event*) {}
void InterfaceFinger::exitHotspotTouchesMoved(const TouchSet&, Event*) {}
void InterfaceFinger::exitHotspotTouchesEnded(const TouchSet&, Event*) {}
void InterfaceFinger::exitHotspotTouchesCancelled(const TouchSet&, Event*) {}
void InterfaceFinger::exitHotspotTapBegan(const TouchSet&, Event*) {}
void InterfaceFinger::exitHotspotTapEnded(const TouchSet&, Event*) {}
void InterfaceFinger::exitHotspotUpdateBelow(TEMeshBatch*, TEMeshBatch*) {}
void InterfaceFinger::exitSceneWillUnload() {}

bool InterfaceFinger::sceneMoveEnabled() const { return true; }
void InterfaceFinger::exitHotspotShow() {}
void InterfaceFinger::exitHotspotHide() {}
void InterfaceFinger::exitHotspotShowCancel() {}
void InterfaceFinger::exitHotspotShowZoomOutDidStop() {}
bool InterfaceFinger::exitHotspotEnabled() const { return true; }
bool InterfaceFinger::exitHotspotReady() const { return false; }
std::optional<CGPoint> InterfaceFinger::exitHotspotIconLocation(const std::string&) const { return std::nullopt; }
void InterfaceFinger::refreshFingerDirectTouch(bool) {}
void InterfaceFinger::directTouchUpInside() {}
