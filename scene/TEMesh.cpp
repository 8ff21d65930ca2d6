#include "scene/SceneArchive.h"

void registerMeshArchiveClasses(ClassRegistry& registry) {}
