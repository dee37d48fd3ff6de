/*
 * Gives the knob-panel kinds their archiving and their engine wiring. The shared base writes each
 * knob's own settings object under the key its subclass lists in _KnobKeys, and reads back only
 * keys that hold objects. Each constructor sizes and labels its knobs and binds the ports to its
 * engine node, either one at a time or through BindEnginePorts.
 */
#include "ondrel/nodes/OndrelKnobPanelNodes.h"

#include "ondrel/nodes/OndrelFactory.h"
#include "util/Assert.h"

void OndrelKnobPanelNode::Archive(rapidjson::Value& object, JsonAllocator& allocator)
{
    OndrelNode::Archive(object, allocator);
    // Knobs are written in _KnobKeys order, after the common members written by
    // OndrelNode::Archive.
    for (auto [key, knob] : _KnobKeys()) {
        rapidjson::Value settings(rapidjson::kObjectType);
        knob->Archive(settings, allocator);
        // StringRef keeps a pointer to the key instead of copying it; the keys are string
        // literals, so they outlive the document.
        object.AddMember(rapidjson::StringRef(key), settings, allocator);
    }
}

void OndrelKnobPanelNode::UnArchive(const JsonReader& object)
{
    OndrelNode::UnArchive(object);
    for (auto [key, knob] : _KnobKeys())
        if (object.Member(key).IsObject())
            knob->UnArchive(object.Member(key));
}

OndrelConstantNode::OndrelConstantNode(OndrelPatch* patch, UUID id)
    : OndrelKnobPanelNode(patch, id)
{
    Assert(patch);
    _knob.SetKnobRadius(15);
    // The knob drives the thru node's input, so the node's output carries the knob's value.
    _knob.SetEnginePort(&_engineNode->in);
    _out.SetEnginePort(&_engineNode->out);
}

OndrelLevelNode::OndrelLevelNode(OndrelPatch* patch, UUID id)
    : OndrelKnobPanelNode(patch, id)
{
    _level.SetKnobRadius(15);
    // The input is factor a and the knob is factor b of the multiply node, so out = in * level.
    _in.SetEnginePort(&_engineNode->a);
    _out.SetEnginePort(&_engineNode->product);
    _level.SetEnginePort(&_engineNode->b);
}

OndrelDelayNode::OndrelDelayNode(OndrelPatch* patch, UUID id)
    : OndrelKnobPanelNode(patch, id)
{
    _time.SetKnobRadius(20);
    _time.SetLabel("time", true);
    _feedback.SetKnobRadius(15);
    _feedback.SetLabel("feedback", true);
    // Glides from the knobs' 0.5 to no feedback once the engine runs it.
    _feedback.SetValue(0, true);
    _mix.SetKnobRadius(15);
    _mix.SetLabel("mix", true);
    BindEnginePorts(_engineNode);
}

OndrelReverbNode::OndrelReverbNode(OndrelPatch* patch, UUID id)
    : OndrelKnobPanelNode(patch, id)
{
    _decay.SetKnobRadius(15);
    _decay.SetLabel("decay", true);
    _mix.SetKnobRadius(15);
    _mix.SetLabel("mix", true);
    BindEnginePorts(_engineNode);
}

static OndrelNodeRegistration<OndrelConstantNode> constantRegistration("Constant");
static OndrelNodeRegistration<OndrelLevelNode> levelRegistration("Level");
static OndrelNodeRegistration<OndrelDelayNode> delayRegistration("Delay");
static OndrelNodeRegistration<OndrelReverbNode> reverbRegistration("Reverb");
