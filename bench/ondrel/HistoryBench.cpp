#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/OndrelPatch.h"
#include "ondrel/UndoFactory.h"
#include "ondrel/UndoStack.h"
#include "ondrel/nodes/OndrelExprNode.h"

#include <benchmark/benchmark.h>

namespace {

StateManager* benchHistory = nullptr;

// A record shaped like a knob-value step: a node id and a value. Applying it
// records its inverse, as the model's edits do.
class BenchRecord : public StateManager::Undo {
public:
    BenchRecord(const UUID& node, float value) : _node(node), _value(value) {}
    explicit BenchRecord(JsonReader& in) : _node(in.Read<UUID>("node")), _value(in.Read<float>("value", 0.0f)) {}
    void Apply(OndrelEditor*) override { benchHistory->Transition(std::make_unique<BenchRecord>(_node, -_value), ""); }
    std::string GetType() const override { return "BenchRecord"; }
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) const override
    {
        object.AddMember("node", JsonText(_node, allocator), allocator);
        object.AddMember("value", double(_value), allocator);
    }

private:
    UUID _node;
    float _value;
};

UndoRegistration<BenchRecord> registration("BenchRecord");

} // namespace

// One recorded edit.
static void Transition(benchmark::State& state)
{
    StateManager history;
    UUID node = NewUUID();
    for (auto _ : state)
        history.Transition(std::make_unique<BenchRecord>(node, 0.5f), "");
}
// Every iteration keeps its state (the chain is the history), so the count is fixed.
BENCHMARK(Transition)->Iterations(200000);

// One step of a drag: back to the state at the press, then the step's edit.
static void DragStep(benchmark::State& state)
{
    StateManager history;
    benchHistory = &history;
    StateManager::State down = history.GetCurrentState();
    UUID node = NewUUID();
    for (auto _ : state) {
        history.ReturnToState(down, nullptr);
        history.Transition(std::make_unique<BenchRecord>(node, 0.5f), "");
    }
}
BENCHMARK(DragStep);

// Restoring a history of 1,000 states with an undo stack of 1,000 entries from a
// parsed document (the parse itself not timed).
static void Restore(benchmark::State& state)
{
    StateManager history;
    UndoStack stack(history);
    UUID node = NewUUID();
    for (int i = 0; i < 1000; ++i) {
        history.Transition(std::make_unique<BenchRecord>(node, float(i)), "");
        stack.Commit();
    }
    rapidjson::Document savedHistory, savedStack;
    history.Archive(savedHistory, savedHistory.GetAllocator());
    stack.Archive(savedStack, savedStack.GetAllocator());

    for (auto _ : state) {
        StateManager loaded;
        UndoStack loadedStack(loaded);
        std::vector<StateManager::State> states = loaded.UnArchive(savedHistory);
        loadedStack.UnArchive(savedStack);
        benchmark::DoNotOptimize(loadedStack.GetIndex());
    }
}
BENCHMARK(Restore)->Unit(benchmark::kMicrosecond);

namespace {

// The shapes of patch that a step, its undo and its redo are timed on, each next to loading
// the same patch. The step deletes the selected nodes, or groups them:
// - Constants: N Constant nodes, all selected.
// - Sinks: N sink nodes (a Speaker, Meter and Waveform in turn), all selected; the engine
//   once searched its list of sinks for each.
// - Fan: one Constant, selected, whose output feeds an input of each of N Constants; once
//   each wire left the front of that output's list.
// - Ports: one "Patch" node, selected, with N inlets each fed by a Constant; once each wire
//   listed the node's face to find its port.
// - Outlets: the same with N outlets, each feeding a Constant.
// - Variables: one "Expr" node, selected, of N variables each fed by a Constant.
// - Inlets: the Ports shape with its N "Input" nodes selected inside the "Patch" node: each
//   taken out or put back renumbers the face, and its outer wire's record names a face port.
// - Group: N Constants, selected, each fed by a Constant and feeding another; the step
//   groups them, behind an inlet and an outlet each, and its undo takes the group apart.
enum class Shape { Constants, Sinks, Fan, Ports, Outlets, Variables, Inlets, Group };

// The selection is not kept in a document: the step chooses it again.
void Select(OndrelEditor& editor, Shape shape)
{
    OndrelPatch* patch = editor.GetRootPatch();
    std::vector<OndrelNode*> nodes = patch->GetNodes();
    if (shape == Shape::Inlets) {
        patch = editor.FindSubPatch(nodes.front());
        nodes = patch->GetNodes();
    } else if (shape == Shape::Group) {
        std::vector<OndrelNode*> throughs;
        for (size_t i = 1; i < nodes.size(); i += 3)
            throughs.push_back(nodes[i]);
        nodes = throughs;
    } else if (shape != Shape::Constants && shape != Shape::Sinks) {
        nodes.resize(1);
    }
    for (OndrelNode* node : nodes)
        patch->Select(node);
}

// The step, as one undo step.
void Act(OndrelEditor& editor, Shape shape)
{
    OndrelPatch* root = editor.GetRootPatch();
    if (shape == Shape::Inlets)
        editor.FindSubPatch(root->GetNodes().front())->DeleteSelection();
    else if (shape == Shape::Group)
        root->GroupSelection();
    else
        root->DeleteSelection();
    editor.Commit();
}

std::vector<char> ShapeDocument(Shape shape, int64_t count, bool stepped)
{
    static const char* const sinkKinds[] = {"Speaker", "Meter", "Waveform"};
    OndrelEditor editor;
    OndrelPatch* patch = editor.GetRootPatch();
    {
        StateManager::NoRecording building(editor.GetStateManager());
        if (shape == Shape::Ports || shape == Shape::Outlets || shape == Shape::Inlets) {
            OndrelNode* group = patch->CreateNode("Patch", NewUUID());
            OndrelPatch* sub = editor.FindSubPatch(group);
            for (int64_t i = 0; i < count; ++i)
                sub->CreateNode(shape == Shape::Outlets ? "Output" : "Input", NewUUID());
            const std::vector<OndrelInput*> inlets = group->GetInputs();
            const std::vector<OndrelOutput*> outlets = group->GetOutputs();
            for (int64_t i = 0; i < count; ++i) {
                OndrelNode* constant = patch->CreateNode("Constant", NewUUID());
                if (shape != Shape::Outlets)
                    inlets[size_t(i)]->Connect(constant->GetOutputs().at(0), false);
                else
                    constant->GetInputs().at(0)->Connect(outlets[size_t(i)], false);
            }
        } else if (shape == Shape::Group) {
            for (int64_t i = 0; i < count; ++i) {
                const float y = float(i) * 150;
                OndrelNode* from = patch->CreateNode("Constant", NewUUID());
                OndrelNode* through = patch->CreateNode("Constant", NewUUID());
                OndrelNode* to = patch->CreateNode("Constant", NewUUID());
                from->SetPositionNow(Vec2(0, y));
                through->SetPositionNow(Vec2(300, y));
                to->SetPositionNow(Vec2(600, y));
                through->GetInputs().at(0)->Connect(from->GetOutputs().at(0), false);
                to->GetInputs().at(0)->Connect(through->GetOutputs().at(0), false);
            }
        } else if (shape == Shape::Variables) {
            auto* expr = static_cast<OndrelExprNode*>(patch->CreateNode("Expr", NewUUID()));
            std::string text = "v0";
            for (int64_t i = 1; i < count; ++i)
                text += "+v" + std::to_string(i);
            expr->SetExpression(text);
            const std::vector<OndrelInput*> variables = expr->GetInputs();
            for (int64_t i = 0; i < count; ++i)
                variables[size_t(i)]->Connect(patch->CreateNode("Constant", NewUUID())->GetOutputs().at(0), false);
        } else {
            OndrelNode* source = shape == Shape::Fan ? patch->CreateNode("Constant", NewUUID()) : nullptr;
            for (int64_t i = 0; i < count; ++i) {
                OndrelNode* node = patch->CreateNode(shape == Shape::Sinks ? sinkKinds[i % 3] : "Constant", NewUUID());
                node->SetPositionNow(Vec2(float(i % 100) * 150, float(i / 100) * 150));
                if (source)
                    node->GetInputs().at(0)->Connect(source->GetOutputs().at(0), false);
            }
        }
    }
    editor.Commit();
    if (stepped) {
        Select(editor, shape);
        Act(editor, shape);
    }
    return editor.Save().value_or(std::vector<char>());
}

// The document loaded and its program compiled.
std::unique_ptr<OndrelEditor> LoadedEditor(const std::vector<char>& text)
{
    auto editor = std::make_unique<OndrelEditor>();
    editor->Load(text.data(), text.size());
    editor->Update();
    return editor;
}

void PerNode(benchmark::State& state)
{
    state.counters["per node"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

enum class Step { Do, Undo, Redo };

} // namespace

// Loading the shape with its compile: the reference for the steps.
static void LoadShape(benchmark::State& state, Shape shape)
{
    const std::vector<char> text = ShapeDocument(shape, state.range(0), false);
    for (auto _ : state) {
        auto editor = LoadedEditor(text);
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
    PerNode(state);
}

// One step with the update (and compile) after it; what comes before it untimed: the step
// on the loaded shape, its undo, or the redo that does it again.
static void TimeStep(benchmark::State& state, Shape shape, Step step)
{
    const std::vector<char> text = ShapeDocument(shape, state.range(0), step != Step::Do);
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = LoadedEditor(text);
        if (step == Step::Do)
            Select(*editor, shape);
        if (step == Step::Redo) {
            editor->Undo();
            editor->Update();
        }
        state.ResumeTiming();
        if (step == Step::Do)
            Act(*editor, shape);
        else if (step == Step::Undo)
            editor->Undo();
        else
            editor->Redo();
        editor->Update();
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
    PerNode(state);
}

static void DeleteShape(benchmark::State& state, Shape shape) { TimeStep(state, shape, Step::Do); }
static void GroupShape(benchmark::State& state, Shape shape) { TimeStep(state, shape, Step::Do); }
static void UndoShape(benchmark::State& state, Shape shape) { TimeStep(state, shape, Step::Undo); }
static void RedoShape(benchmark::State& state, Shape shape) { TimeStep(state, shape, Step::Redo); }

#define SHAPE_BENCHMARKS(shape, name, largest) STEP_BENCHMARKS(DeleteShape, shape, name, largest)
#define STEP_BENCHMARKS(StepShape, shape, name, largest)                                                                \
    BENCHMARK_CAPTURE(LoadShape, name, shape)->RangeMultiplier(10)->Range(1000, largest)->Unit(benchmark::kMillisecond);   \
    BENCHMARK_CAPTURE(StepShape, name, shape)->RangeMultiplier(10)->Range(1000, largest)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(UndoShape, name, shape)->RangeMultiplier(10)->Range(1000, largest)->Unit(benchmark::kMillisecond);   \
    BENCHMARK_CAPTURE(RedoShape, name, shape)->RangeMultiplier(10)->Range(1000, largest)->Unit(benchmark::kMillisecond)

SHAPE_BENCHMARKS(Shape::Constants, constants, 100000);
SHAPE_BENCHMARKS(Shape::Sinks, sinks, 100000);
SHAPE_BENCHMARKS(Shape::Fan, fan, 100000);
SHAPE_BENCHMARKS(Shape::Ports, ports, 100000);
SHAPE_BENCHMARKS(Shape::Outlets, outlets, 100000);
// An expression holds at most 4,096 operators.
SHAPE_BENCHMARKS(Shape::Variables, variables, 4000);
SHAPE_BENCHMARKS(Shape::Inlets, inlets, 10000);
STEP_BENCHMARKS(GroupShape, Shape::Group, group, 10000);
