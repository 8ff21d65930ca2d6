#pragma once
// Plain geometry values in the drawing space (floats, origin bottom-left).

#include <cmath>
#include <limits>

struct CGPoint {
    float x = 0, y = 0;
    friend bool operator==(CGPoint a, CGPoint b) { return a.x == b.x && a.y == b.y; }
};

struct CGSize {
    float width = 0, height = 0;
    friend bool operator==(CGSize a, CGSize b) { return a.width == b.width && a.height == b.height; }
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    friend bool operator==(CGRect a, CGRect b) { return a.origin == b.origin && a.size == b.size; }
};

inline CGPoint CGPointMake(float x, float y) { return {x, y}; }
inline CGSize CGSizeMake(float w, float h) { return {w, h}; }
inline CGRect CGRectMake(float x, float y, float w, float h) { return {{x, y}, {w, h}}; }

// The rectangle of nothing (a bounding box without points): origin at
// infinity, no size.
inline constexpr CGRect CGRectNull{{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()},
                                    {0, 0}};
inline bool CGRectIsNull(CGRect r) {
    return r.origin.x == std::numeric_limits<float>::infinity() && r.origin.y == std::numeric_limits<float>::infinity();
}

// Whether p lies in r: the origin's edges inside, the far edges outside, so
// that rectangles laid side by side never share a point.
inline bool CGRectContainsPoint(CGRect r, CGPoint p) {
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y < r.origin.y + r.size.height;
}

// Whether p lies in r or on any of its four edges.
inline bool CGRectContainsPointInclusive(CGRect r, CGPoint p) {
    return p.x >= r.origin.x && p.x <= r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y <= r.origin.y + r.size.height;
}

// Whether a and b share an area: rectangles that only touch do not.
inline bool CGRectIntersectsRect(CGRect a, CGRect b) {
    return a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width &&
           a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
}

// The squared distance between two points, for comparing with a squared reach.
inline float CGPointDistance2(CGPoint a, CGPoint b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

inline float CGPointDistance(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }
