#pragma once

// The interface of a sub-patch: "Input" (an inlet), "Output" (an outlet) and "Knob".
// Each gives one port or knob to the face of the "Patch" node around it, and passes
// the signal across through one pass-through engine node, so the engine graph stays
// flat. Whether a node sits inside a sub-patch is settled in its constructor: nodes
// never move between patches.

#include "ondrel/OndrelKnob.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/widgets/OndrelExposeWidget.h"
#include "ondrel/widgets/OndrelIconWidget.h"

#include <memory>
#include <string>

class SgThruNode;

// What the three kinds share: a name the user gives, renamed through a recorded step
// and the editor's text entry, and a face port or knob that is always on the face.
class OndrelSubPatchPortNode : public OndrelNode {
public:
    ~OndrelSubPatchPortNode() override;

    const std::string& GetName() const { return _name; }
    // Records the old name, also when it does not change, then relabels.
    void SetName(const std::string& name) override;

    float GetLoad() override;
    bool HasTitle() override { return false; }
    // Always on the face: the exposed flag stays false, so an "Expose" from a document
    // changes nothing and the archive holds "exposedPosition" once.
    bool IsExposed() override { return true; }
    bool CanExpose() override { return false; }
    void Expose(Vec2) override {}
    void Unexpose() override {}
    std::vector<std::string> GetMenu() override;
    void PerformMenuCommand(const std::string& item, OndrelEditor* editor) override;
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) override;
    void UnArchive(const JsonReader& object) override;

    const std::shared_ptr<SgThruNode>& GetEngineNode() const { return _engineNode; }

protected:
    OndrelSubPatchPortNode(OndrelPatch* patch, UUID id, std::string name);

    // Whether the node is made inside a sub-patch: its patch has a parent node.
    OndrelNode* _FaceOwner() const;
    virtual void _Relabel() = 0;
    virtual std::unique_ptr<StateManager::Undo> _NameRecord(const std::string& oldName) = 0;
    virtual const char* _RenameItem() const = 0;
    // The kind's own keys between "name" and "exposedPosition".
    virtual void _ArchiveSettings(rapidjson::Value&, JsonAllocator&) {}

    std::string _name;
    std::shared_ptr<SgThruNode> _engineNode;
};

class OndrelInputNode : public OndrelSubPatchPortNode {
public:
    OndrelInputNode(OndrelPatch* patch, UUID id);
    ~OndrelInputNode() override;

    std::string GetType() override { return "Input"; }
    std::vector<OndrelWidget*> GetWidgets() override { return {&_output, &_icon}; }
    OndrelWidget* GetExposableWidget() override { return _exposedInput.get(); }
    float GetWidth() override;
    float GetHeight() override { return 40; }
    void Draw(DrawContext& vg, const DrawInfo& info) override;
    void DisconnectAll() override;

    OndrelInput* GetFaceInput() const { return _exposedInput.get(); }
    OndrelOutput& GetOutput() { return _output; }
    OndrelIconWidget& GetIcon() { return _icon; }

private:
    void _Relabel() override;
    std::unique_ptr<StateManager::Undo> _NameRecord(const std::string& oldName) override;
    const char* _RenameItem() const override { return "Rename Input"; }

    std::unique_ptr<OndrelInput> _exposedInput;
    OndrelOutput _output{this, "output", Vec2(100, 20)};
    OndrelIconWidget _icon{"input"};
};

class OndrelOutputNode : public OndrelSubPatchPortNode {
public:
    OndrelOutputNode(OndrelPatch* patch, UUID id);
    ~OndrelOutputNode() override;

    std::string GetType() override { return "Output"; }
    std::vector<OndrelWidget*> GetWidgets() override { return {&_input, &_icon}; }
    OndrelWidget* GetExposableWidget() override { return _exposedOutput.get(); }
    float GetWidth() override;
    float GetHeight() override { return 40; }
    void Draw(DrawContext& vg, const DrawInfo& info) override;
    void DisconnectAll() override;

    OndrelOutput* GetFaceOutput() const { return _exposedOutput.get(); }
    OndrelInput& GetInput() { return _input; }
    OndrelIconWidget& GetIcon() { return _icon; }

private:
    void _Relabel() override;
    std::unique_ptr<StateManager::Undo> _NameRecord(const std::string& oldName) override;
    const char* _RenameItem() const override { return "Rename Output"; }

    OndrelInput _input{this, "input", Vec2(20, 20)};
    std::unique_ptr<OndrelOutput> _exposedOutput;
    OndrelIconWidget _icon{"output"};
};

class OndrelKnobNode : public OndrelSubPatchPortNode {
public:
    OndrelKnobNode(OndrelPatch* patch, UUID id);
    ~OndrelKnobNode() override;

    std::string GetType() override { return "Knob"; }
    // Inside a sub-patch the knob is an input of the parent, shown here at the origin.
    std::vector<OndrelWidget*> GetWidgets() override;
    // The knob too when it is the parent's: it is animated from whichever side is open.
    void Animate() override;
    OndrelWidget* GetExposableWidget() override { return _knob.get(); }
    // The knob's box with room around it, and 30 more on the right for the output.
    Box GetBounds() override;
    void Draw(DrawContext& vg, const DrawInfo& info) override;
    void DisconnectAll() override;
    void UnArchive(const JsonReader& object) override;

    OndrelKnob& GetKnob() { return *_knob; }
    OndrelOutput& GetOutput() { return _output; }

private:
    void _Relabel() override;
    std::unique_ptr<StateManager::Undo> _NameRecord(const std::string& oldName) override;
    const char* _RenameItem() const override { return "Rename"; }
    void _ArchiveSettings(rapidjson::Value& object, JsonAllocator& allocator) override;

    std::unique_ptr<OndrelKnob> _knob;
    std::unique_ptr<OndrelExposeWidget> _exposeWidget;
    OndrelOutput _output{this, "output", Vec2(100, 20)};
};
