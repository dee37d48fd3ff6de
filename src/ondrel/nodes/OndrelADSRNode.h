#pragma once

// The "ADSR" kind: an envelope generator with a gate input, four knobs and a drawing
// of the envelope that follows the knobs, or the signals wired into them.

#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelKnob.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/nodes/OndrelExposableNode.h"
#include "ondrel/widgets/OndrelADSR.h"

#include <memory>

class SgADSRNode;

class OndrelADSRNode : public OndrelExposableNode {
public:
    OndrelADSRNode(OndrelPatch* patch, UUID id);
    ~OndrelADSRNode() override;

    OndrelADSR& GetEnvelopeWidget() { return _envelope; }
    const std::shared_ptr<SgADSRNode>& GetEngineNode() const { return _engineNode; }

    std::string GetType() override { return "ADSR"; }
    float GetLoad() override;
    std::vector<OndrelWidget*> GetWidgets() override;
    float GetWidth() override { return 240; }
    bool HasTitle() override { return false; }
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) override;
    void UnArchive(const JsonReader& object) override;

private:
    // What the drawing shows: each knob's current value, the wired signal where one feeds it.
    void _GetEnvelope(float* attack, float* decay, float* sustain, float* release);

    OndrelInput _gate{this, "gate", Vec2(20, 50)};
    OndrelOutput _value{this, "value", Vec2(220, 50)};
    OndrelADSR _envelope{160, 50};
    OndrelKnob _attack{this, "Attack", Vec2(60, 18)};
    OndrelKnob _decay{this, "Decay", Vec2(100, 18)};
    OndrelKnob _sustain{this, "Sustain", Vec2(140, 18)};
    OndrelKnob _release{this, "Release", Vec2(180, 18)};
    std::shared_ptr<SgADSRNode> _engineNode;
};
