#include "scene/SceneArchive.h"

#include "render/Texture2D.h"

void registerSceneArchiveClasses(ClassRegistry& registry) {
    Texture2D::registerArchiveClass(registry);
    registerNodeArchiveClasses(registry);
    registerMeshArchiveClasses(registry);
    registerSceneRecordArchiveClasses(registry);
    registerConditionArchiveClass(registry);
}
