#include "dsp/Oscillators.h"

namespace {

BandLimitedStepRows RegroupByFrame()
{
    BandLimitedStepRows table{};
    for (int j = 0; j < BandLimitedStepPointsPerFrame; ++j)
        for (int k = 0; k <= BandLimitedStepFrames; ++k) {
            const int entry = j + k * BandLimitedStepPointsPerFrame;
            table.rows[j][k] = entry < BandLimitedStepLength ? BandLimitedStepResidual[entry] : 0.0f;
        }
    return table;
}

} // namespace

// The residual is constant-initialised, so it is complete before this runs.
const BandLimitedStepRows BandLimitedStepByFrame = RegroupByFrame();
