#include "scene/NodeArchive.h"

#include "engine/GameEngine.h"

Ref<Object> unarchiveBundleArchive(std::string_view name, const ClassRegistry& registry) {
    Data payload = GameEngine::loadDataLocalized(false, true, name);
    if (payload.isNull()) return nullptr;
    return KeyedUnarchiver::unarchiveObjectWithData(payload, registry);
}

void discardArchiveRoot(Ref<Object> root) {
    if (auto* coding = dynamic_cast<Coding*>(root.get())) coding->unload();
}

Ref<TERenderNode> loadNodeArchive(std::string_view name, bool (*accepts)(const TERenderNode*),
                                  const ClassRegistry& registry) {
    Ref<Object> root = unarchiveBundleArchive(name, registry);
    Ref<TERenderNode> node = refCast<TERenderNode>(root);
    if (!node || (accepts && !accepts(node.get()))) {
        discardArchiveRoot(std::move(root));
        return nullptr;
    }
    node->start();
    return node;
}
