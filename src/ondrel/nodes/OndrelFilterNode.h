#pragma once

// The "Filter" kind: a resonant filter whose cutoff and resonance are set by dragging
// the handle of its response curve, or fed by wires.

#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/nodes/OndrelExposableNode.h"
#include "ondrel/widgets/OndrelFilterWidget.h"

#include <memory>

class SgFilterNode;

class OndrelFilterNode : public OndrelExposableNode {
public:
    OndrelFilterNode(OndrelPatch* patch, UUID id);
    ~OndrelFilterNode() override;

    // Recorded; the engine takes the value at once. No range check.
    void SetFrequency(float f);
    void SetResonance(float r);
    float GetFrequency() const { return _f; }
    float GetResonance() const { return _res; }

    std::string GetType() override { return "Filter"; }
    float GetLoad() override;
    std::vector<OndrelWidget*> GetWidgets() override;
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) override;
    void UnArchive(const JsonReader& object) override;
    float GetWidth() override { return 208; }
    float GetHeight() override { return 116; }
    bool HasTitle() override { return false; }

    OndrelFilterWidget& GetFilterWidget() { return _widget; }
    const std::shared_ptr<SgFilterNode>& GetEngineNode() const { return _engine; }

private:
    // Takes the widget's values into the node and glides the engine to them.
    void _ApplyWidget();

    OndrelInput _in{this, "in", Vec2(20, 29)};
    OndrelInput _frequency{this, "frequency", Vec2(20, 58)};
    OndrelInput _resonance{this, "resonance", Vec2(20, 87)};
    OndrelOutput _out{this, "out", Vec2(188, 58)};
    OndrelFilterWidget _widget;
    float _f = 10000;
    float _res = 0;
    std::shared_ptr<SgFilterNode> _engine;
};
