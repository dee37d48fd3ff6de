// The eight-lane kernels, compiled for AVX2 (without FMA: lanes round as the scalar code does).
// The headers come first, so the inline functions they define (shared with the other files)
// keep the baseline instruction set; only what follows the pragma may use AVX2, and the lane
// bodies have internal linkage.

#include "dsp/VoiceLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "dsp/VoiceLaneBodies.h"

void RunResonantLowPass8(BiQuad* const q[8], const float* const frequency[8], const float* const resonance[8],
                         const float* const in[8], float* const out[8], uint64_t start, uint64_t frames,
                         uint64_t sampleRate)
{
    ResonantLowPassLanes<8>(q, frequency, resonance, in, out, start, frames, sampleRate);
}

void RunAnalogOscSaw8(AnalogOsc* const osc[8], const float* const pitch[8], const float* const sync[8],
                      const float* const amplitude[8], const float* const shape[8], float* const out[8],
                      uint64_t start, uint64_t frames, uint64_t sampleRate)
{
    SawLanes<8>(osc, pitch, sync, amplitude, shape, out, start, frames, sampleRate);
}

void RunADSR8(ADSR* const env[8], const float* const a[8], const float* const d[8], const float* const s[8],
              const float* const r[8], const float* const gate[8], float* const out[8], uint64_t start,
              uint64_t frames, uint64_t sampleRate)
{
    ADSRLanes<8>(env, a, d, s, r, gate, out, start, frames, sampleRate);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
