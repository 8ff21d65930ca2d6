// Device detection, random numbers, angles, easing and the animation record.
#include "engine/Utility.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include "platform/Settings.h"

namespace {

// ---- Device values, written only by OS_init.

struct DeviceState {
    bool initialised = false;
    unsigned family = 0;
    unsigned model = 0;
    bool multitasking = false;
    bool vibration = false;
    bool movieOnlyFullscreen = true;
};

DeviceState& device() {
    static DeviceState state;
    return state;
}

// The model table: for a name with the row's prefix the thresholds are tried
// from the top, and the first one the name is not ordered before gives the
// model. The simulator row has no threshold: any such name is model 1.
struct ModelRow {
    const char* prefix;
    unsigned family;
    const char* threshold;  // null: any name
    unsigned model;
};

constexpr ModelRow kModelTable[] = {
    {"i386", 1, nullptr, 1},
    {"iPhone", 2, "iPhone3,2", 6},
    {"iPhone", 2, "iPhone3,1", 5},
    {"iPhone", 2, "iPhone2,1", 4},
    {"iPhone", 2, "iPhone1,2", 3},
    {"iPhone", 2, "iPhone1,1", 2},
    {"iPod", 3, "iPod4,2", 11},
    {"iPod", 3, "iPod4,1", 10},
    {"iPod", 3, "iPod3,1", 9},
    {"iPod", 3, "iPod2,1", 8},
    {"iPod", 3, "iPod1,1", 7},
    {"iPad", 4, "iPad1,2", 13},
    {"iPad", 4, "iPad1,1", 12},
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// ---- Easing tables at t = 0, 0.1, ..., 1.

constexpr float kSlowStart[11] = {0, 0.017f, 0.0623f, 0.1296f, 0.2149f, 0.3153f,
                                  0.4291f, 0.5548f, 0.6916f, 0.8394f, 1};
constexpr float kFastStart[11] = {0, 0.1606f, 0.3084f, 0.4452f, 0.5709f, 0.6847f,
                                  0.7851f, 0.8704f, 0.9377f, 0.983f, 1};
constexpr float kSlowStartEnd[11] = {0, 0.0197f, 0.0817f, 0.1874f, 0.3318f, 0.5f,
                                     0.6682f, 0.8126f, 0.9183f, 0.9803f, 1};
constexpr float kFastStartEnd[11] = {0, 0.2207f, 0.3098f, 0.3797f, 0.4415f, 0.5f,
                                     0.5585f, 0.6203f, 0.6902f, 0.7793f, 1};
constexpr float kLinear[11] = {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1};

float tableLookup(const float (&v)[11], float t) {
    float scaled = t * 10.0f;
    // Beyond the end (and NaN) is the end value.
    if (!(scaled < 10.0f)) return v[10];
    // Truncation toward zero already extends the first segment for
    // -0.1 < t < 0; further below we keep index 0 and extend that segment
    // too, so that nothing is read before the table.
    int i = scaled > 0.0f ? static_cast<int>(scaled) : 0;
    float f = static_cast<float>((static_cast<double>(t) - 0.1 * i) * 10.0);
    return v[i] + (v[i + 1] - v[i]) * f;
}

void (*gNextFrameHandler)(Object*, SEL) = nullptr;

constexpr float kPi = 3.14159265358979323846f;

}  // namespace

// ---- Device detection

int Utility::compareNumeric(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Compare the digit runs by value: skip leading zeros, then the
            // longer run is larger, else the first differing digit decides.
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
            int c = a.substr(i, ei - i).compare(b.substr(j, ej - j));
            if (c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

Utility::DeviceClass Utility::classifyMachine(std::string_view name) {
    // The first prefix that matches decides the family; its rows follow it.
    const char* family = nullptr;
    DeviceClass result;
    for (const ModelRow& row : kModelTable) {
        if (family) {
            if (std::string_view(row.prefix) != family) break;
        } else if (name.starts_with(row.prefix)) {
            family = row.prefix;
            result.family = row.family;
        } else {
            continue;
        }
        if (!row.threshold || compareNumeric(name, row.threshold) >= 0) {
            result.model = row.model;
            break;
        }
    }
    return result;
}

void Utility::OS_init() {
    DeviceState& d = device();
    if (d.initialised) return;
    d = DeviceState{};
    d.initialised = true;

    const PlatformSettings& settings = platformSettings();
    bool version32OrLater = compareNumeric(settings.systemVersion, "3.2") >= 0;
    DeviceClass c = classifyMachine(settings.machineName);
    d.family = c.family;
    d.model = c.model;
    d.multitasking = settings.multitaskingSupported;
    d.vibration = d.family == 2;
    if (version32OrLater) d.movieOnlyFullscreen = false;
}

void Utility::OS_resetForTesting() { device() = DeviceState{}; }

unsigned Utility::OS_DeviceFamily() { return device().family; }
unsigned Utility::OS_DeviceModel() { return device().model; }
bool Utility::OS_isMultitaskingSupported() { return device().multitasking; }
bool Utility::OS_VibrationAvailable() { return device().vibration; }
bool Utility::OS_MoviePlayerOnlyFullscreen() { return device().movieOnlyFullscreen; }

bool Utility::OS_isLowFPSModel() {
    unsigned m = device().model;
    return m == 2 || m == 3 || m == 7 || m == 8;
}

// ---- Random numbers

void Utility::initRandom(bool) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ticks = static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
    srandom(static_cast<unsigned>(ticks & 0xffffffffu));
}

unsigned Utility::randomUnsignedInteger() {
    // Single precision throughout: random() rounds to 2^31 only within 64 of
    // it, so 255 is all but unreachable.
    float r = static_cast<float>(random());
    r *= 1.0f / 2147483648.0f;
    r *= 255.0f;
    int v = static_cast<int>(r);
    return static_cast<unsigned>(std::clamp(v, 0, 255));
}

float Utility::randomPositiveFloat() { return static_cast<float>(randomUnsignedInteger()) / 255.0f; }

float Utility::randomFloat() {
    return static_cast<float>(2.0 * (static_cast<double>(randomPositiveFloat()) - 0.5));
}

unsigned Utility::randomUnsignedInteger(unsigned n) {
    if (n == 0) return 0;
    float p = randomPositiveFloat();
    // n + 1 in float so that the largest n cannot wrap to a division by zero.
    float step = 1.0f / (static_cast<float>(n) + 1.0f);
    float bound = step;
    for (unsigned k = 0; k < n; ++k) {
        if (p < bound) return k;
        bound += step;
    }
    return n;
}

// ---- Geometry

float Utility::angleFromVectorA(CGPoint a, CGPoint b) {
    float la = std::sqrt(a.x * a.x + a.y * a.y);
    float lb = std::sqrt(b.x * b.x + b.y * b.y);
    if (la == 0 || lb == 0) return 0;
    float cosine = a.x / la * (b.x / lb) + a.y / la * (b.y / lb);
    // Rounding can carry parallel vectors just past +-1, where acos has no value.
    cosine = std::clamp(cosine, -1.0f, 1.0f);
    return static_cast<float>(static_cast<double>(std::acos(cosine)) * 180.0 / M_PI);
}

float Utility::angleSignedFromVectorA(CGPoint a, CGPoint b) {
    float u = angleFromVectorA(a, b);
    if (u == 0) return 0;
    return a.x * b.y - a.y * b.x >= 0 ? -u : u;
}

float Utility::angleSignedFromA(CGPoint a, CGPoint b, CGPoint c) {
    return angleSignedFromVectorA({a.x - c.x, a.y - c.y}, {b.x - c.x, b.y - c.y});
}

bool Utility::isAround(float value, float ref, float diff) {
    return ref - diff <= value && value <= ref + diff;
}

unsigned Utility::integerPow2(unsigned n) {
    if (n == 1 || (n & (n - 1)) == 0) return n;
    // No 32-bit power of two lies above 2^31: answer 0 rather than doubling forever.
    if (n > 0x80000000u) return 0;
    unsigned p = 1;
    while (p <= n) p <<= 1;
    return p;
}

void Utility::clampTexCoordPoint(CGPoint* p) {
    if (!p) return;
    // The remainder equals repeated subtraction (or addition) of 1024, which is
    // exact in float, but it also ends for values too large for 1024 to change
    // them. Infinite or NaN coordinates become 0. Adding +0 turns -0 into 0.
    auto wrap = [](float v) {
        if (!std::isfinite(v)) return 0.0f;
        if (v >= 1024.0f || v <= -1024.0f) v = std::fmod(v, 1024.0f) + 0.0f;
        return v;
    };
    p->x = wrap(p->x);
    p->y = wrap(p->y);
}

// ---- Easing

float Utility::timing(float t, int curve) {
    switch (curve) {
    case 2: return tableLookup(kSlowStart, t);
    case 3: return tableLookup(kFastStart, t);
    case 4: return tableLookup(kSlowStartEnd, t);
    case 8: return tableLookup(kFastStartEnd, t);
    case 5: return easeInBackTime(t, 0, 1, 1, -1);
    case 6: return easeInElasticTime(t, 0, 1, 1, -1, -1);
    case 7: return easeInBounceTime(t, 0, 1, 1, -1, -1);
    case 9: return easeOutBackTime(t, 0, 1, 1, -1);
    case 10: return easeOutElasticTime(t, 0, 1, 1, -1, -1);
    case 11: return easeOutBounceTime(t, 0, 1, 1, -1, -1);
    default: return tableLookup(kLinear, t);
    }
}

// A duration of 0 (or less) is a move already done: every curve then answers
// b + c instead of dividing by zero.

float Utility::easeInBackTime(float t, float b, float c, float d, float s) {
    if (!(d > 0)) return b + c;
    if (s < 0) s = 1.70158f;
    t /= d;
    return c * t * t * ((s + 1) * t - s) + b;
}

float Utility::easeOutBackTime(float t, float b, float c, float d, float s) {
    if (!(d > 0)) return b + c;
    if (s < 0) s = 1.70158f;
    float u = t / d - 1;
    return c * (u * u * ((s + 1) * u + s) + 1) + b;
}

namespace {

// Amplitude and phase shift shared by both elastic curves; p < 0 selects 0.6 d.
void elasticShape(float c, float d, float& a, float& p, float& s) {
    if (p < 0) p = 0.6f * d;
    if (a > 0 && a >= std::fabs(c)) {
        s = p / (2 * kPi) * std::asin(c / a);
    } else {
        a = c;
        s = p / 4;
    }
}

}  // namespace

float Utility::easeInElasticTime(float t, float b, float c, float d, float a, float p) {
    if (t == 0) return b;
    if (!(d > 0)) return b + c;
    t /= d;
    if (t == 1) return b + c;
    float s;
    elasticShape(c, d, a, p, s);
    t -= 1;
    return -(a * std::pow(2.0f, 10 * t) * std::sin((t * d - s) * (2 * kPi) / p)) + b;
}

float Utility::easeOutElasticTime(float t, float b, float c, float d, float a, float p) {
    if (t == 0) return b;
    if (!(d > 0)) return b + c;
    t /= d;
    if (t == 1) return b + c;
    float s;
    elasticShape(c, d, a, p, s);
    return a * std::pow(2.0f, -10 * t) * std::sin((t * d - s) * (2 * kPi) / p) + c + b;
}

float Utility::easeOutBounceTime(float t, float b, float c, float d, float, float) {
    if (!(d > 0)) return b + c;
    double u = static_cast<double>(t) / d;
    double k;
    if (u < 1 / 2.75) {
        k = 7.5625 * u * u;
    } else if (u < 2 / 2.75) {
        u -= 1.5 / 2.75;
        k = 7.5625 * u * u + 0.75;
    } else if (u < 2.5 / 2.75) {
        u -= 2.25 / 2.75;
        k = 7.5625 * u * u + 0.9375;
    } else {
        u -= 2.625 / 2.75;
        k = 7.5625 * u * u + 0.984375;
    }
    return static_cast<float>(c * k + b);
}

float Utility::easeInBounceTime(float t, float b, float c, float d, float a, float p) {
    if (!(d > 0)) return b + c;
    return c - easeOutBounceTime(d - t, 0, c, d, a, p) + b;
}

// ---- Deferral

void Utility::setNextFrameHandler(void (*handler)(Object*, SEL)) { gNextFrameHandler = handler; }

void Utility::performNextFrameTarget(Object* target, SEL selector) {
    if (gNextFrameHandler) gNextFrameHandler(target, selector);
}

// ---- The animation record

void KtTiming::start(int curve, float delay_, float duration_, SVector current, SVector to, Object* target_,
                     SEL selector_) {
    animating = true;
    timing = curve;
    time = 0;
    delay = delay_;
    // Stored as a rate; a tiny, negative or NaN duration ends in one frame.
    duration = duration_ >= 0.01f ? 1.0f / duration_ : 100.0f;
    from = current;
    value = current;
    distance = {to.x - current.x, to.y - current.y, to.z - current.z};
    performSelector = false;
    target = target_;
    selector = selector_;
}

void KtTiming::step(float dt) {
    if (!animating) return;
    if (time == 1) {
        // The frame after the end value was applied marks the end.
        animating = false;
        performSelector = true;
    } else if (delay > 0) {
        delay -= dt;
        if (delay <= 0) {
            delay = 0;
            time = 0;
        }
    } else {
        time = std::min(time + dt * duration, 1.0f);
        float e = Utility::timing(time, timing);
        value = {from.x + e * distance.x, from.y + e * distance.y, from.z + e * distance.z};
    }
}

void KtTiming::finishIfDone() {
    if (!performSelector) return;
    animating = false;
    time = 1;
    performSelector = false;
    Object* t = target.get();
    target.reset();
    SEL s = std::exchange(selector, nullptr);
    if (t && s) Utility::performNextFrameTarget(t, s);
}

void KtTiming::update(float dt) {
    step(dt);
    finishIfDone();
}
