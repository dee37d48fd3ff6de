#pragma once

// Per-voice state and kernels of the filters: the direct-form biquad with coefficient inputs,
// the resonant low-pass biquad, the one-pole low-pass and high-pass and the DC blocker.
// Every kernel processes buffer positions [start, start + frames); frames may be 1. Each frame
// reads its inputs before it writes its output, so the output may alias an input. Histories
// are kept in locals inside the loop (updating them through the state each frame is several
// times slower). A history that is no longer finite at the end of a run is put back to rest,
// so an unstable setting or a NaN input does not silence the voice for ever.
//
// Threads: every kernel is audio thread only; no allocation.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

// Coefficients in use and histories; the feed-forward coefficients are a1 .. a3, the feedback
// ones b1, b2.
struct BiQuad {
    float a1 = 0, a2 = 0, a3 = 0;
    float b1 = 0, b2 = 0;
    float x0 = 0; // the current input
    float x1 = 0, x2 = 0;
    float y1 = 0, y2 = 0;
    // The inputs SetResonantLowPass last set the coefficients from, if it did.
    bool resonantLowPass = false;
    float cutoff = 0, resonance = 0, sampleRate = 0;
};

struct LowPassState {
    float lastOutput = 0;
};

struct HighPassState {
    float lastOutput = 0;
    float lastInput = 0;
};

struct DCBlocker {
    float lastInput = 0;
    float lastOutput = 0;
};

// The resonant low-pass's cutoff stops just short of half the sample rate: at exactly half the
// rate rounding puts both poles on -1 and noise grows without bound.
constexpr float ResonantLowPassHighestCutoff = 0.49f;
constexpr float ResonantLowPassLowestCutoff = 20;

namespace FilterDetail {

inline float BiQuadStep(float x0, float a1, float a2, float a3, float b1, float b2, float& x1, float& x2, float& y1,
                        float& y2)
{
    const float y = (a2 * x1 + a1 * x0 + a3 * x2) - (b2 * y2 + b1 * y1);
    x2 = x1;
    x1 = x0;
    y2 = y1;
    y1 = y;
    return y;
}

inline void SettleIfNotFinite(BiQuad& q)
{
    if (std::isfinite(q.x0) && std::isfinite(q.x1) && std::isfinite(q.x2) && std::isfinite(q.y1) &&
        std::isfinite(q.y2))
        return;
    q = BiQuad{};
}

} // namespace FilterDetail

// Bilinear resonant low-pass: 1 / (s^2 + r s + 1) with damping r = 1 - resonance, so
// resonance 0 gives a mild peak at the cutoff and resonance 1 rings for ever. The cutoff is
// clamped to 20 Hz .. 0.49 x the sample rate, the resonance to 0 .. 1. Coefficients set from
// the same inputs (bit for bit) are kept: the tangent is costly, and a cutoff seldom moves
// from one run to the next. Audio thread only; no allocation.
inline void SetResonantLowPass(BiQuad& q, float cutoff, float resonance, float sampleRate)
{
    const auto same = [](float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); };
    if (q.resonantLowPass && same(cutoff, q.cutoff) && same(resonance, q.resonance) && same(sampleRate, q.sampleRate))
        return;
    q.resonantLowPass = true;
    q.cutoff = cutoff;
    q.resonance = resonance;
    q.sampleRate = sampleRate;
    resonance = std::clamp(resonance, 0.0f, 1.0f);
    const float highest = sampleRate * ResonantLowPassHighestCutoff;
    if (cutoff < ResonantLowPassLowestCutoff)
        cutoff = ResonantLowPassLowestCutoff;
    else if (cutoff > highest)
        cutoff = highest;
    const float r = 1 - resonance;
    const float c = (float)(1.0 / std::tan((float)(std::numbers::pi * cutoff / sampleRate)));
    const float cr = c * r;
    const float cc = c * c;
    q.a1 = (float)(1.0 / (1.0 + cr + cc));
    q.a2 = (float)(2.0 * q.a1);
    q.a3 = q.a1;
    q.b1 = (float)(2.0 * (1.0 - cc) * q.a1);
    q.b2 = (float)((1.0 - cr + cc) * q.a1);
}

// Takes its five coefficients from the inputs at every frame, unchecked.
// Audio thread only; no allocation.
inline void RunBiQuad(BiQuad& q, const float* in, const float* a1, const float* a2, const float* a3, const float* b1,
                      const float* b2, float* out, uint64_t start, uint64_t frames)
{
    float x0 = q.x0, x1 = q.x1, x2 = q.x2, y1 = q.y1, y2 = q.y2;
    float c1 = q.a1, c2 = q.a2, c3 = q.a3, d1 = q.b1, d2 = q.b2;
    for (uint64_t i = start; i < start + frames; ++i) {
        c1 = a1[i];
        c2 = a2[i];
        c3 = a3[i];
        d1 = b1[i];
        d2 = b2[i];
        x0 = in[i];
        out[i] = FilterDetail::BiQuadStep(x0, c1, c2, c3, d1, d2, x1, x2, y1, y2);
    }
    q = BiQuad{c1, c2, c3, d1, d2, x0, x1, x2, y1, y2};
    FilterDetail::SettleIfNotFinite(q);
}

// The resonant low-pass with its coefficients set from "frequency" and "resonance" at the
// run's first frame. Audio thread only; no allocation.
inline void RunResonantLowPass(BiQuad& q, const float* frequency, const float* resonance, const float* in, float* out,
                               uint64_t start, uint64_t frames, uint64_t sampleRate)
{
    SetResonantLowPass(q, frequency[start], resonance[start], (float)sampleRate);
    const float a1 = q.a1, a2 = q.a2, a3 = q.a3, b1 = q.b1, b2 = q.b2;
    float x0 = q.x0, x1 = q.x1, x2 = q.x2, y1 = q.y1, y2 = q.y2;
    for (uint64_t i = start; i < start + frames; ++i) {
        x0 = in[i];
        out[i] = FilterDetail::BiQuadStep(x0, a1, a2, a3, b1, b2, x1, x2, y1, y2);
    }
    q.x0 = x0;
    q.x1 = x1;
    q.x2 = x2;
    q.y1 = y1;
    q.y2 = y2;
    FilterDetail::SettleIfNotFinite(q);
}

// One-pole low-pass: "alpha" 0 passes the input, towards 1 smooths more, 1 freezes.
// Audio thread only; no allocation.
inline void RunLowPass(LowPassState& lp, const float* alpha, const float* in, float* out, uint64_t start,
                       uint64_t frames)
{
    float last = lp.lastOutput;
    for (uint64_t i = start; i < start + frames; ++i) {
        const float a = std::clamp(alpha[i], 0.0f, 1.0f);
        last = (1 - a) * in[i] + a * last;
        out[i] = last;
    }
    lp.lastOutput = std::isfinite(last) ? last : 0.0f;
}

// One-pole high-pass: "alpha" 0 is silent, towards 1 passes more of the low frequencies.
// Audio thread only; no allocation.
inline void RunHighPass(HighPassState& hp, const float* alpha, const float* in, float* out, uint64_t start,
                        uint64_t frames)
{
    float lastOutput = hp.lastOutput;
    float lastInput = hp.lastInput;
    for (uint64_t i = start; i < start + frames; ++i) {
        const float a = std::clamp(alpha[i], 0.0f, 1.0f);
        const float x = in[i];
        lastOutput = (x + lastOutput - lastInput) * a;
        lastInput = x;
        out[i] = lastOutput;
    }
    hp.lastOutput = lastOutput;
    hp.lastInput = lastInput;
    if (!std::isfinite(lastOutput) || !std::isfinite(lastInput))
        hp = HighPassState{};
}

// Fixed one-pole high-pass that removes DC. Audio thread only; no allocation.
inline void RunDCBlocker(DCBlocker& dc, const float* in, float* out, uint64_t start, uint64_t frames)
{
    float lastInput = dc.lastInput;
    float lastOutput = dc.lastOutput;
    for (uint64_t i = start; i < start + frames; ++i) {
        const float x = in[i];
        lastOutput = (x - lastInput) + 0.995f * lastOutput;
        lastInput = x;
        out[i] = lastOutput;
    }
    dc.lastInput = lastInput;
    dc.lastOutput = lastOutput;
    if (!std::isfinite(lastInput) || !std::isfinite(lastOutput))
        dc = DCBlocker{};
}
