#include "scene/SceneArchive.h"

void registerConditionArchiveClass(ClassRegistry& registry) {}
