#pragma once

// The one grouping of a kind's voices into vector-lane records, for the kinds whose kernels
// run several voices at once (dsp/VoiceLanes.h). A departure from one record per voice that
// stays inside the engine: each lane computes its voice's one-voice result to the bit (any NaN
// counting as the same, as dsp/VoiceLanes.h says), writes the same output buffer and keeps the
// same per-voice state, and profiling charges the record to its node as before.
//
//     void SgFilterNode::Compile(SgProgram& program)
//     {
//         SgCompileVoiceLanes(*this, program, [&](auto lanes, int first) {
//             ResonantLowPassLanesKernel<lanes> kernel{};   // lanes 0 .. lanes - 1 take
//             ...                                           // voices first .. first + lanes - 1
//             program.Append(this, kernel);
//         });
//     }

#include "audio2/SgKernelChoice.h"
#include "audio2/SgNode.h"
#include "audio2/SgProgram.h"

#include <type_traits>

// Groups of eight voices where the processor has AVX2, then of four (unless `Narrowest` is 8,
// for a kind whose four-lane record gains nothing over one record per voice), each appended by
// `appendGroup(std::integral_constant<int, lanes>, first voice)`; the voices left over, every
// voice of a per-sample program and every voice when portable kernels are forced get their
// one-voice records from CompileVoice.
// Model thread; may allocate.
template <int Narrowest = 4, typename AppendGroup>
void SgCompileVoiceLanes(SgNode& node, SgProgram& program, AppendGroup appendGroup)
{
    static_assert(Narrowest == 4 || Narrowest == 8);
    const int voices = node.GetVoiceCount();
    // A per-sample program steps its records through their one-frame forms; there, as every
    // kind with a vector kernel does, the lanes give way to the one-voice records.
    const int width = program.RunsOneFrame() ? 1 : SgVoiceLaneWidth();
    int voice = 0;
    if (width >= 8)
        for (; voice + 8 <= voices; voice += 8)
            appendGroup(std::integral_constant<int, 8>{}, voice);
    if constexpr (Narrowest == 4)
        if (width >= 4)
            for (; voice + 4 <= voices; voice += 4)
                appendGroup(std::integral_constant<int, 4>{}, voice);
    for (; voice < voices; ++voice)
        node.CompileVoice(program, voice);
}
