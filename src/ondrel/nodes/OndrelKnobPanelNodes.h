#pragma once

// Kinds whose settings are knobs on their face: "Constant", "Level", "Delay" and
// "Reverb". Each knob is an input of the engine node; the widget order below is the
// document's port numbering, and each knob is archived under its own key.

#include "audio2/SgArithmeticNodes.h"
#include "audio2/SgDelayNode.h"
#include "audio2/SgReverbNode.h"
#include "audio2/SgThruNode.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelKnob.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"

#include <memory>
#include <utility>
#include <vector>

// Archiving of the knobs under their keys, in key order, after the common keys.
class OndrelKnobPanelNode : public OndrelNode {
public:
    using OndrelNode::OndrelNode;

    void Archive(rapidjson::Value& object, JsonAllocator& allocator) override;
    // A knob whose key is absent, or not an object, keeps its settings.
    void UnArchive(const JsonReader& object) override;

protected:
    virtual std::vector<std::pair<const char*, OndrelKnob*>> _KnobKeys() = 0;
};

// A knob whose value is the output signal.
class OndrelConstantNode : public OndrelKnobPanelNode {
public:
    OndrelConstantNode(OndrelPatch* patch, UUID id);

    std::string GetType() override { return "Constant"; }
    float GetLoad() override { return GetEngineNodeTime(_engineNode); }
    std::vector<OndrelWidget*> GetWidgets() override { return {&_out, &_knob}; }
    float GetWidth() override { return 120; }
    float GetHeight() override { return 40; }
    bool HasTitle() override { return false; }

    OndrelKnob& GetKnob() { return _knob; }

private:
    std::vector<std::pair<const char*, OndrelKnob*>> _KnobKeys() override { return {{"knob", &_knob}}; }

    OndrelOutput _out{this, "out", Vec2(100, 20)};
    OndrelKnob _knob{this, "Constant", Vec2(60, 18)};
    std::shared_ptr<SgThruNode> _engineNode = std::make_shared<SgThruNode>();
};

// The input scaled by a knob.
class OndrelLevelNode : public OndrelKnobPanelNode {
public:
    OndrelLevelNode(OndrelPatch* patch, UUID id);

    std::string GetType() override { return "Level"; }
    float GetLoad() override { return GetEngineNodeTime(_engineNode); }
    std::vector<OndrelWidget*> GetWidgets() override { return {&_in, &_out, &_level}; }
    float GetWidth() override { return 120; }
    float GetHeight() override { return 40; }
    bool HasTitle() override { return false; }

    OndrelKnob& GetKnob() { return _level; }

private:
    std::vector<std::pair<const char*, OndrelKnob*>> _KnobKeys() override { return {{"level", &_level}}; }

    OndrelInput _in{this, "in", Vec2(20, 20)};
    OndrelOutput _out{this, "out", Vec2(100, 20)};
    OndrelKnob _level{this, "level", Vec2(60, 18)};
    std::shared_ptr<SgMultNode> _engineNode = std::make_shared<SgMultNode>();
};

// A delay line with knobs for its time in seconds, feedback and mix.
class OndrelDelayNode : public OndrelKnobPanelNode {
public:
    OndrelDelayNode(OndrelPatch* patch, UUID id);

    std::string GetType() override { return "Delay"; }
    float GetLoad() override { return GetEngineNodeTime(_engineNode); }
    std::vector<OndrelWidget*> GetWidgets() override { return {&_in, &_out, &_time, &_feedback, &_mix}; }
    float GetWidth() override { return 140; }
    float GetHeight() override { return 240; }
    Vec2 GetTitleOffset() override { return Vec2(70, 230); }

private:
    std::vector<std::pair<const char*, OndrelKnob*>> _KnobKeys() override
    {
        return {{"time", &_time}, {"feedback", &_feedback}, {"mix", &_mix}};
    }

    OndrelInput _in{this, "in", Vec2(20, 120)};
    OndrelOutput _out{this, "out", Vec2(120, 120)};
    OndrelKnob _time{this, "time", Vec2(70, 120)};
    OndrelKnob _feedback{this, "feedback", Vec2(70, 45)};
    OndrelKnob _mix{this, "mix", Vec2(70, 195)};
    std::shared_ptr<SgDelayNode> _engineNode = std::make_shared<SgDelayNode>();
};

// A stereo reverb with knobs for its decay time in seconds and mix.
class OndrelReverbNode : public OndrelKnobPanelNode {
public:
    OndrelReverbNode(OndrelPatch* patch, UUID id);

    std::string GetType() override { return "Reverb"; }
    float GetLoad() override { return GetEngineNodeTime(_engineNode); }
    std::vector<OndrelWidget*> GetWidgets() override { return {&_in, &_outLeft, &_outRight, &_decay, &_mix}; }
    float GetWidth() override { return 180; }
    float GetHeight() override { return 90; }
    Vec2 GetTitleOffset() override { return Vec2(90, 80); }

private:
    std::vector<std::pair<const char*, OndrelKnob*>> _KnobKeys() override { return {{"decay", &_decay}, {"mix", &_mix}}; }

    OndrelInput _in{this, "in", Vec2(20, 45)};
    OndrelOutput _outLeft{this, "outLeft", Vec2(160, 30)};
    OndrelOutput _outRight{this, "outRight", Vec2(160, 60)};
    OndrelKnob _decay{this, "decay", Vec2(120, 45)};
    OndrelKnob _mix{this, "mix", Vec2(60, 45)};
    std::shared_ptr<SgReverbNode> _engineNode = std::make_shared<SgReverbNode>();
};
