// The cellphone's per-frame screen building and drawing.
#include "interface/InterfaceCellphone.h"

void InterfaceCellphone::render() {}
