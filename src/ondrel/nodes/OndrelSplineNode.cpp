/*
 * Keeps a Spline node's curve in three forms: the editor's control points, a copy in
 * _controlPoints for archiving, and an SgSpline rebuilt from the editor and handed to the engine.
 * Edits arrive through the editor's change callback and are recorded first; loading writes the
 * editor's points before rebuilding, because every rebuild reads the editor, not the copy.
 */
#include "ondrel/nodes/OndrelSplineNode.h"

#include "audio2/SgSplineNode.h"
#include "ondrel/JsonValues.h"
#include "ondrel/nodes/OndrelFactory.h"
#include "util/Warnings.h"

OndrelSplineNode::OndrelSplineNode(OndrelPatch* patch, UUID id)
    : OndrelExposableNode(patch, id)
    , _engine(std::make_shared<SgSplineNode>())
{
    SetExposedDisplay(&_editor);
    _editor.SetPosition(Vec2(40, 10));
    _editor.SetSize(320, 128);
    _editor.SetOnChange([this] { _PointsChanged(); });
    _in.SetEnginePort(&_engine->x);
    _out.SetEnginePort(&_engine->y);
    // The editor's marker follows the live input level and sits on the node's own copy of the
    // curve at that x.
    _editor.SetCurrentPoint([this] {
        float x = _in.GetLevel();
        return Vec2(x, Evaluate(x));
    });
    // Gives the engine a curve before any edit or load, built from whatever points the editor
    // starts with.
    _UpdateEngine();
}

OndrelSplineNode::~OndrelSplineNode() = default;

float OndrelSplineNode::GetLoad() { return GetEngineNodeTime(_engine); }

float OndrelSplineNode::Evaluate(float x)
{
    float y = 0;
    _spline.Eval(&x, &y, 1);
    return y;
}

void OndrelSplineNode::_PointsChanged()
{
    RecordState();
    _controlPoints = _editor.GetControlPoints();
    _UpdateEngine();
}

void OndrelSplineNode::_UpdateEngine()
{
    // The spline puts a point before those of equal x; inserting the editor's points
    // last to first therefore keeps the editor's order, and a vertical step jumps the
    // same way in the sound as in the picture.
    std::vector<Vec2> points = _editor.GetControlPoints();
    _spline = SgSpline();
    // Example: editor points (0,0), (0.5,0), (0.5,1) are inserted as (0.5,1), then (0.5,0) before
    // it, then (0,0), ending as (0,0), (0.5,0), (0.5,1), which is the editor's order.
    for (auto point = points.rbegin(); point != points.rend(); ++point)
        _spline.Insert(point->x, point->y);
    _engine->SetSpline(_spline);
    SetNeedsCompile();
}

void OndrelSplineNode::Archive(rapidjson::Value& object, JsonAllocator& allocator)
{
    OndrelNode::Archive(object, allocator);
    rapidjson::Value points(rapidjson::kArrayType);
    for (Vec2 point : _controlPoints)
        points.PushBack(Vec2ToJson(point, allocator), allocator);
    object.AddMember("controlPoints", points, allocator);
}

void OndrelSplineNode::UnArchive(const JsonReader& object)
{
    OndrelNode::UnArchive(object);
    JsonReader points = object.Member("controlPoints");
    // A missing key keeps the current curve; an empty array clears it.
    if (!points.GetValue())
        return;
    if (!points.IsArray()) {
        Warn("Warning: ignored a malformed \"controlPoints\"");
        return;
    }
    _controlPoints.clear();
    for (JsonReader element : points) {
        Vec2 point;
        Vec2FromJson(element, point);
        _controlPoints.push_back(point);
    }
    // The editor is set before the rebuild because _UpdateEngine takes its points from the editor.
    _editor.SetControlPoints(_controlPoints);
    _UpdateEngine();
}

static OndrelNodeRegistration<OndrelSplineNode> splineRegistration("Spline");
