#pragma once
// Plain geometry values in the drawing space (floats, origin bottom-left).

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
