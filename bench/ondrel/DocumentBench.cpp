// A large document: 1,000 generic two-input nodes in a chain with 2,000 wires into one
// speaker, a history of 1,000 position steps and an undo stack of 1,000 entries.
// Parse, load (with its compile) and save separately, and the per-frame Update with
// nothing to do.

#include "audio2/SgIoNodes.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/OndrelPatch.h"
#include "ondrel/nodes/OndrelFactory.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace {

// The sink that compilation starts from.
class SpeakerNode : public OndrelNode {
public:
    SpeakerNode(OndrelPatch* patch, UUID id) : OndrelNode(patch, id)
    {
        BindEnginePorts(_engine);
        AddEngineNode(_engine);
    }
    ~SpeakerNode() override { RemoveEngineNode(_engine); }
    std::string GetType() override { return "BenchSpeaker"; }
    float GetLoad() override { return 0; }
    std::vector<OndrelWidget*> GetWidgets() override { return {&_left, &_right}; }

private:
    OndrelInput _left{this, "left", Vec2(20, 20)};
    OndrelInput _right{this, "right", Vec2(20, 50)};
    std::shared_ptr<SgSpeakerNode> _engine = std::make_shared<SgSpeakerNode>();
};
OndrelNodeRegistration<SpeakerNode> speaker("BenchSpeaker");

const std::vector<char>& DocumentText()
{
    static const std::vector<char> text = [] {
        OndrelEditor editor;
        OndrelPatch* patch = editor.GetRootPatch();
        std::vector<OndrelNode*> nodes;
        {
            StateManager::NoRecording building(editor.GetStateManager());
            for (int i = 0; i < 1000; ++i) {
                OndrelNode* node = patch->CreateNode("MonoToStereo", NewUUID());
                node->SetPositionNow(Vec2(float(i % 40) * 150, float(i / 40) * 150));
                // Each node takes the two before it; with the speaker's two, 2,000 wires.
                for (int k = 0; k < 2 && !nodes.empty(); ++k)
                    node->GetInputs()[size_t(k)]->Connect(nodes[nodes.size() - 1 - size_t(k) % nodes.size()]->GetOutputs()[0], false);
                nodes.push_back(node);
            }
            OndrelNode* sink = patch->CreateNode("BenchSpeaker", NewUUID());
            sink->GetInputs()[0]->Connect(nodes.back()->GetOutputs()[0], false);
            sink->GetInputs()[1]->Connect(nodes[nodes.size() - 2]->GetOutputs()[0], false);
        }
        for (int i = 0; i < 1000; ++i) {
            nodes[size_t(i)]->SetPosition(nodes[size_t(i)]->GetPosition() + Vec2(1, 1));
            editor.Commit();
        }
        return editor.Save().value_or(std::vector<char>());
    }();
    return text;
}

} // namespace

static void DocumentParse(benchmark::State& state)
{
    const std::vector<char>& text = DocumentText();
    for (auto _ : state) {
        rapidjson::Document document;
        ParseJson(document, text.data(), text.size());
        benchmark::DoNotOptimize(document.IsObject());
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(DocumentParse)->Unit(benchmark::kMillisecond);

static void DocumentLoad(benchmark::State& state)
{
    const std::vector<char>& text = DocumentText();
    OndrelEditor editor;
    for (auto _ : state)
        if (!editor.Load(text.data(), text.size()))
            state.SkipWithError("refused");
    state.counters["nodes"] = double(editor.GetRootPatch()->GetNodes().size());
    state.counters["undo"] = double(editor.GetUndoStack().GetStates().size());
}
BENCHMARK(DocumentLoad)->Unit(benchmark::kMillisecond);

static void DocumentSave(benchmark::State& state)
{
    const std::vector<char>& text = DocumentText();
    OndrelEditor editor;
    editor.Load(text.data(), text.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(editor.Save());
}
BENCHMARK(DocumentSave)->Unit(benchmark::kMillisecond);

// Nothing to compile, nothing dragged, no burst: the frame's bookkeeping alone.
static void DocumentIdleUpdate(benchmark::State& state)
{
    const std::vector<char>& text = DocumentText();
    OndrelEditor editor;
    editor.Load(text.data(), text.size());
    for (int i = 0; i < 200; ++i) // the nodes settle at their places
        editor.Update();
    for (auto _ : state)
        editor.Update();
}
BENCHMARK(DocumentIdleUpdate)->Unit(benchmark::kMicrosecond);
