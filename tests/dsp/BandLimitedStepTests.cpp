/*
 * Checks the BandLimitedStepResidual table. Sixteen entries, read at a stride of
 * BandLimitedStepPointsPerFrame, must match reference values within 5e-4, and the whole table must
 * start at exactly 1, end at exactly 0 and reach its lowest value near index 1074.
 */
#include "dsp/BandLimitedStep.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(BandLimitedStep, MatchesThePublishedResidual)
{
    const struct {
        int frame;
        float value;
    } published[] = {
        {0, 1.000000f},   {1, 0.998975f},   {2, 0.931311f},   {3, 0.448198f},   {4, -0.180115f},
        {5, 0.028406f},   {6, 0.028440f},   {7, -0.045110f},  {8, 0.046337f},   {9, -0.041923f},
        {10, 0.035893f},  {11, -0.029713f}, {12, 0.024074f},  {20, 0.002099f},  {25, -0.000162f},
        {31, 0.000004f},
    };
    for (const auto& point : published)
        EXPECT_NEAR(BandLimitedStepResidual[point.frame * BandLimitedStepPointsPerFrame], point.value, 5e-4)
            << "frame " << point.frame;
}

TEST(BandLimitedStep, StartsAtOneEndsAtZeroAndDipsOnce)
{
    EXPECT_EQ(BandLimitedStepResidual[0], 1.0f);
    EXPECT_EQ(BandLimitedStepResidual[BandLimitedStepLength - 1], 0.0f);
    const float* lowest = std::min_element(BandLimitedStepResidual, BandLimitedStepResidual + BandLimitedStepLength);
    // The lowest entry may sit one index either side of 1074.
    EXPECT_NEAR(lowest - BandLimitedStepResidual, 1074, 1);
    EXPECT_NEAR(*lowest, -0.2028f, 5e-4);
}

} // namespace
