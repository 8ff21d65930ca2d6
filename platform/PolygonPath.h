#pragma once
// A path of straight lines, as zone polygons are built: subpaths started by
// moveTo, extended by addLineTo and closed by closeSubpath. The point test
// follows the even-odd rule over every subpath (an open one counts as closed)
// and is half-open: a point on an edge shared by two paths that lie side by
// side belongs to exactly one of them, whichever way each lists the edge.

#include <cstddef>
#include <vector>

#include "platform/Geometry.h"

class PolygonPath {
public:
    void moveTo(CGPoint p);
    // Without a current point this starts a subpath at p; after closeSubpath
    // the new line starts where the closed subpath began.
    void addLineTo(CGPoint p);
    void closeSubpath();

    bool isEmpty() const { return points_.empty(); }
    bool containsPoint(CGPoint p) const;
    // The smallest rectangle holding every point; CGRectNull when empty.
    CGRect boundingBox() const;

private:
    std::vector<CGPoint> points_;
    std::vector<size_t> starts_;  // index of each subpath's first point
    bool closed_ = false;         // the last subpath was closed
};
