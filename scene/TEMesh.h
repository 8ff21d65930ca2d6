#pragma once
// One frame of a mesh node: two triangle lists drawn one after the other with
// one alpha. Frames are shared between the node's animations; the node sets
// a frame's alpha while it shows it.

#include <cstdint>

#include "platform/GL.h"
#include "platform/KeyedArchive.h"
#include "scene/TEMeshSplit.h"

class TEMesh : public Coding {
public:
    TEMesh() = default;
    ~TEMesh() override;

    bool initWithCoder(KeyedUnarchiver& coder) override;
    const char* archiveClassName() const override { return "TEMesh"; }
    // Releases both splits; a second call does nothing.
    void unload() override;

    // Draws both splits with alpha = the frame's alpha x factor, truncated;
    // nothing at 0.
    void render(float alphaFactor, GLenum textureFilterMode) const;
    // The alpha the frame is drawn with for a node alpha of `alphaFactor`.
    int drawAlpha(float alphaFactor) const;

    void setOpaque(bool opaque);
    void unloadResources();

    TEMeshSplit* meshSplit1() const { return meshSplit1_.get(); }
    TEMeshSplit* meshSplit2() const { return meshSplit2_.get(); }
    void setMeshSplit1(Ref<TEMeshSplit> split) { meshSplit1_ = std::move(split); }
    void setMeshSplit2(Ref<TEMeshSplit> split) { meshSplit2_ = std::move(split); }
    uint8_t alpha() const { return alpha_; }
    void setAlpha(uint8_t alpha) { alpha_ = alpha; }

private:
    uint8_t alpha_ = 255;  // not archived
    Ref<TEMeshSplit> meshSplit1_;
    Ref<TEMeshSplit> meshSplit2_;
};
