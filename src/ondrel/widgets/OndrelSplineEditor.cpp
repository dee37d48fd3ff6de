/*
 * Lets the user place, drag and remove a curve's control points with the mouse, and draws them
 * over a panel. Points are stored divided by the editor's width and height. Every insertion goes
 * through _Insert, so the list stays ordered by x. A drag removes the moved point and inserts it
 * again, so its index can change during the drag. AddControlPoint and RemoveControlPoint report to
 * the change callback; SetControlPoints does not.
 */
#include "ondrel/widgets/OndrelSplineEditor.h"

#include "ondrel/widgets/ScaleClamp.h"
#include "util/Assert.h"

#include <algorithm>

namespace {

// Strict less-than makes points of equal x compare equal, which stable_sort and upper_bound both
// need to keep placement order.
bool ByX(Vec2 a, Vec2 b) { return a.x < b.x; }

} // namespace

void OndrelSplineEditor::SetControlPoints(std::vector<Vec2> points)
{
    std::stable_sort(points.begin(), points.end(), ByX);
    _controlPoints = std::move(points);
}

void OndrelSplineEditor::SetSize(float width, float height)
{
    _width = width;
    _height = height;
}

int OndrelSplineEditor::FindControlPoint(Vec2 point) const
{
    int found = -1;
    for (size_t i = 0; i < _controlPoints.size(); ++i) {
        Vec2 p(_controlPoints[i].x * _width, _controlPoints[i].y * _height);
        // Distances are in widget units, not normalised ones. A later match overwrites an earlier
        // one, so among overlapping points the one latest in x order wins.
        if ((p - point).GetLength() < 10)
            found = int(i);
    }
    return found;
}

int OndrelSplineEditor::_Insert(Vec2 normalised)
{
    // upper_bound finds the first point of greater x, so a new point goes after every point of
    // equal x: into x 0.2, 0.5, 0.5 an added 0.5 lands at index 3.
    auto at = std::upper_bound(_controlPoints.begin(), _controlPoints.end(), normalised, ByX);
    return int(_controlPoints.insert(at, normalised) - _controlPoints.begin());
}

int OndrelSplineEditor::AddControlPoint(Vec2 point)
{
    int index = _Insert(Vec2(point.x / _width, point.y / _height));
    if (_onChange)
        _onChange();
    return index;
}

void OndrelSplineEditor::RemoveControlPoint(int index)
{
    Assert(index >= 0 && size_t(index) < _controlPoints.size());
    _controlPoints.erase(_controlPoints.begin() + index);
    if (_onChange)
        _onChange();
}

bool OndrelSplineEditor::Contains(Vec2 point) { return GetBounds().ContainsStrictly(point); }

Box OndrelSplineEditor::GetBounds() { return Box(_position, _position + Vec2(_width, _height)); }

bool OndrelSplineEditor::ProcessEvent(Event& event)
{
    Vec2 p = event.position - _position;
    bool inside = Contains(event.position);
    if (event.Is(EventType::MouseDown) && inside) {
        if (event.doubleClick) {
            int i = FindControlPoint(p);
            if (i == -1)
                AddControlPoint(p);
            else
                RemoveControlPoint(i);
            return true;
        }
        // A press that misses every point is left to other widgets; a press on a point starts a
        // drag of that index.
        _selected = FindControlPoint(p);
        if (_selected == -1)
            return false;
        _dragging = true;
        return true;
    }
    if (event.Is(EventType::MouseDrag) && _dragging) {
        // The points may have changed under the drag (undo, a reload): a stale index
        // ends the drag's effect.
        if (_selected < 0 || size_t(_selected) >= _controlPoints.size()) {
            _selected = -1;
            return true;
        }
        Vec2 clamped(std::clamp(p.x, 0.0f, _width), std::clamp(p.y, 0.0f, _height));
        // Removing and reinserting keeps the x order. With x 0.2, 0.5, 0.8 and width 400, dragging
        // the first point to 240 leaves 0.5 and 0.8, inserts 0.6 between them and moves the
        // selection to index 1.
        _controlPoints.erase(_controlPoints.begin() + _selected);
        _selected = AddControlPoint(clamped);
        return true;
    }
    // A release ends any drag wherever it happens, and is still passed on.
    if (event.Is(EventType::MouseUp)) {
        _selected = -1;
        _dragging = false;
    }
    return false;
}

void OndrelSplineEditor::Draw(DrawContext& vg, const DrawInfo& info)
{
    vg.Save();
    vg.Translate(_position.x, _position.y);
    vg.BeginPath();
    vg.RoundedRect(0, 0, _width, _height, 5);
    DrawColour panel = RGBA(17, 29, 38);
    panel.a = 0.5f;
    vg.SetFillColour(panel);
    vg.Fill();
    vg.BeginPath();
    for (size_t i = 0; i < _controlPoints.size(); ++i) {
        float x = _controlPoints[i].x * _width, y = _controlPoints[i].y * _height;
        if (i == 0)
            vg.MoveTo(x, y);
        else
            vg.LineTo(x, y);
    }
    // One unit plus one screen pixel: at zoom 2 the line is 1.5 units wide.
    vg.SetStrokeWidth(1 / info.zoom + 1);
    vg.SetStrokeColour(RGBAf(1, 1, 1));
    vg.Stroke();
    vg.SetStrokeWidth(2);
    vg.SetStrokeColour(RGBA(31, 239, 128));
    for (Vec2 point : _controlPoints) {
        vg.BeginPath();
        vg.Circle(point.x * _width, point.y * _height, 3);
        vg.Stroke();
    }
    Vec2 current = _currentPoint ? _currentPoint() : Vec2(0, 0);
    vg.BeginPath();
    // Clamping keeps the marker inside the panel and puts a NaN on the edge; with no source the
    // marker sits at the origin corner.
    vg.Circle(ClampToUnit(current.x) * _width, ClampToUnit(current.y) * _height, 6);
    vg.SetFillColour(RGBA(212, 20, 90));
    vg.Fill();
    vg.Restore();
}
