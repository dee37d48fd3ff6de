#pragma once

// The "Waveform" kind: the last five seconds of its input, drawn from a tap it
// registers as a sink while it lives.

#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/widgets/OndrelExposeWidget.h"
#include "ondrel/widgets/OndrelWaveformWidget.h"

#include <memory>

class SgTapNode;

class OndrelWaveformNode : public OndrelNode {
public:
    OndrelWaveformNode(OndrelPatch* patch, UUID id);
    ~OndrelWaveformNode() override;

    std::string GetType() override { return "Waveform"; }
    float GetLoad() override;
    std::vector<OndrelWidget*> GetWidgets() override { return {&_input, &_waveform}; }
    OndrelWidget* GetExposableWidget() override { return &_exposed; }
    bool CanExpose() override { return true; }
    bool HasTitle() override { return false; }
    float GetWidth() override { return 350; }
    float GetHeight() override { return 148; }

    OndrelWaveformWidget& GetWaveform() { return _waveform; }
    const std::shared_ptr<SgTapNode>& GetEngineNode() const { return _engine; }

private:
    OndrelInput _input{this, "input", Vec2(20, 74)};
    OndrelWaveformWidget _waveform;
    OndrelExposeWidget _exposed{&_waveform};
    std::shared_ptr<SgTapNode> _engine;
};
