#pragma once

// Per-voice state of the reverb kind: one STK NRev, mono in, stereo out, at
// STK's default rate of 44100 Hz whatever the block's rate.

#include <stk/NRev.h>

#include <cmath>

struct Reverb {
    static constexpr float ShortestDecay = 0.01f;

    stk::NRev nrev{1.0};
    // The T60 last handed to the NRev; setting it costs six powers, so a steady
    // decay (and a group that runs frame by frame) skips it.
    float decay = 1.0f;

    // Reverberates the sample positions [start, start + frames) of `in`; "mix"
    // and "decay" are read at the first frame. The outputs may be `in`. After a
    // run that ends on a value that is not finite the reverb is cleared.
    // Audio thread only; no allocation.
    void Process(const float* in, const float* mix, const float* decayIn, float* left, float* right, int start,
                 int frames)
    {
        float t60 = decayIn[start];
        if (!(t60 >= ShortestDecay))
            t60 = ShortestDecay;
        if (t60 != decay) {
            decay = t60;
            nrev.setT60(t60);
        }
        // NRev's own range check warns through a shared stream, which is no
        // place for the audio thread, and lets a NaN through.
        float wet = mix[start];
        wet = std::isnan(wet) ? 0.0f : std::fmin(std::fmax(wet, 0.0f), 1.0f);
        nrev.setEffectMix(wet);
        for (int f = start; f < start + frames; ++f) {
            nrev.tick(in[f]);
            left[f] = float(nrev.lastOut(0));
            right[f] = float(nrev.lastOut(1));
        }
        // A NaN or infinity that reached the delay lines would ring for ever: start afresh.
        if (!std::isfinite(nrev.lastOut(0)) || !std::isfinite(nrev.lastOut(1)))
            nrev.clear();
    }
};
