#pragma once

// The "PitchBend" kind: the MIDI pitch wheel as a signal, shown by two level bars that
// grow up for a bend up and down for a bend down.

#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/widgets/OndrelLevelMeter.h"

#include <memory>

class SgPitchBendNode;

class OndrelPitchBendNode : public OndrelNode {
public:
    OndrelPitchBendNode(OndrelPatch* patch, UUID id);
    ~OndrelPitchBendNode() override;

    OndrelLevelMeter& GetUpperMeter() { return _upper; }
    OndrelLevelMeter& GetLowerMeter() { return _lower; }
    const std::shared_ptr<SgPitchBendNode>& GetEngineNode() const { return _engineNode; }

    std::string GetType() override { return "PitchBend"; }
    float GetLoad() override { return 0; }
    std::vector<OndrelWidget*> GetWidgets() override { return {&_pitch, &_upper, &_lower}; }
    float GetWidth() override { return 90; }
    float GetHeight() override { return 70; }
    bool HasTitle() override { return false; }

private:
    OndrelOutput _pitch{this, "pitch", Vec2(70, 35)};
    OndrelLevelMeter _upper;
    OndrelLevelMeter _lower;
    std::shared_ptr<SgPitchBendNode> _engineNode;
};
