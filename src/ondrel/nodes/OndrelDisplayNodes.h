#pragma once

// The kinds that show a live signal: a lamp lit while the signal is positive, a lamp
// coloured by three signals, one level bar per voice, and the value as text. Each is a
// sink: its engine nodes are registered while it lives, so whatever feeds it runs.

#include "ondrel/OndrelInput.h"
#include "ondrel/nodes/OndrelExposableNode.h"
#include "ondrel/widgets/OndrelLevelMeter.h"
#include "ondrel/widgets/OndrelLight.h"
#include "ondrel/widgets/OndrelTextWidget.h"

#include <memory>

class SgTapNode;
class SgValueNode;

class OndrelLightNode : public OndrelExposableNode {
public:
    OndrelLightNode(OndrelPatch* patch, UUID id);
    ~OndrelLightNode() override;

    std::string GetType() override { return "Light"; }
    float GetLoad() override { return 0; }
    std::vector<OndrelWidget*> GetWidgets() override { return {&_input, &_light}; }
    float GetWidth() override { return 80; }
    float GetHeight() override { return 40; }
    bool HasTitle() override { return false; }

    OndrelLight& GetLight() { return _light; }
    const std::shared_ptr<SgValueNode>& GetEngineNode() const { return _engine; }

private:
    OndrelInput _input{this, "input", Vec2(20, 20)};
    OndrelLight _light;
    std::shared_ptr<SgValueNode> _engine;
};

class OndrelRGBLightNode : public OndrelExposableNode {
public:
    OndrelRGBLightNode(OndrelPatch* patch, UUID id);
    ~OndrelRGBLightNode() override;

    std::string GetType() override { return "RGBLight"; }
    float GetLoad() override { return 0; }
    std::vector<OndrelWidget*> GetWidgets() override { return {&_red, &_green, &_blue, &_light}; }
    float GetWidth() override { return 80; }
    float GetHeight() override { return 100; }
    bool HasTitle() override { return false; }

    OndrelLight& GetLight() { return _light; }
    // Red, green and blue.
    const std::shared_ptr<SgValueNode>& GetEngineNode(int channel) const { return _engines[channel]; }

private:
    OndrelInput _red{this, "red", Vec2(20, 80)};
    OndrelInput _green{this, "green", Vec2(20, 50)};
    OndrelInput _blue{this, "blue", Vec2(20, 20)};
    OndrelLight _light;
    std::shared_ptr<SgValueNode> _engines[3];
};

class OndrelMeterNode : public OndrelExposableNode {
public:
    OndrelMeterNode(OndrelPatch* patch, UUID id);
    ~OndrelMeterNode() override;

    std::string GetType() override { return "Meter"; }
    float GetLoad() override;
    std::vector<OndrelWidget*> GetWidgets() override { return {&_input, &_meter}; }
    // One bar for each voice of the connected source.
    float GetWidth() override;
    float GetHeight() override { return 200; }
    bool HasTitle() override { return false; }
    bool ShowsLoad() override { return false; }

    // Per voice, the root mean square of the samples that arrived since the last call;
    // a voice without new samples keeps its level.
    std::vector<float> ReadLevels();
    OndrelLevelMeter& GetMeter() { return _meter; }
    const std::shared_ptr<SgTapNode>& GetEngineNode() const { return _engine; }

private:
    OndrelInput _input{this, "input", Vec2(20, 20)};
    OndrelLevelMeter _meter;
    std::vector<float> _levels;
    std::shared_ptr<SgTapNode> _engine;
    std::vector<float> _samples; // drained from the tap, kept to spare allocations
};

class OndrelValueNode : public OndrelExposableNode {
public:
    OndrelValueNode(OndrelPatch* patch, UUID id);
    ~OndrelValueNode() override;

    std::string GetType() override { return "Value"; }
    float GetLoad() override;
    std::vector<OndrelWidget*> GetWidgets() override { return {&_input, &_text}; }
    // The text's width and a margin, at least 80.
    float GetWidth() override;
    float GetHeight() override { return 40; }
    bool HasTitle() override { return false; }

    // The value of the only voice, or of every voice in parentheses.
    std::string GetText();
    OndrelTextWidget& GetTextWidget() { return _text; }
    const std::shared_ptr<SgValueNode>& GetEngineNode() const { return _engine; }

private:
    OndrelInput _input{this, "input", Vec2(20, 20)};
    OndrelTextWidget _text;
    std::shared_ptr<SgValueNode> _engine;
};
