#pragma once

// An icon read from the SVG text compiled into the program: shapes of paths made of
// cubic segments, in the icon's own units (y counts downwards). Immutable once read,
// so the icon cache shares one image between every widget and thread.
//
// The reader knows what our icons use: the root <svg> (width, height, viewBox) and
// <path> elements with d (M, L, H, V, C, A, Z, relative forms too), fill, stroke,
// stroke-width, stroke-linecap and opacity. Anything else is skipped; a path's data is
// read up to its first error, as SVG readers do.

#include "draw/DrawContext.h"

#include <string_view>
#include <vector>

struct IconPath {
    // x0, y0, then for each cubic segment: c1x, c1y, c2x, c2y, x, y.
    std::vector<float> points;
    bool closed = false;
};

struct IconShape {
    bool filled = true;
    bool stroked = false;
    float strokeWidth = 1;
    LineCap cap = LineCap::Butt;
    float opacity = 1;
    std::vector<IconPath> paths;
};

struct IconImage {
    float width = 0;
    float height = 0;
    std::vector<IconShape> shapes;
};

// Never fails: text that holds no icon gives an empty image (size 0, no shapes), and
// every number in the image is finite.
IconImage ReadSvgIcon(std::string_view text);
