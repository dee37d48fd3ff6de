// A large document: 1,000 generic two-input nodes in a chain with 2,000 wires into one
// speaker, a history of 1,000 position steps and an undo stack of 1,000 entries.
// Parse, load (with its compile) and save separately, the check a save of it makes that
// its file holds what it last read or wrote, and the per-frame Update with nothing to do.
//
// Times of the parser move by up to 17 % with where the linker puts its code: judge it by
// instructions as well (valgrind --tool=cachegrind, one run of the Release build). With
// the 1.16 MB document: parse 31.2 M instructions, load 72.9 M (39.0 M and 80.7 M while
// every byte passed through a stream that looked for lone surrogate escapes).

#include "BenchDocument.h"
#include "CollidingUUIDs.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelPatch.h"
#include "util/FileReplace.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

static void DocumentParse(benchmark::State& state)
{
    const std::vector<char>& text = BenchDocumentText();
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
    const std::vector<char>& text = BenchDocumentText();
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
    const std::vector<char>& text = BenchDocumentText();
    OndrelEditor editor;
    editor.Load(text.data(), text.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(editor.Save());
}
BENCHMARK(DocumentSave)->Unit(benchmark::kMillisecond);

static void DocumentFileCheck(benchmark::State& state)
{
    const std::vector<char>& text = BenchDocumentText();
    const std::string path =
        (std::filesystem::temp_directory_path() / ("ondrel-bench-" + std::to_string(getpid()) + ".ondrel")).string();
    if (!ReplaceFileContents(path, text.data(), text.size())) {
        state.SkipWithError("cannot write the file");
        return;
    }
    const FileContents seen = ContentsOf(text.data(), text.size());
    for (auto _ : state)
        if (!FileHolds(path, seen))
            state.SkipWithError("the file changed");
    std::remove(path.c_str());
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(DocumentFileCheck)->Unit(benchmark::kMillisecond);

// Nothing to compile, nothing dragged, no burst: the frame's bookkeeping alone.
static void DocumentIdleUpdate(benchmark::State& state)
{
    const std::vector<char>& text = BenchDocumentText();
    OndrelEditor editor;
    editor.Load(text.data(), text.size());
    for (int i = 0; i < 200; ++i) // the nodes settle at their places
        editor.Update();
    for (auto _ : state)
        editor.Update();
}
BENCHMARK(DocumentIdleUpdate)->Unit(benchmark::kMicrosecond);

namespace {

// 100 nodes and a history of `steps` moves, each a state of its own; with `colliding`, every
// identifier in it shares one value of the unkeyed hash the registries once used.
const std::vector<char>& HistoryDocumentText(size_t steps, bool colliding)
{
    static std::map<std::pair<size_t, bool>, std::vector<char>> made;
    auto [entry, fresh] = made.try_emplace({steps, colliding});
    if (!fresh)
        return entry->second;
    OndrelEditor editor;
    OndrelPatch* patch = editor.GetRootPatch();
    std::vector<OndrelNode*> nodes;
    {
        StateManager::NoRecording building(editor.GetStateManager());
        for (int i = 0; i < 100; ++i) {
            nodes.push_back(patch->CreateNode("MonoToStereo", NewUUID()));
            nodes.back()->SetPositionNow(Vec2(float(i % 10) * 150, float(i / 10) * 150));
        }
    }
    for (size_t i = 0; i < steps; ++i) {
        OndrelNode* node = nodes[i % nodes.size()];
        node->SetPosition(node->GetPosition() + Vec2(1, 1));
        editor.Commit();
    }
    std::vector<char> text = editor.Save().value_or(std::vector<char>());
    entry->second = colliding ? WithCollidingIDs(text) : std::move(text);
    return entry->second;
}

} // namespace

// A history of 1,000 to 40,000 states named by random identifiers, and by identifiers
// chosen to collide under an unkeyed hash: a load costs the same for both. 10,000 states:
// 221 M instructions either way (3,072 M for the colliding ones under the unkeyed hash);
// 40,000 states: 880 M either way, 135-200 ms (12.1 s under the unkeyed hash).
static void DocumentLoadHistory(benchmark::State& state)
{
    const std::vector<char>& text = HistoryDocumentText(size_t(state.range(0)), state.range(1) != 0);
    OndrelEditor editor;
    for (auto _ : state)
        if (!editor.Load(text.data(), text.size()))
            state.SkipWithError("refused");
    state.counters["bytes"] = double(text.size());
    state.counters["states"] = double(editor.GetStateManager().GetRegistrySize());
}
BENCHMARK(DocumentLoadHistory)
    ->ArgsProduct({{1000, 10000, 40000}, {0, 1}})
    ->ArgNames({"states", "colliding"})
    ->Unit(benchmark::kMillisecond);
