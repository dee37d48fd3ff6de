#include "ondrel/OndrelEditor.h"

#include "audio2/SgPatch.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelPatch.h"
#include "util/Assert.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <ctime>

OndrelEditor::OndrelEditor(std::string transcript)
    : _enginePatch(std::make_shared<SgPatch>())
    , _transcript(std::move(transcript))
{
    _rootPatch = std::make_unique<OndrelPatch>(this);
    _patchStack.push_back(_rootPatch.get());
}

OndrelEditor::~OndrelEditor()
{
    _patchStack.clear();
    _rootPatch.reset();
}

std::shared_ptr<OndrelEditor> MakeEditor(const std::string& transcript)
{
    return std::make_shared<OndrelEditor>(transcript);
}

void OndrelEditor::AddNode(OndrelNode* node)
{
    Assert(_nodesByID.count(node->GetID()) == 0);
    _nodesByID[node->GetID()] = node;
}

void OndrelEditor::RemoveNode(OndrelNode* node)
{
    auto iter = _nodesByID.find(node->GetID());
    Assert(iter != _nodesByID.end());
    Assert(iter->second == node);
    _nodesByID.erase(iter);
}

OndrelNode* OndrelEditor::FindNode(const UUID& id) const
{
    auto found = _nodesByID.find(id);
    return found == _nodesByID.end() ? nullptr : found->second;
}

void OndrelEditor::AddPatch(OndrelPatch* patch)
{
    Assert(_patchesByID.count(patch->GetID()) == 0);
    _patchesByID[patch->GetID()] = patch;
}

void OndrelEditor::RemovePatch(OndrelPatch* patch)
{
    auto iter = _patchesByID.find(patch->GetID());
    Assert(iter != _patchesByID.end());
    Assert(iter->second == patch);
    _patchesByID.erase(iter);
    // A sub-patch removed by undo may be open: show the deepest patch that still lives.
    while (_patchStack.size() > 1) {
        auto open = std::find(_patchStack.begin(), _patchStack.end(), patch);
        if (open == _patchStack.end())
            break;
        _patchStack.erase(open, _patchStack.end());
    }
}

OndrelPatch* OndrelEditor::FindPatch(const UUID& id) const
{
    auto found = _patchesByID.find(id);
    return found == _patchesByID.end() ? nullptr : found->second;
}

OndrelPatch* OndrelEditor::FindSubPatch(OndrelNode* node) const
{
    for (const auto& [id, patch] : _patchesByID)
        if (patch->GetParent() == node)
            return patch;
    return nullptr;
}

void OndrelEditor::EnterPatch(OndrelPatch* patch) { _patchStack.push_back(patch); }

bool OndrelEditor::ExitPatch()
{
    if (_patchStack.size() <= 1)
        return false;
    _patchStack.pop_back();
    return true;
}

void OndrelEditor::SetSize(int width, int height)
{
    _width = width;
    _height = height;
}

float OndrelEditor::GetZoom() const { return GetCurrentPatch()->GetZoom(); }

float OndrelEditor::MinZoom() const
{
    Box content = GetCurrentPatch()->GetContentBounds();
    if (content.IsEmpty())
        return 0;
    float view = Vec2(float(_width), float(_height)).GetLength();
    float diagonal = content.GetSize().GetLength();
    return diagonal > 0 ? view / (4 * diagonal) : 0;
}

void OndrelEditor::SetZoom(float zoom)
{
    float min = MinZoom();
    GetCurrentPatch()->SetZoom(zoom < min ? min : std::min(zoom, 4.0f), true);
    if (_listener)
        _listener->Changed();
}

void OndrelEditor::ZoomToFit()
{
    OndrelPatch* patch = GetCurrentPatch();
    if (patch->IsEmpty())
        return;
    Box content = patch->GetContentBounds();
    Vec2 size = content.GetSize();
    if (!(size.x > 0) || !(size.y > 0))
        return;
    // The set values only: the view eases there. Not clamped.
    float ratio = std::min(float(_width) / size.x, float(_height) / size.y);
    patch->SetPan((content.min + content.max) * -0.5f, true);
    patch->SetZoom(float(0.9 * double(ratio)), true);
}

Vec2 OndrelEditor::ViewToPatch(Vec2 point) const
{
    OndrelPatch* patch = GetCurrentPatch();
    Vec2 half(float(_width * 0.5), float(_height * 0.5));
    return (point - half) / patch->GetZoom() - patch->GetPan();
}

void OndrelEditor::SetAutoZoom(bool on)
{
    _autoZoom = on;
    _autoZoomLimit = GetCurrentPatch()->GetZoom();
}

void OndrelEditor::ProcessEvent(const Event& input)
{
    Event event = input;
    event.editor = this;
    event.position = Vec2(input.position.x - float(_width * 0.5), input.position.y - float(_height * 0.5));
    event.viewPosition = event.position;
    _pointer = event.position;
    if (event.Is(EventType::MouseWheel))
        return;
    bool pressed = event.Is(EventType::MouseDown);
    if (OndrelWidget* target = _eventTarget.GetClaimant()) {
        OndrelPatch* patch = GetCurrentPatch();
        Event claimed = event;
        claimed.position = event.position * float(1.0 / double(patch->GetZoom())) - patch->GetPan();
        claimed.origin = Vec2(0, 0);
        target->ProcessEvent(claimed);
    } else {
        _autoZoom = false;
        _autoZoomLimit = GetCurrentPatch()->GetZoom();
        GetCurrentPatch()->ProcessEvent(event);
    }
    // A press that leaves a widget holding the pointer starts a gesture: the event that
    // ends it commits, so the gesture is one undo step.
    if (event.Is(EventType::MouseDrag) || (pressed && _eventTarget.GetClaimant()))
        return;
    Commit();
}

void OndrelEditor::Commit()
{
    if (_undoStack.Commit() && _listener)
        _listener->Changed();
}

void OndrelEditor::ProcessMidi(const MidiEvent& event)
{
    if (event.type == MidiEvent::CC) {
        _lastControllerTime = long(std::clock() * 1000 / CLOCKS_PER_SEC);
        if (!_controllerBurst) {
            _controllerBurst = true;
            MidiEvent begin;
            begin.type = MidiEvent::BeginCC;
            GetCurrentPatch()->ProcessMidi(begin);
        }
    }
    GetCurrentPatch()->ProcessMidi(event);
}

void OndrelEditor::Update()
{
    if (_needsCompile) {
        _enginePatch->Compile();
        _needsCompile = false;
    }
    _enginePatch->CollectProfile();
    GetCurrentPatch()->Animate();
    long now = long(std::clock() * 1000 / CLOCKS_PER_SEC);
    if (_controllerBurst && (now - _lastControllerTime) / 1000.0 > 1) {
        MidiEvent end;
        end.type = MidiEvent::EndCC;
        GetCurrentPatch()->ProcessMidi(end);
        _controllerBurst = false;
        _undoStack.Commit();
    }
}

void OndrelEditor::ShowMenu(OndrelCommandTarget* target, const Box& box, const std::vector<std::string>& items)
{
    _menuTarget.Set(target);
    OndrelPatch* patch = GetCurrentPatch();
    Vec2 half(float(_width * 0.5), float(_height * 0.5));
    auto toView = [&](Vec2 p) { return (p + patch->GetPan()) * patch->GetZoom() + half; };
    if (_listener)
        _listener->ShowMenu(Box(toView(box.min), toView(box.max)), items);
}

void OndrelEditor::MenuCommand(const std::string& item) { _menuTarget.Perform(item, this); }

void OndrelEditor::CancelMenu()
{
    _menuTarget.Clear();
    if (_listener)
        _listener->CancelMenu();
}

void OndrelEditor::ShowCreateNodeMenu()
{
    if (_listener)
        _listener->ShowCreateNodeMenu(_pointer + Vec2(float(_width * 0.5), float(_height * 0.5)));
}

void OndrelEditor::ShowHelp(const std::string& type)
{
    if (_listener)
        _listener->ShowHelp(type);
}

void OndrelEditor::EditText(const std::string& title, const std::string& initial,
                            std::function<void(const std::string&)> callback)
{
    _textCallback = std::move(callback);
    if (_listener)
        _listener->ShowTextEntry(title, initial);
}

void OndrelEditor::EnterText(const std::string& text)
{
    if (!_textCallback)
        return;
    auto callback = std::move(_textCallback);
    _textCallback = nullptr;
    callback(text);
}

void OndrelEditor::Undo()
{
    _undoStack.Undo(this);
    if (_listener)
        _listener->Changed();
}

void OndrelEditor::Redo()
{
    _undoStack.Redo(this);
    if (_listener)
        _listener->Changed();
}

std::string& OndrelEditor::ClipboardText()
{
    static std::string text;
    return text;
}

UUID& OndrelEditor::ClipboardSource()
{
    static UUID source = NewUUID();
    return source;
}

void OndrelEditor::Copy()
{
    ClipboardText() = GetCurrentPatch()->CopySelection();
    ClipboardSource() = GetCurrentPatch()->GetID();
}

void OndrelEditor::Paste()
{
    OndrelPatch* patch = GetCurrentPatch();
    if (ClipboardSource() == patch->GetID())
        patch->PasteText(ClipboardText(), std::nullopt);
    else
        patch->PasteText(ClipboardText(), -patch->GetPan());
    Commit();
}

void OndrelEditor::DeleteSelection()
{
    GetCurrentPatch()->DeleteSelection();
    Commit();
}

OndrelNode* OndrelEditor::CreateNode(const std::string& type, Vec2 point)
{
    OndrelNode* node = GetCurrentPatch()->CreateNode(type, NewUUID());
    if (node) {
        node->SetPositionNow(ViewToPatch(point));
        _undoStack.Commit();
    }
    _enginePatch->Compile();
    _needsCompile = false;
    if (_listener)
        _listener->Changed();
    return node;
}

bool OndrelEditor::InsertPatchAt(const char* bytes, size_t count, Vec2 point)
{
    rapidjson::Document document;
    document.Parse(bytes, count);
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("patch"))
        return false;
    rapidjson::Value& patch = document["patch"];
    if (!patch.IsObject())
        return false;
    patch.RemoveMember("pan");
    patch.RemoveMember("zoom");
    patch.RemoveMember("id");
    if (!GetCurrentPatch()->InsertArchive(patch, document.GetAllocator(), ViewToPatch(point)))
        return false;
    Commit();
    return true;
}
