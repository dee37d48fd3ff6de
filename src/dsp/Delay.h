#pragma once

// Per-voice echo line of the delay kind: a circular line of one million frames
// with linear interpolation between neighbouring frames.

#include <cmath>
#include <cstdint>
#include <vector>

struct Delay {
    static constexpr std::uint64_t Length = 1'000'000;

    std::uint64_t writeIndex = 0;
    std::vector<float> line = std::vector<float>(Length);
    // Converts seconds to frames; the delay kind keeps 44100 whatever the block's rate.
    std::uint64_t sampleRate = 44100;

    // The line's value `time` seconds before the next write. The delay is held
    // between one frame and the line's length: below one frame the interpolation
    // would reach the slot about to be overwritten, the oldest entry of the line.
    // A NaN time reads as the longest delay.
    // Audio thread only; no allocation.
    float Read(float time) const
    {
        const float n = float(Length);
        const float s = float(sampleRate) * time;
        float m = s <= n ? s : n;
        if (m < 1.0f)
            m = 1.0f;
        double position = double(writeIndex) - double(m);
        if (position < 0.0)
            position += double(n);
        const auto i = std::uint64_t(position);
        const float fraction = float(position) - float(i);
        const std::uint64_t next = i + 1 == Length ? 0 : i + 1;
        return fraction * line[next] + (1.0f - fraction) * line[i];
    }

    // Echo over the sample positions [start, start + frames): out = (1 - mix) in + mix v,
    // and the line takes v feedback + in, where v is the line read at `time`. A value that
    // is not finite enters the line as 0: with feedback it would circulate for ever.
    // `out` may be one of the inputs.
    // Audio thread only; no allocation.
    void Process(const float* in, const float* mix, const float* time, const float* feedback, float* out,
                 int start, int frames)
    {
        float* samples = line.data();
        for (int f = start; f < start + frames; ++f) {
            const float x = in[f];
            const float wet = mix[f];
            const float gain = feedback[f];
            const float v = Read(time[f]);
            out[f] = (1.0f - wet) * x + wet * v;
            const float next = v * gain + x;
            samples[writeIndex] = std::isfinite(next) ? next : 0.0f;
            writeIndex = writeIndex + 1 == Length ? 0 : writeIndex + 1;
        }
    }
};
