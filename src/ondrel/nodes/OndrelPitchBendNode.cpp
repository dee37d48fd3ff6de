/*
 * Wraps one pass-through of the engine's pitch-bend value as the "PitchBend" node and splits the
 * output's level between two meters that share one anchor point.
 */
#include "ondrel/nodes/OndrelPitchBendNode.h"

#include "audio2/SgIoNodes.h"
#include "ondrel/nodes/OndrelFactory.h"

OndrelPitchBendNode::OndrelPitchBendNode(OndrelPatch* patch, UUID id)
    : OndrelNode(patch, id)
    , _engineNode(std::make_shared<SgPitchBendNode>())
{
    _pitch.SetEnginePort(&_engineNode->pitch);
    _pitch.SetLabel("bend", false);
    _upper.SetPosition(Vec2(12.5f, 35));
    _upper.SetHeight(25);
    _upper.SetLevels([this] {
        float bend = _pitch.GetLevel();
        return std::vector<float>{bend >= 0 ? bend : 0};
    });
    _lower.SetPosition(Vec2(12.5f, 35));
    // The negative height draws this meter downward from the shared anchor, and it is fed the
    // bend's magnitude: a level of -0.3 shows as 0.3 here and as 0 on the upper meter.
    _lower.SetHeight(-25);
    _lower.SetLevels([this] {
        float bend = _pitch.GetLevel();
        return std::vector<float>{bend <= 0 ? -bend : 0};
    });
}

OndrelPitchBendNode::~OndrelPitchBendNode() = default;

static OndrelNodeRegistration<OndrelPitchBendNode> pitchBendRegistration("PitchBend");
