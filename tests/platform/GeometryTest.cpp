#include <gtest/gtest.h>

#include "platform/Geometry.h"

namespace {

// A 10 x 20 rectangle whose origin is not the origin of the drawing space,
// so that a test mixing up origin and size fails.
const CGRect kRect = CGRectMake(5, 10, 10, 20);

TEST(Geometry, PointInRectCountsTheFarEdgesOnlyWhenInclusive) {
    struct Case {
        CGPoint p;
        bool halfOpen, inclusive;
    } const cases[] = {
        {{10, 20}, true, true},       // well inside
        {{5, 10}, true, true},        // the origin corner
        {{5, 20}, true, true},        // left edge
        {{10, 10}, true, true},       // bottom edge
        {{15, 20}, false, true},      // right edge
        {{10, 30}, false, true},      // top edge
        {{15, 30}, false, true},      // the far corner
        {{4.99f, 20}, false, false},  // just left
        {{10, 9.99f}, false, false},  // just below
        {{15.01f, 20}, false, false}, // just right
        {{10, 30.01f}, false, false}, // just above
        {{-10, -20}, false, false},   // the rectangle mirrored about the origin
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CGRectContainsPoint(kRect, c.p), c.halfOpen) << c.p.x << "," << c.p.y;
        EXPECT_EQ(CGRectContainsPointInclusive(kRect, c.p), c.inclusive) << c.p.x << "," << c.p.y;
    }
    // Rectangles side by side share no point; closed ones share their edge.
    const CGRect right = CGRectMake(15, 10, 10, 20);
    EXPECT_FALSE(CGRectContainsPoint(kRect, {15, 15}) && CGRectContainsPoint(right, {15, 15}));
    EXPECT_TRUE(CGRectContainsPointInclusive(kRect, {15, 15}) && CGRectContainsPointInclusive(right, {15, 15}));
}

TEST(Geometry, RectsIntersectOnlyWhenTheyShareAnArea) {
    struct Case {
        CGRect other;
        bool intersects;
    } const cases[] = {
        {CGRectMake(10, 20, 20, 20), true},   // overlaps the far corner
        {CGRectMake(0, 0, 6, 11), true},      // overlaps the origin corner
        {CGRectMake(7, 12, 2, 2), true},      // inside
        {CGRectMake(0, 0, 40, 40), true},     // around
        {CGRectMake(15, 10, 10, 20), false},  // touches the right edge
        {CGRectMake(5, 30, 10, 5), false},    // touches the top edge
        {CGRectMake(0, 0, 5, 10), false},     // touches the origin corner
        {CGRectMake(20, 10, 5, 20), false},   // apart on x
        {CGRectMake(5, 40, 10, 5), false},    // apart on y
        {CGRectMake(-15, -30, 10, 20), false},  // the rectangle mirrored about the origin
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CGRectIntersectsRect(kRect, c.other), c.intersects) << c.other.origin.x << "," << c.other.origin.y;
        EXPECT_EQ(CGRectIntersectsRect(c.other, kRect), c.intersects) << c.other.origin.x << "," << c.other.origin.y;
    }
}

TEST(Geometry, DistanceBetweenPoints) {
    EXPECT_FLOAT_EQ(CGPointDistance2({1, 2}, {4, 6}), 25);
    EXPECT_FLOAT_EQ(CGPointDistance({1, 2}, {4, 6}), 5);
    EXPECT_FLOAT_EQ(CGPointDistance2({4, 6}, {1, 2}), 25);
    EXPECT_FLOAT_EQ(CGPointDistance({-3, 0}, {0, -4}), 5);
    EXPECT_EQ(CGPointDistance2({7, 7}, {7, 7}), 0);
}

}  // namespace
