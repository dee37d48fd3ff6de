#pragma once

// Where a patch meets the audio device or the host: "Mic" brings the first two input
// channels in, "Speaker" adds its two inputs into the first two output channels. The
// speaker is a sink, so a patch is heard only through its speakers.

#include "audio2/SgIoNodes.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/widgets/OndrelIconWidget.h"

#include <memory>

class OndrelMicNode : public OndrelNode {
public:
    OndrelMicNode(OndrelPatch* patch, UUID id);

    std::string GetType() override { return "Mic"; }
    float GetLoad() override { return GetEngineNodeTime(_engine); }
    std::vector<OndrelWidget*> GetWidgets() override { return {&_left, &_right, &_icon}; }
    bool HasTitle() override { return false; }
    float GetWidth() override { return 80; }
    float GetHeight() override { return 70; }

    const std::shared_ptr<SgMicNode>& GetEngineNode() const { return _engine; }
    OndrelIconWidget& GetIcon() { return _icon; }

private:
    OndrelOutput _left{this, "left", Vec2(60, 20)};
    OndrelOutput _right{this, "right", Vec2(60, 50)};
    OndrelIconWidget _icon{"mic"};
    std::shared_ptr<SgMicNode> _engine;
};

class OndrelSpeakerNode : public OndrelNode {
public:
    OndrelSpeakerNode(OndrelPatch* patch, UUID id);
    ~OndrelSpeakerNode() override;

    std::string GetType() override { return "Speaker"; }
    float GetLoad() override { return GetEngineNodeTime(_engine); }
    std::vector<OndrelWidget*> GetWidgets() override { return {&_left, &_right, &_icon}; }
    bool HasTitle() override { return false; }
    float GetWidth() override { return 80; }
    float GetHeight() override { return 70; }

    const std::shared_ptr<SgSpeakerNode>& GetEngineNode() const { return _engine; }
    OndrelIconWidget& GetIcon() { return _icon; }

private:
    OndrelInput _left{this, "left", Vec2(20, 20)};
    OndrelInput _right{this, "right", Vec2(20, 50)};
    OndrelIconWidget _icon{"speaker"};
    std::shared_ptr<SgSpeakerNode> _engine;
};
