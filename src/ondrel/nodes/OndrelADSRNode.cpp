/*
 * Builds the ADSR node's engine envelope node and wires the gate input, the envelope output and
 * the four knobs to its ports. It also gives the envelope drawing a callback that reads the knobs.
 * Archive writes each knob as its own object under the keys in knobKeys, and UnArchive reads them
 * back, skipping keys that are absent or are not objects.
 */
#include "ondrel/nodes/OndrelADSRNode.h"

#include "audio2/SgEnvelopeNodes.h"
#include "ondrel/nodes/NodeSettings.h"
#include "ondrel/nodes/OndrelFactory.h"

namespace {

// Archive keys in the order they are written, with the knob each one holds.
constexpr const char* knobKeys[] = {"attack", "decay", "sustain", "release"};

} // namespace

OndrelADSRNode::OndrelADSRNode(OndrelPatch* patch, UUID id)
    : OndrelExposableNode(patch, id)
    , _engineNode(std::make_shared<SgADSRNode>())
{
    SetExposedDisplay(&_envelope);
    _gate.SetLabel("gate", true);
    _gate.SetEnginePort(&_engineNode->gate);
    _value.SetLabel("env", true);
    _value.SetEnginePort(&_engineNode->env);
    _envelope.SetPosition(Vec2(40, 40));
    // The two arrays pair by position: knob i drives port i, from attack through release, in the
    // same order as knobKeys.
    OndrelKnob* knobs[] = {&_attack, &_decay, &_sustain, &_release};
    SgNode::Input* ports[] = {&_engineNode->a, &_engineNode->d, &_engineNode->s, &_engineNode->r};
    for (int i = 0; i < 4; ++i) {
        knobs[i]->SetRadius(15);
        knobs[i]->SetEnginePort(ports[i]);
    }
    // The drawing pulls the four values through this callback each time. _envelope is a member, so
    // it is destroyed together with the node whose this it captures.
    _envelope.SetEnvelopeSource([this](float* a, float* d, float* s, float* r) { _GetEnvelope(a, d, s, r); });
}

OndrelADSRNode::~OndrelADSRNode() = default;

float OndrelADSRNode::GetLoad() { return GetEngineNodeTime(_engineNode); }

std::vector<OndrelWidget*> OndrelADSRNode::GetWidgets()
{
    return {&_gate, &_value, &_envelope, &_attack, &_decay, &_sustain, &_release};
}

void OndrelADSRNode::_GetEnvelope(float* attack, float* decay, float* sustain, float* release)
{
    *attack = _attack.GetCurrentValue();
    *decay = _decay.GetCurrentValue();
    *sustain = _sustain.GetCurrentValue();
    *release = _release.GetCurrentValue();
}

void OndrelADSRNode::Archive(rapidjson::Value& object, JsonAllocator& allocator)
{
    // Base fields are written first; the knobs are then added next to them as members of the same
    // object.
    OndrelNode::Archive(object, allocator);
    OndrelKnob* knobs[] = {&_attack, &_decay, &_sustain, &_release};
    for (int i = 0; i < 4; ++i) {
        rapidjson::Value knob;
        knobs[i]->Archive(knob, allocator);
        // StringRef stores a pointer to the key instead of copying it, which works here because
        // the keys are string literals with static storage.
        object.AddMember(rapidjson::StringRef(knobKeys[i]), knob, allocator);
    }
}

void OndrelADSRNode::UnArchive(const JsonReader& object)
{
    OndrelNode::UnArchive(object);
    OndrelKnob* knobs[] = {&_attack, &_decay, &_sustain, &_release};
    for (int i = 0; i < 4; ++i) {
        // A wrong-typed entry is warned about inside ReadSettingObject and leaves that knob
        // unchanged, while the other knobs still load.
        JsonReader knob = ReadSettingObject(object, knobKeys[i], GetType());
        if (knob.IsObject())
            knobs[i]->UnArchive(knob);
    }
}

static OndrelNodeRegistration<OndrelADSRNode> adsrRegistration("ADSR");
