#include "scene/TERenderNode.h"

#include <algorithm>
#include <vector>

#include "scene/SceneArchive.h"
#include "scene/TEAnchor.h"

void registerNodeArchiveClasses(ClassRegistry& registry) {
    registry.registerClass<TERenderNode>("TERenderNode");
    registry.registerClass<TEAnchor>("TEAnchor");
}

TERenderNode::TERenderNode() = default;

// A node that dies is held by nobody, but its children may be: the screens
// keep the nodes they took from a tree that is then dropped. So only this
// level goes; a child still held lives on whole. (A cycle through the tree
// never gets here; an explicit unload takes that apart.)
TERenderNode::~TERenderNode() {
    name_.clear();
    anchor_.reset();
    // Released after the field is cleared: a child's destructor must not see it.
    ChildList childs = std::move(childs_);
    childs_.reset();
}

TEAnchor* TERenderNode::ensureAnchor() {
    if (!anchor_) anchor_ = makeRef<TEAnchor>();
    return anchor_.get();
}

bool TERenderNode::initWithCoder(KeyedUnarchiver& coder) {
    decoding_ = true;
    name_ = coder.decodeString("RenderNodeName");
    anchor_ = coder.decodeObjectOfClass<TEAnchor>("RenderNodeAnchor");
    Childs childs = coder.decodeArray<TERenderNode>("RenderNodeChilds");
    std::erase_if(childs, [](const Ref<TERenderNode>& c) { return c->decoding_; });
    setChildList(std::move(childs));
    decoding_ = false;
    return true;
}

void TERenderNode::unload() {
    name_.clear();
    anchor_.reset();
    // Released after the field is cleared: a child's destructor must not see it.
    ChildList childs = std::move(childs_);
    childs_.reset();
    if (!childs) return;
    // The whole subtree is taken apart, not only this level: a record deep in
    // it (an animation's condition) may hold a node above it, which would keep
    // that branch alive for ever. Walked with a list rather than recursion, so
    // that a deep tree cannot exhaust the stack; every node is held until the
    // end, so none dies half-way.
    std::vector<Ref<TERenderNode>> nodes(childs->begin(), childs->end());
    childs.reset();
    for (size_t i = 0; i < nodes.size(); ++i) {
        TERenderNode* node = nodes[i].get();
        if (ChildList below = std::move(node->childs_)) {
            node->childs_.reset();
            nodes.insert(nodes.end(), below->begin(), below->end());
        }
        node->unload();  // its own fields; it has no children left to walk
    }
}

const TERenderNode::Childs& TERenderNode::childs() const {
    static const Childs kNone;
    return childs_ ? *childs_ : kNone;
}

void TERenderNode::setChildList(Childs childs) {
    if (childs.empty())
        childs_.reset();
    else
        childs_ = std::make_shared<const Childs>(std::move(childs));
}

void TERenderNode::render() {
    Ref<TEAnchor> anchor = anchor_;
    if (anchor) anchor->push();
    selfRender();
    if (ChildList childs = childs_)
        for (const Ref<TERenderNode>& child : *childs) child->render();
    if (anchor) anchor->pop();
}

void TERenderNode::update() {
    if (anchor_) anchor_->update();
    selfUpdate();
    if (ChildList childs = childs_)
        for (const Ref<TERenderNode>& child : *childs) child->update();
}

void TERenderNode::refresh() {
    selfRefresh();
    if (ChildList childs = childs_)
        for (const Ref<TERenderNode>& child : *childs) child->refresh();
}

void TERenderNode::start() {
    selfStart();
    if (ChildList childs = childs_)
        for (const Ref<TERenderNode>& child : *childs) child->start();
}

void TERenderNode::unloadResources() {
    selfUnloadResources();
    if (ChildList childs = childs_)
        for (const Ref<TERenderNode>& child : *childs) child->unloadResources();
}

TERenderNode* TERenderNode::firstChildNamed(std::string_view name) const {
    for (const Ref<TERenderNode>& child : childs())
        if (child->name_ == name) return child.get();
    return nullptr;
}

TERenderNode* TERenderNode::firstChildMeshNamed(std::string_view name) const {
    for (const Ref<TERenderNode>& child : childs())
        if (child->isMesh() && child->name_ == name) return child.get();
    return nullptr;
}

void TERenderNode::removeChild(const TERenderNode* child) {
    if (!childs_) return;
    Childs kept;
    kept.reserve(childs_->size());
    for (const Ref<TERenderNode>& c : *childs_)
        if (c.get() != child) kept.push_back(c);
    setChildList(std::move(kept));
}

void TERenderNode::removeChilds(const std::vector<TERenderNode*>& childs) {
    if (!childs_) return;
    Childs kept;
    kept.reserve(childs_->size());
    for (const Ref<TERenderNode>& c : *childs_)
        if (std::find(childs.begin(), childs.end(), c.get()) == childs.end()) kept.push_back(c);
    setChildList(std::move(kept));
}
