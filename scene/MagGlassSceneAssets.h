#pragma once
// The magnifying glass's needs met by the scene model: the mask is the
// texture of the "GlassMask" mesh of the "GlassMask" node archive, and the
// lens is placed by a node anchor.

#include "engine/MagGlassAssets.h"
#include "scene/TEAnchor.h"

class TERenderNode;

class TEAnchorLens : public MagGlassLens {
public:
    TEAnchorLens(CGSize size, CGPoint anchor, CGPoint position);
    CGPoint position() const override { return anchor_->position(); }
    void setPosition(CGPoint position) override { anchor_->setPosition(position); }
    void push() const override { anchor_->push(); }
    void pop() const override { anchor_->pop(); }
    TEAnchor* anchor() const { return anchor_.get(); }

private:
    Ref<TEAnchor> anchor_;
};

class MagGlassSceneAssets : public MagGlassAssets {
public:
    // The started tree's first child mesh "GlassMask", its current frame's
    // first split's texture; null where any of them is missing.
    Ref<Texture2D> loadMaskTexture() override;
    Ref<MagGlassLens> makeLens(CGSize size, CGPoint anchor, CGPoint position) override;

    // The same lookup in a tree already started.
    static Ref<Texture2D> maskTextureOfTree(const TERenderNode* root);
    static MagGlassSceneAssets& shared();
};
