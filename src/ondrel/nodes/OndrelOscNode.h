#pragma once

// The "Osc" kind: an analog oscillator whose wave shape is chosen on its wave button.
// The wave lives in the node (saved), the engine node (read when compiling) and the
// button (drawn); SetWave keeps the three equal.

#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/nodes/OndrelExposableNode.h"
#include "ondrel/widgets/OndrelOscWaveWidget.h"

#include <memory>

class SgAnalogOscNode;

class OndrelOscNode : public OndrelExposableNode {
public:
    OndrelOscNode(OndrelPatch* patch, UUID id);
    ~OndrelOscNode() override;

    // One recorded step; the new wave sounds from the next compiled program.
    void SetWave(int wave);
    int GetWave() const { return _wave; }
    OndrelOscWaveWidget& GetWaveButton() { return _waveButton; }
    const std::shared_ptr<SgAnalogOscNode>& GetEngineNode() const { return _engineNode; }

    std::string GetType() override { return "Osc"; }
    float GetLoad() override;
    std::vector<OndrelWidget*> GetWidgets() override;
    float GetWidth() override { return 160; }
    float GetHeight() override { return 130; }
    bool HasTitle() override { return false; }
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) override;
    void UnArchive(const JsonReader& object) override;

private:
    OndrelInput _pitch{this, "pitch", Vec2(20, 110)};
    OndrelInput _sync{this, "sync", Vec2(20, 50)};
    OndrelInput _amplitude{this, "amplitude", Vec2(20, 80)};
    OndrelInput _shape{this, "shape", Vec2(20, 20)};
    OndrelOutput _out{this, "out", Vec2(140, 65)};
    OndrelOscWaveWidget _waveButton;
    int _wave = 0;
    std::shared_ptr<SgAnalogOscNode> _engineNode;
};
