/*
 * Draws a frame as two splits that share one alpha, and passes the opaque flag and unloading on to
 * both; a null split is skipped. The splits come from the archive or the setters. drawAlpha folds
 * the frame's alpha and the caller's factor into one value, which render hands to the splits.
 * Registration ties the mesh classes to their archived names.
 */
#include "scene/TEMesh.h"

#include "scene/SceneArchive.h"
#include "scene/TEMeshAnim.h"
#include "scene/TERenderMesh.h"

void registerMeshArchiveClasses(ClassRegistry& registry) {
    registry.registerClass<TERenderMesh>("TERenderMesh");
    registry.registerClass<TEMesh>("TEMesh");
    registry.registerClass<TEMeshSplit>("TEMeshSplit");
    registry.registerClass<TEMeshAnim>("TEMeshAnim");
    registry.registerClass<TEMeshAnimKey>("TEMeshAnimKey");
}

TEMesh::~TEMesh() { unload(); }

bool TEMesh::initWithCoder(KeyedUnarchiver& coder) {
    meshSplit1_ = coder.decodeObjectOfClass<TEMeshSplit>("MeshMeshSplit1");
    meshSplit2_ = coder.decodeObjectOfClass<TEMeshSplit>("MeshMeshSplit2");
    return true;
}

void TEMesh::unload() {
    meshSplit1_.reset();
    meshSplit2_.reset();
}

// Frame alpha 200 with factor 0.5 gives 100; 255 with 1.5 gives 382.5 and is capped at 255.
int TEMesh::drawAlpha(float alphaFactor) const {
    // A fade value outside 0 ... 1 would wrap the alpha byte.
    const float a = static_cast<float>(alpha_) * alphaFactor;
    // The negated test also turns a NaN product into 0.
    if (!(a > 0)) return 0;
    return a >= 255 ? 255 : static_cast<int>(a);
}

void TEMesh::render(float alphaFactor, GLenum textureFilterMode) const {
    const int a = drawAlpha(alphaFactor);
    if (a == 0) return;
    if (meshSplit1_) meshSplit1_->renderAlpha(a, textureFilterMode);
    if (meshSplit2_) meshSplit2_->renderAlpha(a, textureFilterMode);
}

void TEMesh::setOpaque(bool opaque) {
    if (meshSplit1_) meshSplit1_->setOpaque(opaque);
    if (meshSplit2_) meshSplit2_->setOpaque(opaque);
}

void TEMesh::unloadResources() {
    if (meshSplit1_) meshSplit1_->unloadResources();
    if (meshSplit2_) meshSplit2_->unloadResources();
}
