/*
 * Plays a list of timed keys by adding frame time to a clock and moving on when the current
 * duration is used up. start or startAtFrame picks the key, refreshKey copies its values into the
 * current fields, and update advances them. While a key glides, two timings drive alpha and
 * offset; otherwise they hold constant values, so update can read them either way.
 */
#include "scene/TEMeshAnim.h"

#include <algorithm>

#include "engine/GameEngine.h"

namespace {

// Clamped before the cast, since converting an out-of-range float to a byte is undefined; NaN
// gives 0.
uint8_t alphaFromTiming(float v) {
    if (!(v > 0)) return 0;
    return v >= 255 ? 255 : static_cast<uint8_t>(v);
}

// An unsigned 32-bit field: the whole range reads as stored; what no such
// field can hold reads as 0.
unsigned decodeUnsigned(KeyedUnarchiver& coder, std::string_view key) {
    int64_t v = coder.decodeInt64(key);
    return v >= 0 && v <= int64_t{UINT32_MAX} ? static_cast<unsigned>(v) : 0;
}

}  // namespace

// ---------------------------------------------------------------- keys

bool TEMeshAnimKey::initWithCoder(KeyedUnarchiver& coder) {
    durationMin_ = coder.decodeFloat("MeshAnimKeyDurationMin");
    durationMax_ = coder.decodeFloat("MeshAnimKeyDurationMax");
    offset_ = {coder.decodeFloat("MeshAnimKeyOffsetX"), coder.decodeFloat("MeshAnimKeyOffsetY")};
    frame_ = decodeUnsigned(coder, "MeshAnimKeyFrame");
    opacity_ = decodeUnsigned(coder, "MeshAnimKeyOpacity");
    interpolation_ = coder.decodeBool("MeshAnimKeyInterpolation");
    return true;
}

float TEMeshAnimKey::duration() const {
    // The default maximum of -1 therefore means a fixed time. With 0.1 and 0.3, a random factor of
    // 0.5 gives 0.2 s.
    if (!(durationMax_ > durationMin_)) return durationMin_;
    return durationMin_ + Utility::randomPositiveFloat() * (durationMax_ - durationMin_);
}

// Capped before multiplying, so a huge stored opacity cannot overflow the product. 50 percent
// gives 12750 / 100 = 127.
uint8_t TEMeshAnimKey::alphaByte() const { return static_cast<uint8_t>(std::min(opacity_, 100u) * 255 / 100); }

// ---------------------------------------------------------------- animations

TEMeshAnim::~TEMeshAnim() { unload(); }

bool TEMeshAnim::initWithCoder(KeyedUnarchiver& coder) {
    condition_ = coder.decodeObjectOfClass<TECondition>("RenderMeshAnimCondition");
    keys_ = coder.decodeArray<TEMeshAnimKey>("RenderMeshAnimKeys");
    reverse_ = coder.decodeBool("RenderMeshAnimReverse");
    return true;
}

void TEMeshAnim::unload() {
    condition_.reset();
    keys_.clear();
}

bool TEMeshAnim::evaluate() const { return !condition_ || condition_->evaluate(); }

// Without keys this compares 0 with -1 and is false, so callers must test for an empty list
// themselves.
bool TEMeshAnim::isLastKey() const { return currentKeyIndex_ == keyCount() - 1; }

// Three keys run 0 1 2 0 1 2 in a loop and 0 1 2 1 0 1 in ping-pong; an end key is not repeated at
// the turn.
int TEMeshAnim::nextIndex(int index, bool forward, bool* turn) const {
    const int count = keyCount();
    *turn = false;
    int next;
    if (forward) {
        next = index + 1;
        if (next >= count) {
            *turn = reverse_;
            next = reverse_ ? count - 2 : 0;
        }
    } else {
        next = index - 1;
        if (next < 0) {
            *turn = reverse_;
            next = reverse_ ? 1 : count - 1;
        }
    }
    // With one key a ping-pong step yields -1 or 1; the clamp brings both back to 0.
    return std::clamp(next, 0, std::max(count - 1, 0));
}

// update copies the timings' values back into the current fields, so a key without a glide needs
// them set to its own values.
void TEMeshAnim::holdTimings() {
    timingAlpha_ = KtTiming{};
    timingAlpha_.value.x = currentAlpha_;
    timingOffset_ = KtTiming{};
    timingOffset_.value = {currentOffset_.x, currentOffset_.y, 0};
}

void TEMeshAnim::showFirstKeyDefaults() {
    currentKeyIndex_ = 0;
    currentFrame_ = 0;
    currentDuration_ = 0.1f;
    currentOffset_ = {};
    currentAlpha_ = 255;
    holdTimings();
}

void TEMeshAnim::refreshKey() {
    if (keys_.empty()) {
        showFirstKeyDefaults();
        return;
    }
    // The index may be out of date if setKeys has put in a shorter list.
    currentKeyIndex_ = std::clamp(currentKeyIndex_, 0, keyCount() - 1);
    const TEMeshAnimKey& key = *keys_[static_cast<size_t>(currentKeyIndex_)];
    currentFrame_ = key.frame();
    currentDuration_ = key.duration();
    currentOffset_ = key.offset();
    currentAlpha_ = key.alphaByte();
    if (key.interpolation() && keyCount() > 1) {
        bool turn;
        const TEMeshAnimKey& next = *keys_[static_cast<size_t>(nextIndex(currentKeyIndex_, forward_, &turn))];
        const CGPoint to = next.offset();
        timingAlpha_.start(1, 0, currentDuration_, {static_cast<float>(currentAlpha_), 0, 0},
                           {static_cast<float>(next.alphaByte()), 0, 0});
        timingOffset_.start(1, 0, currentDuration_, {currentOffset_.x, currentOffset_.y, 0}, {to.x, to.y, 0});
    } else {
        holdTimings();
    }
}

void TEMeshAnim::start() {
    forward_ = true;
    time_ = 0;
    showFirstKeyDefaults();
    refreshKey();
}

void TEMeshAnim::startAtFrame(unsigned frame) {
    start();
    for (int i = 0; i < keyCount(); ++i) {
        if (keys_[static_cast<size_t>(i)]->frame() != frame) continue;
        // start has already made key 0 current; refreshing it again would draw a second random
        // duration.
        if (i != 0) {
            currentKeyIndex_ = i;
            refreshKey();
        }
        return;
    }
}

void TEMeshAnim::update() {
    const float dt = GameEngine::deltaTime();
    if (dt == 0 || keyCount() < 2) return;
    time_ += dt;
    timingAlpha_.update(dt);
    currentAlpha_ = alphaFromTiming(timingAlpha_.value.x);
    timingOffset_.update(dt);
    currentOffset_ = {timingOffset_.value.x, timingOffset_.value.y};
    if (time_ >= currentDuration_) {
        // With a duration of 0.1 s and a clock of 0.13 s, 0.03 s counts towards the next key.
        time_ -= currentDuration_;
        bool turn;
        currentKeyIndex_ = nextIndex(currentKeyIndex_, forward_, &turn);
        // Must come before refreshKey, which uses the direction to choose the key to glide
        // towards. At key 1 after turning at key 2, the old direction would aim back at 2.
        if (turn) forward_ = !forward_;
        refreshKey();
    }
}
