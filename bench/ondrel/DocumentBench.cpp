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
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelPatch.h"
#include "util/FileReplace.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <filesystem>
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
