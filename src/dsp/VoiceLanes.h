#pragma once

// Kernels that run a group of voices in the vector lanes of one record: four lanes in SSE2
// (part of every x86-64), eight in AVX2 (call those only where the processor has AVX2). Each
// lane computes, to the bit, what the kind's one-voice kernel computes for its voice: the same
// operations in the same order, transcendentals through the same scalar calls. The one freedom
// is which NaN comes out (the operand order of + and * picks its sign): every NaN counts as
// the same value, in outputs and states alike. Each voice's state is loaded at the start of a
// run and stored back at its end, so a recompile that regroups the voices goes on where they
// were. An output may alias its own voice's input.
//
// Threads: audio thread only; no allocation.

#include "dsp/Envelopes.h"
#include "dsp/Filters.h"
#include "dsp/Oscillators.h"

#include <cstdint>

// The resonant low-pass (RunResonantLowPass) of each voice.
void RunResonantLowPass4(BiQuad* const q[4], const float* const frequency[4], const float* const resonance[4],
                         const float* const in[4], float* const out[4], uint64_t start, uint64_t frames,
                         uint64_t sampleRate);
void RunResonantLowPass8(BiQuad* const q[8], const float* const frequency[8], const float* const resonance[8],
                         const float* const in[8], float* const out[8], uint64_t start, uint64_t frames,
                         uint64_t sampleRate);

// The saw (RunAnalogOscSaw) of each voice. The lanes take runs where every voice's inputs are
// steady and finite, below the sine fade; any other run goes to the one-voice kernel, voice by
// voice.
void RunAnalogOscSaw4(AnalogOsc* const osc[4], const float* const pitch[4], const float* const sync[4],
                      const float* const amplitude[4], const float* const shape[4], float* const out[4],
                      uint64_t start, uint64_t frames, uint64_t sampleRate);
void RunAnalogOscSaw8(AnalogOsc* const osc[8], const float* const pitch[8], const float* const sync[8],
                      const float* const amplitude[8], const float* const shape[8], float* const out[8],
                      uint64_t start, uint64_t frames, uint64_t sampleRate);

// The envelope (RunADSR) of each voice, eight lanes only (four gain nothing over the one-voice
// kernel). Runs in which every voice rests (sustain or idle) go to the one-voice kernel, voice
// by voice.
void RunADSR8(ADSR* const env[8], const float* const a[8], const float* const d[8], const float* const s[8],
              const float* const r[8], const float* const gate[8], float* const out[8], uint64_t start,
              uint64_t frames, uint64_t sampleRate);
