#pragma once
// The drawing node of a picture tree: a list of frames (TEMesh), named
// key-frame animations that choose among them, a fade (node alpha 0 ... 1),
// a texture filter for the slowest devices and the current key's pixel
// offset.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Utility.h"
#include "platform/GL.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshAnim.h"
#include "scene/TERenderNode.h"

class TERenderMesh : public TERenderNode {
public:
    // Sorted by plain character order, the order animations are chosen in.
    using MeshAnims = std::map<std::string, Ref<TEMeshAnim>, std::less<>>;

    TERenderMesh();
    ~TERenderMesh() override;

    // The node's keys, then the animations and the frames.
    bool initWithCoder(KeyedUnarchiver& coder) override;
    const char* archiveClassName() const override { return "TERenderMesh"; }
    std::vector<std::string> archiveClassHierarchy() const override {
        return {"TERenderMesh", "TERenderNode", "NSObject"};
    }
    // The node's unload, then frames, animations and a pending stop callback.
    void unload() override;

    // ---- Hooks
    void selfRender() override;
    void selfUpdate() override;
    void selfRefresh() override;
    void selfStart() override;
    void selfUnloadResources() override;
    bool isMesh() const override { return true; }

    // ---- Fade
    float alphaFloat() const { return timingAlpha_.value.x; }
    uint8_t alpha() const;
    // Stops a running fade; its callback is dropped, never called.
    void setAlphaFloat(float alpha);
    // From the current value; the callback (when both are given) runs in the
    // frame after the fade ended. A fade that replaces another drops its callback.
    void alphaTo(float alpha, int timing, float delay, float duration, Object* target = nullptr,
                 SEL selector = nullptr);
    bool alphaAnimating() const { return timingAlpha_.animating; }
    // The running fade's end value, else the current value.
    float alphaAnimationTargetFloat() const;

    // ---- Frames
    GLenum textureFilterMode() const { return textureFilterMode_; }
    // GL_NEAREST or GL_LINEAR; anything else is ignored.
    void setTextureFilterMode(GLenum mode);
    void setOpaque(bool opaque);
    const std::vector<Ref<TEMesh>>& arrayOfMesh() const { return arrayOfMesh_; }
    void setArrayOfMesh(std::vector<Ref<TEMesh>> frames) { arrayOfMesh_ = std::move(frames); }
    TEMesh* meshAtIndex(size_t index) const {
        return index < arrayOfMesh_.size() ? arrayOfMesh_[index].get() : nullptr;
    }
    size_t meshCount() const { return arrayOfMesh_.size(); }
    TEMesh* currentMesh() const { return currentMesh_.get(); }
    CGPoint currentOffset() const { return currentOffset_; }

    // ---- Animations
    // Chooses the first animation whose condition holds; without `force` the
    // one already playing goes on undisturbed.
    void refreshAnim(bool force);
    // Plays from key 0; none shows frame 0 at full alpha without offset. A
    // stored stop callback stays for the animation started; with none, it
    // runs next frame.
    void startAnim(TEMeshAnim* anim);
    void startAnimForKey(std::string_view name);
    // Replaces any stored stop callback, which then runs next frame (each
    // callback given runs exactly once). The animation starts at the key
    // showing the frame on screen; the callback runs in the frame after the
    // one in which it reached its last key. Without an animation the picture
    // stays and the callback runs next frame.
    void startAnim(TEMeshAnim* anim, Object* target, SEL selector);
    void startAnimForKey(std::string_view name, Object* target, SEL selector);
    // Shows the current animation's frame, alpha and offset.
    void applyCurrentAnim();

    TEMeshAnim* meshAnimForKey(std::string_view name) const;
    // The only animation, or none when there are more or fewer.
    TEMeshAnim* onlyOneMeshAnim() const;
    TEMeshAnim* currentMeshAnim() const { return currentMeshAnim_.get(); }
    const MeshAnims& dictionaryOfMeshAnim() const { return dictionaryOfMeshAnim_; }
    void setDictionaryOfMeshAnim(MeshAnims anims) { dictionaryOfMeshAnim_ = std::move(anims); }
    const Callback& animDidStopInvocation() const { return animDidStopInvocation_; }

    // The model-view translation that moves a drawing by `offset` in whole
    // screen pixels, given the x and y scale entries (m0, m5) of the matrix;
    // a positive y offset moves down. A zero scale moves that axis by 0.
    static CGPoint snappedOffset(CGPoint offset, float m0, float m5);

private:
    // Frames, animations and a pending stop callback, without the children.
    void releaseMeshFields();
    // Index of the frame on screen among the frames, by identity.
    std::optional<size_t> currentMeshIndex() const;
    void showMesh(TEMesh* mesh, uint8_t alpha);
    // Takes the stored stop callback and calls it next frame.
    void handOffStopCallback();

    GLenum textureFilterMode_ = GL_NEAREST;
    Ref<TEMesh> currentMesh_;
    Ref<TEMeshAnim> currentMeshAnim_;
    MeshAnims dictionaryOfMeshAnim_;
    std::vector<Ref<TEMesh>> arrayOfMesh_;
    CGPoint currentOffset_;
    KtTiming timingAlpha_;  // value.x; its callback target is not retained
    // The one stored stop callback (target not retained).
    Callback animDidStopInvocation_;
};
