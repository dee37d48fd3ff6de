#pragma once

// The model and controller of one patch document: history and undo stack, the
// patch tree with the registries that find nodes and patches by id, the engine
// patch it recompiles, the pointer claim, menus and text entry. It talks back to
// the window only through its EditorListener.

#include "audio2/MidiEvent.h"
#include "geom/Box.h"
#include "ondrel/EditorListener.h"
#include "ondrel/Event.h"
#include "ondrel/LoadOmissions.h"
#include "ondrel/OndrelWidget.h"
#include "ondrel/StateManager.h"
#include "ondrel/UndoStack.h"
#include "util/JsonReader.h"
#include "util/UUID.h"

#include <cfloat>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class DrawContext;
class OndrelNode;
class OndrelPatch;
class SgPatch;

// Wall time for timing controller bursts; tests drive their own.
class EditorClock {
public:
    virtual ~EditorClock() = default;
    // Seconds on a steady clock, from any origin.
    virtual double Seconds() = 0;
};

class OndrelEditor {
public:
    explicit OndrelEditor(std::string transcript = "");
    ~OndrelEditor();
    OndrelEditor(const OndrelEditor&) = delete;
    OndrelEditor& operator=(const OndrelEditor&) = delete;

    StateManager& GetStateManager() { return _stateManager; }
    UndoStack& GetUndoStack() { return _undoStack; }
    const std::shared_ptr<SgPatch>& GetEnginePatch() const { return _enginePatch; }

    // Registries; a node is registered exactly while it is in some patch's list.
    // False, with a warning, when another node is registered under the node's id
    // (documents and pasted text can carry one id twice).
    bool AddNode(OndrelNode* node);
    void RemoveNode(OndrelNode* node);
    OndrelNode* FindNode(const UUID& id) const;
    void AddPatch(OndrelPatch* patch);
    void RemovePatch(OndrelPatch* patch);
    OndrelPatch* FindPatch(const UUID& id) const;
    // The sub-patch a "Patch" node holds, or null.
    OndrelPatch* FindSubPatch(OndrelNode* node) const;
    // For checking that finding nodes by id stays linear whatever ids a document chose.
    size_t ComparisonsToFindEachNode() const { return ComparisonsToFindEach(_nodesByID); }

    OndrelPatch* GetRootPatch() const { return _patchStack.front(); }
    OndrelPatch* GetCurrentPatch() const { return _patchStack.back(); }
    void EnterPatch(OndrelPatch* patch);
    bool ExitPatch();

    // Model edits ask for a compile; the next Update does it.
    void SetNeedsCompile() { _needsCompile = true; }
    bool NeedsCompile() const { return _needsCompile; }

    void SetListener(EditorListener* listener) { _listener = listener; }
    EditorListener* GetListener() const { return _listener; }

    // View.
    void SetSize(int width, int height);
    Vec2 GetSize() const { return Vec2(float(_width), float(_height)); }
    float GetZoom() const;
    void SetZoom(float zoom);
    float MinZoom() const;
    // A requested zoom within the limits: MinZoom at least, else at most 4.
    float ClampZoom(float zoom) const;
    // Zooms to z (clamped) keeping the patch point under the view point v in place.
    void ZoomAbout(Vec2 v, float zoom);
    void ZoomToFit();
    Vec2 GetPan() const;
    void SetPan(Vec2 pan);
    bool IsPanning() const { return _panning; }
    // A point in component coordinates to the current patch's coordinates.
    Vec2 ViewToPatch(Vec2 point) const;
    // Zooming out at the view's edge while something is dragged; switching remembers the zoom.
    void SetAutoZoom(bool on);
    bool GetAutoZoom() const { return _autoZoom; }
    // The load labels of nodes; nothing switches it on.
    bool ShowsLoads() const { return _showLoads; }

    // Events, with the position in component coordinates.
    void ProcessEvent(const Event& event);
    // Null releases the claim.
    void SetEventTarget(OndrelWidget* widget) { _eventTarget.Claim(widget); }
    OndrelWidget* GetEventTarget() const { return _eventTarget.GetClaimant(); }
    Vec2 GetPointer() const { return _pointer; }

    void ProcessMidi(const MidiEvent& event);
    // Per frame, after Draw: compile when needed, profile, animate, end a controller
    // burst, and zoom out at the view's edge during drags.
    void Update();
    // The current patch and the engine load figure, origin at the view centre, y up.
    void Draw(DrawContext& vg, float pixelRatio);
    // The colour of the load figure, which text that a window puts over it matches.
    static DrawColour LoadTextColour() { return RGBA(130, 209, 224); }
    // Replaces the steady wall clock that times controller bursts.
    void SetClock(std::shared_ptr<EditorClock> clock) { _clock = std::move(clock); }

    // Menus, help and text entry.
    void ShowMenu(OndrelCommandTarget* target, const Box& box, const std::vector<std::string>& items);
    void MenuCommand(const std::string& item);
    void CancelMenu();
    void ShowCreateNodeMenu();
    void ShowHelp(const std::string& type);
    void EditText(const std::string& title, const std::string& initial, std::function<void(const std::string&)> callback);
    void EnterText(const std::string& text);

    // Commands.
    void Undo();
    void Redo();
    bool CanUndo() const { return _undoStack.CanUndo(); }
    bool CanRedo() const { return _undoStack.CanRedo(); }
    void Copy();
    void Paste();
    void DeleteSelection();
    OndrelNode* CreateNode(const std::string& type, Vec2 point);
    // Inserts the patch of a document centred on the view point, selected, as one step.
    // False, with nothing changed, when the bytes hold no patch. What the document held
    // that the insertion left out goes to `leftOut`, as a load would note it.
    bool InsertPatchAt(const char* bytes, size_t count, Vec2 point, LoadOmissions* leftOut = nullptr);
    // Commits the undo stack and tells the listener when that made a step.
    void Commit();

    // The document. Load and Save are model-thread calls; a shell whose host calls
    // them on other threads holds the message thread's lock around them.
    // False, with the open document untouched, for bytes that are not a JSON object
    // or are nested deeper than MaxJsonDepth.
    bool Load(const char* bytes, size_t count);
    // Pretty-printed JSON, four blanks per level. Nothing (and an error on the console)
    // when the document cannot be written whole or would be nested too deep to load
    // again: a caller must then keep the file or state it would have replaced.
    std::optional<std::vector<char>> Save();
    // The format version Save writes.
    static constexpr int64_t DocumentVersion = 1;
    // What the last successful Load left out of the model.
    const LoadOmissions& GetLoadOmissions() const { return _omissions; }
    // A patch being read by Load or InsertPatchAt dropped a node of a kind this build
    // lacks, or a wire of such a node; what a paste drops is not noted.
    void NoteLeftOutNode(const std::string& kind);
    void NoteLeftOutWire();
    void Archive(rapidjson::Value& document, JsonAllocator& allocator);
    bool HasChanged() const { return _stateManager.GetCurrentState() != _savedState; }
    // The current state is what the document file now holds.
    void MarkSaved() { _savedState = _stateManager.GetCurrentState(); }
    std::string GetAuthor() const { return _author; }
    std::vector<std::string> GetTags() const { return _tags; }
    std::string GetDescription() const { return _description; }

    // The clipboard, shared by every editor of the process.
    static std::string& ClipboardText();
    static UUID& ClipboardSource();

private:
    void _PanEvent(const Event& event);
    void _EdgeZoom();
    bool _Load(const rapidjson::Document& document);

    int _width = 512, _height = 512;
    StateManager _stateManager;
    UndoStack _undoStack{_stateManager};
    std::unordered_map<UUID, OndrelNode*, UUIDHash> _nodesByID;
    std::unordered_map<UUID, OndrelPatch*, UUIDHash> _patchesByID;
    std::unique_ptr<OndrelPatch> _rootPatch;
    std::vector<OndrelPatch*> _patchStack;
    Vec2 _pointer{FLT_MAX, FLT_MAX};
    StateManager::State _savedState;
    OndrelPointerClaim _eventTarget;
    Vec2 _panStartPan, _panStartPointer;
    bool _panning = false;
    bool _autoZoom = false;
    float _autoZoomLimit = 1;
    bool _movedSincePress = false; // a drag event came since the edge zoom was switched on
    OndrelMenuTarget _menuTarget;
    EditorListener* _listener = nullptr;
    std::function<void(const std::string&)> _textCallback;
    std::shared_ptr<SgPatch> _enginePatch;
    std::shared_ptr<EditorClock> _clock;
    double _lastControllerTime = 0;
    bool _controllerBurst = false;
    bool _needsCompile = false;
    bool _showLoads = false;
    std::string _author;
    std::vector<std::string> _tags;
    std::string _description;
    std::string _transcript;
    LoadOmissions _omissions;
    // Where a patch being read notes what it leaves out, or null.
    LoadOmissions* _noting = nullptr;
};

// A new editor of an empty document.
std::shared_ptr<OndrelEditor> MakeEditor(const std::string& transcript = "");
