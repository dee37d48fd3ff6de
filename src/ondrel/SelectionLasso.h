#pragma once

// The free-hand selection polygon of a patch view, in patch coordinates.

#include "draw/DrawContext.h"
#include "geom/Box.h"
#include "ondrel/Event.h"

#include <vector>

class SelectionLasso {
public:
    // Press starts a gesture, drags add points, release resets; false for other types.
    bool ProcessEvent(const Event& event);
    void Reset();
    // Whether the closed polygon meets the box: the box's centre lies inside, or an
    // edge crosses one of its sides.
    bool Intersects(const Box& box) const;
    void Draw(DrawContext& vg) const;

    const std::vector<Vec2>& GetPoints() const { return _points; }

private:
    std::vector<Vec2> _points;
    Box _bounds;
};
