/*
 * Runs the Expr node. The formula text is parsed twice: once to find its variables, which become
 * named inputs, and once to give the engine node its parser. SetExpression first drops the wires
 * of inputs whose variable disappears. _SetExpression then records the node state, installs the
 * new text and parser, rebuilds the inputs keeping wires by name, binds them by position to the
 * engine's input ports and requests a compile. Layout happens at draw time, with the inputs
 * stacked down the left and the result on the right.
 */
#include "ondrel/nodes/OndrelExprNode.h"

#include "expr/SgExprNode.h"
#include "expr/ExprParser.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/nodes/NodeTextDialog.h"
#include "ondrel/nodes/OndrelFactory.h"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace {

// Parses a throwaway parser only to list the variable names; the engine's parser is built
// separately.
std::vector<std::string> VariablesOf(const std::string& text)
{
    ExprParser parser;
    parser.Parse(text);
    return parser.GetVariables();
}

// Empty boxes are skipped, so a widget with no bounds does not widen the node.
float WidestOf(const std::vector<Box>& boxes)
{
    float w = 0;
    for (const Box& b : boxes)
        if (!b.IsEmpty())
            w = std::max(w, b.GetSize().x);
    return w;
}

} // namespace

OndrelExprNode::OndrelExprNode(OndrelPatch* patch, UUID id)
    : OndrelNode(patch, id)
    , _engine(std::make_shared<SgExprNode>())
{
    // Builds the default formula's inputs directly instead of through _SetExpression, so
    // construction makes no RecordState call.
    _RebuildInputs();
    _result.SetEnginePort(&_engine->out);
    auto parser = std::make_shared<ExprParser>();
    parser->Parse(_expression);
    _engine->SetParser(parser);
    // Binding follows SetParser, in the same order as _SetExpression.
    _BindInputs();
}

OndrelExprNode::~OndrelExprNode() = default;

float OndrelExprNode::GetLoad() { return GetEngineNodeTime(_engine); }

std::vector<OndrelWidget*> OndrelExprNode::GetWidgets()
{
    std::vector<OndrelWidget*> widgets;
    for (auto& input : _inputs)
        widgets.push_back(input.get());
    widgets.push_back(&_result);
    return widgets;
}

void OndrelExprNode::SetExpression(const std::string& text)
{
    // Example: changing "x*y" to "x+z" disconnects y's wire here, as a recorded change, while x
    // keeps its wire through the rebuild.
    const std::vector<std::string> found = VariablesOf(text);
    const std::unordered_set<std::string> variables(found.begin(), found.end());
    // Recorded by position in the present layout, before the state: undo restores the
    // old formula first and then these wires.
    for (auto& input : _inputs)
        if (!variables.count(input->GetName()))
            input->Connect(nullptr, true);
    _SetExpression(text);
}

void OndrelExprNode::_SetExpression(const std::string& text)
{
    // Recorded before any field changes, so the record holds the old formula.
    RecordState();
    _expression = text;
    _result.SetLabel(text, false);
    auto parser = std::make_shared<ExprParser>();
    parser->Parse(text);
    _engine->SetParser(parser);
    _RebuildInputs();
    // Binding must follow the rebuild, because it walks the new input list.
    _BindInputs();
    SetNeedsCompile();
}

void OndrelExprNode::_RebuildInputs()
{
    // Wires follow their variable's name, not its position. The node's state record
    // brings the formula back, and this rebuild the wires with it, so nothing here is
    // recorded: position-named records would swap or lose wires on undo.
    StateManager::NoRecording rebuilding(GetStateManager());
    // Each input's source is saved by name before the input is unhooked; if a name occurs twice,
    // the later one wins.
    std::map<std::string, OndrelOutput*> sources;
    for (auto& input : _inputs) {
        sources[input->GetName()] = input->GetConnection();
        input->Connect(nullptr, true);
    }
    _inputs.clear();
    for (const std::string& name : VariablesOf(_expression)) {
        _inputs.push_back(std::make_unique<OndrelInput>(this, name, Vec2(0, 0)));
        _inputs.back()->SetLabel(name, false);
    }
    // Signalled after the new list exists and before any wire is restored.
    PortsChanged();
    for (auto& input : _inputs) {
        auto found = sources.find(input->GetName());
        // A variable that is new to this formula, or one that had no wire, starts unconnected.
        if (found != sources.end() && found->second)
            input->Connect(found->second, true);
    }
}

void OndrelExprNode::_BindInputs()
{
    const std::vector<SgNode::Input*>& ports = _engine->GetInputs();
    // Pairs inputs and ports by position and stops at the shorter list, so any extra inputs stay
    // unbound.
    for (size_t i = 0; i < _inputs.size() && i < ports.size(); ++i)
        _inputs[i]->SetEnginePort(ports[i]);
}

std::vector<std::string> OndrelExprNode::GetMenu()
{
    std::vector<std::string> items = OndrelNode::GetMenu();
    items.push_back("Edit");
    return items;
}

void OndrelExprNode::PerformMenuCommand(const std::string& item, OndrelEditor* editor)
{
    if (item != "Edit") {
        OndrelNode::PerformMenuCommand(item, editor);
        return;
    }
    // An empty answer leaves the formula unchanged.
    EditNodeText(this, editor, "Enter Expression", _expression, [](OndrelExprNode& node, const std::string& text) {
        if (!text.empty())
            node.SetExpression(text);
    });
}

void OndrelExprNode::Archive(rapidjson::Value& object, JsonAllocator& allocator)
{
    OndrelNode::Archive(object, allocator);
    object.AddMember("expr", JsonText(_expression, allocator), allocator);
}

void OndrelExprNode::UnArchive(const JsonReader& object)
{
    OndrelNode::UnArchive(object);
    // A missing or non-string "expr" keeps the current formula; a present one goes through
    // SetExpression, just like a user edit.
    if (std::optional<std::string> text = object.Member("expr").As<std::string>())
        SetExpression(*text);
}

// Three inputs give 100; with none, room for one row remains, giving 40.
float OndrelExprNode::GetHeight() { return 30.0f * float(std::max<size_t>(_inputs.size(), 1)) + 10; }

float OndrelExprNode::GetWidth()
{
    std::vector<Box> inputs;
    for (auto& input : _inputs)
        inputs.push_back(input->GetBounds());
    // The widest input label plus the result label plus a 40 margin; empty labels contribute 0.
    return WidestOf(inputs) + WidestOf({_result.GetBounds()}) + 40;
}

void OndrelExprNode::DrawUnderlay(DrawContext& vg)
{
    OndrelNode::DrawUnderlay(vg);
    // Positions are recomputed on every underlay draw, after the base has drawn.
    _Layout();
}

void OndrelExprNode::_Layout()
{
    for (size_t i = 0; i < _inputs.size(); ++i)
        _inputs[i]->SetPosition(Vec2(20, 20 + 30 * float(i)));
    // With two inputs the height is 70, so the result sits at y 35, 20 in from the right edge.
    _result.SetPosition(Vec2(GetWidth() - 20, GetHeight() / 2));
}

static OndrelNodeRegistration<OndrelExprNode> exprRegistration("Expr");
