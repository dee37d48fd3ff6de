#pragma once

// The input port of an editor node: a wire is the input's link to one output.
// While no wire feeds it, an input that was given a value feeds its engine input
// from a constant node of its own; rewiring fades over with a crossfade node.

#include "audio2/SgNode.h"
#include "ondrel/OndrelWidget.h"

#include <memory>
#include <string>

class OndrelNode;
class OndrelOutput;
class SgConstantNode;
class SgCrossfadeNode;

class OndrelInput : public OndrelWidget {
public:
    OndrelInput(OndrelNode* node, std::string name, Vec2 position);
    ~OndrelInput() override;

    std::string GetName() const { return _name; }
    OndrelNode* GetNode() const { return _node; }
    OndrelOutput* GetConnection() const { return _connection; }
    void SetPosition(Vec2 position) override { _position = position; }
    Vec2 GetPosition() override { return _position; }
    // Below: under the port (centred) instead of to its right.
    void SetLabel(const std::string& label, bool below);
    const std::string& GetLabel() const { return _label; }
    // The label drawn beside the port (what the node shows of it), or null for none.
    const std::string* GetShownLabel() const { return _labelShown ? &_label : nullptr; }
    void SetName(const std::string& name) { _name = name; }

    // Binds the engine input and points it at this port's present source.
    virtual void SetEnginePort(SgNode::Input* port);
    SgNode::Input* GetEnginePort() const { return _enginePort.Get(); }
    // The one operation that adds, moves or removes the wire into this input; records
    // the inverse. Refuses an output of another patch.
    virtual void Connect(OndrelOutput* output, bool smooth);

    // The value fed while unconnected: gliding, or at once.
    void SetValue(float value);
    void SetValueNow(float value);
    float GetLevel();
    const std::shared_ptr<SgConstantNode>& GetConstant() const { return _constant; }
    const std::shared_ptr<SgCrossfadeNode>& GetCrossfade() const { return _crossfade; }

    // Picks up the wire of a connected input; the event is in node coordinates.
    void StartConnecting(const Event& event, OndrelNode* node);
    // Asks for an expression and feeds this input from a new expression node.
    void SetToExpression(OndrelEditor* editor);

    void UpdateHover(Vec2 point);
    void ResetHover() { _hoverScale = 1; }
    float GetHoverScale() const { return _hoverScale; }
    float GetRadius() const { return _radius; }
    void DrawWire(DrawContext& vg, const Box& view, float zoom);

    bool ProcessEvent(Event& event) override;
    void DrawUnderlay(DrawContext& vg) override;
    void Draw(DrawContext& vg, const DrawInfo& info) override;
    void Animate() override;
    bool Contains(Vec2 point) override;
    Box GetBounds() override { return _bounds; }
    OndrelInput* AsInput() override { return this; }

protected:
    // The port circle alone, as an input draws it.
    void _DrawPort(DrawContext& vg, const DrawInfo& info);
    void _DrawLabel(DrawContext& vg);
    OndrelEditor* _GetEditor() const;

    bool _labelShown = false;
    std::string _label;
    bool _labelBelow = false;
    Box _bounds;
    WeakPtr<SgNode::Input> _enginePort;
    OndrelNode* _node;
    std::string _name;
    Vec2 _position;
    float _radius = 10;
    float _hoverScale = 1;
    std::shared_ptr<SgCrossfadeNode> _crossfade;
    std::shared_ptr<SgConstantNode> _constant;
    OndrelOutput* _connection = nullptr;
    float _level = 0;

private:
    friend class OndrelOutput;
    friend class OndrelNode;
    // Where its node's port list put this input when last made; the node checks it.
    size_t _listedAt = 0;
    // Neighbours among the inputs the same output feeds; that output keeps the ends.
    OndrelInput* _previousOnOutput = nullptr;
    OndrelInput* _nextOnOutput = nullptr;
    void _SetConnection(OndrelOutput* output, bool smooth);
    void _FadeTo(SgNode::Output* source);
    // Makes the constant on first use and feeds the engine input from it while nothing else does.
    void _FeedConstant();
    // The output feeding the engine port while unconnected: the constant's, or null.
    SgNode::Output* _IdleSource() const;
};
