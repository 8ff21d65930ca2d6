#include "scene/SceneArchive.h"

#include "render/Texture2D.h"

void registerSceneArchiveClasses(ClassRegistry& registry) {
    Texture2D::registerArchiveClass(registry);
    registerNodeArchiveClasses(registry);
    registerMeshArchiveClasses(registry);
    registerSceneRecordArchiveClasses(registry);
    registerConditionArchiveClass(registry);
}

const ClassRegistry& sceneArchiveClasses() {
    static const ClassRegistry registry = [] {
        ClassRegistry r;
        registerSceneArchiveClasses(r);
        return r;
    }();
    return registry;
}
