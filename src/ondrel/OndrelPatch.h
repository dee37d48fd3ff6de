#pragma once

// One level of the patch tree: the root patch of a document or the sub-patch of a
// "Patch" node. It owns its nodes in drawing and archive order, keeps the selection
// and the view, handles the events no node takes, and archives, pastes and groups.

#include "ondrel/OndrelWidget.h"
#include "ondrel/SelectionLasso.h"
#include "util/IndexedList.h"
#include "util/JsonReader.h"
#include "util/UUID.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class OndrelEditor;
class OndrelInput;
class OndrelNode;

using UUIDMap = std::unordered_map<UUID, UUID, UUIDHash>;

class OndrelPatch : public OndrelCommandTarget {
public:
    explicit OndrelPatch(OndrelEditor* editor);
    ~OndrelPatch() override;
    OndrelPatch(const OndrelPatch&) = delete;
    OndrelPatch& operator=(const OndrelPatch&) = delete;

    OndrelEditor* GetEditor() const { return _editor; }
    const UUID& GetID() const { return _id; }
    void SetID(const UUID& id);
    OndrelNode* GetParent() const { return _parent; }
    void SetParent(OndrelNode* parent) { _parent = parent; }

    // The node list; each change records its inverse.
    // False, with the node destroyed, when its id is already registered. An index beyond
    // the list puts the node last.
    bool AddNode(std::unique_ptr<OndrelNode> node);
    bool InsertNode(std::unique_ptr<OndrelNode> node, size_t index);
    void Remove(OndrelNode* node);
    OndrelNode* CreateNode(const std::string& type, const UUID& id);
    // A node from an archive from outside, with recording off; null when the object is
    // malformed, names an unknown kind (written to `unknownKind` when given), or its id is
    // already in use.
    std::unique_ptr<OndrelNode> UnArchiveNode(const JsonReader& object, std::string* unknownKind = nullptr);
    // The nodes in order as they stood when asked, uncopied: a walk over them is not
    // disturbed by nodes added or removed meanwhile, but must not touch a removed one.
    IndexedListWalk<OndrelNode> GetNodes() const { return _nodes.Items(); }
    bool IsEmpty() const { return _nodes.IsEmpty(); }
    int IndexOf(OndrelNode* node) const;

    // A sub-patch's face ports, the ports of the Patch node around it, numbered in node
    // order: the port of a number (null beyond the face) and the number of a port (-1 for
    // one not on the face), each in logarithmic time however the face has changed.
    OndrelInput* FaceInputAt(int64_t index) const;
    OndrelOutput* FaceOutputAt(int64_t index) const;
    int IndexOfFaceInput(const OndrelInput* port) const;
    int IndexOfFaceOutput(const OndrelOutput* port) const;

    // Selection, by node id; listed in node order.
    void Select(OndrelNode* node);
    void Deselect(OndrelNode* node);
    bool IsSelected(OndrelNode* node) const;
    void ToggleSelection(OndrelNode* node);
    void ClearSelection() { _selection.clear(); }
    size_t GetSelectionSize() const { return _selection.size(); }
    std::vector<OndrelNode*> GetSelectedNodes() const;
    Box GetSelectionBounds() const;
    Box GetContentBounds() const;
    void DeleteSelection();

    // View. Zoom stays within these whatever is asked; a non-finite pan is ignored.
    static constexpr float MinimumZoom = 1e-4f;
    static constexpr float MaximumZoom = 1e4f;
    void SetZoom(float zoom, bool animate);
    void SetPan(Vec2 pan, bool animate);
    float GetZoom() const { return _zoom; }
    Vec2 GetPan() const { return _pan; }
    float GetDisplayZoom() const { return _displayZoom; }
    // The zoom drawn now, which then eases toward the zoom; opening a sub-patch starts
    // it at the zoom of the patch it was opened from.
    void SetDisplayZoom(float zoom);
    Vec2 GetDisplayPan() const { return _displayPan; }
    void Animate();

    bool ProcessEvent(Event& event);
    void ProcessMidi(const MidiEvent& event);
    void Draw(DrawContext& vg, const Box& view);
    void PerformMenuCommand(const std::string&, OndrelEditor*) override {}

    // Wire dragging, patch coordinates.
    OndrelInput* FindInputAt(Vec2 point) const;
    void UpdateInputHover(Vec2 point);
    void ResetInputHover();

    // Archive, clipboard and grouping.
    void Archive(rapidjson::Value& object, JsonAllocator& allocator);
    void ArchiveNodesAndWires(rapidjson::Value& object, JsonAllocator& allocator, std::span<OndrelNode* const> nodes);
    // Reads a patch object from outside; bad nodes and wires are skipped with a warning.
    void UnArchive(const JsonReader& object);
    std::string CopySelection();
    // False, with the patch untouched, for text that is not a patch object.
    bool PasteText(const std::string& text, std::optional<Vec2> point, UUIDMap* ids = nullptr);
    bool InsertArchive(rapidjson::Value& patch, JsonAllocator& allocator, std::optional<Vec2> point, UUIDMap* ids = nullptr);
    void GroupSelection();

    const SelectionLasso& GetLasso() const { return _lasso; }

private:
    void _Register();
    void _Unregister();

    // The node list counts the nodes that give the face an input or an output.
    enum FaceClass : size_t { FaceInputs, FaceOutputs, FaceClasses };
    IndexedList<OndrelNode, FaceClasses> _nodes;
    // The inner node that gives each face port.
    std::unordered_map<const OndrelWidget*, OndrelNode*> _facePortGivers;
    OndrelEditor* _editor;
    OndrelNode* _parent = nullptr;
    std::unordered_set<UUID, UUIDHash> _selection;
    Vec2 _pan;
    Vec2 _displayPan;
    float _zoom = 1;
    float _displayZoom = 1;
    UUID _id;
    SelectionLasso _lasso;
};

// Gives every node of a patch object, at every depth, a fresh id and renames the wires'
// ends; false, changing nothing, when the object is not a well-formed patch object.
bool _RemapUUIDs(rapidjson::Value& patch, JsonAllocator& allocator, UUIDMap& ids);
