/*
 * Keeps the curve's three values the same in the node, the widget and the engine node. Widget
 * edits come back through SetCurve, which records the state, stores the values, pushes them to the
 * widget and rewrites the engine. The engine takes the curve as two endpoints plus one control
 * value, which is derived so that the curve's middle lands on c1. The widget is fed the input
 * level, so it can draw where the signal sits on the curve.
 */
#include "ondrel/nodes/OndrelMapperNode.h"

#include "audio2/SgArithmeticNodes.h"
#include "ondrel/JsonValues.h"
#include "ondrel/nodes/OndrelFactory.h"

OndrelMapperNode::OndrelMapperNode(OndrelPatch* patch, UUID id)
    : OndrelExposableNode(patch, id)
    , _engine(std::make_shared<SgBezierNode>())
{
    SetExposedDisplay(&_widget);
    _widget.SetOnChange([this] {
        // Widget edits go through SetCurve, so each one is a recorded step and reaches the engine.
        const OndrelMapper::Values& v = _widget.GetValues();
        SetCurve(v[0], v[1], v[2]);
    });
    _widget.SetPosition(Vec2(40, 20));
    // The starting values are copied straight from the widget rather than through SetCurve, so
    // building a node records no state.
    const OndrelMapper::Values& v = _widget.GetValues();
    _c0 = v[0];
    _c1 = v[1];
    _c2 = v[2];
    _in.SetEnginePort(&_engine->in);
    _out.SetEnginePort(&_engine->out);
    _WriteEngine();
    _widget.SetValueSource([this] { return _in.GetLevel(); });
}

OndrelMapperNode::~OndrelMapperNode() = default;

float OndrelMapperNode::GetLoad() { return GetEngineNodeTime(_engine); }

void OndrelMapperNode::SetCurve(float c0, float c1, float c2)
{
    RecordState();
    _c0 = c0;
    _c1 = c1;
    _c2 = c2;
    _widget.SetValues({c0, c1, c2});
    _WriteEngine();
}

void OndrelMapperNode::_WriteEngine()
{
    // The control value that makes the quadratic pass through c1 at its middle.
    float control = 2 * _c1 - (_c0 + _c2) / 2;
    // Each value is an atomic stored on its own, so the editor takes no lock to change the curve.
    _engine->_y1.store(_c2, std::memory_order_relaxed);
    _engine->_control.store(control, std::memory_order_relaxed);
    _engine->_y0.store(_c0, std::memory_order_relaxed);
}

void OndrelMapperNode::Archive(rapidjson::Value& object, JsonAllocator& allocator)
{
    OndrelNode::Archive(object, allocator);
    object.AddMember("c0", double(_c0), allocator);
    object.AddMember("c1", double(_c1), allocator);
    object.AddMember("c2", double(_c2), allocator);
}

void OndrelMapperNode::UnArchive(const JsonReader& object)
{
    OndrelNode::UnArchive(object);
    // An absent or malformed key counts as 0, so a bare node is the flat zero curve.
    float c0 = ReadOwnKey<float>(object, "c0").value_or(0);
    float c1 = ReadOwnKey<float>(object, "c1").value_or(0);
    float c2 = ReadOwnKey<float>(object, "c2").value_or(0);
    // Going through SetCurve means loading also updates the widget and the engine.
    SetCurve(c0, c1, c2);
}

static OndrelNodeRegistration<OndrelMapperNode> mapperRegistration("Mapper");
