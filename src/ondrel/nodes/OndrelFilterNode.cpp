#include "ondrel/nodes/OndrelFilterNode.h"

#include "audio2/SgFilterNodes.h"
#include "audio2/SgPatch.h"
#include "ondrel/JsonValues.h"
#include "ondrel/nodes/OndrelFactory.h"

OndrelFilterNode::OndrelFilterNode(OndrelPatch* patch, UUID id)
    : OndrelExposableNode(patch, id)
{
    SetExposedDisplay(&_widget);
    _in.SetLabel("in", false);
    _frequency.SetLabel("Hz", false);
    _resonance.SetLabel("res", false);
    _widget.SetPosition(Vec2(60, 10));
    // A drag step is an edit: recorded, so the document counts as changed and the
    // whole drag (committed on release) is one undo step.
    _widget.SetOnChange([this] {
        RecordState();
        _ApplyWidget();
    });
    // The handle follows what the engine uses: the wire, or the gliding constant.
    _widget.SetFrequencySource([this](float* f) { *f = _frequency.GetLevel(); });
    // The input reads what the engine made once a block has run its source.
    _widget.SetFrequencyReported([this] {
        SgNode::Input* port = _frequency.GetEnginePort();
        SgNode::Output* source = port ? port->FindSource() : nullptr;
        SgPatch* engine = GetEnginePatch();
        return source && engine && engine->HasRun(*source->owner);
    });
    _widget.SetResonanceSource([this](float* r) {
        if (_resonance.GetConnection())
            *r = _resonance.GetLevel();
    });
    _widget.SetFrequency(_f);
    _widget.SetResonance(_res);
    _ApplyWidget();
    _engine = std::make_shared<SgFilterNode>();
    BindEnginePorts(_engine);
}

OndrelFilterNode::~OndrelFilterNode() = default;

float OndrelFilterNode::GetLoad() { return GetEngineNodeTime(_engine); }

std::vector<OndrelWidget*> OndrelFilterNode::GetWidgets() { return {&_in, &_frequency, &_resonance, &_out, &_widget}; }

void OndrelFilterNode::SetFrequency(float f)
{
    RecordState();
    _f = f;
    _frequency.SetValueNow(f);
    _widget.SetFrequency(f);
}

void OndrelFilterNode::SetResonance(float r)
{
    RecordState();
    _res = r;
    _resonance.SetValueNow(r);
    _widget.SetResonance(r);
}

void OndrelFilterNode::_ApplyWidget()
{
    _f = std::min(_widget.GetFrequency(), OndrelFilterWidget::MaxFrequency);
    _res = _widget.GetResonance();
    _frequency.SetValue(_f);
    _resonance.SetValue(_res);
}

void OndrelFilterNode::Archive(rapidjson::Value& object, JsonAllocator& allocator)
{
    OndrelNode::Archive(object, allocator);
    object.AddMember("f", double(_f), allocator);
    object.AddMember("res", double(_res), allocator);
}

void OndrelFilterNode::UnArchive(const JsonReader& object)
{
    OndrelNode::UnArchive(object);
    if (std::optional<float> f = ReadOwnKey<float>(object, "f"))
        SetFrequency(*f);
    if (std::optional<float> res = ReadOwnKey<float>(object, "res"))
        SetResonance(*res);
}

static OndrelNodeRegistration<OndrelFilterNode> filterRegistration("Filter");
