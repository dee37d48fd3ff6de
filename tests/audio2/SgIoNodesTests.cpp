/*
 * Tests for the keyboard, trigger, pitch-bend, mic and speaker nodes. Each test builds a patch,
 * compiles it, plays blocks with MIDI events and checks the tapped outputs voice by voice.
 * KeyboardRig turns each played block into one Sound per keyboard voice and checks that the value
 * holds across the whole block. ExpectSounds then compares those Sounds with note numbers
 * converted to hertz. The On, Off, Bend and AllOff helpers all build their events through Note,
 * and the last test has the main thread write editor fields while a second thread plays blocks.
 */
#include "KindTestKit.h"

#include "audio2/SgIoNodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace KindTest;

namespace {

// Equal-tempered pitch of a note, from A4 = 440 Hz.
float Hertz(int note)
{
    // Note 69 gives exactly 440, and note 60 gives 440 * 2^(-9/12), about 261.63 Hz.
    return float(440.0 * std::exp2(double(note - 69) / 12.0));
}

// One voice's pitch and gate over a block. A value of -1 marks a tap that gave no samples.
struct Sound {
    float pitch;
    float gate;
};

// A keyboard with taps on both outputs.
struct KeyboardRig {
    SgPatch patch;
    std::shared_ptr<SgKeyboardNode> keyboard = std::make_shared<SgKeyboardNode>();
    std::shared_ptr<SgTapNode> pitch;
    std::shared_ptr<SgTapNode> gate;

    // Mode and channel are set before the taps are added and the patch is compiled. The tests use
    // channel -1 to mean any channel.
    explicit KeyboardRig(int mode, int channel = -1)
    {
        keyboard->_mode = mode;
        keyboard->_channel = channel;
        pitch = TapOn(patch, keyboard->pitch);
        gate = TapOn(patch, keyboard->gate);
        patch.Compile();
    }

    // Plays one block and gives each voice's pitch and gate, which hold over the whole block.
    std::vector<Sound> Play(const std::vector<MidiEvent>& events, uint64_t frames = 4)
    {
        KindTest::Play(patch, frames, events);
        std::vector<Sound> sounds;
        for (int v = 0; v < keyboard->GetVoiceCount(); ++v) {
            const std::vector<float> p = Drain(*pitch, v), g = Drain(*gate, v);
            // Every frame must equal the first, so a tap with no samples passes only when frames
            // is 0.
            EXPECT_EQ(p, std::vector<float>(frames, p.empty() ? 0.0f : p.front())) << "voice " << v;
            EXPECT_EQ(g, std::vector<float>(frames, g.empty() ? 0.0f : g.front())) << "voice " << v;
            // The -1 placeholders can therefore only reach the caller after a zero-frame block.
            sounds.push_back({p.empty() ? -1.0f : p.front(), g.empty() ? -1.0f : g.front()});
        }
        return sounds;
    }
};

// A negative note expects a pitch of exactly zero, meaning never struck or forgotten by all off.
// Other pitches are compared to Hertz with float tolerance, and gates are compared exactly. The
// ASSERT stops on a size mismatch so the indexing below stays in range, but gates must be at least
// as long as notes.
void ExpectSounds(const std::vector<Sound>& sounds, const std::vector<int>& notes, const std::vector<float>& gates,
                  const std::string& step)
{
    ASSERT_EQ(sounds.size(), notes.size()) << step;
    for (size_t v = 0; v < notes.size(); ++v) {
        if (notes[v] < 0)
            EXPECT_EQ(sounds[v].pitch, 0.0f) << step << ", voice " << v;
        else
            EXPECT_FLOAT_EQ(sounds[v].pitch, Hertz(notes[v])) << step << ", voice " << v;
        EXPECT_EQ(sounds[v].gate, gates[v]) << step << ", voice " << v;
    }
}

MidiEvent On(int note, double velocity = 1.0, int channel = 0)
{
    return Note(MidiEvent::NoteOn, note, velocity, channel);
}

MidiEvent Off(int note, int channel = 0)
{
    return Note(MidiEvent::NoteOff, note, 0.0, channel);
}

// The amount goes into event.pitch rather than through Note, and the channel decides which
// channel-filtered bend node sees it.
MidiEvent Bend(double amount, int channel = 0)
{
    MidiEvent event = Note(MidiEvent::PitchBend, 0, 0.0, channel);
    event.pitch = amount;
    return event;
}

// Uses Note's default channel.
MidiEvent AllOff()
{
    return Note(MidiEvent::AllOff, 0, 0.0);
}

} // namespace

TEST(SgIoNodes, VoiceCounts)
{
    SgKeyboardNode keyboard;
    // Modes 0 to 4 give 2^mode voices. Mode 7 still gives 16 and mode -3 gives 1, so out-of-range
    // modes are clamped.
    const std::vector<std::pair<int, int>> modes{{0, 1}, {1, 2}, {2, 4}, {3, 8}, {4, 16}, {7, 16}, {-3, 1}};
    for (auto [mode, voices] : modes) {
        keyboard._mode = mode;
        EXPECT_EQ(keyboard.GetVoiceCount(), voices) << "mode " << mode;
    }

    // A speaker has the voices of its sources, and adds every one into the output.
    SgPatch patch;
    auto poly = Constant({1, 2, 3});
    auto voiced = std::make_shared<SgSpeakerNode>();
    SgNode::Connect(&poly->out, &voiced->left);
    patch.AddNode(voiced);
    patch.Compile();
    EXPECT_EQ(voiced->GetVoiceCount(), 3);
    std::vector<float> output(2);
    // One frame with two output channels: the speaker sums the three voices, 1 + 2 + 3 = 6, into
    // left, and the unconnected right stays 0.
    Play(patch, 1, {}, nullptr, 0, output.data(), 2);
    EXPECT_EQ(output, (std::vector<float>{6, 0}));
}

TEST(SgIoNodes, OneVoiceFollowsTheLastNoteAndFallsBack)
{
    KeyboardRig rig(0);
    struct Step {
        const char* name;
        std::vector<MidiEvent> events;
        int note;
        float gate;
    };
    // The steps run in order on one rig, so each step expects the state left by the one before. In
    // mode 0 the gate carries the velocity, and a release of the last held note keeps its pitch
    // with the gate at 0.
    const std::vector<Step> steps{
        {"60 then 64", {On(60, 0.5), On(64, 0.8)}, 64, 0.8f},
        {"release 64", {Off(64)}, 60, 0.5f},
        {"release 60", {Off(60)}, 60, 0.0f},
        {"72 and 67 held", {On(72, 0.25), On(67, 0.75)}, 67, 0.75f},
        {"release 67 falls back to the highest held", {Off(67)}, 72, 0.25f},
        {"a note number above 255 keeps its low 8 bits", {On(256 + 62, 0.5)}, 62, 0.5f},
        {"all off", {AllOff()}, 62, 0.0f},
        {"a controller changes nothing", {Note(MidiEvent::CC, 64, 1.0)}, 62, 0.0f},
    };
    for (const Step& step : steps)
        ExpectSounds(rig.Play(step.events), {step.note}, {step.gate}, step.name);
}

TEST(SgIoNodes, PolyModesAllocateSlotsNoteByNote)
{
    // Modes 1 to 4 give 2, 4, 8 and 16 slots, and each mode gets a fresh rig.
    for (int mode = 1; mode <= 4; ++mode) {
        KeyboardRig rig(mode);
        const int count = rig.keyboard->GetVoiceCount();
        const std::string name = "mode " + std::to_string(mode);
        std::vector<int> notes(size_t(count), -1);
        std::vector<float> gates(size_t(count), 0.0f);
        ExpectSounds(rig.Play({}), notes, gates, name + ": silent at first");

        std::vector<MidiEvent> fill;
        for (int s = 0; s < count; ++s) {
            fill.push_back(On(60 + s, 0.3));
            notes[size_t(s)] = 60 + s;
            gates[size_t(s)] = 1.0f; // velocity does not reach the gate
        }
        ExpectSounds(rig.Play(fill), notes, gates, name + ": one slot per note, in order");

        // Slots hold 60 up to 60 + count - 1, so the new note replaces 60 in slot 0. In mode 1,
        // for example, 62 replaces 60 while 61 stays.
        notes[0] = 60 + count;
        ExpectSounds(rig.Play({On(60 + count)}), notes, gates, name + ": the oldest note is stolen");

        gates[1] = 0.0f;
        // Slot 1 keeps pitch 61 and only its gate closes.
        ExpectSounds(rig.Play({Off(61)}), notes, gates, name + ": a release keeps the pitch");

        ExpectSounds(rig.Play({Off(61), Off(99)}), notes, gates, name + ": releasing what is not held changes nothing");

        // Released slot 1 is free, so 100 lands there instead of stealing a sounding slot.
        notes[1] = 100;
        gates[1] = 1.0f;
        ExpectSounds(rig.Play({On(100)}), notes, gates, name + ": a free slot before stealing");

        // 60 + count is already sounding in slot 0, so every slot stays as it was.
        ExpectSounds(rig.Play({On(60 + count)}), notes, gates, name + ": a sounding note keeps its slot");

        // Slot 0 was struck last and slot 1 just before; with two slots 1 is the oldest, else slot 2.
        notes[count == 2 ? 1 : 2] = 50;
        ExpectSounds(rig.Play({On(50)}), notes, gates, name + ": stealing follows the note-on order");

        // Negative notes expect pitch 0, so all off clears the pitches as well as the gates.
        ExpectSounds(rig.Play({AllOff()}), std::vector<int>(size_t(count), -1), std::vector<float>(size_t(count), 0.0f),
                     name + ": all off silences and forgets every slot");
    }
}

// Events reach a block's first run only, so a long block allocates exactly like a short one.
TEST(SgIoNodes, TwoVoicesGiveTheSameSlotsForAnyBlockLength)
{
    // Each length gets a fresh rig. A zero-frame block must still apply its events, because the
    // following checks expect the same slots.
    for (uint64_t frames : {256u, 600u, 1u, 0u}) {
        KeyboardRig rig(1);
        const std::string name = std::to_string(frames) + " frames";
        rig.Play({On(60), On(64), On(67)}, frames);
        // 60 takes slot 0 and 64 takes slot 1, then 67 steals slot 0, which held the older note.
        ExpectSounds(rig.Play({}, 300), {67, 64}, {1, 1}, name + ": 67 took the oldest slot");
        rig.Play({Off(60)}, frames);
        // 60 was already stolen, so its release changes nothing.
        ExpectSounds(rig.Play({}, 1), {67, 64}, {1, 1}, name + ": 60 is gone already");
        rig.Play({Off(64)}, frames);
        ExpectSounds(rig.Play({}, 600), {67, 64}, {1, 0}, name + ": released, pitch kept");
    }
}

TEST(SgIoNodes, KeyboardListensToItsChannelOnly)
{
    // Mode 0 has one voice and mode 2 has four, both listening on channel 3.
    for (int mode : {0, 2}) {
        KeyboardRig rig(mode, 3);
        const size_t count = size_t(rig.keyboard->GetVoiceCount());
        std::vector<int> silent(count, -1);
        std::vector<float> closed(count, 0.0f);
        ExpectSounds(rig.Play({On(60, 1.0, 2), On(62, 1.0, 0)}), silent, closed, "other channels");
        std::vector<int> notes = silent;
        std::vector<float> gates = closed;
        notes[0] = 64;
        gates[0] = 1.0f;
        // The note-off on channel 2 does not release the channel-3 note.
        ExpectSounds(rig.Play({On(64, 1.0, 3), Off(64, 2)}), notes, gates, "channel 3");

        rig.keyboard->_channel = -1; // takes effect at the next run, without a compile
        notes[0] = 60;
        // The note-off on channel 9 now releases 64, and 60 then takes the freed slot 0.
        ExpectSounds(rig.Play({Off(64, 9), On(60, 1.0, 9)}), notes, gates, "any channel");
    }
}

TEST(SgIoNodes, TriggerFollowsItsLearnedNoteAndTheEditor)
{
    SgPatch patch;
    auto trigger = std::make_shared<SgTriggerNode>();
    auto tap = TapOn(patch, trigger->trigger);
    patch.Compile();
    // Plays 3 frames, requires one constant value over them and returns it. values.front() assumes
    // the tap produced samples.
    auto play = [&](const std::vector<MidiEvent>& events) {
        Play(patch, 3, events);
        const std::vector<float> values = Drain(*tap);
        EXPECT_EQ(values, std::vector<float>(3, values.front()));
        return values.front();
    };

    EXPECT_EQ(play({On(60), On(0)}), 0.0f); // nothing learned: every note is ignored
    trigger->_note = 60;
    EXPECT_EQ(play({On(60, 1.0, 7)}), 1.0f); // any channel
    EXPECT_EQ(play({}), 1.0f);
    // Notes other than the learned one leave the state alone.
    EXPECT_EQ(play({On(61), Off(61)}), 1.0f);
    // The trigger listens on every channel, so a release on channel 2 still closes it.
    EXPECT_EQ(play({Off(60, 2)}), 0.0f);
    EXPECT_EQ(play({On(60), Off(60)}), 0.0f); // the last event of the block wins

    trigger->_state = true; // the editor's button
    EXPECT_EQ(play({}), 1.0f);
    EXPECT_EQ(play({Off(60)}), 0.0f);
    // The note-off record overwrote the editor's true.
    EXPECT_FALSE(trigger->_state.load());
    trigger->_note = -1;
    // With no learned note, 60 is ignored and the false from the previous block remains.
    EXPECT_EQ(play({On(60)}), 0.0f);
}

TEST(SgIoNodes, PitchBendHoldsTheLastBendOfItsChannel)
{
    SgPatch patch;
    // any keeps its default channel, while second listens on channel 2 only.
    auto any = std::make_shared<SgPitchBendNode>();
    auto second = std::make_shared<SgPitchBendNode>();
    second->_channel = 2;
    auto anyTap = TapOn(patch, any->pitch);
    auto secondTap = TapOn(patch, second->pitch);
    patch.Compile();

    Play(patch, 5);
    EXPECT_EQ(Drain(*anyTap), std::vector<float>(5, 0.0f));
    EXPECT_EQ(Drain(*secondTap), std::vector<float>(5, 0.0f));
    // any holds the block's last bend, -0.25 from channel 1. second ignores channel 1 and keeps
    // 0.5, and the note-on affects neither.
    Play(patch, 10, {Bend(0.5, 2), On(60), Bend(-0.25, 1)});
    EXPECT_EQ(Drain(*anyTap), std::vector<float>(10, -0.25f));
    EXPECT_EQ(Drain(*secondTap), std::vector<float>(10, 0.5f));
    // The bend stays on every frame of later blocks, whatever their length.
    for (uint64_t frames : {300u, 1u, 700u}) {
        Play(patch, frames);
        EXPECT_EQ(Drain(*anyTap), std::vector<float>(frames, -0.25f)) << frames;
        EXPECT_EQ(Drain(*secondTap), std::vector<float>(frames, 0.5f)) << frames;
    }
}

TEST(SgIoNodes, MicTakesTheFirstTwoInputChannels)
{
    SgPatch patch;
    auto mic = std::make_shared<SgMicNode>();
    auto left = TapOn(patch, mic->left);
    auto right = TapOn(patch, mic->right);
    patch.Compile();

    // Two frames of three interleaved channels: (1, 2, 3) and (4, 5, 6). Left takes channel 0,
    // right takes channel 1, and channel 2 is dropped.
    const std::vector<float> three{1, 2, 3, 4, 5, 6};
    Play(patch, 2, {}, three.data(), 3);
    EXPECT_EQ(Drain(*left), (std::vector<float>{1, 4}));
    EXPECT_EQ(Drain(*right), (std::vector<float>{2, 5}));

    const std::vector<float> one{7, 8};
    Play(patch, 2, {}, one.data(), 1);
    EXPECT_EQ(Drain(*left), (std::vector<float>{7, 8}));
    EXPECT_EQ(Drain(*right), (std::vector<float>{0, 0})); // a missing channel is silence, not old samples

    // With no input at all, both outputs give zeros.
    Play(patch, 2);
    EXPECT_EQ(Drain(*left), (std::vector<float>{0, 0}));
    EXPECT_EQ(Drain(*right), (std::vector<float>{0, 0}));
}

// The editor writes the keyboard's and trigger's members while blocks run; the test command
// also runs this under ThreadSanitizer.
TEST(SgIoNodes, EditorWritesMeetRunningRecords)
{
    SgPatch patch;
    auto keyboard = std::make_shared<SgKeyboardNode>();
    // Mode 4 gives 16 voices.
    keyboard->_mode = 4;
    auto trigger = std::make_shared<SgTriggerNode>();
    trigger->_note = 60;
    auto keys = std::make_shared<SgSpeakerNode>();
    SgNode::Connect(&keyboard->gate, &keys->left);
    auto button = std::make_shared<SgSpeakerNode>();
    SgNode::Connect(&trigger->trigger, &button->right);
    patch.AddNode(keys);
    patch.AddNode(button);
    patch.Compile();

    std::atomic<bool> editing{true};
    std::thread audio([&] {
        const std::vector<MidiEvent> events{On(60), On(64, 1.0, 1), Off(60)};
        std::vector<float> output(2 * 64);
        // Keeps playing the same events until the main thread clears the flag.
        while (editing.load())
            Play(patch, 64, events, nullptr, 0, output.data(), 2);
    });
    // Cycles mode through 0..4, channel through -1..1, and toggles the trigger's state and learned
    // note, all while blocks run.
    for (int i = 0; i < 2000; ++i) {
        keyboard->_mode = i % 5;
        keyboard->_channel = i % 3 - 1;
        trigger->_state = i % 2 == 0;
        trigger->_note = i % 2 == 0 ? 60 : -1;
    }
    // Clearing the flag and joining ensures the check below runs with no concurrent block.
    editing = false;
    audio.join();

    // With no learned note the records never write the state: the editor's last word stands.
    trigger->_note = -1;
    trigger->_state = true;
    std::vector<float> output(2);
    // output[1] is the right channel, which only the trigger's speaker feeds.
    Play(patch, 1, {On(60), Off(60)}, nullptr, 0, output.data(), 2);
    EXPECT_EQ(output[1], 1.0f);
}
