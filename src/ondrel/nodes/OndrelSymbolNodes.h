#pragma once

// The round kinds marked with a symbol instead of a title: "Add", "Mult" and the
// one-sample "UnitDelay" that lets a patch close a feedback loop. The node's position
// is the circle's centre.

#include "audio2/SgArithmeticNodes.h"
#include "audio2/SgUnitDelay.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/widgets/SymbolWidgets.h"

#include <cmath>
#include <memory>
#include <numbers>

// Two inputs on the left of the circle, one output on the right; the engine node's
// ports share the editor ports' names.
template <typename Engine, typename Symbol>
class OndrelTwoInputSymbolNode : public OndrelNode {
public:
    OndrelTwoInputSymbolNode(OndrelPatch* patch, UUID id, const char* output)
        : OndrelNode(patch, id)
        , _result(this, output, Vec2(25, 0))
        , _engine(std::make_shared<Engine>())
    {
        // Not a sink: it runs only while it feeds one.
        BindEnginePorts(_engine);
    }

    int GetShape() override { return 1; }
    float GetRadius() override { return 45; }
    bool HasTitle() override { return false; }
    float GetLoad() override { return GetEngineNodeTime(_engine); }
    std::vector<OndrelWidget*> GetWidgets() override { return {&_symbol, &_a, &_b, &_result}; }

    const std::shared_ptr<Engine>& GetEngineNode() const { return _engine; }

private:
    static Vec2 OnRim(float degrees)
    {
        const float radians = degrees * std::numbers::pi_v<float> / 180;
        return Vec2(25 * std::cos(radians), 25 * std::sin(radians));
    }

    Symbol _symbol;
    OndrelInput _a{this, "a", OnRim(120)};
    OndrelInput _b{this, "b", OnRim(240)};
    OndrelOutput _result;
    std::shared_ptr<Engine> _engine;
};

class OndrelAddNode : public OndrelTwoInputSymbolNode<SgAddNode, PlusWidget> {
public:
    OndrelAddNode(OndrelPatch* patch, UUID id);
    std::string GetType() override { return "Add"; }
};

class OndrelMultNode : public OndrelTwoInputSymbolNode<SgMultNode, CrossWidget> {
public:
    OndrelMultNode(OndrelPatch* patch, UUID id);
    std::string GetType() override { return "Mult"; }
};

// A write and a read node sharing one slot per voice: inside a cycle the engine runs the
// read first, so the output is the input one sample late.
class OndrelUnitDelayNode : public OndrelNode {
public:
    OndrelUnitDelayNode(OndrelPatch* patch, UUID id);
    ~OndrelUnitDelayNode() override;

    std::string GetType() override { return "UnitDelay"; }
    int GetShape() override { return 1; }
    float GetRadius() override { return 35; }
    bool HasTitle() override { return false; }
    float GetLoad() override;
    std::vector<OndrelWidget*> GetWidgets() override { return {&_symbol, &_in, &_out}; }

    const std::shared_ptr<SgWriteNode>& GetWriteNode() const { return _write; }
    const std::shared_ptr<SgReadNode>& GetReadNode() const { return _read; }

private:
    ZWidget _symbol;
    OndrelInput _in{this, "in", Vec2(-35, 0)};
    OndrelOutput _out{this, "out", Vec2(35, 0)};
    std::shared_ptr<SgWriteNode> _write;
    std::shared_ptr<SgReadNode> _read;
};
