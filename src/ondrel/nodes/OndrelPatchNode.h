#pragma once

// The "Patch" kind: a whole patch inside one node. Its face shows the ports and knobs
// of the sub-patch's "Input", "Output" and "Knob" nodes and the widgets its nodes
// expose, collected in the sub-patch's node order on every use, so that order numbers
// the face's ports. The sub-patch counts its port nodes along its node list, so a face
// port and its number are found one from the other without collecting the face: a
// group, or a step over thousands of port nodes, costs what loading them costs. It has
// no engine node: signals cross through the inner nodes' pass-through nodes. "Edit UI"
// lets the face's widgets be dragged on a grid of 5.

#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelPatch.h"

#include <optional>

class OndrelPatchNode : public OndrelNode {
public:
    static constexpr float FaceMargin = 10;
    static constexpr float FaceGrid = 5;

    OndrelPatchNode(OndrelPatch* patch, UUID id);
    ~OndrelPatchNode() override;

    OndrelPatch& GetSubPatch() { return _subPatch; }
    bool IsEditingUI() const { return _editingUI; }

    bool ProcessEvent(Event& event) override;
    // The base pass, then the face's box from the widgets it just measured.
    void DrawUnderlay(DrawContext& vg) override;
    Box GetBounds() override { return _bounds; }
    std::string GetType() override { return "Patch"; }
    float GetLoad() override;
    std::vector<std::string> GetMenu() override;
    void PerformMenuCommand(const std::string& item, OndrelEditor* editor) override;
    std::vector<OndrelWidget*> GetWidgets() override;
    OndrelInput* InputAt(int64_t index) override { return _subPatch.FaceInputAt(index); }
    OndrelOutput* OutputAt(int64_t index) override { return _subPatch.FaceOutputAt(index); }
    int IndexOfInput(OndrelInput* input) override { return _subPatch.IndexOfFaceInput(input); }
    int IndexOfOutput(OndrelOutput* output) override { return _subPatch.IndexOfFaceOutput(output); }
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) override;
    void UnArchive(const JsonReader& object) override;
    // Switches every inner node, at every depth; this node keeps its own flag clear.
    void SetControlRate(int controlRate) override;
    // Enters the sub-patch, its exposed nodes gliding from their places on the face.
    void Open(OndrelEditor* editor) override;
    bool HasTitle() override { return false; }

private:
    // Picks up, moves and drops face widgets while the face is edited.
    bool _EditFace(Event& event);
    void _EndFaceDrag();

    bool _editingUI = false;
    OndrelPatch _subPatch;
    Vec2 _grabOffset;
    StateManager::State _faceDownState;
    // By id: an undo during the drag may destroy and remake the node.
    std::optional<UUID> _draggedNode;
    Box _bounds{Vec2(0, 0), Vec2(100, 100)};
};
