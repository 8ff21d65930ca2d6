#pragma once
// Class operations used everywhere: device detection, random numbers, angles,
// easing curves, the animation record, zlib wrappers and the game-data container.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/Data.h"
#include "platform/Geometry.h"
#include "platform/Object.h"

struct SVector {
    float x = 0, y = 0, z = 0;
    friend bool operator==(SVector a, SVector b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
};

// The animation record every owner steps once per frame.
struct KtTiming {
    bool animating = false;
    int timing = 0;        // curve id of Utility::timing
    float time = 0;        // progress 0 ... 1
    float delay = 0;       // seconds of game time before progress starts
    float duration = 0;    // the rate: 1 / seconds (100 below 0.01 s)
    SVector from;
    SVector distance;
    SVector value;
    bool performSelector = false;
    Weak<Object> target;  // not retained; a target that dies gets no callback
    SEL selector = nullptr;

    // Starts from `current` towards `to`; a running record restarts and drops
    // its former callback.
    void start(int curve, float delay, float duration, SVector current, SVector to,
               Object* target = nullptr, SEL selector = nullptr);
    // One frame's progress with the frame's game-time step.
    void step(float dt);
    // The end rule: once the end is marked, stops the record and schedules its
    // callback for the next frame. Owners call it after applying `value`.
    void finishIfDone();
    // step() followed by finishIfDone().
    void update(float dt);
};

// A point kept in an object, for collections.
class PointObject : public Object {
public:
    explicit PointObject(CGPoint p) : point_(p) {}
    static Ref<PointObject> initWithPoint(CGPoint p) { return makeRef<PointObject>(p); }
    float x() const { return point_.x; }
    float y() const { return point_.y; }
    CGPoint point() const { return point_; }

private:
    CGPoint point_;
};

class Utility {
public:
    Utility() = delete;

    // ---- Device detection (OS_init runs once; later calls do nothing)
    static void OS_init();
    static unsigned OS_DeviceFamily();
    static unsigned OS_DeviceModel();
    static bool OS_isMultitaskingSupported();
    static bool OS_VibrationAvailable();
    static bool OS_MoviePlayerOnlyFullscreen();
    // The four slowest models (2, 3, 7 and 8).
    static bool OS_isLowFPSModel();
    // Classifies a machine name by the model table: {family, model}.
    struct DeviceClass {
        unsigned family = 0;
        unsigned model = 0;
    };
    static DeviceClass classifyMachine(std::string_view machineName);
    // Orders two strings with their digit runs compared as numbers
    // ("iPhone10,1" after "iPhone3,2", "3.10" after "3.2"): <0, 0 or >0.
    static int compareNumeric(std::string_view a, std::string_view b);
    // For tests: forget the detection so that OS_init runs again.
    static void OS_resetForTesting();

    // ---- Random numbers (one process-wide generator)
    static void initRandom(bool ignored);
    static unsigned randomUnsignedInteger();            // 0 ... 255
    static float randomPositiveFloat();                 // 0 ... 1
    static float randomFloat();                         // -1 ... 1
    static unsigned randomUnsignedInteger(unsigned n);  // 0 ... n

    // ---- Geometry
    static float angleFromVectorA(CGPoint a, CGPoint b);
    static float angleSignedFromVectorA(CGPoint a, CGPoint b);
    static float angleSignedFromA(CGPoint a, CGPoint b, CGPoint c);
    static bool isAround(float value, float ref, float diff);
    static unsigned integerPow2(unsigned n);
    static void clampTexCoordPoint(CGPoint* p);

    // ---- Easing
    static float timing(float t, int curve);
    static float easeInBackTime(float t, float b, float c, float d, float overshoot);
    static float easeOutBackTime(float t, float b, float c, float d, float overshoot);
    static float easeInElasticTime(float t, float b, float c, float d, float amplitude, float period);
    static float easeOutElasticTime(float t, float b, float c, float d, float amplitude, float period);
    static float easeInBounceTime(float t, float b, float c, float d, float amplitude, float period);
    static float easeOutBounceTime(float t, float b, float c, float d, float amplitude, float period);

    // ---- Deferral: runs target's selector in the next frame's delayed-invocation phase.
    static void performNextFrameTarget(Object* target, SEL selector);
    // The engine installs the handler that queues such a call (a zero-delay
    // performTarget); without one the request is dropped. Null uninstalls.
    static void setNextFrameHandler(void (*handler)(Object*, SEL));

    // ---- Aligned fields and the game-data container
    // A pointer to `length` bytes at *offset (advanced by the aligned size), or
    // null for length 0 and, unlike a trusting reader, for a field that runs
    // past the end of the data.
    static const uint8_t* readBytesLength(uint32_t length, const Data& data, uint32_t* offset);
    // The little-endian 32-bit integer at *offset (advanced by 32); 0 when the
    // field lies outside the data (then *offset is left past the end).
    static uint32_t readIntegerFromData(const Data& data, uint32_t* offset);
    static constexpr uint32_t alignedSize(uint32_t length) {
        return length == 0 ? 0 : ((length - 1) & ~uint32_t{31}) + 32;
    }
    // The container's payload, sharing the container's bytes; null Data when the
    // magic differs or the file is shorter than its header or stated length.
    static Data readGameData(uint32_t identifier, const Data& data);
    // Builds a container around `payload` (the bundle tool writes these).
    static Data writeGameData(uint32_t identifier, const Data& payload);
    static constexpr uint32_t kGameDataIdentifier = 907;

    // ---- zlib
    // Inflates a zlib or gzip stream. Empty input is answered with the input
    // itself; corrupt or truncated input, or output beyond memory, with null
    // Data. The expected size only sets the first buffer.
    static Data gzipInflate(const Data& data, uint32_t expectedSize = 0);
    // Deflates into a gzip stream at level 1; empty input answers the input itself.
    static Data gzipDeflate(const Data& data);
};
