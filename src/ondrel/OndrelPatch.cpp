/*
 * Holds one level of the editor's node graph. It owns its nodes in an ordered list that also tags
 * each node by face class, so in a sub-patch the nodes whose exposed widget is an input or an
 * output give numbered ports to the node around it. The patch and its nodes are registered with
 * the editor by id. Adding or removing a node records the inverse step in the editor's state
 * manager and marks a compile as needed. Events, MIDI and drawing pass to the nodes through the
 * patch's zoom and pan. Nodes and wires are read and written as JSON, and copy, paste, insertion
 * and grouping build on that.
 */
#include "ondrel/OndrelPatch.h"

#include "ondrel/PortDrawing.h"

#include "ondrel/JsonValues.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/UndoRecords.h"
#include "ondrel/nodes/OndrelFactory.h"
#include "util/Assert.h"
#include "util/Warnings.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <cfloat>

// Registers under a fresh id; SetID moves the registration.
OndrelPatch::OndrelPatch(OndrelEditor* editor)
    : _editor(editor)
    , _id(NewUUID())
{
    _editor->AddPatch(this);
}

OndrelPatch::~OndrelPatch()
{
    // Unregisters the patch and each node from the editor before the list frees them.
    _editor->RemovePatch(this);
    for (OndrelNode* node : GetNodes())
        _editor->RemoveNode(node);
    // Nodes go last first, so sub-patches and their wires die before what they point at.
    _nodes.Clear();
}

void OndrelPatch::SetID(const UUID& id)
{
    // The same id returns early, leaving the registration untouched.
    if (id == _id)
        return;
    _editor->RemovePatch(this);
    _id = id;
    _editor->AddPatch(this);
}

bool OndrelPatch::AddNode(std::unique_ptr<OndrelNode> node)
{
    return InsertNode(std::move(node), _nodes.Size());
}

// The editor may refuse the node, for example for a taken id. Then false is returned and the
// unique_ptr destroys the node on return.
bool OndrelPatch::InsertNode(std::unique_ptr<OndrelNode> node, size_t index)
{
    Assert(node);
    OndrelNode* plain = node.get();
    if (!_editor->AddNode(plain))
        return false;
    // A sub-patch's nodes give the ports of the node around it, in their order. Only the
    // port kinds give ports, and they are on the face for their whole life.
    OndrelWidget* face = _parent && plain->IsExposed() ? plain->GetExposableWidget() : nullptr;
    // Bit mask of the face classes; an exposed widget that is only an input gives just the
    // FaceInputs bit.
    const unsigned faceClasses =
        face ? (face->AsInput() ? 1u << FaceInputs : 0u) | (face->AsOutput() ? 1u << FaceOutputs : 0u) : 0u;
    _nodes.Insert(index, std::move(node), faceClasses);
    // Maps the face widget to its node, so IndexOfFaceInput and IndexOfFaceOutput can find its
    // place.
    if (faceClasses)
        _facePortGivers.emplace(face, plain);
    if (_parent)
        _parent->PortsChanged();
    // The undo step for an insertion is the removal of the same id.
    _editor->GetStateManager().Transition(std::make_unique<::RemoveNode>(plain->GetID()), "");
    _editor->SetNeedsCompile();
    return true;
}

void OndrelPatch::Remove(OndrelNode* node)
{
    Assert(node);
    Assert(_nodes.Contains(node));
    // Deleting disconnects first; a removal reached otherwise (an undo record from a
    // document) must not leave wires pointing at the destroyed ports either.
    node->DisconnectAll();
    // Archives the node before erasing it, so the undo step can rebuild it in this patch at its
    // old list position.
    rapidjson::Document archive(rapidjson::kObjectType);
    node->Archive(archive, archive.GetAllocator());
    _editor->GetStateManager().Transition(
        std::make_unique<::InsertNode>(_id, archive, uint64_t(_nodes.PositionOf(node))), "");
    _selection.erase(node->GetID());
    _editor->RemoveNode(node);
    // The face entry is erased only if it names this node.
    if (OndrelWidget* face = node->GetExposableWidget())
        if (auto giver = _facePortGivers.find(face); giver != _facePortGivers.end() && giver->second == node)
            _facePortGivers.erase(giver);
    _nodes.Erase(node);
    if (_parent)
        _parent->PortsChanged();
    _editor->SetNeedsCompile();
}

OndrelNode* OndrelPatch::CreateNode(const std::string& type, const UUID& id)
{
    if (_editor->FindNode(id)) {
        Warn("Warning: node % already exists", id);
        return nullptr;
    }
    std::unique_ptr<OndrelNode> node;
    {
        // Construction is not recorded; AddNode then records the single insertion step.
        StateManager::NoRecording constructing(_editor->GetStateManager());
        node = OndrelFactory::Instance().Create(this, type, id);
    }
    if (!node) {
        Warn("Warning: unknown node %", CutForConsole(type));
        return nullptr;
    }
    OndrelNode* plain = node.get();
    return AddNode(std::move(node)) ? plain : nullptr;
}

// Returns a node not yet added, with nothing recorded while it is read. Only an unknown type fills
// unknownKind, so UnArchive can tell an unknown kind apart from a malformed entry.
std::unique_ptr<OndrelNode> OndrelPatch::UnArchiveNode(const JsonReader& object, std::string* unknownKind)
{
    StateManager::NoRecording restoring(_editor->GetStateManager());
    if (!object.IsObject()) {
        Warn("Warning: node is not an object");
        return nullptr;
    }
    if (!object.Has("id")) {
        Warn("Node is missing ID");
        return nullptr;
    }
    std::optional<std::string> idText = object.Member("id").As<std::string>();
    if (!object.Has("type")) {
        Warn("Node % is missing type", CutForConsole(idText.value_or("")));
        return nullptr;
    }
    std::optional<std::string> type = object.Member("type").As<std::string>();
    std::optional<UUID> id = object.Member("id").As<UUID>();
    if (!type || !id) {
        Warn("Warning: node with a malformed id or type");
        return nullptr;
    }
    // A taken id is refused when the node is added: its own reading may register the
    // id first, for a node inside its sub-patch.
    std::unique_ptr<OndrelNode> node = OndrelFactory::Instance().Create(this, *type, *id);
    if (!node) {
        Warn("Warning: unknown node %", CutForConsole(*type));
        if (unknownKind)
            *unknownKind = *type;
        return nullptr;
    }
    node->UnArchive(object);
    return node;
}

// -1 for a node that is not in this patch.
int OndrelPatch::IndexOf(OndrelNode* node) const
{
    return _nodes.Contains(node) ? int(_nodes.PositionOf(node)) : -1;
}

// Index n is the nth node in list order whose face is an input.
OndrelInput* OndrelPatch::FaceInputAt(int64_t index) const
{
    // Unsigned, so a negative number is beyond the face too.
    OndrelNode* giver = _nodes.NthOfClass(FaceInputs, size_t(uint64_t(index)));
    return giver ? giver->GetExposableWidget()->AsInput() : nullptr;
}

OndrelOutput* OndrelPatch::FaceOutputAt(int64_t index) const
{
    OndrelNode* giver = _nodes.NthOfClass(FaceOutputs, size_t(uint64_t(index)));
    return giver ? giver->GetExposableWidget()->AsOutput() : nullptr;
}

// Counts in list order, matching FaceInputAt; -1 if the port is not a face here.
int OndrelPatch::IndexOfFaceInput(const OndrelInput* port) const
{
    auto giver = _facePortGivers.find(port);
    return giver == _facePortGivers.end() ? -1 : int(_nodes.NumberInClass(giver->second, FaceInputs));
}

int OndrelPatch::IndexOfFaceOutput(const OndrelOutput* port) const
{
    auto giver = _facePortGivers.find(port);
    return giver == _facePortGivers.end() ? -1 : int(_nodes.NumberInClass(giver->second, FaceOutputs));
}

// The selection holds ids, not pointers.
void OndrelPatch::Select(OndrelNode* node) { _selection.insert(node->GetID()); }
void OndrelPatch::Deselect(OndrelNode* node) { _selection.erase(node->GetID()); }
bool OndrelPatch::IsSelected(OndrelNode* node) const { return _selection.count(node->GetID()) != 0; }

void OndrelPatch::ToggleSelection(OndrelNode* node)
{
    if (IsSelected(node))
        Deselect(node);
    else
        Select(node);
}

std::vector<OndrelNode*> OndrelPatch::GetSelectedNodes() const
{
    // Node order, not hash order: copies, pastes and groups come out the same every run.
    std::vector<OndrelNode*> selected;
    for (OndrelNode* node : GetNodes())
        if (_selection.count(node->GetID()))
            selected.push_back(node);
    return selected;
}

namespace {

// Joins the corners of each node's bounds onto a default Box.
Box BoundsOf(std::span<OndrelNode* const> nodes)
{
    Box box;
    for (OndrelNode* node : nodes) {
        Box b = node->GetBounds();
        box.Add(b.min);
        box.Add(b.max);
    }
    return box;
}

} // namespace

Box OndrelPatch::GetSelectionBounds() const { return BoundsOf(GetSelectedNodes()); }
Box OndrelPatch::GetContentBounds() const { return BoundsOf(GetNodes()); }

// Iterates the selected nodes copied before any deletion.
void OndrelPatch::DeleteSelection()
{
    for (OndrelNode* node : GetSelectedNodes())
        node->Delete();
    // Ids of nodes that no longer exist have no business in the selection.
    _selection.clear();
    _editor->SetNeedsCompile();
}

void OndrelPatch::SetZoom(float zoom, bool animate)
{
    // Zoom divides positions: keep it finite and above a positive floor, whatever a
    // document or a request holds.
    if (std::isnan(zoom))
        return;
    // NaN is refused above; an infinite zoom is clamped into the range.
    zoom = std::clamp(zoom, MinimumZoom, MaximumZoom);
    _zoom = zoom;
    // Without animation the shown zoom jumps to the target; otherwise Animate eases toward it.
    if (!animate)
        _displayZoom = zoom;
}

void OndrelPatch::SetDisplayZoom(float zoom)
{
    if (!std::isnan(zoom))
        _displayZoom = std::clamp(zoom, MinimumZoom, MaximumZoom);
}

void OndrelPatch::SetPan(Vec2 pan, bool animate)
{
    // Refuses the whole pan if either part is not finite.
    if (!std::isfinite(pan.x) || !std::isfinite(pan.y))
        return;
    _pan = pan;
    if (!animate)
        _displayPan = pan;
}

void OndrelPatch::Animate()
{
    // Each call covers 10% of the remaining distance. For example, zoom moving from 1 to 2 shows
    // 1.1, then 1.19.
    _displayPan = _pan * 0.1f + _displayPan * 0.9f;
    _displayZoom = float((1 - 0.9) * double(_zoom) + 0.9 * double(_displayZoom));
    for (OndrelNode* node : GetNodes())
        node->Animate();
}

bool OndrelPatch::ProcessEvent(Event& event)
{
    Event local = event;
    // Inverse of the draw transform, using the target zoom and pan. With zoom 2, pan (10,0) and
    // screen point (100,50), the patch point is (40,25).
    local.position = event.position * float(1.0 / double(_zoom)) - _pan;
    local.origin = Vec2(0, 0);
    // A node may delete nodes while handling the event, even the one holding this patch:
    // offer to the list as it was, passing over the nodes gone, and stop if this patch went.
    const WeakPtr<OndrelCommandTarget> patch(this);
    const auto nodes = GetNodes();
    const auto stillThere = [&](OndrelNode* node) { return patch.IsValid() && _nodes.StillHolds(nodes, node); };
    // Stops if a node took the event, or if handling it destroyed this patch.
    if (EventRouting::OfferTopDown(nodes, local, stillThere) || !patch.IsValid())
        return true;
    Assert(local.editor);
    if (local.Is(EventType::MouseDown) && local.button == RightButton) {
        local.editor->ShowCreateNodeMenu();
        return true;
    }
    // Zooms to fit, then still lets the lasso see the press.
    if (local.Is(EventType::MouseDown) && local.doubleClick)
        local.editor->ZoomToFit();
    if (!_lasso.ProcessEvent(local))
        return false;
    // Every event except the release reselects each node by lasso overlap, so the selection
    // follows the lasso while it moves and stays as it is on release.
    if (!local.Is(EventType::MouseUp)) {
        for (OndrelNode* node : GetNodes()) {
            if (_lasso.Intersects(node->GetBounds()))
                Select(node);
            else
                Deselect(node);
        }
    }
    return true;
}

void OndrelPatch::ProcessMidi(const MidiEvent& event)
{
    for (OndrelNode* node : GetNodes())
        node->ProcessMidi(event);
}

void OndrelPatch::Draw(DrawContext& vg, const Box& view)
{
    if (_nodes.IsEmpty()) {
        // The hint is drawn before the transform, centred in screen space.
        PortDrawing::UprightText(vg, (view.min + view.max) * 0.5f, 12, TextAlign::Center | TextAlign::Middle,
                                 RGBA(255, 255, 255), "Empty patch. Secondary-click to create a node.");
    }
    // The view rectangle in patch coordinates.
    Box visible(view.min / _displayZoom - _displayPan, view.max / _displayZoom - _displayPan);
    vg.Save();
    vg.Translate(_displayZoom * _displayPan.x, _displayZoom * _displayPan.y);
    vg.Scale(_displayZoom, _displayZoom);
    const auto nodes = GetNodes();
    // Three passes, so every wire lies under every node body and port.
    for (OndrelNode* node : nodes)
        node->DrawUnderlay(vg);
    for (OndrelNode* node : nodes)
        node->DrawWires(vg, visible, _zoom);
    DrawInfo info;
    info.view = visible;
    info.zoom = _displayZoom;
    for (OndrelNode* node : nodes)
        node->Draw(vg, info);
    _lasso.Draw(vg);
    vg.Restore();
}

// The nearest input over all nodes; on equal distance the earlier node wins.
OndrelInput* OndrelPatch::FindInputAt(Vec2 point) const
{
    OndrelInput* best = nullptr;
    float bestDistance = FLT_MAX;
    for (OndrelNode* node : GetNodes()) {
        float distance = FLT_MAX;
        OndrelInput* input = node->FindInputAt(point, distance);
        if (input && distance < bestDistance) {
            best = input;
            bestDistance = distance;
        }
    }
    return best;
}

void OndrelPatch::UpdateInputHover(Vec2 point)
{
    for (OndrelNode* node : GetNodes())
        for (OndrelInput* input : node->GetInputs())
            input->UpdateHover(point - node->GetPosition());
}

void OndrelPatch::ResetInputHover()
{
    for (OndrelNode* node : GetNodes())
        for (OndrelInput* input : node->GetInputs())
            input->ResetHover();
}

void OndrelPatch::Archive(rapidjson::Value& object, JsonAllocator& allocator)
{
    object.SetObject();
    object.AddMember("id", JsonText(_id, allocator), allocator);
    object.AddMember("pan", Vec2ToJson(_pan, allocator), allocator);
    // Saves the target zoom and pan, not the eased ones.
    object.AddMember("zoom", double(_zoom), allocator);
    ArchiveNodesAndWires(object, allocator, GetNodes());
}

// Writes each node first, then each node's wires, into two separate arrays of the object.
void OndrelPatch::ArchiveNodesAndWires(rapidjson::Value& object, JsonAllocator& allocator,
                                       std::span<OndrelNode* const> nodes)
{
    if (!object.IsObject())
        object.SetObject();
    rapidjson::Value nodeArray(rapidjson::kArrayType);
    rapidjson::Value wireArray(rapidjson::kArrayType);
    for (OndrelNode* node : nodes) {
        rapidjson::Value archive(rapidjson::kObjectType);
        node->Archive(archive, allocator);
        nodeArray.PushBack(archive, allocator);
    }
    for (OndrelNode* node : nodes)
        node->ArchiveWires(wireArray, allocator);
    object.AddMember("nodes", nodeArray, allocator);
    object.AddMember("wires", wireArray, allocator);
}

void OndrelPatch::UnArchive(const JsonReader& object)
{
    if (!object.IsObject())
        return;
    // Takes the stored id only if no patch in the editor already has it.
    if (std::optional<UUID> id = object.Member("id").As<UUID>())
        if (!_editor->FindPatch(*id))
            SetID(*id);
    if (object.Has("pan")) {
        Vec2 pan;
        Vec2FromJson(object.Member("pan"), pan);
        SetPan(pan, false);
    }
    if (std::optional<float> zoom = ReadOwnKey<float>(object, "zoom"))
        SetZoom(*zoom, false);
    // Nodes of kinds this build lacks: they and their wires are left out, and the editor
    // notes that a save would lose them.
    std::unordered_set<UUID, UUIDHash> leftOut;
    JsonReader nodes = object.Member("nodes");
    // All nodes are read before any wire, so a wire can find both of its ends.
    for (JsonReader node : nodes) {
        std::string unknownKind;
        if (std::unique_ptr<OndrelNode> made = UnArchiveNode(node, &unknownKind)) {
            AddNode(std::move(made));
        } else if (!unknownKind.empty()) {
            _editor->NoteLeftOutNode(unknownKind);
            if (std::optional<UUID> id = node.Member("id").As<UUID>())
                leftOut.insert(*id);
        }
    }
    JsonReader wires = object.Member("wires");
    for (JsonReader wire : wires) {
        std::optional<UUID> from = wire.Member("from").As<UUID>();
        std::optional<UUID> to = wire.Member("to").As<UUID>();
        if (!wire.IsObject() || !wire.Has("from") || !wire.Has("to")) {
            Warn("Warning: malformed wire skipped");
            continue;
        }
        // Checked before looking up the ends, so a wire to a left-out node is counted rather than
        // warned about.
        if ((from && leftOut.count(*from)) || (to && leftOut.count(*to))) {
            _editor->NoteLeftOutWire();
            continue;
        }
        // Ends that are missing or belong to another patch are dropped quietly; bad indices are
        // warned about.
        OndrelNode* source = from ? _editor->FindNode(*from) : nullptr;
        if (!source || source->GetPatch() != this)
            continue;
        std::optional<int32_t> outputIndex = wire.Member("output").As<int32_t>();
        OndrelOutput* output = outputIndex ? source->OutputAt(*outputIndex) : nullptr;
        if (!output) {
            Warn("Warning: bad output index: %. (% outputs)", CutForConsole(JsonToText(wire.Member("output"))),
                 source->GetOutputs().size());
            continue;
        }
        OndrelNode* target = to ? _editor->FindNode(*to) : nullptr;
        if (!target || target->GetPatch() != this)
            continue;
        std::optional<int64_t> inputIndex = wire.Member("input").As<int64_t>();
        if (OndrelInput* input = inputIndex ? target->InputAt(*inputIndex) : nullptr)
            input->Connect(output, false);
    }
}

// Compact JSON of the selected nodes and the wires they archive.
std::string OndrelPatch::CopySelection()
{
    rapidjson::Document document(rapidjson::kObjectType);
    ArchiveNodesAndWires(document, document.GetAllocator(), GetSelectedNodes());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return buffer.GetString();
}

bool OndrelPatch::PasteText(const std::string& text, std::optional<Vec2> point, UUIDMap* ids)
{
    // Empty text is refused without a warning.
    if (text.empty())
        return false;
    rapidjson::Document document;
    if (!ParseJson(document, text) || !document.IsObject()) {
        Print("Warning: pasted text is not a patch");
        return false;
    }
    return InsertArchive(document, document.GetAllocator(), point, ids);
}

namespace {

// Checks the whole object first, so a refused one leaves the map and the patch alone.
bool IsPatchObject(const rapidjson::Value& patch)
{
    JsonReader in(patch);
    if (!in.IsObject() || !in.Member("nodes").IsArray() || !in.Member("wires").IsArray())
        return false;
    // Recurses into the sub-patch of each node of type "Patch", so nested levels are checked too.
    for (JsonReader node : in.Member("nodes")) {
        if (!node.IsObject() || !node.Member("id").As<UUID>())
            return false;
        if (node.Member("type").As<std::string>() == "Patch" && node.Has("subPatch") &&
            !IsPatchObject(*node.Member("subPatch").GetValue()))
            return false;
    }
    for (JsonReader wire : in.Member("wires"))
        if (!wire.IsObject() || !wire.Member("from").As<UUID>() || !wire.Member("to").As<UUID>())
            return false;
    return true;
}

void Remap(rapidjson::Value& patch, JsonAllocator& allocator, UUIDMap& ids)
{
    // Dereferences ids without a check, so it must run only after IsPatchObject has passed. Every
    // node gets a fresh id, and the old-to-fresh pair goes into the shared map, including those of
    // nested levels.
    for (auto& node : patch["nodes"].GetArray()) {
        UUID old = *JsonReader(node["id"]).As<UUID>();
        UUID fresh = NewUUID();
        ids[old] = fresh;
        node["id"] = JsonText(fresh, allocator);
        if (JsonReader(node).Member("type").As<std::string>() == "Patch" && node.HasMember("subPatch"))
            Remap(node["subPatch"], allocator, ids);
    }
    // A wire end not in the map keeps its old id, so on paste it can join a node of that id
    // already in the target patch.
    for (auto& wire : patch["wires"].GetArray())
        for (const char* end : {"from", "to"}) {
            auto found = ids.find(*JsonReader(wire[end]).As<UUID>());
            if (found != ids.end())
                wire[end] = JsonText(found->second, allocator);
        }
}

} // namespace

bool _RemapUUIDs(rapidjson::Value& patch, JsonAllocator& allocator, UUIDMap& ids)
{
    // Nothing is changed unless the whole object passes, so the caller's map stays untouched on
    // refusal.
    if (!IsPatchObject(patch))
        return false;
    Remap(patch, allocator, ids);
    return true;
}

bool OndrelPatch::InsertArchive(rapidjson::Value& patch, JsonAllocator& allocator, std::optional<Vec2> point,
                                UUIDMap* ids)
{
    // Nodes and wires only: the target keeps its own id, pan and zoom, which a pasted or
    // inserted text would otherwise change without a record.
    const WarningBound bound;
    if (patch.IsObject())
        for (const char* key : {"id", "pan", "zoom"})
            patch.RemoveMember(key);
    // The caller's map, when given, collects the old-to-fresh ids; GroupSelection needs them.
    UUIDMap local;
    if (!_RemapUUIDs(patch, allocator, ids ? *ids : local)) {
        Print("Warning: refused a malformed patch");
        return false;
    }
    const size_t first = _nodes.Size();
    UnArchive(JsonReader(patch));
    ClearSelection();
    // The read nodes went last.
    const auto nodes = GetNodes();
    // The nodes of this level only; nested nodes belong to their sub-patches.
    const auto added = nodes.subspan(first);
    // Without a point, pasted nodes land 40 units down and right of the originals.
    Vec2 offset(40, 40);
    if (point) {
        Box box;
        for (OndrelNode* node : added)
            box.Add(node->GetPosition());
        // The centre in double: two positions near the float limit overflow their sum.
        if (!box.IsEmpty())
            offset = Vec2(float(double(point->x) - (double(box.min.x) + double(box.max.x)) * 0.5),
                          float(double(point->y) - (double(box.min.y) + double(box.max.y)) * 0.5));
    }
    // The pasted nodes become the whole selection.
    for (OndrelNode* node : added) {
        node->SetPositionNow(node->GetPosition() + offset);
        Select(node);
    }
    return true;
}

// Copies the selection into a new "Patch" node placed at its centre, keeping the id map from the
// paste. Each input fed from outside gets an "Input" node in the sub-patch. The outside source is
// wired to that node's face input, and its "output" is wired to the copy's matching input. Each
// output read outside gets an "Output" node whose face output takes over its readers. The
// originals are deleted last, after their wires have been read.
void OndrelPatch::GroupSelection()
{
    std::vector<OndrelNode*> selected = GetSelectedNodes();
    if (selected.empty())
        return;
    std::string text = CopySelection();
    OndrelNode* group = CreateNode("Patch", NewUUID());
    if (!group)
        return;
    OndrelPatch* sub = _editor->FindSubPatch(group);
    if (!sub)
        return;
    Box bounds = GetSelectionBounds();
    group->SetPositionNow((bounds.min + bounds.max) * 0.5f);
    UUIDMap ids;
    sub->PasteText(text, std::nullopt, &ids);
    auto copyOf = [&](OndrelNode* node) -> OndrelNode* {
        auto found = ids.find(node->GetID());
        return found == ids.end() ? nullptr : _editor->FindNode(found->second);
    };
    float y = 20;
    // Inputs fed from inside the selection were copied by the paste and are skipped. Each
    // outside-fed input gets its own inlet, even when two share one source.
    for (OndrelNode* node : selected) {
        std::vector<OndrelInput*> inputs = node->GetInputs();
        for (size_t k = 0; k < inputs.size(); ++k) {
            OndrelOutput* source = inputs[k]->GetConnection();
            if (!source || IsSelected(source->GetNode()))
                continue;
            OndrelNode* inlet = sub->CreateNode("Input", NewUUID());
            OndrelNode* copy = copyOf(node);
            if (!inlet || !copy)
                continue;
            // Face ports are stacked 30 units apart from y = 20: inputs at x 0, outputs at x 100.
            inlet->SetExposedPosition(Vec2(0, y));
            y += 30;
            if (OndrelWidget* face = inlet->GetExposableWidget())
                if (OndrelInput* faceInput = face->AsInput())
                    faceInput->Connect(source, true);
            std::vector<OndrelInput*> copyInputs = copy->GetInputs();
            if (k < copyInputs.size()) {
                copyInputs[k]->Connect(inlet->FindOutput("output"), true);
                // Places the inlet 140 units left and 20 up of the copied input, in the sub-patch.
                inlet->SetPosition(copyInputs[k]->GetPosition() + copy->GetPosition() + Vec2(-140, -20));
            }
            inlet->SetName(inputs[k]->GetName());
        }
    }
    std::vector<OndrelOutput*> leaving;
    for (OndrelNode* node : selected)
        for (OndrelOutput* output : node->GetOutputs())
            for (OndrelInput* input : output->GetConnections())
                if (!IsSelected(input->GetNode())) {
                    // One entry per output, however many outside readers it has.
                    leaving.push_back(output);
                    break;
                }
    y = 20;
    for (OndrelOutput* output : leaving) {
        OndrelNode* node = output->GetNode();
        int k = node->IndexOfOutput(output);
        // Taken before rewiring; all of these readers move to the one face output.
        std::vector<OndrelInput*> readers = output->GetConnections();
        OndrelNode* outlet = sub->CreateNode("Output", NewUUID());
        OndrelNode* copy = copyOf(node);
        if (!outlet || !copy)
            continue;
        outlet->SetExposedPosition(Vec2(100, y));
        y += 30;
        if (OndrelWidget* face = outlet->GetExposableWidget())
            if (OndrelOutput* faceOutput = face->AsOutput())
                for (OndrelInput* reader : readers)
                    reader->Connect(faceOutput, true);
        std::vector<OndrelOutput*> copyOutputs = copy->GetOutputs();
        if (k >= 0 && size_t(k) < copyOutputs.size()) {
            if (OndrelInput* in = outlet->FindInput("input"))
                in->Connect(copyOutputs[size_t(k)], true);
            float w = node->GetBounds().GetSize().x;
            // Places the outlet right of the copy by the original node's width plus 40.
            outlet->SetPosition(copyOutputs[size_t(k)]->GetPosition() + copy->GetPosition() + Vec2(w + 40, -20));
        }
        outlet->SetName(output->GetName());
    }
    DeleteSelection();
}
