#include "platform/PolygonPath.h"

#include <algorithm>

namespace {

// Whether the edge a-b crosses the ray from p towards +x. Rows are half-open
// (the lower end counts, the upper does not) and the edge is taken with its
// lower end first, so the same edge gives the same answer in every path that
// holds it, whichever way that path runs along it.
bool crossesRay(CGPoint a, CGPoint b, CGPoint p) {
    if (a.y > b.y) std::swap(a, b);
    if (!(a.y <= p.y && p.y < b.y)) return false;
    double lhs = (double(p.y) - a.y) * (double(b.x) - a.x);
    double rhs = (double(p.x) - a.x) * (double(b.y) - a.y);
    return lhs > rhs;  // the edge lies right of p on its row
}

}  // namespace

void PolygonPath::moveTo(CGPoint p) {
    starts_.push_back(points_.size());
    points_.push_back(p);
    closed_ = false;
}

void PolygonPath::addLineTo(CGPoint p) {
    if (points_.empty()) {
        moveTo(p);
        return;
    }
    if (closed_) moveTo(points_[starts_.back()]);
    points_.push_back(p);
}

void PolygonPath::closeSubpath() {
    if (!points_.empty()) closed_ = true;
}

bool PolygonPath::containsPoint(CGPoint p) const {
    bool inside = false;
    for (size_t s = 0; s < starts_.size(); ++s) {
        size_t begin = starts_[s];
        size_t end = s + 1 < starts_.size() ? starts_[s + 1] : points_.size();
        // Every subpath counts as closed: its last point joins its first.
        for (size_t i = begin, j = end - 1; i < end; j = i++)
            if (crossesRay(points_[j], points_[i], p)) inside = !inside;
    }
    return inside;
}

CGRect PolygonPath::boundingBox() const {
    if (points_.empty()) return CGRectNull;
    float minX = points_[0].x, maxX = minX, minY = points_[0].y, maxY = minY;
    for (const CGPoint& q : points_) {
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}
