#include "scene/SceneArchive.h"

void registerSceneRecordArchiveClasses(ClassRegistry& registry) {}
