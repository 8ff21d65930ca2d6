/*
 * Holds one speaker's portrait tree and decides on each update which of its layers can be seen.
 * loadNode fills rootNode_ and the weak layer handles together, and releaseTree clears them
 * together, so rootNode_ alone tells whether there is anything to draw. The fade lives in alpha_,
 * apart from the tree: update advances it first, copies the result to the layers, and only then
 * updates the tree.
 */
#include "game/TEDialogCharacter.h"

#include <cstdio>

#include "engine/GameEngine.h"
#include "scene/NodeArchive.h"

namespace {

// Null when no child has that name or when the child is not a mesh, so callers need one check for
// both.
TERenderMesh* meshChild(const TERenderNode& root, std::string_view name) {
    return dynamic_cast<TERenderMesh*>(root.firstChildNamed(name));
}

}  // namespace

Ref<TEDialogCharacter> TEDialogCharacter::initWithName(std::string_view name, bool alwaysLoaded) {
    Ref<TEDialogCharacter> character(new TEDialogCharacter(name, alwaysLoaded));
    if (alwaysLoaded) character->loadNode();
    return character;
}

TEDialogCharacter::TEDialogCharacter(std::string_view name, bool alwaysLoaded)
    : name_(name), alwaysLoaded_(alwaysLoaded) {
    // A new portrait counts as opaque even before its tree is loaded.
    alpha_.value.x = 1.0f;
}

TEDialogCharacter::~TEDialogCharacter() { releaseTree(); }

void TEDialogCharacter::releaseTree() {
    nodeBody_.reset();
    nodeEye1_.reset();
    nodeEye2_.reset();
    nodeMouth1_.reset();
    nodeMouth2_.reset();
    nodeEye_.reset();
    nodeMouth_.reset();
    talking_ = false;
    // Cleared before the tree goes: a node's destruction must not find it half set.
    Ref<TERenderNode> tree = std::move(rootNode_);
    rootNode_.reset();
}

void TEDialogCharacter::loadNode() {
    if (!rootNode_) {
        const std::string archive = "Character" + name_;
        Ref<TERenderNode> root = loadNodeArchive<TERenderNode>(archive);
        TERenderMesh* body = root ? meshChild(*root, "Body") : nullptr;
        if (!root) {
            std::fprintf(stderr, "TEDialogCharacter: no portrait archive \"%s\"\n", archive.c_str());
        } else if (!body) {
            std::fprintf(stderr, "TEDialogCharacter: portrait \"%s\" has no \"Body\" mesh\n", archive.c_str());
            // rootNode_ has not been set yet, so the portrait stays without a tree and a later
            // loadNode tries the archive again.
            discardArchiveRoot(std::move(root));
        } else {
            rootNode_ = root;
            nodeBody_ = body;
            nodeEye1_ = meshChild(*root, "Eye1");
            nodeEye2_ = meshChild(*root, "Eye2");
            nodeMouth1_ = meshChild(*root, "Mouth1");
            nodeMouth2_ = meshChild(*root, "Mouth2");
            talking_ = false;
            nodeEye_ = nodeEye1_;
            nodeMouth_ = nodeMouth1_;
            // The pose: "Body1", else the only animation; with neither the body
            // stops on the frame its start chose.
            TEMeshAnim* pose = body->meshAnimForKey("Body1");
            if (!pose) pose = body->onlyOneMeshAnim();
            body->startAnim(pose, nullptr, nullptr);
        }
    }
    setAlphaFloat(1.0f);
}

void TEDialogCharacter::unloadNode() {
    if (!alwaysLoaded_ && rootNode_) releaseTree();
    setAlphaFloat(1.0f);
}

void TEDialogCharacter::update() {
    alpha_.update(GameEngine::deltaTime());
    if (!rootNode_) return;
    const float a = alphaFloat();
    if (TERenderMesh* body = nodeBody_.get()) body->setAlphaFloat(a);
    // All four layers are hidden first and the ones in use shown again below, so a change of
    // talking_ or of opacity needs no bookkeeping.
    for (const Weak<TERenderMesh>* layer : {&nodeEye1_, &nodeEye2_, &nodeMouth1_, &nodeMouth2_})
        if (TERenderMesh* mesh = layer->get()) mesh->setAlphaFloat(0.0f);
    // An exact comparison: at 0.99 only the body is drawn, without eyes or mouth.
    if (a == 1.0f) {
        if (TERenderMesh* eye = nodeEye_.get()) eye->setAlphaFloat(1.0f);
        if (TERenderMesh* mouth = nodeMouth_.get(); mouth && talking_) mouth->setAlphaFloat(1.0f);
    }
    rootNode_->update();
}

void TEDialogCharacter::render() {
    if (rootNode_) rootNode_->render();
}

void TEDialogCharacter::alphaTo(float alpha, int timing, float delay, float duration, Object* target,
                                SEL selector) {
    // The fade starts from the current opacity, so one that interrupts another does not jump:
    // alphaTo(0) at 0.4 runs from 0.4 to 0.
    alpha_.start(timing, delay, duration, {alphaFloat(), 0, 0}, {alpha, 0, 0}, target, selector);
}

void TEDialogCharacter::setAlphaFloat(float alpha) {
    // Replacing the whole timing also forgets the callback target and selector.
    alpha_ = KtTiming{};
    alpha_.value.x = alpha;
}
