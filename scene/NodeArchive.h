#pragma once
// Opening the archives of the bundle: "<name>.dat", a game-data container
// holding a keyed archive of scene-model objects.

#include <string_view>

#include "platform/KeyedArchive.h"
#include "scene/TERenderNode.h"

// The root object of the archive `name`, or nothing when the file is missing
// or no readable archive. Not localized.
Ref<Object> unarchiveBundleArchive(std::string_view name, const ClassRegistry& registry = ClassRegistry::shared());

// Takes apart a root that will not be used (its back references would keep it alive).
void discardArchiveRoot(Ref<Object> root);

// The started root node of the node archive `name` when it is a T; a root of
// another class is unloaded and released.
Ref<TERenderNode> loadNodeArchive(std::string_view name, bool (*accepts)(const TERenderNode*),
                                  const ClassRegistry& registry = ClassRegistry::shared());

template <class T = TERenderNode>
Ref<T> loadNodeArchive(std::string_view name, const ClassRegistry& registry = ClassRegistry::shared()) {
    return refCast<T>(loadNodeArchive(
        name, [](const TERenderNode* n) { return dynamic_cast<const T*>(n) != nullptr; }, registry));
}
