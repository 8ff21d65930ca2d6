/*
 * A function-local static, built on the first call and shared afterwards.
 */
#include "interface/InterfaceObjects.h"

InterfaceObjects& InterfaceObjects::shared() {
    static InterfaceObjects objects;
    return objects;
}
