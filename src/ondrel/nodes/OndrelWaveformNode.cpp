/*
 * Creates a tap engine node, registers it with `AddEngineNode` for the node's lifetime, removes it
 * in the destructor, and points both the input port and the waveform widget at that same tap.
 */
#include "ondrel/nodes/OndrelWaveformNode.h"

#include "audio2/SgDisplayNodes.h"
#include "ondrel/nodes/OndrelFactory.h"

OndrelWaveformNode::OndrelWaveformNode(OndrelPatch* patch, UUID id)
    : OndrelExposableNode(patch, id)
    , _engine(std::make_shared<SgTapNode>())
{
    SetExposedDisplay(&_waveform);
    _waveform.SetPosition(Vec2(40, 10));
    AddEngineNode(_engine);
    _input.SetEnginePort(&_engine->in);
    _waveform.SetTap(_engine.get());
}

OndrelWaveformNode::~OndrelWaveformNode() { RemoveEngineNode(_engine); }

float OndrelWaveformNode::GetLoad() { return GetEngineNodeTime(_engine); }

static OndrelNodeRegistration<OndrelWaveformNode> waveformRegistration("Waveform");
