#pragma once

// The output port of an editor node. It keeps the inputs wired to it in the order
// they were connected and drives the wire drag that connects new ones.
//
// The wired inputs are a list linked through the inputs themselves (an input has one
// wire at most), so a wire joins or leaves without a search or a shift, however many
// inputs the output feeds.

#include "audio2/SgNode.h"
#include "ondrel/OndrelWidget.h"
#include "ondrel/StateManager.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class OndrelInput;
class OndrelNode;

class OndrelOutput : public OndrelWidget {
public:
    OndrelOutput(OndrelNode* node, std::string name, Vec2 position);
    ~OndrelOutput() override;

    std::string GetName() const { return _name; }
    OndrelNode* GetNode() const { return _node; }
    void SetPosition(Vec2 position) override { _position = position; }
    Vec2 GetPosition() override { return _position; }
    // Below: under the port (centred) instead of to its left.
    void SetLabel(const std::string& label, bool below);
    const std::string& GetLabel() const { return _label; }
    // The label drawn beside the port (what the node shows of it), or null for none.
    const std::string* GetShownLabel() const { return _labelShown ? &_label : nullptr; }
    void SetName(const std::string& name) { _name = name; }

    void SetEnginePort(SgNode::Output* port) { _enginePort = WeakPtr<SgNode::Output>(port); }
    WeakPtr<SgNode::Output> GetEnginePort() const { return _enginePort; }
    float GetLevel();
    int GetVoiceCount() const;
    bool IsPoly() const;

    // The wired inputs, in the order they were connected.
    std::vector<OndrelInput*> GetConnections() const;
    // For tests: list entries that wires joining and leaving outputs have stepped over,
    // in this process; the work of keeping the lists.
    static uint64_t GetConnectionSteps() { return _connectionSteps.load(std::memory_order_relaxed); }
    // Every wired input to nothing, smoothly, each a recorded step.
    void DisconnectAll();

    // The wire drag; the event is in this output's node frame. `input` is the input
    // a picked-up wire came from, or null.
    void StartConnecting(const Event& event, OndrelInput* input, OndrelNode* node);
    void ProcessDrag(Event& event);
    bool IsDragging() const { return _downState != nullptr; }
    bool HasFreeWire() const { return _freeWire; }
    void DrawFreeWire(DrawContext& vg, float zoom);

    bool ProcessEvent(Event& event) override;
    void DrawUnderlay(DrawContext& vg) override;
    void Draw(DrawContext& vg, const DrawInfo& info) override;
    bool Contains(Vec2 point) override;
    Box GetBounds() override { return _bounds; }
    OndrelOutput* AsOutput() override { return this; }

private:
    friend class OndrelInput;
    friend class OndrelNode;
    // Where its node's port list put this output when last made; the node checks it.
    size_t _listedAt = 0;
    void _AddConnection(OndrelInput* input);
    void _RemoveConnection(OndrelInput* input);
    void _FindConnection(Vec2 point, Vec2 origin, OndrelNode* node, OndrelEditor* editor);
    void _EndDrag(OndrelEditor* editor);

    OndrelNode* _node;
    WeakPtr<SgNode::Output> _enginePort;
    std::string _name;
    Box _bounds;
    Vec2 _position;
    float _radius = 10;
    std::string _label;
    bool _labelShown = false;
    bool _labelBelow = false;
    OndrelInput* _firstConnection = nullptr;
    OndrelInput* _lastConnection = nullptr;
    static inline std::atomic<uint64_t> _connectionSteps{0}; // documents may be edited on several threads
    bool _freeWire = false;
    StateManager::State _downState;
    OndrelInput* _hoverInput = nullptr;
    // A wire picked up at an input: that input and the history before the pick-up, so
    // a release on the same input leaves the history as the press found it.
    OndrelInput* _pickupInput = nullptr;
    StateManager::State _pickupState;
    Vec2 _wireEnd;
    float _level = 0;
};
