#pragma once

// The "Waveform" kind: the last five seconds of its input, drawn from a tap it
// registers as a sink while it lives.

#include "ondrel/OndrelInput.h"
#include "ondrel/nodes/OndrelExposableNode.h"
#include "ondrel/widgets/OndrelWaveformWidget.h"

#include <memory>

class SgTapNode;

class OndrelWaveformNode : public OndrelExposableNode {
public:
    OndrelWaveformNode(OndrelPatch* patch, UUID id);
    ~OndrelWaveformNode() override;

    std::string GetType() override { return "Waveform"; }
    float GetLoad() override;
    std::vector<OndrelWidget*> GetWidgets() override { return {&_input, &_waveform}; }
    bool HasTitle() override { return false; }
    float GetWidth() override { return 350; }
    float GetHeight() override { return 148; }

    OndrelWaveformWidget& GetWaveform() { return _waveform; }
    const std::shared_ptr<SgTapNode>& GetEngineNode() const { return _engine; }

private:
    OndrelInput _input{this, "input", Vec2(20, 74)};
    OndrelWaveformWidget _waveform;
    std::shared_ptr<SgTapNode> _engine;
};
