// One 256-frame stereo block of a "Constant" into "Speaker" patch through the device
// callback, next to SgPatch::Process alone on the same patch: the ratio of the two is
// what the callback adds (interleaving, the MIDI drain, de-interleaving).

#include "StandInDevice.h"
#include "app/OndrelAudioCallback.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/OndrelPatch.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Block length shared by both benchmarks: the engine's SgProcessInfo and the device's buffer size
// both use 256 frames, so the two timings cover the same work and their ratio stays meaningful.
constexpr int frames = 256;

// The Constant's first output drives both of the Speaker's first two inputs. Update runs before
// the editor is returned, and both benchmarks take the patch from GetEnginePatch afterwards.
std::shared_ptr<OndrelEditor> ConstantIntoSpeaker()
{
    auto editor = MakeEditor();
    OndrelPatch* patch = editor->GetRootPatch();
    OndrelNode* constant = patch->CreateNode("Constant", NewUUID());
    OndrelNode* speaker = patch->CreateNode("Speaker", NewUUID());
    speaker->GetInputs()[0]->Connect(constant->GetOutputs()[0], false);
    speaker->GetInputs()[1]->Connect(constant->GetOutputs()[0], false);
    editor->Update();
    return editor;
}

void ProcessAlone(benchmark::State& state)
{
    auto editor = ConstantIntoSpeaker();
    // Each buffer holds two channels of 256 frames (512 floats). The input stays zero.
    std::vector<float> input(frames * 2, 0.0f), output(frames * 2);
    SgProcessInfo info;
    info.frames = frames;
    info.sampleRate = 48000;
    info.input = input.data();
    info.inputChannels = 2;
    info.output = output.data();
    info.outputChannels = 2;
    for (auto _ : state) {
        editor->GetEnginePatch()->Process(info);
        benchmark::DoNotOptimize(output.data());
    }
}
BENCHMARK(ProcessAlone);

void ThroughCallback(benchmark::State& state)
{
    auto editor = ConstantIntoSpeaker();
    OndrelAudioCallback callback;
    callback.SetEnginePatch(editor->GetEnginePatch());
    StandInDevice device;
    juce::BigInteger channels;
    // setRange(0, 2, true) sets bits 0 and 1, so the device opens channels 0 and 1 for both input
    // and output.
    channels.setRange(0, 2, true);
    device.open(channels, channels, 48000, frames);
    // Called once before timing, so the timed loop covers only the per-block callback.
    callback.audioDeviceAboutToStart(&device);
    std::vector<float> in(frames * 2, 0.0f), out(frames * 2);
    // Unlike the engine's buffers, these are per-channel: channel 1 starts 256 floats after
    // channel 0.
    const float* inputs[2] = {in.data(), in.data() + frames};
    float* outputs[2] = {out.data(), out.data() + frames};
    for (auto _ : state) {
        callback.audioDeviceIOCallbackWithContext(inputs, 2, outputs, 2, frames, {});
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(ThroughCallback);

} // namespace
