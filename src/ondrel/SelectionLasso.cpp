/*
 * Collects the pointer's path while a lasso gesture is down and tests boxes against the polygon
 * that path closes. The tests run from cheap to costly: the path's bounds first, then the box
 * centre's ray crossings, then edge-to-side intersections.
 */
#include "ondrel/SelectionLasso.h"

#include "geom/Line.h"

bool SelectionLasso::ProcessEvent(const Event& event)
{
    if (event.Is(EventType::MouseDown)) {
        _points.clear();
        _points.push_back(event.position);
        // The bounds grow with every point, which lets Intersects reject far boxes without walking
        // the points.
        _bounds.Add(event.position);
        return true;
    }
    if (event.Is(EventType::MouseDrag)) {
        _points.push_back(event.position);
        _bounds.Add(event.position);
        return true;
    }
    if (event.Is(EventType::MouseUp)) {
        Reset();
        return true;
    }
    return false;
}

void SelectionLasso::Reset()
{
    _points.clear();
    _bounds = Box();
}

bool SelectionLasso::Intersects(const Box& box) const
{
    if (_points.empty())
        return false;
    if (!(_bounds.min.x <= box.max.x && box.min.x <= _bounds.max.x && _bounds.min.y <= box.max.y &&
          box.min.y <= _bounds.max.y))
        return false;
    size_t n = _points.size();
    // Centre inside: count crossings of the ray toward +x. An edge counts only when
    // exactly one end lies strictly above the ray, so a vertex on the ray is counted once.
    Vec2 c = (box.min + box.max) * 0.5f;
    int crossings = 0;
    for (size_t i = 0; i < n; ++i) {
        // The modulo closes the polygon with an edge from the last point back to the first.
        Vec2 p = _points[i], q = _points[(i + 1) % n];
        if ((p.y > c.y) == (q.y > c.y))
            continue;
        // Example: centre (0, 0) and an edge from (1, -1) to (1, 1) give x = 1, one crossing to
        // the right.
        float x = p.x + (c.y - p.y) / (q.y - p.y) * (q.x - p.x);
        if (x >= c.x)
            ++crossings;
    }
    if (crossings % 2 == 1)
        return true;
    const Vec2 corners[4] = {box.min, Vec2(box.max.x, box.min.y), box.max, Vec2(box.min.x, box.max.y)};
    for (size_t i = 0; i < n; ++i) {
        Line2 edge{_points[i], _points[(i + 1) % n] - _points[i]};
        for (int k = 0; k < 4; ++k) {
            Line2 side{corners[k], corners[(k + 1) % 4] - corners[k]};
            Vec2 t;
            // Parameters outside 0 to 1 lie beyond a segment's ends and are not counted.
            if (edge.Intersect(side, t) && t.x >= 0 && t.x <= 1 && t.y >= 0 && t.y <= 1)
                return true;
        }
    }
    return false;
}

void SelectionLasso::Draw(DrawContext& vg) const
{
    if (_points.empty())
        return;
    vg.BeginPath();
    vg.MoveTo(_points[0].x, _points[0].y);
    for (size_t i = 1; i < _points.size(); ++i)
        vg.LineTo(_points[i].x, _points[i].y);
    vg.SetFillColour(RGBAf(1, 1, 1, 0.2f));
    vg.Fill();
}
