// The kernels of a subtractive voice (saw oscillator into the resonant low-pass, times an ADSR
// envelope), for 64 voices over 60 s of audio at 48 kHz: each benchmark iteration is one such
// minute, so its time is the CPU seconds per 60 s. Also each kernel alone, to show where the
// time goes. Argument: frames per run.

#include "dsp/Envelopes.h"
#include "dsp/Filters.h"
#include "dsp/Oscillators.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr uint64_t SampleRate = 48000;
constexpr uint64_t Seconds = 60;
constexpr int Voices = 64;
// Size of every per-run array. The frames argument must not exceed it; the registered 64 and 256
// do not.
constexpr uint64_t RunFrames = 256;

// Kernel states live here and carry from one run to the next, so each voice runs continuously
// through the minute.
struct Voice {
    AnalogOsc osc;
    BiQuad filter;
    ADSR env;
    float pitch[RunFrames];
};

// Inputs shared by every voice: notes struck every 0.5 s with a 0.4 s gate.
struct Controls {
    // Zero feeds two of the saw's inputs and one feeds the third.
    float zero[RunFrames] = {};
    float one[RunFrames];
    float cutoff[RunFrames], resonance[RunFrames];
    float attack[RunFrames], decay[RunFrames], sustain[RunFrames], release[RunFrames];
    float gate[RunFrames];

    Controls()
    {
        for (uint64_t i = 0; i < RunFrames; ++i) {
            one[i] = 1;
            cutoff[i] = 2000;
            resonance[i] = 0.75f;
            attack[i] = 0.005f;
            decay[i] = 0.25f;
            sustain[i] = 0.6f;
            release[i] = 0.0833f;
        }
    }

    // Only the first `frames` entries are written. The period is 24,000 frames (0.5 s) and the
    // gate is 1 while the phase is below 19,200 (0.4 s). For example, position 19,190 with i = 20
    // gives phase 19,210, so the gate is 0.
    void SetGate(uint64_t position, uint64_t frames)
    {
        for (uint64_t i = 0; i < frames; ++i)
            gate[i] = (position + i) % (SampleRate / 2) < SampleRate * 4 / 10 ? 1.0f : 0.0f;
    }
};

std::vector<Voice> MakeVoices()
{
    std::vector<Voice> voices(Voices);
    for (int v = 0; v < Voices; ++v)
        for (float& p : voices[v].pitch)
            p = (float)(55 * std::pow(2.0, v / 12.0));
    return voices;
}

enum class Work { Voice, Saw, Filter, Envelope };

void Render(benchmark::State& state, Work work)
{
    const uint64_t frames = (uint64_t)state.range(0);
    std::vector<Voice> voices = MakeVoices();
    Controls c;
    float osc[RunFrames], filtered[RunFrames], env[RunFrames], mix[RunFrames];
    for (auto _ : state) {
        // 2,880,000 frames per iteration: 45,000 runs of 64 frames or 11,250 runs of 256.
        for (uint64_t position = 0; position < SampleRate * Seconds; position += frames) {
            c.SetGate(position, frames);
            // The Voice case adds into mix, so it must start from zero every run.
            for (uint64_t i = 0; i < frames; ++i)
                mix[i] = 0;
            for (Voice& v : voices) {
                switch (work) {
                case Work::Voice:
                    RunAnalogOscSaw(v.osc, v.pitch, c.zero, c.one, c.zero, osc, 0, frames, SampleRate);
                    RunResonantLowPass(v.filter, c.cutoff, c.resonance, osc, filtered, 0, frames, SampleRate);
                    RunADSR(v.env, c.attack, c.decay, c.sustain, c.release, c.gate, env, 0, frames, SampleRate);
                    for (uint64_t i = 0; i < frames; ++i)
                        mix[i] += filtered[i] * env[i];
                    break;
                case Work::Saw:
                    // The single-kernel cases write mix directly, so only the last voice's output
                    // remains. Only the timing matters here.
                    RunAnalogOscSaw(v.osc, v.pitch, c.zero, c.one, c.zero, mix, 0, frames, SampleRate);
                    break;
                case Work::Filter:
                    // The filter alone takes the constant pitch array as its audio input.
                    RunResonantLowPass(v.filter, c.cutoff, c.resonance, v.pitch, mix, 0, frames, SampleRate);
                    break;
                case Work::Envelope:
                    RunADSR(v.env, c.attack, c.decay, c.sustain, c.release, c.gate, mix, 0, frames, SampleRate);
                    break;
                }
            }
            // Makes mix observable every run, so the kernels' writes cannot be dropped.
            benchmark::DoNotOptimize(mix);
            benchmark::ClobberMemory();
        }
    }
    // The value is 184,320,000 voice-frames times the iteration count. Inverting the rate gives
    // seconds per voice-frame: 1.8 s per iteration reports about 9.8 ns.
    state.counters["voice ns/frame"] = benchmark::Counter(
        (double)(Voices * SampleRate * Seconds) * (double)state.iterations(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void VoiceChain(benchmark::State& state) { Render(state, Work::Voice); }
void SawOscillator(benchmark::State& state) { Render(state, Work::Saw); }
void ResonantLowPass(benchmark::State& state) { Render(state, Work::Filter); }
void Envelope(benchmark::State& state) { Render(state, Work::Envelope); }

} // namespace

// Runs of 64 and 256 frames, reported in seconds per simulated minute.
BENCHMARK(VoiceChain)->Arg(64)->Arg(256)->Unit(benchmark::kSecond);
BENCHMARK(SawOscillator)->Arg(64)->Arg(256)->Unit(benchmark::kSecond);
BENCHMARK(ResonantLowPass)->Arg(64)->Arg(256)->Unit(benchmark::kSecond);
BENCHMARK(Envelope)->Arg(64)->Arg(256)->Unit(benchmark::kSecond);
