// One drawn frame of a "Waveform" node showing four voices in steady state: about 300
// points per envelope, 735 new samples per voice (60 frames per second at 44.1 kHz).
// The engine block runs outside the timing; the figure is the drain, record and path
// building of the frame, into a back end that draws nothing.

#include "audio2/SgPatch.h"
#include "draw/DrawContext.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/OndrelPatch.h"
#include "ondrel/nodes/OndrelWaveformNode.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

class NullContext : public DrawContext {
    bool _LoadFont(int, const unsigned char*, int) override { return true; }
    float _MeasureRun(int, float, std::string_view) override { return 0; }
    void _DrawRun(const TextRun&, std::string_view) override {}
    void _FillPath(const DevicePath&, DrawColour) override {}
    void _StrokePath(const DevicePath& path, float, LineCap, LineJoin, DrawColour) override
    {
        benchmark::DoNotOptimize(path.subPaths.data());
    }
};

void WaveformFrame(benchmark::State& state)
{
    auto editor = MakeEditor();
    OndrelPatch* patch = editor->GetRootPatch();
    OndrelNode* noise = patch->CreateNode("Noise", NewUUID());
    OndrelNode* quad = patch->CreateNode("MonoToQuad", NewUUID());
    auto* waveform = dynamic_cast<OndrelWaveformNode*>(patch->CreateNode("Waveform", NewUUID()));
    noise->GetInputs()[0]->SetValueNow(0.5f);
    for (OndrelInput* input : quad->GetInputs())
        input->Connect(noise->GetOutputs()[0], false);
    waveform->GetInputs()[0]->Connect(quad->GetOutputs()[0], false);
    editor->Update();

    constexpr uint64_t frames = 735;
    std::vector<float> out(frames * 2);
    SgProcessInfo info;
    info.frames = frames;
    info.sampleRate = 44100;
    info.output = out.data();
    info.outputChannels = 2;
    NullContext vg;
    auto frame = [&] {
        vg.BeginFrame(1024, 768, 1);
        waveform->GetWaveform().Draw(vg, {});
        vg.EndFrame();
    };
    // Five seconds of frames fill the window.
    for (int i = 0; i < 300; ++i) {
        editor->GetEnginePatch()->Process(info);
        frame();
    }
    for (auto _ : state) {
        state.PauseTiming();
        editor->GetEnginePatch()->Process(info);
        state.ResumeTiming();
        frame();
    }
    state.counters["points per voice"] = double(waveform->GetWaveform().GetHistory(0)->lows.size());
}
BENCHMARK(WaveformFrame)->Unit(benchmark::kMicrosecond);

} // namespace
