#pragma once

// The base of every node kind: the box or circle on the canvas that carries ports
// and widgets, moves, is selected, exposes a widget on its parent sub-patch node,
// archives its common keys and links the editor model to the kind's engine nodes.

#include "ondrel/OndrelWidget.h"
#include "ondrel/StateManager.h"
#include "util/JsonReader.h"
#include "util/UUID.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class OndrelEditor;
class OndrelInput;
class OndrelOutput;
class OndrelPatch;
class SgNode;
class SgPatch;

class OndrelNode : public OndrelWidget, public OndrelCommandTarget {
public:
    OndrelNode(OndrelPatch* patch, UUID id);
    ~OndrelNode() override;

    // Records a "Set node position" step, then moves; the displayed position glides.
    void SetPosition(Vec2 position) override;
    Vec2 GetPosition() override { return _position; }
    bool ProcessEvent(Event& event) override;
    void ProcessMidi(const MidiEvent& event) override;
    void DrawUnderlay(DrawContext& vg) override;
    void Draw(DrawContext& vg, const DrawInfo& info) override;
    void Animate() override;
    bool Contains(Vec2 point) override;
    Box GetBounds() override;

    virtual void RecordState();
    virtual std::string GetType() = 0;
    virtual void DrawWires(DrawContext& vg, const Box& view, float zoom);
    virtual float GetLoad() = 0;
    virtual std::vector<std::string> GetMenu();
    // Disconnects, then takes the node out of its patch, which destroys it.
    virtual void Delete();
    // Unexposes, connects every input to nothing and drops every output's wires, each
    // a recorded step. Kinds that link ports elsewhere unlink them here too.
    virtual void DisconnectAll();
    virtual std::vector<OndrelWidget*> GetWidgets() = 0;
    virtual void Archive(rapidjson::Value& object, JsonAllocator& allocator);
    // Reads the common keys of an archive from outside; bad members are skipped.
    virtual void UnArchive(const JsonReader& object);
    virtual void Expose(Vec2 position);
    virtual void Unexpose();
    virtual bool IsExposed() { return _exposed; }
    virtual OndrelWidget* GetExposableWidget() { return nullptr; }
    virtual void SetControlRate(int controlRate);
    virtual int GetShape() { return 0; }
    virtual float GetWidth() { return 100; }
    virtual float GetHeight() { return 100; }
    virtual float GetCornerRadius() { return 19; }
    virtual float GetRadius() { return 50; }
    virtual Vec2 GetTitleOffset() { return Vec2(20, 150); }
    virtual bool HasTitle() { return true; }
    virtual int GetTitleAlign() { return 18; }
    virtual bool CanExpose() { return false; }
    virtual float GetFillAlpha() { return 0.5f; }
    virtual void OnDoubleClick(OndrelEditor* editor);
    virtual bool ShowsLoad() { return true; }
    virtual void DrawLoad(DrawContext& vg);
    // Renames a sub-patch inlet, outlet or knob node; other kinds have no name.
    virtual void SetName(const std::string&) {}
    // The other spelling of OnDoubleClick; kinds override either.
    virtual void Open(OndrelEditor* editor) { OnDoubleClick(editor); }

    void PerformMenuCommand(const std::string& item, OndrelEditor* editor) override;

    OndrelPatch* GetPatch() const { return _patch; }
    const UUID& GetID() const { return _id; }
    Vec2 GetDisplayPosition() const { return _displayPosition; }
    void SetDisplayPosition(Vec2 position) { _displayPosition = position; }
    void SetPositionNow(Vec2 position);
    Vec2 GetExposedPosition() const { return _exposedPosition; }
    void SetExposedPosition(Vec2 position);
    int GetControlRate() const { return _controlRate; }
    // A node fades in over this many of its frames when it first shows.
    static constexpr int FadeFrames = 60;
    double GetFade() const { return _fade; }
    // Where the fade-in stands, 0 to 1: opening a sub-patch fades its hidden nodes in.
    void SetFade(double fade) { _fade = fade; }

    // The ports in widget order, listed on first use after a change: wires name their
    // ends by these indices. A kind whose ports change calls PortsChanged.
    const std::vector<OndrelInput*>& GetInputs();
    const std::vector<OndrelOutput*>& GetOutputs();
    void PortsChanged() { _portsListed = false; }
    // The port at an index from outside, or null. A kind whose ports are many and change
    // one at a time between lookups (a Patch node's face) answers these four without
    // listing its ports.
    virtual OndrelInput* InputAt(int64_t index);
    virtual OndrelOutput* OutputAt(int64_t index);
    // For tests: widgets visited while listing ports, in this process.
    static uint64_t GetPortSteps() { return _portSteps.load(std::memory_order_relaxed); }
    OndrelInput* FindInput(const std::string& name);
    OndrelOutput* FindOutput(const std::string& name);
    // The nearest input whose hover circle strictly holds the patch point; its distance
    // goes to `distance`, which starts at +FLT_MAX.
    OndrelInput* FindInputAt(Vec2 point, float& distance);
    // Index of a port among the node's inputs or outputs, or -1.
    virtual int IndexOfInput(OndrelInput* input);
    virtual int IndexOfOutput(OndrelOutput* output);
    void ArchiveWires(rapidjson::Value& wires, JsonAllocator& allocator);

    void MoveSelection(Vec2 delta);
    void ShowMenu(const Event& event);
    void Drag(Event& event);
    bool ChildProcessEvent(Event& event);

    // Engine links.
    void BindEnginePorts(const std::shared_ptr<SgNode>& node);
    void AddEngineNode(const std::shared_ptr<SgNode>& node);
    void RemoveEngineNode(const std::shared_ptr<SgNode>& node);
    float GetEngineNodeTime(const std::shared_ptr<SgNode>& node);
    SgPatch* GetEnginePatch() const;
    OndrelEditor* GetEditor() const;
    StateManager& GetStateManager() const;
    void SetNeedsCompile();

protected:
    void DrawFrame(DrawContext& vg, const Box& box, float radius, double fade);

    OndrelPatch* _patch;
    Vec2 _position;
    Vec2 _displayPosition;
    bool _hovered = false;
    Vec2 _dragStart;
    StateManager::State _downState;
    UUID _id;
    bool _exposed = false;
    Vec2 _exposedPosition;
    int _controlRate = 0;
    double _load = 0;
    double _fade = 0;

private:
    void _ListPorts();
    template <typename Port>
    static int _IndexIn(const std::vector<Port*>& ports, Port* port);

    std::vector<OndrelInput*> _inputs;
    std::vector<OndrelOutput*> _outputs;
    bool _portsListed = false;
    static inline std::atomic<uint64_t> _portSteps{0}; // documents may be edited on several threads
};
