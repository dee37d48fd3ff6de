#pragma once

// The "Trigger" kind: an on-screen button whose state is the output signal, momentary
// or toggle, that can learn a MIDI note to follow. The engine node owns the state the
// output carries; the button shows it.

#include "ondrel/OndrelOutput.h"
#include "ondrel/nodes/OndrelExposableNode.h"
#include "ondrel/widgets/OndrelButton.h"

#include <memory>

class SgTriggerNode;

class OndrelTriggerNode : public OndrelExposableNode {
public:
    OndrelTriggerNode(OndrelPatch* patch, UUID id);
    ~OndrelTriggerNode() override;

    OndrelButton& GetButton() { return _button; }
    int GetNote() const { return _note; }
    bool IsLearning() const { return _learning; }
    bool GetToggle() const { return _toggle; }
    const std::shared_ptr<SgTriggerNode>& GetEngineNode() const { return _engineNode; }

    std::string GetType() override { return "Trigger"; }
    float GetLoad() override;
    std::vector<OndrelWidget*> GetWidgets() override { return {&_out, &_button}; }
    float GetWidth() override { return 120; }
    float GetHeight() override { return 40; }
    bool HasTitle() override { return false; }
    std::vector<std::string> GetMenu() override;
    void PerformMenuCommand(const std::string& item, OndrelEditor* editor) override;
    void ProcessMidi(const MidiEvent& event) override;
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) override;
    void UnArchive(const JsonReader& object) override;

private:
    std::string _ToggleItem() const;
    std::string _LearnItem() const;
    void _SetNote(int note);
    void _SetToggle(bool toggle);

    OndrelButton _button;
    OndrelOutput _out{this, "out", Vec2(100, 20)};
    int _note = -1;
    bool _learning = false;
    bool _toggle = false;
    std::shared_ptr<SgTriggerNode> _engineNode;
};
