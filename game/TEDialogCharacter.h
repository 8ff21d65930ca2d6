#pragma once
// A speaker's portrait in a dialogue: the node tree of the archive
// "Character<name>", made of a body and separate eye and mouth layers. The
// portrait fades as a whole; the eyes show only while it is fully opaque and
// the mouth only while its speaker talks.

#include <string>
#include <string_view>

#include "engine/Utility.h"
#include "platform/Object.h"
#include "scene/TERenderMesh.h"
#include "scene/TERenderNode.h"

class TEDialogCharacter : public Object {
public:
    // The only way to make a portrait. An always-loaded portrait reads its tree
    // at once and keeps it between dialogues.
    static Ref<TEDialogCharacter> initWithName(std::string_view name, bool alwaysLoaded);
    // Releases the tree, also of an always-loaded portrait.
    ~TEDialogCharacter() override;

    // Reads and starts the tree unless it is loaded; a loaded tree is not
    // restarted. Either way the opacity stops at 1. An archive that is missing,
    // unreadable or has no "Body" mesh leaves the portrait without a tree.
    void loadNode();
    // Releases the tree of a portrait that is not always loaded. Either way the
    // opacity stops at 1.
    void unloadNode();

    // The fade, the layers' opacity, then the tree. A fade also runs to its end
    // (and its callback) without a tree, so nobody waits on a missing portrait.
    void update();
    void render();

    // ---- Opacity of the whole portrait (the common timing rule; the callback,
    // when both are given, runs through the next-frame deferral)
    void alphaTo(float alpha, int timing, float delay, float duration, Object* target = nullptr,
                 SEL selector = nullptr);
    // Stops a running fade; its callback is dropped, never called.
    void setAlphaFloat(float alpha);
    float alphaFloat() const { return alpha_.value.x; }
    bool alphaAnimating() const { return alpha_.animating; }

    // ---- Accessors
    const std::string& name() const { return name_; }
    bool alwaysLoaded() const { return alwaysLoaded_; }
    bool talking() const { return talking_; }
    void setTalking(bool talking) { talking_ = talking; }
    // The loaded tree; the dialogue player moves the portrait by its anchor.
    TERenderNode* rootNode() const { return rootNode_.get(); }
    TERenderMesh* nodeBody() const { return nodeBody_.get(); }
    TERenderMesh* nodeEye1() const { return nodeEye1_.get(); }
    TERenderMesh* nodeEye2() const { return nodeEye2_.get(); }
    TERenderMesh* nodeMouth1() const { return nodeMouth1_.get(); }
    TERenderMesh* nodeMouth2() const { return nodeMouth2_.get(); }
    // The layers in use: "Eye1" and "Mouth1" ("Eye2" and "Mouth2" stay hidden).
    TERenderMesh* nodeEye() const { return nodeEye_.get(); }
    TERenderMesh* nodeMouth() const { return nodeMouth_.get(); }

private:
    TEDialogCharacter(std::string_view name, bool alwaysLoaded);
    void releaseTree();

    std::string name_;
    bool alwaysLoaded_ = false;
    Ref<TERenderNode> rootNode_;
    // Layers inside the tree; weak, so a layer taken out of the tree reads as absent.
    Weak<TERenderMesh> nodeBody_;
    Weak<TERenderMesh> nodeEye1_, nodeEye2_;
    Weak<TERenderMesh> nodeMouth1_, nodeMouth2_;
    bool talking_ = false;
    Weak<TERenderMesh> nodeEye_, nodeMouth_;
    KtTiming alpha_;  // value.x; its callback target is not retained
};
