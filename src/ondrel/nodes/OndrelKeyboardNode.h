#pragma once

// The "Keyboard" kind: MIDI notes as pitch (Hz) and gate signals, in one voice or two
// to sixteen, from every channel or one. Its two menus choose the voice mode and the
// channel; the engine node does the note handling on the audio thread.

#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/widgets/OndrelMenuWidget.h"

#include <memory>
#include <string>

class SgKeyboardNode;

class OndrelKeyboardNode : public OndrelNode {
public:
    OndrelKeyboardNode(OndrelPatch* patch, UUID id);
    ~OndrelKeyboardNode() override;

    OndrelMenuWidget& GetModeMenu() { return _modeMenu; }
    OndrelMenuWidget& GetChannelMenu() { return _channelMenu; }
    const std::string& GetModeText() const { return _modeText; }
    // -1 for "Omni", else 0 to 15 for the items "1" to "16".
    int GetChannel() const { return _channel; }
    const std::shared_ptr<SgKeyboardNode>& GetEngineNode() const { return _engineNode; }

    std::string GetType() override { return "Keyboard"; }
    float GetLoad() override;
    std::vector<OndrelWidget*> GetWidgets() override { return {&_pitch, &_velocity, &_modeMenu, &_channelMenu}; }
    float GetWidth() override { return 140; }
    float GetHeight() override { return 70; }
    bool HasTitle() override { return false; }
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) override;
    void UnArchive(const JsonReader& object) override;

private:
    void _ModeChanged();
    void _ChannelChanged();

    OndrelOutput _pitch{this, "pitch", Vec2(120, 20)};
    OndrelOutput _velocity{this, "velocity", Vec2(120, 50)};
    OndrelMenuWidget _modeMenu;
    OndrelMenuWidget _channelMenu;
    // Saved as it was read, even when no mode item matches it.
    std::string _modeText = "Legato";
    int _channel = -1;
    std::shared_ptr<SgKeyboardNode> _engineNode;
};
