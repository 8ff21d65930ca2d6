#pragma once
// Key-frame animations of a mesh node: which frame to show, for how long (a
// random time between a minimum and a maximum, drawn anew each time the key
// comes round), with which pixel offset and opacity, and whether offset and
// opacity glide towards the next key. An animation may carry a condition on
// the game variables; the node plays the first one, in name order, whose
// condition holds.

#include <cstdint>
#include <vector>

#include "engine/Utility.h"
#include "platform/Geometry.h"
#include "platform/KeyedArchive.h"
#include "scene/TECondition.h"

class TEMeshAnimKey : public Coding {
public:
    TEMeshAnimKey() = default;

    bool initWithCoder(KeyedUnarchiver& coder) override;
    const char* archiveClassName() const override { return "TEMeshAnimKey"; }

    // durationMin when durationMax is not above it, else a random time
    // between the two, drawn at each call.
    float duration() const;
    // The opacity as an alpha byte; above 100 percent counts as 100.
    uint8_t alphaByte() const;

    float durationMin() const { return durationMin_; }
    float durationMax() const { return durationMax_; }
    CGPoint offset() const { return offset_; }
    unsigned frame() const { return frame_; }
    unsigned opacity() const { return opacity_; }
    bool interpolation() const { return interpolation_; }

    void setDuration(float min, float max) {
        durationMin_ = min;
        durationMax_ = max;
    }
    void setOffset(CGPoint offset) { offset_ = offset; }
    void setFrame(unsigned frame) { frame_ = frame; }
    void setOpacity(unsigned percent) { opacity_ = percent; }
    void setInterpolation(bool glide) { interpolation_ = glide; }

private:
    float durationMin_ = 0.1f;
    float durationMax_ = -1;
    CGPoint offset_;
    unsigned frame_ = 0;
    unsigned opacity_ = 100;
    bool interpolation_ = false;
};

class TEMeshAnim : public Coding {
public:
    TEMeshAnim() = default;
    ~TEMeshAnim() override;

    bool initWithCoder(KeyedUnarchiver& coder) override;
    const char* archiveClassName() const override { return "TEMeshAnim"; }
    // Releases the condition and the keys; a second call does nothing.
    void unload() override;

    // YES without a condition, else the condition's answer.
    bool evaluate() const;
    // Plays from key 0 forward.
    void start();
    // start, then jumps to the first key showing `frame` (when there is one).
    void startAtFrame(unsigned frame);
    // One frame's step: at most one key change, the excess time kept.
    void update();
    bool isLastKey() const;
    // Makes the key at the current index current (a new duration, its offset
    // and alpha, the glide towards the next key).
    void refreshKey();

    TECondition* condition() const { return condition_.get(); }
    const std::vector<Ref<TEMeshAnimKey>>& keys() const { return keys_; }
    bool reverse() const { return reverse_; }
    void setCondition(Ref<TECondition> condition) { condition_ = std::move(condition); }
    void setKeys(std::vector<Ref<TEMeshAnimKey>> keys) { keys_ = std::move(keys); }
    void setReverse(bool pingPong) { reverse_ = pingPong; }

    bool forward() const { return forward_; }
    float time() const { return time_; }
    int currentKeyIndex() const { return currentKeyIndex_; }
    unsigned currentFrame() const { return currentFrame_; }
    float currentDuration() const { return currentDuration_; }
    CGPoint currentOffset() const { return currentOffset_; }
    uint8_t currentAlpha() const { return currentAlpha_; }

private:
    int keyCount() const { return static_cast<int>(keys_.size()); }
    // The index after `index` in the playing direction; `turn` is set when a
    // ping-pong end turns the direction.
    int nextIndex(int index, bool forward, bool* turn) const;
    void holdTimings();
    // Key 0, frame 0, 0.1 s, no offset, full alpha, timings held.
    void showFirstKeyDefaults();

    Ref<TECondition> condition_;
    std::vector<Ref<TEMeshAnimKey>> keys_;
    bool reverse_ = false;  // YES ping-pong, NO loop

    bool forward_ = true;
    float time_ = 0;
    int currentKeyIndex_ = 0;
    unsigned currentFrame_ = 0;
    float currentDuration_ = 0.1f;
    CGPoint currentOffset_;
    uint8_t currentAlpha_ = 255;
    KtTiming timingOffset_;
    KtTiming timingAlpha_;
};
