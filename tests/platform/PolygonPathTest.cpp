#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/PolygonPath.h"

namespace {

// A closed polygon as zones build theirs: from the first point, a line to
// every point (the first included), closed.
PolygonPath polygon(const std::vector<CGPoint>& points) {
    PolygonPath path;
    if (points.empty()) return path;
    path.moveTo(points.front());
    for (CGPoint p : points) path.addLineTo(p);
    path.closeSubpath();
    return path;
}

std::vector<CGPoint> reversed(std::vector<CGPoint> points) { return {points.rbegin(), points.rend()}; }

}  // namespace

TEST(PolygonPath, EvenOddPointTest) {
    PolygonPath square = polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    // A five-pointed star drawn in one stroke: its centre is crossed twice.
    PolygonPath star = polygon({{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}});
    struct {
        const PolygonPath* path;
        CGPoint p;
        bool inside;
    } cases[] = {
        {&square, {50, 50}, true},    {&square, {150, 50}, false}, {&square, {-1, 50}, false},
        {&square, {50, 100.5f}, false}, {&square, {0.5f, 99.5f}, true},
        {&star, {50, 50}, false},     // the pentagon in the middle: even
        {&star, {50, 10}, true},      // a point of the star: odd
        {&star, {10, 80}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.path->containsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;

    // A second subpath inside the first is a hole.
    PolygonPath frame = polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    frame.moveTo({25, 25});
    frame.addLineTo({75, 25});
    frame.addLineTo({75, 75});
    frame.addLineTo({25, 75});  // left open: counts as closed
    EXPECT_TRUE(frame.containsPoint({10, 50}));
    EXPECT_FALSE(frame.containsPoint({50, 50}));
}

TEST(PolygonPath, SharedEdgesBelongToExactlyOnePath) {
    // Pairs of polygons side by side; each pair is also tried with one of
    // them listed the other way round.
    struct Pair {
        const char* what;
        std::vector<CGPoint> a, b;
    } pairs[] = {
        {"vertical edge", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{100, 0}, {200, 0}, {200, 100}, {100, 100}}},
        {"horizontal edge", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{0, 100}, {100, 100}, {100, 200}, {0, 200}}},
        {"steep diagonal", {{0, 0}, {70, 0}, {70, 30}}, {{0, 0}, {70, 30}, {0, 30}}},
        {"odd diagonal", {{0.1f, 0.3f}, {97.7f, 13.9f}, {33.3f, 71.1f}}, {{97.7f, 13.9f}, {120, 90}, {33.3f, 71.1f}}},
    };
    for (const Pair& pair : pairs) {
        for (bool flip : {false, true}) {
            PolygonPath a = polygon(pair.a);
            PolygonPath b = polygon(flip ? reversed(pair.b) : pair.b);
            CGRect box = a.boundingBox();
            CGRect other = b.boundingBox();
            // Every point of a grid over both, edges and corners included,
            // lies in at most one; those inside the union in exactly one.
            int both = 0, once = 0;
            for (int i = 0; i <= 64; ++i) {
                for (int j = 0; j <= 64; ++j) {
                    float minX = std::min(box.origin.x, other.origin.x), minY = std::min(box.origin.y, other.origin.y);
                    float maxX = std::max(box.origin.x + box.size.width, other.origin.x + other.size.width);
                    float maxY = std::max(box.origin.y + box.size.height, other.origin.y + other.size.height);
                    CGPoint p{minX + (maxX - minX) * i / 64, minY + (maxY - minY) * j / 64};
                    bool inA = a.containsPoint(p), inB = b.containsPoint(p);
                    both += inA && inB;
                    once += inA != inB;
                }
            }
            EXPECT_EQ(both, 0) << pair.what << (flip ? " (flipped)" : "");
            EXPECT_GT(once, 0) << pair.what;
        }
    }

    // Points exactly on the shared edges.
    PolygonPath left = polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    PolygonPath right = polygon(reversed({{100, 0}, {200, 0}, {200, 100}, {100, 100}}));
    PolygonPath top = polygon({{0, 100}, {100, 100}, {100, 200}, {0, 200}});
    for (CGPoint p : {CGPoint{100, 50}, CGPoint{100, 0.25f}, CGPoint{100, 99.75f}})
        EXPECT_EQ(left.containsPoint(p) + right.containsPoint(p), 1) << p.x << "," << p.y;
    for (CGPoint p : {CGPoint{50, 100}, CGPoint{0.25f, 100}})
        EXPECT_EQ(left.containsPoint(p) + top.containsPoint(p), 1) << p.x << "," << p.y;
    PolygonPath lower = polygon({{0, 0}, {70, 0}, {70, 30}});
    PolygonPath upper = polygon(reversed({{0, 0}, {70, 30}, {0, 30}}));
    for (int k = 1; k < 10; ++k) {
        CGPoint p{7.0f * k, 3.0f * k};
        EXPECT_EQ(lower.containsPoint(p) + upper.containsPoint(p), 1) << p.x << "," << p.y;
    }
    // Points a few float steps beside a slanted shared edge, where rounding
    // decides: each lies in exactly one, however each path runs along it.
    const CGPoint from{97.7f, 13.9f}, to{33.3f, 71.1f};
    PolygonPath below = polygon({{0.1f, 0.3f}, from, to});
    int tried = 0;
    for (bool flip : {false, true}) {
        std::vector<CGPoint> other{from, {120, 90}, to};  // runs along the edge the other way
        PolygonPath above = polygon(flip ? reversed(other) : other);
        for (int k = 1; k < 1000; ++k) {
            float t = k / 1000.0f;
            float x = from.x + (to.x - from.x) * t, y = from.y + (to.y - from.y) * t;
            for (int step = -3; step <= 3; ++step) {
                float px = x;
                for (int i = 0; i < std::abs(step); ++i) px = std::nextafter(px, step < 0 ? -1e9f : 1e9f);
                CGPoint p{px, y};
                ASSERT_EQ(below.containsPoint(p) + above.containsPoint(p), 1) << px << "," << y << (flip ? " flipped" : "");
                ++tried;
            }
        }
    }
    EXPECT_EQ(tried, 2 * 999 * 7);

    // The corner shared by four squares lies in one of them.
    PolygonPath corner = polygon({{100, 100}, {200, 100}, {200, 200}, {100, 200}});
    CGPoint centre{100, 100};
    EXPECT_EQ(left.containsPoint(centre) + right.containsPoint(centre) + top.containsPoint(centre) +
                  corner.containsPoint(centre),
              1);
}

TEST(PolygonPath, EmptyPathsAndBoundingBoxes) {
    PolygonPath empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.containsPoint({0, 0}));
    EXPECT_TRUE(CGRectIsNull(empty.boundingBox()));
    empty.closeSubpath();
    EXPECT_TRUE(empty.isEmpty());

    EXPECT_EQ(polygon({{10, 20}, {-5, 40}, {30, -8}}).boundingBox(), CGRectMake(-5, -8, 35, 48));
    PolygonPath dot = polygon({{3, 4}});
    EXPECT_FALSE(dot.containsPoint({3, 4})) << "a single point encloses nothing";
    EXPECT_EQ(dot.boundingBox(), CGRectMake(3, 4, 0, 0));
    EXPECT_FALSE(CGRectIsNull(dot.boundingBox()));
    EXPECT_FALSE(polygon({{0, 0}, {100, 100}}).containsPoint({50, 50}));

    // A line after a close starts again from the closed subpath's start.
    PolygonPath reopened = polygon({{0, 0}, {10, 0}, {10, 10}});
    reopened.addLineTo({0, 10});
    reopened.addLineTo({-10, 0});
    EXPECT_EQ(reopened.boundingBox(), CGRectMake(-10, 0, 20, 10));
    EXPECT_TRUE(reopened.containsPoint({-2, 4})) << "the second triangle 0,0 - 0,10 - -10,0";

    // A line without a start point starts there.
    PolygonPath started;
    started.addLineTo({1, 1});
    started.addLineTo({5, 1});
    started.addLineTo({1, 5});
    EXPECT_TRUE(started.containsPoint({2, 2}));
    EXPECT_FALSE(polygon({{0, 0}, {100, 0}, {100, 100}}).containsPoint({std::numeric_limits<float>::quiet_NaN(), 5}));
}
