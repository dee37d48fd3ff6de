#pragma once

// Per-voice state of the phase-vocoder pitch shifter: overlapping Hann-windowed
// 1024-frame Fourier frames, one every 256 input frames, so the output lags the
// input by 1024 frames. The arrays have room for frames of up to 8192 samples.

#include <cstdint>

struct PitchShifter {
    static constexpr int MaxFrameSize = 8192;
    static constexpr int FrameSize = 1024;
    static constexpr int Oversampling = 4;
    static constexpr int Step = FrameSize / Oversampling;
    static constexpr int Latency = FrameSize - Step;
    static constexpr int HighestBin = FrameSize / 2;

    std::uint32_t frameSize = FrameSize;
    float inputQueue[MaxFrameSize] = {};
    float outputQueue[MaxFrameSize] = {};
    float workspace[2 * MaxFrameSize] = {}; // interleaved real and imaginary parts
    float lastAnalysisPhase[MaxFrameSize / 2 + 1] = {};
    float synthesisPhase[MaxFrameSize / 2 + 1] = {}; // kept within [-pi, pi]
    float outputAccumulator[2 * MaxFrameSize] = {};
    float analysisFrequency[MaxFrameSize] = {};
    float analysisMagnitude[MaxFrameSize] = {};
    float synthesisFrequency[MaxFrameSize];
    float synthesisMagnitude[MaxFrameSize];
    std::int32_t queuePosition = 0; // 0 until the voice's first run
    double window[MaxFrameSize] = {};

    PitchShifter();

    // Shifts the sample positions [start, start + frames) of `in` by the frequency
    // ratio |shift| read at the first frame. `out` may be `in`.
    // Audio thread only; no allocation.
    void Process(const float* in, const float* shift, float* out, int start, int frames, float sampleRate);

    // Analyses the input queue and adds one shifted, windowed frame to the output.
    // Audio thread only; no allocation.
    void ProcessFrame(float shift, float sampleRate);
};

// In-place radix-2 complex transform of `size` interleaved (real, imaginary)
// pairs, unscaled: sign -1 forward, +1 inverse. `size` is a power of two.
// Audio thread only; no allocation.
void FourierTransform(float* data, int size, int sign);
