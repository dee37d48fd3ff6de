/*
 * Defines the four-lane entry points declared in VoiceLanes.h; each passes its arguments unchanged
 * to the matching lane body template from VoiceLaneBodies.h, instantiated for four lanes.
 */
#include "dsp/VoiceLanes.h"

#include "dsp/VoiceLaneBodies.h"

void RunResonantLowPass4(BiQuad* const q[4], const float* const frequency[4], const float* const resonance[4],
                         const float* const in[4], float* const out[4], uint64_t start, uint64_t frames,
                         uint64_t sampleRate)
{
    ResonantLowPassLanes<4>(q, frequency, resonance, in, out, start, frames, sampleRate);
}

void RunAnalogOscSaw4(AnalogOsc* const osc[4], const float* const pitch[4], const float* const sync[4],
                      const float* const amplitude[4], const float* const shape[4], float* const out[4],
                      uint64_t start, uint64_t frames, uint64_t sampleRate)
{
    SawLanes<4>(osc, pitch, sync, amplitude, shape, out, start, frames, sampleRate);
}
