#include "scene/SceneArchive.h"

void registerNodeArchiveClasses(ClassRegistry& registry) {}
