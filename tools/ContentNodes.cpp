// Render nodes: the node tree with its anchors, pictures, frames and
// animations, and the node archives of nodes/ (atlases, item models, portraits).

#include <algorithm>

#include "tools/ContentCompilerImpl.h"

namespace ContentCompiler {

// The values passed in are the defaults: a member missing from the description keeps what the
// caller set.
Compiler::AnchorFields Compiler::anchorFields(const Json& d, AnchorFields f, const std::string& place) {
    f.depth = integer(d, "depth", f.depth, place, 0, UINT32_MAX);
    f.ratio = number(d, "ratio", f.ratio, place);
    f.size = pair(d, "size", f.size, place);
    f.pivot = pair(d, "anchor", f.pivot, place);
    f.scale = pair(d, "scale", f.scale, place, true);
    f.position = pair(d, "position", f.position, place);
    f.rotation = number(d, "rotation", f.rotation, place);
    f.autoRotation = number(d, "autoRotation", f.autoRotation, place);
    return f;
}

// Every key is written, so that what the reader gets does not hang on its defaults.
ArchiveRecord* Compiler::anchorRecord(const AnchorFields& f) {
    ArchiveRecord* a = make({"TEAnchor"});
    a->setInt("AnchorDepth", f.depth);
    a->setFloat("AnchorDepthRatio", static_cast<float>(f.ratio));
    a->setFloat("AnchorSizeW", static_cast<float>(f.size.first));
    a->setFloat("AnchorSizeH", static_cast<float>(f.size.second));
    a->setFloat("AnchorAnchorX", static_cast<float>(f.pivot.first));
    a->setFloat("AnchorAnchorY", static_cast<float>(f.pivot.second));
    a->setFloat("AnchorScaleX", static_cast<float>(f.scale.first));
    a->setFloat("AnchorScaleY", static_cast<float>(f.scale.second));
    a->setFloat("AnchorPositionX", static_cast<float>(f.position.first));
    a->setFloat("AnchorPositionY", static_cast<float>(f.position.second));
    a->setFloat("AnchorRotation", static_cast<float>(f.rotation));
    a->setFloat("AnchorAutoRotation", static_cast<float>(f.autoRotation));
    return a;
}

ArchiveRecord* Compiler::anchor(const Json& d, std::pair<double, double> size, const std::string& place, bool layer) {
    // The node still gets an anchor, with the default fields and not the size passed in.
    if (!object(d, place, "an anchor is an object")) return anchorRecord({});
    AnchorFields defaults;
    defaults.size = size;
    AnchorFields f = anchorFields(d, defaults, place);
    ArchiveRecord* a = anchorRecord(f);
    if (auto ref = string(d, "reference", place)) {
        // The named node may come later in the tree, so the link is only noted here;
        // resolveReferences() sets it once the nodes are known.
        pending_.push_back({a, *ref, d.find("reference"), place});
    } else if (layer && f.depth != 1 && camera_) {
        a->setObject("AnchorReferenceAnchor", camera_);
    }
    applyOmit(d, a, place);
    return a;
}

// "picture": one frame showing the whole picture from the node's origin; a
// picture wider than one texture goes on in the second split.
ArchiveRecord* Compiler::pictureFrame(const Json& spec, const std::string& name, const std::string& place,
                                      std::pair<double, double>* size) {
    auto pic = picture(spec, place);
    if (!pic) return nullptr;
    // Two splits side by side are all a mesh here can hold, so the width limit is two texture
    // sides and the height limit one. On failure *size is left alone and the caller's default
    // stands.
    if (pic->width > 2 * kMaxTextureSide || pic->height > kMaxTextureSide) {
        error(&spec, place, "a node picture is at most 2048 x 1024");
        return nullptr;
    }
    *size = {pic->width, pic->height};
    ArchiveRecord* m = make({"TEMesh"});
    unsigned x = 0;
    for (int part = 1; x < pic->width; ++part) {
        // With the side of 1024 that the message above implies, a picture 1500 wide is cut into
        // pieces of 1024 and 476.
        unsigned w = std::min(kMaxTextureSide, pic->width - x);
        // The first piece takes the node's own name and the second adds "#2", as in "sky" and
        // "sky#2".
        std::string textureName = name + (part == 1 ? "" : "#" + std::to_string(part));
        // Has to run before the lookup in textures_ below, which would otherwise create a blank
        // entry under that name.
        defineTexture(textureName, spec, pic->crop(int(x), 0, w, pic->height), place);
        ArchiveRecord* s = make({"TEMeshSplit"});
        const Texture& texture = textures_[textureName];
        std::vector<uint8_t> buf;
        std::vector<uint16_t> indices;
        // Each piece shows its own texture from corner to corner, while its position starts at x,
        // so the second begins where the first ends.
        quadVertices(buf, indices, texture, {0, 0, double(w), double(pic->height)}, {double(x), 0},
                     {double(w), double(pic->height)}, 0, {255, 255, 255, 255}, &spec, place);
        // Unless "opaque" is given, it is worked out from the whole picture and not from the
        // piece, so both splits carry the same flag.
        writeSplit(s, boolean(spec, "opaque", opaque(*pic), place), &texture, Data(std::move(buf)), indices,
                   static_cast<int64_t>(indices.size()));
        m->setObject(part == 1 ? "MeshMeshSplit1" : "MeshMeshSplit2", s);
        x += w;
    }
    return m;
}

ArchiveRecord* Compiler::node(const Json& desc, const std::string& place, bool layer) {
    if (!object(desc, place, "a node is an object")) return make({"TERenderNode"});
    std::optional<std::string> name = string(desc, "name", place);
    // A node is a mesh when it has frames, a picture or animations, unless "mesh" says otherwise.
    bool mesh = boolean(desc, "mesh", desc.has("frames") || desc.has("picture") || desc.has("anims"), place);
    ArchiveRecord* n = mesh ? make({"TERenderMesh", "TERenderNode"}) : make({"TERenderNode"});
    size_t entry = nodes_.size();
    // Entered before its children are compiled, so a parent comes ahead of them in the search that
    // resolveReferences() makes. The anchor is filled in further down.
    nodes_.push_back({name.value_or(""), n, nullptr, {}});

    Records frames;
    // The anchor's default size, replaced by the picture's when there is one.
    std::pair<double, double> size{480, 320};
    if (const Json* pic = desc.find("picture")) {
        if (!mesh) error(pic, place, "a picture needs a mesh node");
        else if (!name) error(pic, place, "a node with a picture needs a name");
        else if (ArchiveRecord* f = pictureFrame(*pic, *name, place + ".picture", &size)) frames.push_back(f);
    }
    // Listed frames follow the picture's, so with a picture present frame 0 is the picture and the
    // list starts at 1.
    if (const Json* list = desc.find("frames")) {
        if (!list->isArray()) error(list, place, "\"frames\" must be a list");
        else
            for (size_t i = 0; i < list->items().size(); ++i)
                frames.push_back(frame(list->items()[i], place + ".frames[" + std::to_string(i) + "]"));
    }
    ArchiveRecord* a = nullptr;
    // Comes after the picture, whose size is the anchor's default. A layer without "anchor" still
    // gets one, built from an empty description; another node is left without.
    if (const Json* d = desc.find("anchor")) a = anchor(*d, size, place + ".anchor", layer);
    else if (layer) a = anchor(emptyObject(), size, place + ".anchor", layer);
    nodes_[entry].anchor = a;

    ArchiveRecord::Entries anims;
    if (const Json* list = desc.find("anims")) {
        if (!list->isObject()) error(list, place, "\"anims\" must be an object of named animations");
        else
            for (const auto& [animName, animDesc] : list->members()) {
                anims.emplace_back(animName, animation(animDesc, place + ".anims." + animName));
                nodes_[entry].anims.insert(animName);
            }
    }
    // Sorted by name, so the written order does not depend on how the description lists them.
    std::sort(anims.begin(), anims.end(), [](const auto& x, const auto& y) { return x.first < y.first; });

    Records children;
    // Children are compiled with layer false, so they get no anchor of their own accord and are
    // not tied to the camera.
    if (const Json* list = desc.find("children")) {
        if (!list->isArray()) error(list, place, "\"children\" must be a list");
        else
            for (size_t i = 0; i < list->items().size(); ++i)
                children.push_back(node(list->items()[i], place + ".children[" + std::to_string(i) + "]", false));
    }

    if (name) n->setString("RenderNodeName", *name);
    if (a) n->setObject("RenderNodeAnchor", a);
    if (!children.empty()) n->setArray("RenderNodeChilds", std::move(children));
    // A mesh gets both keys even when they are empty. With "mesh" set to false, listed frames and
    // animations are still compiled and checked, but not written.
    if (mesh) {
        n->setDictionary("RenderMeshDictionaryOfMeshAnim", std::move(anims));
        n->setArray("RenderMeshArrayOfMesh", std::move(frames));
    }
    applyOmit(desc, n, place);
    return n;
}

// Must run after all nodes that may be named have been compiled. Where several share a name, the
// first one entered that has an anchor is taken; those without an anchor are passed over.
void Compiler::resolveReferences() {
    for (const PendingReference& p : pending_) {
        auto it = std::find_if(nodes_.begin(), nodes_.end(),
                               [&](const NodeEntry& e) { return e.name == p.name && e.anchor; });
        if (it == nodes_.end()) error(p.at, p.place, "unknown node \"" + p.name + "\" (or it has no anchor)");
        else p.anchor->setObject("AnchorReferenceAnchor", it->anchor);
    }
}

// The root is compiled as an ordinary node, not as a layer, so the camera is not its reference by
// default. Named references are still pending on return and need resolveReferences().
const Object* Compiler::nodeArchiveRoot(const Json& doc) {
    const Json* root = doc.find("root");
    if (!root) {
        error(&doc, "", "a node archive needs a \"root\" node");
        return nullptr;
    }
    return node(*root, "root", false);
}

}  // namespace ContentCompiler
