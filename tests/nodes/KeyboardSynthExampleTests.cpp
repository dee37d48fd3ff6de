// The keyboard synth example: loaded as a user opens it and played with scripted notes,
// it sounds at each note's pitch, stays finite, and falls silent after the releases.

#include "audio2/MidiEvent.h"
#include "audio2/SgPatch.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/nodes/OndrelFactory.h"
#include "util/UUID.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// All rendering runs at 48 kHz in 256-frame blocks, so each `Play` call produces a whole number of
// blocks.
constexpr uint64_t sampleRate = 48000;
constexpr uint64_t blockFrames = 256;

// Every event goes to channel 1. A note-on carries velocity 0.8 and a note-off carries 0.
MidiEvent Note(int type, int note)
{
    MidiEvent event;
    event.type = type;
    event.SetNote(uint8_t(note));
    event.velocity = type == MidiEvent::NoteOn ? 0.8 : 0;
    event.channel = 1;
    return event;
}

// The fundamental from the normalised autocorrelation: the shortest lag that comes close
// to the best match between 50 and 2000 Hz, refined between samples by a parabola.
double Pitch(const std::vector<float>& x)
{
    // The shortest lag is 48000 / 2000 = 24 samples and the longest is 48000 / 50 = 960 samples.
    // `r` has 962 entries so that index longest + 1 exists.
    const size_t shortest = sampleRate / 2000, longest = sampleRate / 50;
    std::vector<double> r(longest + 2, 0);
    double best = 0;
    // The loop also fills lags 23 and 961, the neighbours that the peak test and the parabola read
    // at both ends of the range. Only lags 24 to 960 count towards `best`.
    for (size_t lag = shortest - 1; lag <= longest + 1; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t n = 0; n + lag < x.size(); ++n) {
            xy += double(x[n]) * x[n + lag];
            xx += double(x[n]) * x[n];
            yy += double(x[n + lag]) * x[n + lag];
        }
        // Dividing by both window energies normalises the correlation to at most 1. When either
        // window is silent, the lag scores 0 instead of dividing by zero.
        r[lag] = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
        if (lag >= shortest && lag <= longest)
            best = std::max(best, r[lag]);
    }
    for (size_t lag = shortest; lag <= longest; ++lag) {
        // Multiples of the period also correlate highly, so the first local peak within 90 % of
        // the best is taken. For 440 Hz, lags near 109 and 218 both score high, and 109 wins.
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
            const double bend = a - 2 * b + c;
            // This is the vertex of the parabola through the three neighbouring scores. A flat top
            // has no bend and gets no shift.
            const double shift = bend != 0 ? 0.5 * (a - c) / bend : 0;
            return double(sampleRate) / (double(lag) + shift);
        }
    }
    return 0;
}

double Rms(const std::vector<float>& x)
{
    double sum = 0;
    for (float v : x)
        sum += double(v) * v;
    // An empty signal has RMS 0.
    return x.empty() ? 0 : std::sqrt(sum / double(x.size()));
}

struct KeyboardSynth : ::testing::Test {
    std::shared_ptr<OndrelEditor> editor = MakeEditor();

    // `seconds` of the left channel, with the events at the first block's frame 0.
    std::vector<float> Play(double seconds, const std::vector<MidiEvent>& events = {})
    {
        editor->Update();
        std::vector<float> left;
        std::vector<float> out(blockFrames * 2);
        // The frame count is rounded down to whole blocks. For example, 0.6 s is 28800 frames,
        // which gives 112 blocks, or 28672 frames.
        const uint64_t blocks = uint64_t(seconds * double(sampleRate)) / blockFrames;
        for (uint64_t b = 0; b < blocks; ++b) {
            SgProcessInfo info;
            info.frames = blockFrames;
            info.sampleRate = sampleRate;
            info.output = out.data();
            info.outputChannels = 2;
            // Events go only to the first block, so each call's notes start at its beginning.
            if (b == 0 && !events.empty()) {
                info.events = events.data();
                info.eventCount = events.size();
            }
            editor->GetEnginePatch()->Process(info);
            // The output is interleaved stereo, with the left channel at even indices.
            for (uint64_t k = 0; k < blockFrames; ++k) {
                left.push_back(out[2 * k]);
                EXPECT_EQ(out[2 * k], out[2 * k + 1]) << "both channels carry the synth";
            }
        }
        return left;
    }
};

} // namespace

TEST_F(KeyboardSynth, PlaysEachNoteAtItsPitchAndReleasesToSilence)
{
    std::ifstream file(ONDREL_EXAMPLES_DIR "/Keyboard Synth.ondrel", std::ios::binary);
    ASSERT_TRUE(file) << "the example is missing";
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Kinds still being built elsewhere: the test waits for them, visibly.
    const std::vector<std::string> known = OndrelFactory::Instance().GetTypeNames();
    for (const char* type : {"Keyboard", "ADSR", "Osc", "Filter", "Expr", "Speaker"})
        if (std::find(known.begin(), known.end(), type) == known.end())
            GTEST_SKIP() << "kind \"" << type << "\" is not registered yet";
    ASSERT_TRUE(editor->Load(text.data(), text.size()));
    for (int i = 1; i <= 6; ++i) {
        const std::string id = "a1000000-0000-4000-8000-00000000000" + std::to_string(i);
        EXPECT_NE(editor->FindNode(UUIDFromString(id)), nullptr) << "node " << i << " of the example did not load";
    }

    // Silence here means an RMS of exactly 0 over 18 blocks.
    EXPECT_EQ(Rms(Play(0.1)), 0) << "silent before the first note";
    const struct {
        int note;
        double hertz;
    } notes[] = {{69, 440}, {57, 220}, {76, 659.255}};
    int previous = -1;
    for (const auto& n : notes) {
        std::vector<MidiEvent> events;
        // The previous note's release arrives in the same block as the new note-on.
        if (previous >= 0)
            events.push_back(Note(MidiEvent::NoteOff, previous));
        events.push_back(Note(MidiEvent::NoteOn, n.note));
        previous = n.note;
        std::vector<float> sound = Play(0.6, events);
        for (float v : sound)
            ASSERT_TRUE(std::isfinite(v)) << n.note;
        // The last 0.2 s: the previous note has been released, this one sustains.
        std::vector<float> held(sound.end() - long(sampleRate / 5), sound.end());
        EXPECT_GT(Rms(held), 0.01) << n.note;
        // The tolerance is 1 %. For example, 440 Hz may read from 435.6 to 444.4 Hz.
        EXPECT_NEAR(Pitch(held), n.hertz, n.hertz * 0.01) << n.note;
    }
    // One second of release runs before the final 0.2 s is measured.
    Play(1.0, {Note(MidiEvent::NoteOff, previous)});
    EXPECT_LT(Rms(Play(0.2)), 1e-4) << "silent after the release";
}
