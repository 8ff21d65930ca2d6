// Keyed archives with every class a scene archive may hold (textures upload
// into a recording GL, no driver needed), and a generic coding class. What a
// decoded graph leaves alive after its objects' unload is a leak.
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "FuzzNode.h"
#include "platform/GLRecorder.h"
#include "platform/KeyedArchive.h"
#include "scene/SceneArchive.h"

namespace {

const ClassRegistry& registry() {
    static const ClassRegistry r = [] {
        ClassRegistry r;
        registerSceneArchiveClasses(r);
        r.registerClass<FuzzNode>("FuzzNode");
        return r;
    }();
    return r;
}

// Takes a decoded graph apart the way its owner would: the coding objects'
// unload, and nothing done to collections. A cycle of collections alone is left
// alive and shows as a leak.
void collect(Object* o, std::set<Object*>& seen) {
    if (!o || !seen.insert(o).second) return;
    if (auto* n = dynamic_cast<FuzzNode*>(o)) {
        collect(n->child.get(), seen);
        collect(n->parent.get(), seen);
        for (auto& i : n->items) collect(i.get(), seen);
    } else if (auto* a = dynamic_cast<ArrayObject*>(o)) {
        for (auto& i : a->objects()) collect(i.get(), seen);
    } else if (auto* d = dynamic_cast<DictionaryObject*>(o)) {
        for (auto& e : d->entries()) {
            collect(e.key.get(), seen);
            collect(e.value.get(), seen);
        }
    } else if (auto* st = dynamic_cast<SetObject*>(o)) {
        for (auto& i : st->objects()) collect(i.get(), seen);
    }
}

void unloadAll(Object* root) {
    std::set<Object*> seen;
    collect(root, seen);
    std::vector<Ref<Object>> alive(seen.begin(), seen.end());
    for (auto& o : alive)
        if (auto* c = dynamic_cast<Coding*>(o.get())) c->unload();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static GLRecorder* gl = new GLRecorder();
    Ref<Object> root = KeyedUnarchiver::unarchiveObjectWithData(Data(bytes, size), registry());
    unloadAll(root.get());
    gl->clear();
    return 0;
}
