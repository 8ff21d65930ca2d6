#include "interface/InterfaceCrowbar.h"

InterfaceCrowbar::InterfaceCrowbar() = default;

bool InterfaceCrowbar::started() const { return false; }
void InterfaceCrowbar::update() {}
void InterfaceCrowbar::render() {}
void InterfaceCrowbar::didShake() {}
