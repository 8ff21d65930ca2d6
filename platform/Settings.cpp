#include "platform/Settings.h"

PlatformSettings& platformSettings() {
    static PlatformSettings settings;
    return settings;
}
