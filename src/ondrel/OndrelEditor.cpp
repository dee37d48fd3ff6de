/*
 * Runs the patch editor: it shifts window pointer events to centred view coordinates, sends them
 * to a widget that claims the pointer or to the open patch, handles panning and zoom, and commits
 * the undo stack when a gesture ends. It keeps registries of nodes and patches by id and a stack
 * of open patches whose top is the current one, emptied and rebuilt on load. Saving archives the
 * root patch, history and undo stack into one JSON document. Loading and inserting parse JSON,
 * collect what this build leaves out through _noting while the patch is read, and compile the
 * engine patch.
 */
#include "ondrel/OndrelEditor.h"

#include "audio2/SgPatch.h"
#include "draw/DrawContext.h"
#include "ondrel/JsonValues.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelPatch.h"
#include "util/Assert.h"
#include "util/Format.h"
#include "util/Warnings.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>

namespace EditorDetail {

class SteadyClock : public EditorClock {
public:
    double Seconds() override
    {
        // Seconds since the steady clock's epoch; only differences are used, as in Update's
        // one-second burst timeout.
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};

// The pretty writer's text, with every line indented deeper than `maxLevels` joined to
// the one before. A value nested far down (records keep what a document held) then
// comes out about as long as it was read, instead of costing four blanks per level on
// each of its lines; no document the editor builds itself nests that deep.
class ShallowIndentStream {
public:
    using Ch = char;
    // Four blanks per level, matching SetIndent(' ', 4) in Save; with IndentedLevels 40, lines of
    // up to 160 leading blanks keep their layout.
    ShallowIndentStream(rapidjson::StringBuffer& out, size_t maxLevels) : _out(out), _maxBlanks(4 * maxLevels) {}

    void Put(char c)
    {
        // The writer escapes line breaks inside strings: a raw one starts an indented line.
        if (_lineStart) {
            // Leading blanks are counted, not written, until the line's first other character
            // shows whether the line stands on its own.
            if (c == ' ') {
                ++_blanks;
                return;
            }
            // A line at most _maxBlanks deep gets its break and blanks back; a deeper one loses
            // both, so with the limit 160 a line with 164 blanks follows the previous line
            // directly.
            if (_blanks <= _maxBlanks) {
                _out.Put('\n');
                rapidjson::PutN(_out, ' ', _blanks);
            }
            _lineStart = false;
        }
        // A break only sets _lineStart and is written with the next line's indent, so a break
        // followed by nothing never reaches the buffer.
        if (c == '\n') {
            _lineStart = true;
            _blanks = 0;
            return;
        }
        _out.Put(c);
    }
    // Required by the writer's stream interface; Put already writes straight into the buffer.
    void Flush() {}

private:
    rapidjson::StringBuffer& _out;
    size_t _maxBlanks;
    size_t _blanks = 0;
    bool _lineStart = false;
};

// Sub-patches cost 3 levels each: ten of them nested, even inside a record, keep the
// plain layout.
constexpr size_t IndentedLevels = 40;

// What the document's top level holds that this build leaves out: a "version" it does
// not write (a number above its own in any form, or no number at all) and the keys it
// does not read.
LoadOmissions NoteTopLevelOmissions(const rapidjson::Value& document)
{
    LoadOmissions noted;
    // A string version is always noted as written; a value that is neither string nor number is
    // noted empty; a number only when above DocumentVersion, so if that were 3, 3.5 would be noted
    // as its JSON text while 3 or 2 would not.
    JsonReader version = JsonReader(document).Member("version");
    if (const rapidjson::Value* value = version.GetValue()) {
        if (value->IsString())
            noted.NoteVersion(std::string_view(value->GetString(), value->GetStringLength()));
        else if (!value->IsNumber())
            noted.NoteVersion("");
        else if (value->GetDouble() > double(OndrelEditor::DocumentVersion))
            noted.NoteVersion(JsonToText(version));
    }
    // The keys this build reads at top level; std::less<> lets a string_view be looked up without
    // building a string.
    static const std::set<std::string, std::less<>> readKeys = {"version", "author",  "tags",     "description",
                                                                "patch",   "history", "undoStack"};
    // GetObject needs an object: both callers check IsObject before calling.
    for (const auto& member : document.GetObject())
        if (std::string_view key(member.name.GetString(), member.name.GetStringLength()); !readKeys.count(key))
            noted.NoteKey(key);
    return noted;
}

} // namespace EditorDetail

OndrelEditor::OndrelEditor(std::string transcript)
    : _enginePatch(std::make_shared<SgPatch>())
    , _clock(std::make_shared<EditorDetail::SteadyClock>())
    , _transcript(std::move(transcript))
{
    // The root patch is made with this editor and becomes the one entry of the open-patch stack;
    // ExitPatch never pops below one entry.
    _rootPatch = std::make_unique<OndrelPatch>(this);
    _patchStack.push_back(_rootPatch.get());
    // The state at construction counts as saved.
    _savedState = _stateManager.GetCurrentState();
}

OndrelEditor::~OndrelEditor()
{
    // The stack holds raw patch pointers, so it is emptied before the root patch is destroyed.
    _patchStack.clear();
    _rootPatch.reset();
}

std::shared_ptr<OndrelEditor> MakeEditor(const std::string& transcript)
{
    return std::make_shared<OndrelEditor>(transcript);
}

bool OndrelEditor::AddNode(OndrelNode* node)
{
    // A second node under one id would break every record that names it.
    if (!_nodesByID.try_emplace(node->GetID(), node).second) {
        Warn("Warning: node % already exists", node->GetID());
        return false;
    }
    return true;
}

void OndrelEditor::RemoveNode(OndrelNode* node)
{
    auto iter = _nodesByID.find(node->GetID());
    // Removing a node that was never added, or one whose id maps to another node, fails these
    // checks.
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
    // A scan over every registered patch; the first whose parent is the node is returned.
    for (const auto& [id, patch] : _patchesByID)
        if (patch->GetParent() == node)
            return patch;
    return nullptr;
}

void OndrelEditor::EnterPatch(OndrelPatch* patch) { _patchStack.push_back(patch); }

bool OndrelEditor::ExitPatch()
{
    // Exiting at the top level changes nothing and returns false.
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
    // Example: an 800 by 600 view has diagonal 1000; content 500 wide and 0 tall has diagonal 500,
    // so the floor is 1000 / 2000 = 0.5, where the content's diagonal spans a quarter of the
    // view's.
    if (content.IsEmpty())
        return 0;
    float view = Vec2(float(_width), float(_height)).GetLength();
    float diagonal = content.GetSize().GetLength();
    // A point-sized or unbounded content sets no limit.
    return diagonal > 0 && std::isfinite(diagonal) ? view / (4 * diagonal) : 0;
}

float OndrelEditor::ClampZoom(float zoom) const
{
    float min = MinZoom();
    // The patch keeps its zoom finite and above its floor whatever comes out here.
    return zoom < min ? min : std::min(zoom, 4.0f);
}

void OndrelEditor::SetZoom(float zoom)
{
    // NaN is dropped here because it fails every comparison in ClampZoom and would pass through it
    // unchanged.
    if (std::isnan(zoom))
        return;
    GetCurrentPatch()->SetZoom(ClampZoom(zoom), true);
    if (_listener)
        _listener->Changed();
}

void OndrelEditor::ZoomAbout(Vec2 v, float zoom)
{
    if (!std::isfinite(zoom) || !std::isfinite(v.x) || !std::isfinite(v.y))
        return;
    OndrelPatch* patch = GetCurrentPatch();
    float z0 = patch->GetZoom();
    patch->SetZoom(ClampZoom(zoom), false);
    // Read back because the patch may adjust the zoom it was given.
    float d = patch->GetZoom();
    // The patch point under v stays under it.
    patch->SetPan(v / d - (v / z0 - patch->GetPan()), false);
}

Vec2 OndrelEditor::GetPan() const { return GetCurrentPatch()->GetPan(); }

void OndrelEditor::SetPan(Vec2 pan) { GetCurrentPatch()->SetPan(pan, false); }

void OndrelEditor::ZoomToFit()
{
    OndrelPatch* patch = GetCurrentPatch();
    if (patch->IsEmpty())
        return;
    Box content = patch->GetContentBounds();
    Vec2 size = content.GetSize();
    // The negated tests also return for NaN sizes; a point-sized or line-shaped content has no
    // fit.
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
    // Centre the point, divide by the zoom, subtract the pan; ShowMenu's toView undoes exactly
    // this.
    return (point - half) / patch->GetZoom() - patch->GetPan();
}

void OndrelEditor::SetAutoZoom(bool on)
{
    _autoZoom = on;
    // The zoom when edge zoom starts is the ceiling it climbs back to inside the margin.
    _autoZoomLimit = GetCurrentPatch()->GetZoom();
    _movedSincePress = false;
}

void OndrelEditor::ProcessEvent(const Event& input)
{
    Event event = input;
    event.editor = this;
    // Moves the origin to the view centre; wheel zoom, panning and edge zoom all work in these
    // centred coordinates.
    event.position = Vec2(input.position.x - float(_width * 0.5), input.position.y - float(_height * 0.5));
    event.viewPosition = event.position;
    _pointer = event.position;
    if (event.Is(EventType::MouseWheel)) {
        float r = event.wheelRotation, z = GetZoom();
        if (std::isfinite(r))
            ZoomAbout(_pointer, r > 0 ? (1 + r / 10) * z : z / (1 - r / 10));
        // Wheel events neither reach the patch nor commit.
        return;
    }
    // While a pan is under way every event goes to it, so a gesture started with the middle button
    // or Alt stays a pan until release.
    if (_panning) {
        _PanEvent(event);
        return;
    }
    if (event.Is(EventType::MouseDrag))
        _movedSincePress = true;
    bool pressed = event.Is(EventType::MouseDown);
    bool pressOrRelease = pressed || event.Is(EventType::MouseUp);
    // Only a press or release picks panning; a drag with Alt held and no pan under way goes to the
    // claimant or the patch.
    if (pressOrRelease && (event.button == MiddleButton || (event.modifiers & AltModifier))) {
        _PanEvent(event);
    } else if (OndrelWidget* target = _eventTarget.GetClaimant()) {
        OndrelPatch* patch = GetCurrentPatch();
        Event claimed = event;
        // The claimant gets the pointer in patch coordinates with a zero origin, the same formula
        // as ViewToPatch after the centring above.
        claimed.position = event.position * float(1.0 / double(patch->GetZoom())) - patch->GetPan();
        claimed.origin = Vec2(0, 0);
        target->ProcessEvent(claimed);
    } else {
        // Each event the patch handles directly ends edge zoom and makes the current zoom its
        // ceiling.
        _autoZoom = false;
        _autoZoomLimit = GetCurrentPatch()->GetZoom();
        GetCurrentPatch()->ProcessEvent(event);
    }
    // A press that leaves a widget holding the pointer starts a gesture: the event that
    // ends it commits, so the gesture is one undo step.
    if (event.Is(EventType::MouseDrag) || (pressed && _eventTarget.GetClaimant()))
        return;
    // Moves, releases and presses that leave no claimant commit here; Commit tells the listener
    // only when the undo stack reports a new step.
    Commit();
}

void OndrelEditor::_PanEvent(const Event& event)
{
    OndrelPatch* patch = GetCurrentPatch();
    if (event.Is(EventType::MouseDown)) {
        // A double press with the pan button fits the content before the pan starts.
        if (event.doubleClick)
            ZoomToFit();
        _panning = true;
        _panStartPan = patch->GetPan();
        _panStartPointer = event.viewPosition;
    } else if (event.Is(EventType::MouseDrag) && _panning) {
        // The pan follows the pointer's view movement over the zoom: 20 pixels at zoom 2 move it
        // by 10 patch units.
        patch->SetPan(_panStartPan + (event.viewPosition - _panStartPointer) * float(1.0 / double(patch->GetZoom())),
                      false);
    } else if (event.Is(EventType::MouseUp)) {
        // A click without movement clears the selection.
        if (_panning && (event.viewPosition - _panStartPointer).GetLength() < 10)
            patch->ClearSelection();
        _panning = false;
    }
}

void OndrelEditor::Commit()
{
    if (_undoStack.Commit() && _listener)
        _listener->Changed();
}

void OndrelEditor::ProcessMidi(const MidiEvent& event)
{
    if (event.type == MidiEvent::CC) {
        _lastControllerTime = _clock->Seconds();
        // The first controller change of a burst sends BeginCC to the patch ahead of the change;
        // Update sends EndCC after a second of quiet.
        if (!_controllerBurst) {
            _controllerBurst = true;
            MidiEvent begin;
            begin.type = MidiEvent::BeginCC;
            GetCurrentPatch()->ProcessMidi(begin);
        }
    }
    // Every MIDI event goes to the current patch, whether or not it opened a burst.
    GetCurrentPatch()->ProcessMidi(event);
}

void OndrelEditor::Update()
{
    // At most one compile per update, however many changes asked for it.
    if (_needsCompile) {
        _enginePatch->Compile();
        _needsCompile = false;
    }
    _enginePatch->CollectProfile();
    GetCurrentPatch()->Animate();
    // More than one second without a controller record ends the burst: one undo step.
    if (_controllerBurst && _clock->Seconds() - _lastControllerTime > 1) {
        MidiEvent end;
        end.type = MidiEvent::EndCC;
        GetCurrentPatch()->ProcessMidi(end);
        _controllerBurst = false;
        // The stack is committed directly, so the listener is not told of this step.
        _undoStack.Commit();
    }
    // Only a drag zooms: a press held still, even at the edge, moves nothing.
    if (_autoZoom && _movedSincePress)
        _EdgeZoom();
}

void OndrelEditor::_EdgeZoom()
{
    OndrelPatch* patch = GetCurrentPatch();
    Vec2 p = _pointer;
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return;
    float zoom = patch->GetZoom();
    // Inside means more than 32 pixels from every edge in centred coordinates, with integer
    // halves: a width of 801 puts the left limit at -368.
    bool inside = -(_width / 2) + 32 < p.x && p.x < _width / 2 - 32 && -(_height / 2) + 32 < p.y &&
                  p.y < _height / 2 - 32;
    if (inside) {
        // Inside the margin the zoom grows by 1/0.99 per update but only up to the ceiling; at the
        // edge it shrinks by 1% per update, clamped.
        if (zoom < _autoZoomLimit)
            ZoomAbout(p, float(double(zoom) / 0.99));
    } else {
        patch->SetZoom(ClampZoom(zoom * 0.99f), false);
    }
    // The dragged node or wire end follows the pointer over the changed view.
    Event drag;
    drag.type = EventType::MouseDrag;
    // ProcessEvent subtracts the half size again, so the drag lands at _pointer; being a drag, it
    // does not commit.
    drag.position = p + Vec2(float(_width * 0.5), float(_height * 0.5));
    ProcessEvent(drag);
}

void OndrelEditor::Draw(DrawContext& vg, float pixelRatio)
{
    vg.BeginFrame(float(_width), float(_height), pixelRatio);
    vg.Save();
    // The origin goes to the view centre and y is flipped so that positive y points up.
    vg.Translate(float(_width / 2), float(_height / 2));
    vg.Scale(1, -1);
    float halfWidth = float(_width * 0.5), halfHeight = float(_height * 0.5);
    GetCurrentPatch()->Draw(vg, Box(Vec2(-halfWidth, -halfHeight), Vec2(halfWidth, halfHeight)));
    vg.Save();
    // The bottom-right corner inset by 10; the second flip undoes the first so the text is not
    // drawn mirrored.
    vg.Translate(float(_width / 2 - 10), float(10 - _height / 2));
    vg.Scale(1, -1);
    vg.SetFontSize(12);
    vg.SetFontFace("sans");
    vg.SetFillColour(LoadTextColour());
    vg.SetTextAlign(TextAlign::Right | TextAlign::Bottom);
    char text[32];
    // snprintf keeps the text within the 32-byte buffer; a load of 0.42 prints "CPU: 42%".
    std::snprintf(text, sizeof text, "CPU: %.0f%%", 100 * _enginePatch->GetLoad());
    vg.DrawText(0, -1, text);
    vg.Restore();
    vg.Restore();
    vg.EndFrame();
}

void OndrelEditor::ShowMenu(OndrelCommandTarget* target, const Box& box, const std::vector<std::string>& items)
{
    // The target gets the chosen item later through MenuCommand, until CancelMenu clears it.
    _menuTarget.Set(target);
    OndrelPatch* patch = GetCurrentPatch();
    Vec2 half(float(_width * 0.5), float(_height * 0.5));
    // The inverse of ViewToPatch, giving the listener component coordinates.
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
    // A callback runs at most once: it is moved out and the member cleared before the call, so a
    // callback that starts another EditText keeps the new one.
    if (!_textCallback)
        return;
    auto callback = std::move(_textCallback);
    _textCallback = nullptr;
    callback(text);
}

void OndrelEditor::Undo()
{
    // A step still waiting for the next pointer event (a menu or text edit) is its own.
    _undoStack.Commit();
    _undoStack.Undo(this);
    if (_listener)
        _listener->Changed();
}

void OndrelEditor::Redo()
{
    _undoStack.Commit();
    _undoStack.Redo(this);
    if (_listener)
        _listener->Changed();
}

std::string& OndrelEditor::ClipboardText()
{
    // A function-local static: one clipboard for every editor in the process.
    static std::string text;
    return text;
}

UUID& OndrelEditor::ClipboardSource()
{
    // Starts as a new id rather than any patch's, so a paste before any copy takes the positioned
    // branch.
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
    // Pasting into the patch the text came from passes no position; any other patch gets -pan, the
    // patch point that ViewToPatch maps the view centre to.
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
    // A null node still leads to the compile and the listener call below, but commits nothing.
    OndrelNode* node = GetCurrentPatch()->CreateNode(type, NewUUID());
    if (node) {
        node->SetPositionNow(ViewToPatch(point));
        _undoStack.Commit();
    }
    // Compiled now rather than at the next Update, so the pending flag is cleared.
    _enginePatch->Compile();
    _needsCompile = false;
    if (_listener)
        _listener->Changed();
    return node;
}

bool OndrelEditor::InsertPatchAt(const char* bytes, size_t count, Vec2 point, LoadOmissions* leftOut)
{
    rapidjson::Document document;
    const JsonParseResult parsed = ParseJson(document, bytes, count);
    // Every refusal returns false before anything is noted or the patch changed.
    if (!parsed || !document.IsObject() || !document.HasMember("patch"))
        return false;
    rapidjson::Value& patch = document["patch"];
    if (!patch.IsObject())
        return false;
    LoadOmissions noted = EditorDetail::NoteTopLevelOmissions(document);
    noted.replacedInvalidText = parsed.replacedInvalidText;
    // _noting points at the local record only while the patch is read; NoteLeftOutNode and
    // NoteLeftOutWire write into it and do nothing at other times.
    _noting = &noted;
    const bool inserted = GetCurrentPatch()->InsertArchive(patch, document.GetAllocator(), ViewToPatch(point));
    _noting = nullptr;
    if (!inserted)
        return false;
    Commit();
    // The caller's record is filled only on success.
    if (leftOut)
        *leftOut = std::move(noted);
    return true;
}

void OndrelEditor::Archive(rapidjson::Value& document, JsonAllocator& allocator)
{
    document.SetObject();
    // An empty author, tag list or description is left out; _Load reads absent ones as empty.
    document.AddMember("version", DocumentVersion, allocator);
    if (!_author.empty())
        document.AddMember("author", JsonText(_author, allocator), allocator);
    if (!_tags.empty()) {
        rapidjson::Value tags(rapidjson::kArrayType);
        for (const std::string& tag : _tags)
            tags.PushBack(JsonText(tag, allocator), allocator);
        document.AddMember("tags", tags, allocator);
    }
    if (!_description.empty())
        document.AddMember("description", JsonText(_description, allocator), allocator);
    rapidjson::Value patch;
    GetRootPatch()->Archive(patch, allocator);
    document.AddMember("patch", patch, allocator);
    rapidjson::Value history;
    _stateManager.Archive(history, allocator);
    document.AddMember("history", history, allocator);
    rapidjson::Value undoStack;
    _undoStack.Archive(undoStack, allocator);
    document.AddMember("undoStack", undoStack, allocator);
}

std::optional<std::vector<char>> OndrelEditor::Save()
{
    rapidjson::Document document;
    Archive(document, document.GetAllocator());
    rapidjson::StringBuffer buffer;
    EditorDetail::ShallowIndentStream stream(buffer, EditorDetail::IndentedLevels);
    rapidjson::PrettyWriter<EditorDetail::ShallowIndentStream> writer(stream);
    writer.SetIndent(' ', 4);
    // Wraps the writer so a document nested too deeply is refused; TooDeep then tells the two
    // failures apart.
    JsonDepthLimit<decltype(writer)> limit(writer);
    // The writer refuses NaN and infinity and leaves partial text behind.
    if (!document.Accept(limit) || !writer.IsComplete()) {
        Print(limit.TooDeep() ? "Error: the document is nested too deeply to be saved"
                              : "Error: the document could not be written");
        return std::nullopt;
    }
    // Copies the bytes without a terminating zero.
    return std::vector<char>(buffer.GetString(), buffer.GetString() + buffer.GetSize());
}

bool OndrelEditor::Load(const char* bytes, size_t count)
{
    rapidjson::Document document;
    const JsonParseResult parsed = ParseJson(document, bytes, count);
    if (!parsed) {
        // A parse failure returns before _Load, leaving the current model as it was.
        std::fprintf(stderr, "\nError(offset %u): %s\n", unsigned(parsed.offset), parsed.error.c_str());
        return false;
    }
    if (!_Load(document))
        return false;
    // Set after _Load, which assigns _omissions afresh from the document.
    _omissions.replacedInvalidText = parsed.replacedInvalidText;
    return true;
}

void OndrelEditor::NoteLeftOutNode(const std::string& kind)
{
    if (_noting)
        _noting->NoteKind(kind);
}

void OndrelEditor::NoteLeftOutWire()
{
    if (_noting)
        ++_noting->wires;
}

bool OndrelEditor::_Load(const rapidjson::Document& document)
{
    const WarningBound bound;
    // Everything that refuses the document is decided before the model is cleared;
    // past this point bad items are skipped one by one.
    if (!document.IsObject()) {
        Print("Document is not JSON object");
        return false;
    }
    JsonReader in(document);

    // Noted before the model is cleared; left-out nodes and wires are added while _noting points
    // here.
    _omissions = EditorDetail::NoteTopLevelOmissions(document);

    _patchStack.clear();
    _rootPatch.reset();
    // Drops every reference into the old tree (claimant, menu target, gestures, both stacks); the
    // asserts then require that destroying the root emptied both registries.
    _eventTarget.Claim(nullptr);
    _menuTarget.Clear();
    _panning = false;
    _autoZoom = false;
    _stateManager.Reset();
    _undoStack.Reset();
    Assert(_nodesByID.empty());
    Assert(_patchesByID.empty());
    _rootPatch = std::make_unique<OndrelPatch>(this);
    _patchStack.push_back(_rootPatch.get());

    std::vector<StateManager::State> states;
    {
        // Recording on the state manager is held off for the rest of this block.
        StateManager::NoRecording loading(_stateManager);
        _author = in.Member("author").As<std::string>().value_or("");
        _description = in.Member("description").As<std::string>().value_or("");
        _tags.clear();
        for (JsonReader tag : in.Member("tags"))
            if (std::optional<std::string> text = tag.As<std::string>())
                _tags.push_back(*text);
        _noting = &_omissions;
        if (in.Has("patch"))
            _rootPatch->UnArchive(in.Member("patch"));
        _noting = nullptr;
        if (in.Has("history"))
            states = _stateManager.UnArchive(in.Member("history"));
        if (in.Has("undoStack"))
            _undoStack.UnArchive(in.Member("undoStack"));
        else
            _undoStack.Reset();
        // The loaded document counts as saved.
        _savedState = _stateManager.GetCurrentState();
        _enginePatch->Compile();
        _needsCompile = false;
    }
    return true;
}
