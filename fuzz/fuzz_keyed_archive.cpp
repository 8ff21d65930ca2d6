// Keyed archives with every class a scene archive may hold (textures upload
// into a recording GL under the checking table, no driver needed), and a
// generic coding class. A scene or node root then takes the steps a load
// gives it (a scene's post-load step, a node tree's start) and a frame of
// update and drawing, and a scene answers hit tests. What a decoded graph
// leaves alive after its objects' unload is a leak.
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "CheckingGL.h"
#include "FuzzNode.h"
#include "platform/GLRecorder.h"
#include "platform/KeyedArchive.h"
#include "scene/SceneArchive.h"
#include "scene/TEAction.h"
#include "scene/TERenderNode.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"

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

// What a scene or node archive is given after it is read, then one frame.
void afterLoad(Object* root, size_t size) {
    if (auto* scene = dynamic_cast<TEScene*>(root)) {
        // The misc-actions scene turns every zone into a script.
        scene->postInit(size % 2 ? "Misc" : "FuzzRoom", registry());
        scene->refreshFromVariables();
        scene->update();
        scene->render();
        for (float y = 20; y < 320; y += 100)
            for (float x = 20; x < 480; x += 100)
                if (TEZone* zone = scene->zoneUnderLocation({x, y})) (void)scene->zoneActions(zone);
    } else if (auto* node = dynamic_cast<TERenderNode*>(root)) {
        node->start();
        node->update();
        node->render();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static GLRecorder* gl = new GLRecorder();
    static CheckingGL* check = new CheckingGL();
    (void)check;
    Ref<Object> root = KeyedUnarchiver::unarchiveObjectWithData(Data(bytes, size), registry());
    afterLoad(root.get(), size);
    unloadAll(root.get());
    gl->clear();
    return 0;
}
