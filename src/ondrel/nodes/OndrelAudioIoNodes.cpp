#include "ondrel/nodes/OndrelAudioIoNodes.h"

#include "ondrel/nodes/OndrelFactory.h"

OndrelMicNode::OndrelMicNode(OndrelPatch* patch, UUID id)
    : OndrelNode(patch, id)
{
    _icon.SetScale(0.3f);
    _icon.SetPosition(Vec2(25, 35));
    _engine = std::make_shared<SgMicNode>();
    // Not a sink: the microphone runs only while its signal reaches one.
    BindEnginePorts(_engine);
}

OndrelSpeakerNode::OndrelSpeakerNode(OndrelPatch* patch, UUID id)
    : OndrelNode(patch, id)
{
    _icon.SetScale(0.3f);
    _icon.SetPosition(Vec2(55, 35));
    _engine = std::make_shared<SgSpeakerNode>();
    BindEnginePorts(_engine);
    AddEngineNode(_engine);
}

OndrelSpeakerNode::~OndrelSpeakerNode()
{
    // Out of the sinks before the ports go; a program already compiled keeps its own share.
    RemoveEngineNode(_engine);
}

static OndrelNodeRegistration<OndrelMicNode> micRegistration("Mic");
static OndrelNodeRegistration<OndrelSpeakerNode> speakerRegistration("Speaker");
