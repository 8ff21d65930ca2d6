/*
 * Shows one frame of a mesh node at a time, chosen by the current animation, with a fade of its
 * own on top. refreshAnim picks the animation whose condition holds, selfUpdate steps the fade and
 * the animation, and applyCurrentAnim copies frame, alpha and offset to the node for selfRender to
 * draw. The animation's alpha is stored in the frame, while the node's fade is passed as a factor.
 * A caller may ask to be told when an animation stops; that callback is kept until the last key,
 * or until the animation is cut short, and is then delivered in the next frame.
 */
#include "scene/TERenderMesh.h"

#include <cmath>

#include "engine/GameEngine.h"

// The fade value is a factor, so 1 means that a node is fully visible before any fade is started.
TERenderMesh::TERenderMesh() { timingAlpha_.value.x = 1.0f; }

TERenderMesh::~TERenderMesh() { releaseMeshFields(); }

bool TERenderMesh::initWithCoder(KeyedUnarchiver& coder) {
    if (!TERenderNode::initWithCoder(coder)) return false;
    dictionaryOfMeshAnim_.clear();
    if (Ref<DictionaryObject> anims = coder.decodeObjectOfClass<DictionaryObject>("RenderMeshDictionaryOfMeshAnim")) {
        for (const DictionaryObject::Entry& entry : anims->entries()) {
            auto* name = dynamic_cast<StringObject*>(entry.key.get());
            auto* anim = dynamic_cast<TEMeshAnim*>(entry.value.get());
            if (name && anim) {
                // If a name occurs twice, the later entry replaces the earlier one.
                dictionaryOfMeshAnim_[name->string()] = Ref<TEMeshAnim>(anim);
                continue;
            }
            // Dropped, and taken apart now: records of other classes may refer
            // to each other (a line and its action) and would stay alive.
            if (!anim)
                if (auto* other = dynamic_cast<Coding*>(entry.value.get())) other->unload();
            if (!name)
                if (auto* key = dynamic_cast<Coding*>(entry.key.get()); key && !dynamic_cast<TEMeshAnim*>(key)) key->unload();
        }
    }
    arrayOfMesh_ = coder.decodeArray<TEMesh>("RenderMeshArrayOfMesh");
    return true;
}

void TERenderMesh::unload() {
    TERenderNode::unload();
    releaseMeshFields();
}

void TERenderMesh::releaseMeshFields() {
    // A waiting stop callback is dropped here without being called.
    animDidStopInvocation_.clear();
    timingAlpha_.target = nullptr;
    timingAlpha_.selector = nullptr;
    currentMeshAnim_.reset();
    currentMesh_.reset();
    // Moved out first: an animation's destruction must not meet the half-cleared map.
    MeshAnims anims = std::move(dictionaryOfMeshAnim_);
    dictionaryOfMeshAnim_.clear();
    std::vector<Ref<TEMesh>> frames = std::move(arrayOfMesh_);
    arrayOfMesh_.clear();
}

// ---------------------------------------------------------------- fade

uint8_t TERenderMesh::alpha() const {
    // 0.5 gives 127.5, truncated to 127. The float itself may lie outside 0 ... 1, hence the
    // limits below.
    const float a = alphaFloat() * 255;
    if (!(a > 0)) return 0;
    return a >= 255 ? 255 : static_cast<uint8_t>(a);
}

void TERenderMesh::setAlphaFloat(float alpha) {
    // Replacing the whole timing ends a running fade and drops its target and selector with it.
    timingAlpha_ = KtTiming{};
    timingAlpha_.value.x = alpha;
}

void TERenderMesh::alphaTo(float alpha, int timing, float delay, float duration, Object* target, SEL selector) {
    // Starts from the present value, so a fade begun during another one continues without a jump.
    timingAlpha_.start(timing, delay, duration, {alphaFloat(), 0, 0}, {alpha, 0, 0}, target, selector);
}

float TERenderMesh::alphaAnimationTargetFloat() const {
    // While a fade runs this is its end value: from 0.2 with a distance of 0.8 gives 1.
    return alphaAnimating() ? timingAlpha_.from.x + timingAlpha_.distance.x : alphaFloat();
}

// ---------------------------------------------------------------- frames

void TERenderMesh::setTextureFilterMode(GLenum mode) {
    if (mode == GL_NEAREST || mode == GL_LINEAR) textureFilterMode_ = mode;
}

void TERenderMesh::setOpaque(bool opaque) {
    for (const Ref<TEMesh>& mesh : arrayOfMesh_) mesh->setOpaque(opaque);
}

// Compares by identity; a frame listed twice yields the lower index.
std::optional<size_t> TERenderMesh::currentMeshIndex() const {
    for (size_t i = 0; i < arrayOfMesh_.size(); ++i)
        if (arrayOfMesh_[i] == currentMesh_) return i;
    return std::nullopt;
}

void TERenderMesh::showMesh(TEMesh* mesh, uint8_t alpha) {
    // A frame shared with other animations is handed back at full alpha.
    if (currentMesh_) currentMesh_->setAlpha(255);
    currentMesh_ = Ref<TEMesh>(mesh);
    // Set after the old frame's reset above, since both may be the same frame and the new alpha
    // must win.
    if (currentMesh_) currentMesh_->setAlpha(alpha);
}

// Rounds the offset to whole steps after scaling: x = 1.3 at scale 2 is 2.6, rounded to 3, giving
// 1.5. y is negated as well. A zero scale yields 0 instead of a division by zero.
CGPoint TERenderMesh::snappedOffset(CGPoint offset, float m0, float m5) {
    const float x = m0 != 0 ? std::round(m0 * offset.x) / m0 : 0.0f;
    const float y = m5 != 0 ? -(std::round(m5 * offset.y) / m5) : 0.0f;
    return {x, y};
}

// ---------------------------------------------------------------- hooks

void TERenderMesh::selfRender() {
    if (!currentMesh_) return;
    const bool offset = currentOffset_.x != 0 || currentOffset_.y != 0;
    if (offset) {
        gl::PushMatrix();
        GLfloat m[16] = {};
        gl::GetFloatv(GL_MODELVIEW_MATRIX, m);
        // Elements 0 and 5 of the column-major matrix are its x and y scale as long as the view is
        // not rotated.
        const CGPoint t = snappedOffset(currentOffset_, m[0], m[5]);
        gl::Translatef(t.x, t.y, 0);
    }
    currentMesh_->render(alphaFloat(), textureFilterMode_);
    if (offset) gl::PopMatrix();
}

void TERenderMesh::selfUpdate() {
    const float dt = GameEngine::deltaTime();
    if (dt == 0) return;
    // The fade runs even when no animation is playing.
    timingAlpha_.update(dt);
    if (!currentMeshAnim_) return;
    // A stored stop holds the last key even when its caller has died since.
    const bool stopStored = animDidStopInvocation_.isSet() || animDidStopInvocation_.targetDied();
    // An animation without keys has nothing more to play: its caller must not wait for ever.
    const bool atEnd = currentMeshAnim_->isLastKey() || currentMeshAnim_->keys().empty();
    // Tested before the update, which would move a looping animation on to key 0. The stop
    // therefore comes in the update after the last key became current, without waiting for that
    // key's duration.
    if (stopStored && atEnd) {
        // The last key stays on screen; the caller hears of it next frame.
        currentMeshAnim_.reset();
        handOffStopCallback();
        return;
    }
    Ref<TEMeshAnim> anim = currentMeshAnim_;
    anim->update();
    applyCurrentAnim();
}

void TERenderMesh::selfRefresh() { refreshAnim(false); }

void TERenderMesh::selfStart() {
    if (currentMesh_) currentMesh_->setAlpha(255);
    // With no current frame, refreshAnim starts the chosen animation at key 0 instead of looking
    // for a key that matches the old picture.
    currentMesh_.reset();
    currentOffset_ = {};
    currentMeshAnim_.reset();
    refreshAnim(true);
}

void TERenderMesh::selfUnloadResources() {
    for (const Ref<TEMesh>& mesh : arrayOfMesh_) mesh->unloadResources();
}

// ---------------------------------------------------------------- animations

void TERenderMesh::applyCurrentAnim() {
    // Without an animation the node shows frame 0 at full alpha with no offset.
    size_t index = 0;
    uint8_t alpha = 255;
    CGPoint offset{};
    if (currentMeshAnim_) {
        index = currentMeshAnim_->currentFrame();
        alpha = currentMeshAnim_->currentAlpha();
        offset = currentMeshAnim_->currentOffset();
        // A frame number beyond the list keeps the frame on screen; if there is none, frame 0 is
        // used.
        if (index >= arrayOfMesh_.size()) index = currentMeshIndex().value_or(0);
    }
    showMesh(meshAtIndex(index), alpha);
    currentOffset_ = offset;
}

// Takes the first animation in map order whose condition holds. `force` restarts it even if it is
// already playing.
void TERenderMesh::refreshAnim(bool force) {
    TEMeshAnim* chosen = nullptr;
    for (const auto& [name, anim] : dictionaryOfMeshAnim_) {
        if (anim->evaluate()) {
            chosen = anim.get();
            break;
        }
    }
    if (!chosen) {
        // Unforced and with nothing playing, the picture is left alone, so a held last key stays.
        if (force || currentMeshAnim_) startAnim(nullptr);
        return;
    }
    // Keeps an animation that still applies from jumping back at each refresh.
    if (!force && chosen == currentMeshAnim_.get()) return;
    currentMeshAnim_ = Ref<TEMeshAnim>(chosen);
    if (!currentMesh_)
        chosen->start();
    else
        chosen->startAtFrame(static_cast<unsigned>(currentMeshIndex().value_or(0)));
    applyCurrentAnim();
}

// Starts at key 0. A stop callback already waiting stays stored and now waits for this animation's
// last key.
void TERenderMesh::startAnim(TEMeshAnim* anim) {
    currentMeshAnim_ = Ref<TEMeshAnim>(anim);
    if (anim) anim->start();
    applyCurrentAnim();
    // A stop callback waits for whatever plays; with nothing playing, its
    // caller would wait for ever.
    if (!anim) handOffStopCallback();
}

void TERenderMesh::handOffStopCallback() {
    // A dead target still counts as a stored stop, so it goes on to be cleared, but nothing is
    // called for it.
    if (!animDidStopInvocation_.isSet() && !animDidStopInvocation_.targetDied()) return;
    // Copied because the stored callback is cleared before the copy is scheduled.
    const Callback done = animDidStopInvocation_;
    animDidStopInvocation_.clear();
    if (done.isSet()) Utility::performNextFrameTarget(done.target.get(), done.selector);
}

void TERenderMesh::startAnimForKey(std::string_view name) { startAnim(meshAnimForKey(name)); }

void TERenderMesh::startAnim(TEMeshAnim* anim, Object* target, SEL selector) {
    // A callback still waiting is answered next frame: its animation was cut short.
    handOffStopCallback();
    currentMeshAnim_.reset();
    const Callback done{target, selector};
    if (!anim) {
        // An unknown name arrives here as null: the caller is still answered next frame, and the
        // shown frame stays as it is.
        if (done.isSet()) Utility::performNextFrameTarget(done.target.get(), done.selector);
        return;
    }
    if (done.isSet()) animDidStopInvocation_ = done;
    currentMeshAnim_ = Ref<TEMeshAnim>(anim);
    // Continues from the frame on screen when there is one, like refreshAnim.
    if (std::optional<size_t> shown = currentMeshIndex())
        anim->startAtFrame(static_cast<unsigned>(*shown));
    else
        anim->start();
    applyCurrentAnim();
}

void TERenderMesh::startAnimForKey(std::string_view name, Object* target, SEL selector) {
    startAnim(meshAnimForKey(name), target, selector);
}

TEMeshAnim* TERenderMesh::meshAnimForKey(std::string_view name) const {
    auto it = dictionaryOfMeshAnim_.find(name);
    return it != dictionaryOfMeshAnim_.end() ? it->second.get() : nullptr;
}

TEMeshAnim* TERenderMesh::onlyOneMeshAnim() const {
    // Null both for an empty map and for several animations, where the choice would be ambiguous.
    return dictionaryOfMeshAnim_.size() == 1 ? dictionaryOfMeshAnim_.begin()->second.get() : nullptr;
}
