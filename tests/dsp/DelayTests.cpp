#include "dsp/Delay.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using TestSignals::Impulse;
using TestSignals::Noise;

// Inputs of one delay over a whole signal; every parameter held steady.
struct DelayRun
{
    std::vector<float> in, mix, time, feedback;

    DelayRun(std::vector<float> input, float mixValue, float timeValue, float feedbackValue)
        : in(std::move(input)), mix(in.size(), mixValue), time(in.size(), timeValue),
          feedback(in.size(), feedbackValue)
    {
    }

    // Processes the signal in runs of the given lengths, cycled, each run
    // starting at its own offset of the signal.
    std::vector<float> Process(const std::vector<int>& runs = {256}) const
    {
        auto delay = std::make_unique<Delay>();
        std::vector<float> out(in.size());
        int done = 0;
        for (std::size_t r = 0; done < int(in.size()); ++r) {
            const int frames = std::min(runs[r % runs.size()], int(in.size()) - done);
            delay->Process(in.data(), mix.data(), time.data(), feedback.data(), out.data(), done, frames);
            done += frames;
        }
        return out;
    }
};

TEST(Delay, DelaysAnImpulseByTheTimeInFrames)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        float time;
        int frames;
    } cases[] = {
        {"zero", 0.0f, 1},
        {"negative", -3.0f, 1},
        {"below one frame", 0.3f / 44100.0f, 1},
        {"one frame", 1.0f / 44100.0f, 1},
        {"hundred frames", 100.0f / 44100.0f, 100},
        {"one second", 1.0f, 44100},
        {"longer than the line", 30.0f, 1'000'000},
        {"not a number", nan, 1'000'000},
    };
    for (const auto& c : cases) {
        const auto out = DelayRun(Impulse(c.frames + 50), 1.0f, c.time, 0.0f).Process();
        for (int n = 0; n < int(out.size()); ++n)
            if (std::fabs(out[n] - (n == c.frames ? 1.0f : 0.0f)) > 1e-4f) {
                ADD_FAILURE() << c.name << ": frame " << n << " holds " << out[n];
                break;
            }
    }
}

TEST(Delay, MixesDryAndWet)
{
    const auto noise = Noise(2000);
    // Dry only: the input passes bit for bit, whatever the line holds.
    EXPECT_EQ(DelayRun(noise, 0.0f, 0.01f, 0.7f).Process(), noise);

    // Wet only, and an even mix, against the input 300 frames earlier.
    for (const float mix : {1.0f, 0.5f}) {
        const auto out = DelayRun(noise, mix, 300.0f / 44100.0f, 0.0f).Process();
        for (int n = 0; n < int(noise.size()); ++n) {
            const float delayed = n >= 300 ? noise[n - 300] : 0.0f;
            ASSERT_NEAR(out[n], (1.0f - mix) * noise[n] + mix * delayed, 1e-5f) << "mix " << mix << ", frame " << n;
        }
    }
}

TEST(Delay, FeedbackMakesAnEchoTrain)
{
    const auto out = DelayRun(Impulse(1000), 1.0f, 100.0f / 44100.0f, 0.5f).Process();
    for (int n = 0; n < 1000; ++n) {
        const float expected = n > 0 && n % 100 == 0 ? std::pow(0.5f, float(n / 100 - 1)) : 0.0f;
        ASSERT_NEAR(out[n], expected, 1e-6f) << "frame " << n;
    }
}

TEST(Delay, KeepsNotANumberOutOfTheLine)
{
    // Otherwise one NaN would circulate with the feedback for ever.
    auto in = Impulse(1000);
    in[150] = std::numeric_limits<float>::quiet_NaN();
    const auto out = DelayRun(in, 1.0f, 100.0f / 44100.0f, 0.5f).Process();
    EXPECT_TRUE(std::isnan(out[150]));
    for (int n = 0; n < 1000; ++n)
        if (n != 150) {
            const float expected = n > 0 && n % 100 == 0 ? std::pow(0.5f, float(n / 100 - 1)) : 0.0f;
            ASSERT_NEAR(out[n], expected, 1e-6f) << "frame " << n;
        }
}

TEST(Delay, FollowsTheCombRecursion)
{
    // A plucked-string loop: a short noise burst circulating through the line,
    // v[n] = x[n - L] + g v[n - L], computed here in double.
    const int length = 5000, period = 100;
    const float gain = 0.99f;
    auto burst = Noise(period);
    burst.resize(length);
    const auto out = DelayRun(burst, 1.0f, float(period) / 44100.0f, gain).Process();
    std::vector<double> v(length);
    for (int n = period; n < length; ++n)
        v[n] = burst[n - period] + gain * v[n - period];
    for (int n = 0; n < length; ++n)
        ASSERT_NEAR(out[n], v[n], 1e-4) << "frame " << n;
}

TEST(Delay, InterpolatesBetweenNeighbouringFrames)
{
    const auto noise = Noise(500);
    const auto out = DelayRun(noise, 1.0f, 10.5f / 44100.0f, 0.0f).Process();
    for (int n = 11; n < 500; ++n)
        ASSERT_NEAR(out[n], 0.5f * (noise[n - 10] + noise[n - 11]), 1e-5f) << "frame " << n;
}

TEST(Delay, ResultDoesNotDependOnRunLengths)
{
    DelayRun run(Noise(3000), 0.6f, 0.0f, 0.8f);
    // A time that changes every frame, with fractions, and returns to short delays.
    for (int n = 0; n < 3000; ++n)
        run.time[n] = float(1 + (n * 7) % 400) / 44100.0f * 1.25f;
    const auto whole = run.Process({1024});
    for (const auto& runs : std::vector<std::vector<int>>{{256}, {1, 255, 257, 600}, {1}})
        EXPECT_EQ(run.Process(runs), whole) << "first run " << runs[0];
}

TEST(Delay, OutputMayBeTheInput)
{
    DelayRun run(Noise(600), 0.5f, 37.0f / 44100.0f, 0.3f);
    const auto expected = run.Process();
    auto delay = std::make_unique<Delay>();
    auto buffer = run.in;
    delay->Process(buffer.data(), run.mix.data(), run.time.data(), run.feedback.data(), buffer.data(), 0, 600);
    EXPECT_EQ(buffer, expected);
}

} // namespace
