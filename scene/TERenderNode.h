#pragma once
// A named node of a picture tree: an optional anchor that places it in its
// parent and an ordered list of children drawn over it. The tree is walked
// every frame to step (`update`) and to draw (`render`); a subclass does its
// own work in the self... hooks, which the plain node leaves empty.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/KeyedArchive.h"
#include "scene/TEAnchor.h"

class TERenderNode : public Coding {
public:
    using Childs = std::vector<Ref<TERenderNode>>;

    TERenderNode();
    ~TERenderNode() override;

    bool initWithCoder(KeyedUnarchiver& coder) override;
    const char* archiveClassName() const override { return "TERenderNode"; }
    // Takes the whole subtree apart: releases the anchor, clears the name, and
    // does the same for every node below, so that records deep in the tree
    // that point back up cannot keep it alive. A second call does nothing.
    void unload() override;

    // ---- Walks: the node's hook, then each child in order
    // push the anchor, selfRender, the children, pop.
    void render();
    // the anchor's update, selfUpdate, the children.
    void update();
    void refresh();
    void start();
    void unloadResources();

    // ---- Hooks, empty here, in declaration order
    virtual void selfRender() {}
    virtual void selfUpdate() {}
    virtual void selfRefresh() {}
    virtual void selfStart() {}
    virtual void selfUnloadResources() {}
    // YES for the drawing node (TERenderMesh).
    virtual bool isMesh() const { return false; }

    // ---- Direct children only, no recursion
    TERenderNode* firstChildNamed(std::string_view name) const;
    TERenderNode* firstChildMeshNamed(std::string_view name) const;
    // By identity; the children become a new list (none when empty).
    void removeChild(const TERenderNode* child);
    void removeChilds(const std::vector<TERenderNode*>& childs);

    // ---- Accessors
    const std::string& name() const { return name_; }
    TEAnchor* anchor() const { return anchor_.get(); }
    void setAnchor(Ref<TEAnchor> anchor) { anchor_ = std::move(anchor); }
    // The anchor, a plain one made first when the archive gave the node none.
    TEAnchor* ensureAnchor();
    // No list reads as empty. The reference stays valid until the children change.
    const Childs& childs() const;
    bool hasChilds() const { return childs_ != nullptr; }

private:
    // One immutable list, shared with the walks that run over it, so that a
    // removal during a walk neither disturbs it nor frees what it visits.
    using ChildList = std::shared_ptr<const Childs>;
    void setChildList(Childs childs);

    std::string name_;
    Ref<TEAnchor> anchor_;
    ChildList childs_;
    // Set while the node's own keys are read: a child that is still being read
    // is an ancestor, and taking it would close a loop in the tree.
    bool decoding_ = false;
};
