#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "engine/Utility.h"
#include "platform/Settings.h"

namespace {

// ---- Device detection

TEST(UtilityCompareNumeric, DigitRunsCompareAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"iPhone10,1", "iPhone3,2", 1},
        {"iPhone3,2", "iPhone3,2", 0},
        {"iPhone3,1", "iPhone3,2", -1},
        {"iPhone3,10", "iPhone3,2", 1},
        {"iPhone", "iPhone1,1", -1},
        {"3.1.3", "3.2", -1},
        {"3.2", "3.2", 0},
        {"3.2.1", "3.2", 1},
        {"3.10", "3.2", 1},
        {"4.0", "3.2", 1},
        {"10.0", "3.2", 1},
        {"007", "7", 0},
        {"abc", "abd", -1},
        {"", "", 0},
        {"", "1", -1},
        // Longer than any integer type: compared without converting.
        {"v123456789012345678901234", "v99", 1},
        {"v123456789012345678901234", "v123456789012345678901235", -1},
    };
    for (const Case& c : cases) {
        int r = Utility::compareNumeric(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        int back = Utility::compareNumeric(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST(UtilityClassifyMachine, ModelTable) {
    struct Case {
        const char* name;
        unsigned family, model;
    };
    const Case cases[] = {
        {"i386", 1, 1},
        {"i386-whatever", 1, 1},
        {"iPhone1,1", 2, 2},
        {"iPhone1,2", 2, 3},
        {"iPhone2,1", 2, 4},
        {"iPhone3,1", 2, 5},
        {"iPhone3,2", 2, 6},
        {"iPhone3,3", 2, 6},
        {"iPhone10,1", 2, 6},
        {"iPhone0,9", 2, 0},
        {"iPhone", 2, 0},
        {"iPod1,1", 3, 7},
        {"iPod2,1", 3, 8},
        {"iPod2,2", 3, 8},
        {"iPod3,1", 3, 9},
        {"iPod4,1", 3, 10},
        {"iPod4,2", 3, 11},
        {"iPod12,1", 3, 11},
        {"iPad1,1", 4, 12},
        {"iPad1,2", 4, 13},
        {"iPad2,1", 4, 13},
        {"iPad0,1", 4, 0},
        {"AppleTV2,1", 0, 0},
        {"x86_64", 0, 0},
        {"iphone3,1", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        Utility::DeviceClass d = Utility::classifyMachine(c.name);
        EXPECT_EQ(d.family, c.family) << c.name;
        EXPECT_EQ(d.model, c.model) << c.name;
    }
}

class UtilityDevice : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = platformSettings();
        Utility::OS_resetForTesting();
    }
    void TearDown() override {
        platformSettings() = saved_;
        Utility::OS_resetForTesting();
    }
    static void initWith(const char* machine, const char* version, bool multitasking) {
        platformSettings().machineName = machine;
        platformSettings().systemVersion = version;
        platformSettings().multitaskingSupported = multitasking;
        Utility::OS_resetForTesting();
        Utility::OS_init();
    }

private:
    PlatformSettings saved_;
};

TEST_F(UtilityDevice, ValuesBeforeDetection) {
    EXPECT_EQ(Utility::OS_DeviceFamily(), 0u);
    EXPECT_EQ(Utility::OS_DeviceModel(), 0u);
    EXPECT_FALSE(Utility::OS_isMultitaskingSupported());
    EXPECT_FALSE(Utility::OS_VibrationAvailable());
    EXPECT_TRUE(Utility::OS_MoviePlayerOnlyFullscreen());
    EXPECT_FALSE(Utility::OS_isLowFPSModel());
}

TEST_F(UtilityDevice, DetectionFromSettings) {
    struct Case {
        const char* machine;
        const char* version;
        bool multitasking;
        unsigned family, model;
        bool vibration, onlyFullscreen, lowFPS;
    };
    const Case cases[] = {
        {"iPhone2,1", "3.1.3", false, 2, 4, true, true, false},
        {"iPhone1,1", "3.2", false, 2, 2, true, false, true},
        {"iPhone1,2", "4.0", true, 2, 3, true, false, true},
        {"iPhone3,1", "10.0", true, 2, 5, true, false, false},
        {"iPod1,1", "3.0", false, 3, 7, false, true, true},
        {"iPod2,1", "4.1", true, 3, 8, false, false, true},
        {"iPod3,1", "4.1", true, 3, 9, false, false, false},
        {"iPad1,1", "3.2", false, 4, 12, false, false, false},
        {"i386", "4.2", true, 1, 1, false, false, false},
        {"AppleTV2,1", "4.1", false, 0, 0, false, false, false},
    };
    for (const Case& c : cases) {
        initWith(c.machine, c.version, c.multitasking);
        EXPECT_EQ(Utility::OS_DeviceFamily(), c.family) << c.machine;
        EXPECT_EQ(Utility::OS_DeviceModel(), c.model) << c.machine;
        EXPECT_EQ(Utility::OS_VibrationAvailable(), c.vibration) << c.machine;
        EXPECT_EQ(Utility::OS_MoviePlayerOnlyFullscreen(), c.onlyFullscreen) << c.version;
        EXPECT_EQ(Utility::OS_isMultitaskingSupported(), c.multitasking) << c.machine;
        EXPECT_EQ(Utility::OS_isLowFPSModel(), c.lowFPS) << c.machine;
    }
}

TEST_F(UtilityDevice, DetectionRunsOnce) {
    initWith("iPod1,1", "3.1", false);
    platformSettings().machineName = "iPhone3,1";
    platformSettings().systemVersion = "4.1";
    platformSettings().multitaskingSupported = true;
    Utility::OS_init();
    EXPECT_EQ(Utility::OS_DeviceFamily(), 3u);
    EXPECT_EQ(Utility::OS_DeviceModel(), 7u);
    EXPECT_TRUE(Utility::OS_MoviePlayerOnlyFullscreen());
    EXPECT_FALSE(Utility::OS_isMultitaskingSupported());

    Utility::OS_resetForTesting();
    Utility::OS_init();
    EXPECT_EQ(Utility::OS_DeviceModel(), 5u);
    EXPECT_FALSE(Utility::OS_MoviePlayerOnlyFullscreen());
    EXPECT_TRUE(Utility::OS_isMultitaskingSupported());
}

// ---- Random numbers

TEST(UtilityRandom, ZeroBoundDrawsNothing) {
    srandom(1234);
    long first = random();
    srandom(1234);
    EXPECT_EQ(Utility::randomUnsignedInteger(0u), 0u);
    EXPECT_EQ(random(), first) << "n = 0 must not consume a number";
}

TEST(UtilityRandom, ByteAndFloatRanges) {
    Utility::initRandom(true);
    std::vector<int> counts(256);
    double sum = 0;
    for (int i = 0; i < 20000; ++i) {
        unsigned v = Utility::randomUnsignedInteger();
        ASSERT_LE(v, 255u);
        ++counts[v];
        sum += v;
        float p = Utility::randomPositiveFloat();
        ASSERT_GE(p, 0.0f);
        ASSERT_LE(p, 1.0f);
        // Always a whole number of 255ths.
        ASSERT_FLOAT_EQ(std::round(p * 255.0f) / 255.0f, p);
        float f = Utility::randomFloat();
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 1.0f);
    }
    EXPECT_NEAR(sum / 20000, 127.0, 3.0);
    int seen = 0;
    for (int c : counts) seen += c > 0;
    EXPECT_GE(seen, 250) << "the draws should cover 0 ... 254";
}

TEST(UtilityRandom, BoundedNeverExceedsBound) {
    Utility::initRandom(false);
    for (unsigned n : {1u, 2u, 5u, 254u, 255u, 1000u}) {
        unsigned highest = 0;
        for (int i = 0; i < 5000; ++i) {
            unsigned v = Utility::randomUnsignedInteger(n);
            ASSERT_LE(v, n) << n;
            highest = std::max(highest, v);
        }
        if (n <= 5) {
            EXPECT_EQ(highest, n) << "every value up to n occurs";
        }
    }
}

TEST(UtilityRandom, OneGivesTwoEqualHalves) {
    Utility::initRandom(false);
    int ones = 0;
    const int draws = 40000;
    for (int i = 0; i < draws; ++i) ones += Utility::randomUnsignedInteger(1u);
    EXPECT_NEAR(ones / double(draws), 0.5, 0.02);
}

// The bounded draw splits the 256 byte values into n + 1 equal bins: with
// the same seed, draw k maps to the bin of the byte the unbounded draw gives.
// With n = 4 the bytes 51, 102, 153 and 204 lie exactly on bin edges and
// belong to the upper bin.
TEST(UtilityRandom, BoundedFollowsTheByteStream) {
    for (unsigned n : {1u, 3u, 4u}) {
        srandom(77);
        std::vector<unsigned> bytes;
        for (int i = 0; i < 2000; ++i) bytes.push_back(Utility::randomUnsignedInteger());
        for (unsigned edge : {51u, 102u, 153u, 204u})
            ASSERT_NE(std::find(bytes.begin(), bytes.end(), edge), bytes.end()) << "the draws miss edge " << edge;
        srandom(77);
        for (unsigned b : bytes) {
            unsigned expected = static_cast<unsigned>(b / 255.0 * (n + 1));
            if (expected > n) expected = n;
            ASSERT_EQ(Utility::randomUnsignedInteger(n), expected) << "byte " << b << " n " << n;
        }
    }
}

// ---- Geometry

TEST(UtilityAngles, UnsignedAndSigned) {
    struct Case {
        CGPoint a, b;
        float unsignedAngle, signedAngle;
    };
    const Case cases[] = {
        {{1, 0}, {0, 1}, 90, -90},
        {{1, 0}, {0, -1}, 90, 90},
        {{1, 0}, {-1, 0}, 180, -180},
        {{1, 0}, {1, 1}, 45, -45},
        {{0, 2}, {3, 0}, 90, 90},
        {{0, 0}, {1, 0}, 0, 0},
        {{1, 0}, {0, 0}, 0, 0},
        // Parallel vectors whose normalized dot product rounds past 1.
        {{1, 1}, {1, 1}, 0, 0},
        {{0.1f, 0.6f}, {0.2f, 1.2f}, 0, 0},
        {{0.1f, 0.7f}, {-0.1f, -0.7f}, 180, -180},
    };
    for (const Case& c : cases) {
        float u = Utility::angleFromVectorA(c.a, c.b);
        float s = Utility::angleSignedFromVectorA(c.a, c.b);
        EXPECT_NEAR(u, c.unsignedAngle, 2e-2) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
        EXPECT_NEAR(std::fabs(s), std::fabs(c.signedAngle), 2e-2) << c.a.x << "," << c.a.y;
        if (c.signedAngle != 0 && std::fabs(c.signedAngle) != 180) {
            EXPECT_EQ(s > 0, c.signedAngle > 0) << c.a.x << "," << c.a.y;
        }
    }
    // The angle at c between the points a and b.
    EXPECT_NEAR(Utility::angleSignedFromA({12, 5}, {10, 7}, {10, 5}), -90, 1e-4);
    EXPECT_NEAR(Utility::angleSignedFromA({10, 7}, {12, 5}, {10, 5}), 90, 1e-4);
    EXPECT_EQ(Utility::angleSignedFromA({10, 5}, {12, 5}, {10, 5}), 0);
}

TEST(UtilityGeometry, IsAroundIncludesBothEnds) {
    EXPECT_TRUE(Utility::isAround(9, 10, 1));
    EXPECT_TRUE(Utility::isAround(11, 10, 1));
    EXPECT_TRUE(Utility::isAround(10, 10, 0));
    EXPECT_FALSE(Utility::isAround(8.99f, 10, 1));
    EXPECT_FALSE(Utility::isAround(11.01f, 10, 1));
    EXPECT_FALSE(Utility::isAround(10, 10, -1));
}

TEST(UtilityGeometry, IntegerPow2) {
    const std::pair<unsigned, unsigned> cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {64, 64}, {65, 128}, {480, 512}, {1023, 1024},
        {0x80000000u, 0x80000000u},
        // No 32-bit power of two lies above these.
        {0x80000001u, 0}, {0xffffffffu, 0},
    };
    for (auto [n, expected] : cases) EXPECT_EQ(Utility::integerPow2(n), expected) << n;
}

TEST(UtilityGeometry, ClampTexCoordPoint) {
    struct Case {
        CGPoint in, out;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {{2500, -2048}, {452, 0}},
        {{1023.5f, -1023.5f}, {1023.5f, -1023.5f}},
        {{1024, -1024}, {0, 0}},
        {{0, -0.25f}, {0, -0.25f}},
        {{3072.75f, -5000.5f}, {0.75f, -904.5f}},
        {{inf, -inf}, {0, 0}},
    };
    for (const Case& c : cases) {
        CGPoint p = c.in;
        Utility::clampTexCoordPoint(&p);
        EXPECT_EQ(p.x, c.out.x) << c.in.x;
        EXPECT_EQ(p.y, c.out.y) << c.in.y;
        EXPECT_FALSE(std::signbit(p.y) && p.y == 0) << "no negative zero";
    }
    // Values too large for a subtraction of 1024 to change them still end inside.
    CGPoint huge{1e20f, -3e30f};
    Utility::clampTexCoordPoint(&huge);
    EXPECT_GT(huge.x, -1024);
    EXPECT_LT(huge.x, 1024);
    EXPECT_GT(huge.y, -1024);
    EXPECT_LT(huge.y, 1024);
    Utility::clampTexCoordPoint(nullptr);
}

// ---- Easing

TEST(UtilityCurves, EveryCurveRunsFromZeroToOne) {
    for (int id = -3; id <= 13; ++id) {
        bool exact = id < 5 || id == 8 || id > 11;
        float at0 = Utility::timing(0, id);
        float at1 = Utility::timing(1, id);
        if (exact) {
            EXPECT_EQ(at0, 0) << id;
            EXPECT_EQ(at1, 1) << id;
            EXPECT_EQ(Utility::timing(1.5f, id), 1) << id;
            EXPECT_EQ(Utility::timing(100, id), 1) << id;
        } else {
            EXPECT_NEAR(at0, 0, 1e-6) << id;
            EXPECT_NEAR(at1, 1, 1e-6) << id;
        }
    }
}

TEST(UtilityCurves, UnlistedIdsAreLinear) {
    for (int id : {0, 1, 12, -3, 1000}) {
        for (float t : {0.05f, 0.1f, 0.35f, 0.5f, 0.77f, 0.99f}) EXPECT_NEAR(Utility::timing(t, id), t, 1e-6) << id;
    }
}

TEST(UtilityCurves, TablesInterpolate) {
    struct Case {
        int id;
        float t, expected;
    };
    const Case cases[] = {
        {2, 0.35f, 0.1296f + (0.2149f - 0.1296f) * 0.5f},
        {2, 0.1f, 0.017f},
        {2, 0.95f, 0.8394f + (1 - 0.8394f) * 0.5f},
        {3, 0.5f, 0.6847f},
        {3, 0.25f, 0.3084f + (0.4452f - 0.3084f) * 0.5f},
        {4, 0.5f, 0.5f},
        {4, 0.9f, 0.9803f},
        {8, 0.1f, 0.2207f},
        {8, 0.75f, 0.6203f + (0.6902f - 0.6203f) * 0.5f},
    };
    for (const Case& c : cases) EXPECT_NEAR(Utility::timing(c.t, c.id), c.expected, 2e-6) << c.id << " at " << c.t;
}

TEST(UtilityCurves, BelowZeroExtendsTheFirstSegment) {
    // Linear: the extended first segment is the identity.
    for (float t : {-0.05f, -0.1f, -0.5f, -3.0f}) EXPECT_NEAR(Utility::timing(t, 0), t, 1e-5) << t;
    EXPECT_NEAR(Utility::timing(-1.0f, 2), -0.17f, 1e-5);
    EXPECT_NEAR(Utility::timing(-0.05f, 3), -0.0803f, 1e-5);
    EXPECT_EQ(Utility::timing(std::nanf(""), 4), 1);
}

TEST(UtilityCurves, EasedIdsUseTheEasingOperations) {
    // At t = 0.5 with the default parameters (back overshoot 1.70158,
    // elastic period 0.6 and amplitude 1).
    const std::pair<int, float> cases[] = {
        {5, -0.0876975f}, {6, 0.015625f}, {7, 0.234375f}, {9, 1.0876975f}, {10, 0.984375f}, {11, 0.765625f},
    };
    for (auto [id, expected] : cases) EXPECT_NEAR(Utility::timing(0.5f, id), expected, 1e-5) << id;
}

TEST(UtilityEasing, ParametersAndScaling) {
    // Begin, change and duration.
    EXPECT_NEAR(Utility::easeOutBounceTime(1, 10, 5, 2, -1, -1), 10 + 5 * 0.765625f, 1e-5);
    EXPECT_NEAR(Utility::easeInBounceTime(2, 10, 5, 2, -1, -1), 15, 1e-5);
    EXPECT_NEAR(Utility::easeInBackTime(1, 10, 5, 2, 0), 10 + 5 * 0.125f, 1e-5) << "overshoot 0 is cubic";
    EXPECT_NEAR(Utility::easeOutBackTime(1, 10, 5, 2, 0), 10 + 5 * 0.875f, 1e-5);
    // An amplitude above the change shifts the phase by asin(c / a).
    EXPECT_NEAR(Utility::easeOutElasticTime(0.5f, 0, 1, 1, 2, -1), 0.9375f, 1e-5);
    // An explicit period of 0.3.
    EXPECT_NEAR(Utility::easeOutElasticTime(0.5f, 0, 1, 1, -1, 0.3f), 1.015625f, 1e-5);
    // The default period scales with the duration.
    EXPECT_NEAR(Utility::easeOutElasticTime(1, 0, 1, 2, -1, -1), 0.984375f, 1e-5);
    // Elastic ends are exact.
    EXPECT_EQ(Utility::easeInElasticTime(0, 3, 4, 2, -1, -1), 3);
    EXPECT_EQ(Utility::easeOutElasticTime(2, 3, 4, 2, -1, -1), 7);
    // Bounce sections.
    const std::pair<float, float> bounce[] = {{0.2f, 0.3025f}, {0.8f, 0.94f}, {0.95f, 0.98453125f}};
    for (auto [t, v] : bounce) EXPECT_NEAR(Utility::easeOutBounceTime(t, 0, 1, 1, -1, -1), v, 1e-5) << t;
}

TEST(UtilityEasing, ZeroDurationIsTheEndValue) {
    EXPECT_EQ(Utility::easeInBackTime(0.5f, 2, 3, 0, -1), 5);
    EXPECT_EQ(Utility::easeOutBackTime(0.5f, 2, 3, 0, -1), 5);
    EXPECT_EQ(Utility::easeInElasticTime(0.5f, 2, 3, 0, -1, -1), 5);
    EXPECT_EQ(Utility::easeOutElasticTime(0.5f, 2, 3, 0, -1, -1), 5);
    EXPECT_EQ(Utility::easeInBounceTime(0.5f, 2, 3, 0, -1, -1), 5);
    EXPECT_EQ(Utility::easeOutBounceTime(0.5f, 2, 3, 0, -1, -1), 5);
}

}  // namespace
