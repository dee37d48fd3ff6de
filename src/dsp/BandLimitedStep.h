#pragma once

// Residual R = 1 - s of a minimum-phase band-limited unit step s that rises
// from 0 to 1 over 32 output frames. Entry n lies n / 256 frames after the
// discontinuity; R is exactly 1 at the first entry and exactly 0 at the last.
// Generated once by scripts/make-band-limited-step.

constexpr int BandLimitedStepPointsPerFrame = 256;
constexpr int BandLimitedStepFrames = 32;
constexpr int BandLimitedStepLength = BandLimitedStepFrames * BandLimitedStepPointsPerFrame + 1;

extern const float BandLimitedStepResidual[BandLimitedStepLength];
