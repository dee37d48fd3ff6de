#include "audio2/Spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

float EvalAt(SgSpline& spline, float x)
{
    float y = -12345.0f;
    spline.Eval(&x, &y, 1);
    return y;
}

// Between the points of a curve through (0, 0), (0.5, 3) and (1, 2); the points themselves
// and the erasing of them are the built-in check's.
TEST(Spline, FollowsTheCurveBetweenItsPoints)
{
    SgSpline spline;
    spline.Insert(0.0f, 0.0f);
    spline.Insert(1.0f, 2.0f);
    spline.Insert(0.5f, 3.0f);
    const struct {
        float x, y;
    } curve[] = {
        {-5.0f, 0.0f}, {0.0f, 0.0f}, {0.25f, 1.5f}, {0.4f, 2.4f}, {0.5f, 3.0f},
        {0.75f, 2.5f}, {0.9f, 2.2f}, {1.0f, 2.0f},  {7.0f, 2.0f},
    };
    for (const auto& point : curve)
        EXPECT_NEAR(EvalAt(spline, point.x), point.y, 1e-5f) << "x " << point.x;

    spline.EraseRange(1.0f, 0.0f);
    EXPECT_NEAR(EvalAt(spline, 0.5f), 3.0f, 1e-4f) << "a reversed range removes nothing";
    spline.EraseRange(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN());
    EXPECT_NEAR(EvalAt(spline, 0.5f), 3.0f, 1e-4f) << "a NaN range removes nothing";
    spline.EraseRange(-1.0f, 1.0f);
    EXPECT_EQ(EvalAt(spline, 1.0f), 0.0f) << "all points erased";
}

TEST(Spline, EvaluatesRunsInAnyOrder)
{
    // Positions that jump between segments, against straight lines between the points.
    const float px[] = {-1.0f, 0.0f, 2.0f, 3.0f, 10.0f};
    const float py[] = {4.0f, -1.0f, 1.0f, 7.0f, 0.0f};
    SgSpline spline;
    for (int i = 4; i >= 0; --i)
        spline.Insert(px[i], py[i]);
    std::vector<float> x, y(200);
    for (int i = 0; i < 200; ++i)
        x.push_back(-2.0f + 13.0f * float((i * 37) % 200) / 200.0f);
    spline.Eval(x.data(), y.data(), 200);
    for (int i = 0; i < 200; ++i) {
        double expected = x[i] <= px[0] ? py[0] : py[4];
        for (int j = 0; j < 4; ++j)
            if (x[i] > px[j] && x[i] < px[j + 1])
                expected = py[j] + (py[j + 1] - py[j]) * (double(x[i]) - px[j]) / (px[j + 1] - px[j]);
        ASSERT_NEAR(y[i], expected, 1e-5) << "x " << x[i];
    }
}

TEST(Spline, ConstantModeHoldsEvenAtNotANumber)
{
    SgSpline spline;
    spline.Insert(0.0f, 1.0f);
    spline.SetConstant(7.0f);
    EXPECT_EQ(EvalAt(spline, std::numeric_limits<float>::quiet_NaN()), 7.0f);
}

TEST(Spline, EqualPositionsKeepTheLaterInsertedFirst)
{
    SgSpline spline;
    spline.Insert(0.0f, 0.0f);
    spline.Insert(1.0f, 10.0f); // sorts second of the two at x = 1
    spline.Insert(1.0f, 20.0f); // sorts first
    spline.Insert(2.0f, 0.0f);
    // Just below x = 1 the curve heads for the earlier-sorted point, 20.
    EXPECT_NEAR(EvalAt(spline, 0.999f), 19.98f, 1e-3f);
    // Just above it leaves from the later-sorted point, 10.
    EXPECT_NEAR(EvalAt(spline, 1.001f), 9.99f, 1e-3f);
}

TEST(Spline, NotANumberGivesNotANumber)
{
    SgSpline spline;
    spline.Insert(0.0f, 0.0f);
    spline.Insert(1.0f, 1.0f);
    spline.Insert(2.0f, 5.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(EvalAt(spline, nan)));
    // The curve is unharmed, whatever segment was cached.
    EXPECT_NEAR(EvalAt(spline, 1.5f), 3.0f, 1e-6f);
    EXPECT_TRUE(std::isnan(EvalAt(spline, nan)));
    EXPECT_NEAR(EvalAt(spline, 0.5f), 0.5f, 1e-6f);

    // A NaN point is refused rather than breaking the order.
    spline.Insert(nan, 100.0f);
    EXPECT_NEAR(EvalAt(spline, 1.5f), 3.0f, 1e-6f);
    EXPECT_EQ(EvalAt(spline, -1.0f), 0.0f);
}

} // namespace
