// Temporary: the few utility operations the engine core links against until
// the utility implementation lands (it defines the same symbols; delete this
// file then). Device detection knows only the models the frame loop asks
// about; easing has the table curves and back-out, the rest are linear.
#include <cstdlib>
#include <string>

#include "engine/Utility.h"
#include "platform/Clock.h"
#include "platform/Settings.h"

namespace {
void (*gNextFrameHandler)(Object*, SEL) = nullptr;
bool gDetected = false;
unsigned gFamily = 0, gModel = 0;

const float kTables[4][11] = {
    {0, 0.017f, 0.0623f, 0.1296f, 0.2149f, 0.3153f, 0.4291f, 0.5548f, 0.6916f, 0.8394f, 1},
    {0, 0.1606f, 0.3084f, 0.4452f, 0.5709f, 0.6847f, 0.7851f, 0.8704f, 0.9377f, 0.983f, 1},
    {0, 0.0197f, 0.0817f, 0.1874f, 0.3318f, 0.5f, 0.6682f, 0.8126f, 0.9183f, 0.9803f, 1},
    {0, 0.2207f, 0.3098f, 0.3797f, 0.4415f, 0.5f, 0.5585f, 0.6203f, 0.6902f, 0.7793f, 1},
};
}  // namespace

void Utility::setNextFrameHandler(void (*handler)(Object*, SEL)) { gNextFrameHandler = handler; }
void Utility::performNextFrameTarget(Object* target, SEL selector) {
    if (gNextFrameHandler) gNextFrameHandler(target, selector);
}

void Utility::OS_init() {
    if (gDetected) return;
    gDetected = true;
    const std::string& m = platformSettings().machineName;
    gFamily = gModel = 0;
    if (m == "iPhone1,1") gFamily = 2, gModel = 2;
    else if (m == "iPhone1,2") gFamily = 2, gModel = 3;
    else if (m == "iPod1,1") gFamily = 3, gModel = 7;
    else if (m == "iPod2,1") gFamily = 3, gModel = 8;
    else if (m.rfind("iPhone", 0) == 0) gFamily = 2, gModel = 5;
}
void Utility::OS_resetForTesting() { gDetected = false; }
unsigned Utility::OS_DeviceFamily() { return gFamily; }
unsigned Utility::OS_DeviceModel() { return gModel; }
bool Utility::OS_isLowFPSModel() { return gModel == 2 || gModel == 3 || gModel == 7 || gModel == 8; }
bool Utility::OS_MoviePlayerOnlyFullscreen() { return false; }
void Utility::initRandom(bool) { srandom(static_cast<unsigned>(Clock::absoluteTime() * 1e6)); }

float Utility::easeOutBackTime(float t, float b, float c, float d, float s) {
    if (s < 0) s = 1.70158f;
    float u = t / d - 1;
    return c * (u * u * ((s + 1) * u + s) + 1) + b;
}

float Utility::timing(float t, int curve) {
    if (curve == 9) return easeOutBackTime(t, 0, 1, 1, -1);
    const float* v = nullptr;
    switch (curve) {
        case 2: v = kTables[0]; break;
        case 3: v = kTables[1]; break;
        case 4: v = kTables[2]; break;
        case 8: v = kTables[3]; break;
        default: return t > 1 ? 1 : t;
    }
    int i = static_cast<int>(t * 10);
    if (i > 9) return v[10];
    if (i < 0) i = 0;
    float f = static_cast<float>((t - 0.1 * i) * 10);
    return v[i] + (v[i + 1] - v[i]) * f;
}

void KtTiming::start(int curve, float delay_, float duration_, SVector current, SVector to, Object* target_,
                     SEL selector_) {
    animating = true;
    timing = curve;
    time = 0;
    delay = delay_;
    duration = duration_ < 0.01f ? 100.0f : 1.0f / duration_;
    from = value = current;
    distance = {to.x - current.x, to.y - current.y, to.z - current.z};
    performSelector = false;
    target = target_;
    selector = selector_;
}

void KtTiming::step(float dt) {
    if (!animating) return;
    if (time == 1) {
        animating = false;
        performSelector = true;
    } else if (delay > 0) {
        delay -= dt;
        if (delay <= 0) {
            delay = 0;
            time = 0;
        }
    } else {
        time = time + dt * duration;
        if (time > 1) time = 1;
        float e = Utility::timing(time, timing);
        value = {from.x + e * distance.x, from.y + e * distance.y, from.z + e * distance.z};
    }
}

void KtTiming::finishIfDone() {
    if (!performSelector) return;
    animating = false;
    time = 1;
    performSelector = false;
    Object* t = target;
    SEL s = selector;
    target = nullptr;
    selector = nullptr;
    if (t && s) Utility::performNextFrameTarget(t, s);
}

void KtTiming::update(float dt) {
    step(dt);
    finishIfDone();
}
