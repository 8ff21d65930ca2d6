#include "scene/MagGlassSceneAssets.h"

#include "scene/NodeArchive.h"
#include "scene/TERenderMesh.h"

namespace {
constexpr const char* kGlassMask = "GlassMask";
}

TEAnchorLens::TEAnchorLens(CGSize size, CGPoint anchor, CGPoint position) : anchor_(makeRef<TEAnchor>()) {
    anchor_->setSize(size);
    anchor_->setAnchor(anchor);
    anchor_->setPosition(position);
}

Ref<Texture2D> MagGlassSceneAssets::maskTextureOfTree(const TERenderNode* root) {
    if (!root) return nullptr;
    auto* mesh = dynamic_cast<TERenderMesh*>(root->firstChildMeshNamed(kGlassMask));
    TEMesh* frame = mesh ? mesh->currentMesh() : nullptr;
    TEMeshSplit* split = frame ? frame->meshSplit1() : nullptr;
    return split ? Ref<Texture2D>(split->texture()) : nullptr;
}

Ref<Texture2D> MagGlassSceneAssets::loadMaskTexture() {
    Ref<TERenderNode> root = loadNodeArchive(kGlassMask);
    Ref<Texture2D> mask = maskTextureOfTree(root.get());
    // Only the texture is kept; the tree goes with its references taken apart.
    if (root) discardArchiveRoot(std::move(root));
    return mask;
}

Ref<MagGlassLens> MagGlassSceneAssets::makeLens(CGSize size, CGPoint anchor, CGPoint position) {
    return makeRef<TEAnchorLens>(size, anchor, position);
}

MagGlassSceneAssets& MagGlassSceneAssets::shared() {
    static MagGlassSceneAssets assets;
    return assets;
}
