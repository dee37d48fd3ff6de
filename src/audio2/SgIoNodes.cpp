/*
 * Compiles the event and audio I/O kinds into records. Each CompileVoice appends one kernel
 * holding its node and buffer pointers, and each kernel's Run reads the events or interleaved
 * audio of its run and fills its outputs over [start, start + frames). The keyboard appends one
 * events record that updates the node's note state, then per-voice records that turn that state
 * into pitch and gate, so the events must be applied before the voices read them. Editor-written
 * atomics are loaded with relaxed order, once per run.
 */
#include "SgIoNodes.h"

#include "audio2/SgProgram.h"

#include <algorithm>
#include <cmath>

namespace {

// Voice count per mode; ClampMode keeps the index in 0..4, so mode 7 reads 16 voices and mode -3
// reads 1.
constexpr std::array<int, 5> keyboardVoices = {1, 2, 4, 8, 16};

int ClampMode(int32_t mode)
{
    return std::clamp(mode, 0, int32_t(keyboardVoices.size()) - 1);
}

// Equal-tempered pitch with note 9 at 13.75 Hz: note 21 gives 27.5, and note 69 gives 13.75 x 2^5
// = 440.
float ComputeNotePitch(int32_t note)
{
    return float(13.75 * std::pow(2.0, double(note - 9) / 12.0));
}

// Every note number the keyboard keeps (8 bits), so wider than the 128-note table; computed
// once, as every voice reads it on every run.
const std::array<float, 256> notePitches = [] {
    std::array<float, 256> table{};
    for (int32_t n = 0; n < int32_t(table.size()); ++n)
        table[size_t(n)] = ComputeNotePitch(n);
    return table;
}();

// Table lookup for 0..255, which covers every masked note; any other note, such as a negative one,
// is computed directly.
float NotePitch(int32_t note)
{
    return note >= 0 && note < int32_t(notePitches.size()) ? notePitches[size_t(note)] : ComputeNotePitch(note);
}

// Writes the run's frames only, [start, start + frames), leaving the rest of the block as earlier
// runs left it.
void Fill(float* samples, const SgProcessInfo& info, float value)
{
    for (uint64_t i = info.start; i < info.start + info.frames; ++i)
        samples[i] = value;
}

} // namespace

struct SgKeyboardNode::EventsKernel {
    SgKeyboardNode* node;

    void Run(const SgProcessInfo& info) const
    {
        // Loaded once per run so every event of the run sees the same channel and mode; a channel
        // of -1 passes all events.
        const int32_t channel = node->_channel.load(std::memory_order_relaxed);
        const int mode = ClampMode(node->_mode.load(std::memory_order_relaxed));
        for (uint64_t e = 0; e < info.eventCount; ++e) {
            const MidiEvent& event = info.events[e];
            if (channel != -1 && event.channel != channel)
                continue;
            // Masking to 8 bits keeps the note a valid index into the 256 velocities.
            const int32_t note = event.number & 0xFF;
            if (mode == 0)
                Mono(event, note);
            else
                Poly(event, note, keyboardVoices[size_t(mode)]);
        }
    }

    void Mono(const MidiEvent& event, int32_t note) const
    {
        switch (event.type) {
        case MidiEvent::NoteOn:
            // The newest note-on takes the pitch even while other notes are still held.
            node->_lastNote = note;
            node->_velocities[size_t(note)] = float(event.velocity);
            break;
        case MidiEvent::NoteOff:
            node->_velocities[size_t(note)] = 0;
            // Fall back to the highest note still held; with none the released pitch stays.
            for (int32_t n = int32_t(node->_velocities.size()) - 1; n >= 0; --n) {
                if (node->_velocities[size_t(n)] > 0) {
                    node->_lastNote = n;
                    break;
                }
            }
            break;
        // Clears the velocities but keeps _lastNote, so the voice holds its pitch with a gate of
        // 0.
        case MidiEvent::AllOff:
            node->_velocities.fill(0);
            break;
        default:
            break;
        }
    }

    // Searches only the first `count` slots, the ones the current mode's voices read.
    void Poly(const MidiEvent& event, int32_t note, int count) const
    {
        Voice* voices = node->_voices.data();
        switch (event.type) {
        case MidiEvent::NoteOn: {
            // The slot already sounding this note, else a free one, else the oldest.
            Voice* slot = std::find_if(voices, voices + count, [note](const Voice& v) { return v.active && v.note == note; });
            if (slot == voices + count)
                slot = std::find_if(voices, voices + count, [](const Voice& v) { return !v.active; });
            if (slot == voices + count)
                slot = std::min_element(voices, voices + count, [](const Voice& a, const Voice& b) { return a.age < b.age; });
            slot->note = note;
            slot->active = true;
            // Stamps grow with every note-on, so the smallest age is the oldest: with two slots
            // holding 60 (age 0) and 62 (age 1), a third note takes the slot of 60.
            slot->age = node->_noteCount++;
            break;
        }
        case MidiEvent::NoteOff: {
            // A release of a note that no slot holds is ignored.
            Voice* slot = std::find_if(voices, voices + count, [note](const Voice& v) { return v.active && v.note == note; });
            if (slot != voices + count)
                slot->active = false;
            break;
        }
        case MidiEvent::AllOff:
            // Resets every slot to note -1, so the voices output pitch 0 and gate 0 until their
            // next note.
            node->_voices.fill(Voice{});
            break;
        default:
            break;
        }
    }
};

struct SgKeyboardNode::VoiceKernel {
    const SgKeyboardNode* node;
    float* pitch;
    float* gate;
    int32_t voice;

    // In mono mode the gate carries the note's velocity, in poly mode it is 1 or 0; before any
    // note has been played, both outputs are 0.
    void Run(const SgProcessInfo& info) const
    {
        int32_t note = -1;
        float held = 0;
        if (ClampMode(node->_mode.load(std::memory_order_relaxed)) == 0) {
            note = node->_lastNote;
            if (note >= 0) // no note yet: there is no velocity to read
                held = node->_velocities[size_t(note)];
        } else {
            // The voice index selects its own slot; CompileVoice keeps it below MaxVoices.
            const Voice& slot = node->_voices[size_t(voice)];
            note = slot.note;
            held = slot.active ? 1.0f : 0.0f;
        }
        const bool none = note < 0;
        Fill(pitch, info, none ? 0.0f : NotePitch(note));
        Fill(gate, info, none ? 0.0f : held);
    }
};

int SgKeyboardNode::GetVoiceCount() const
{
    return keyboardVoices[size_t(ClampMode(_mode.load(std::memory_order_relaxed)))];
}

// The events record is appended first so that, in program order, the voice records of the same run
// read the state it has just updated.
void SgKeyboardNode::Compile(SgProgram& program)
{
    program.Append(this, EventsKernel{this});
    SgNode::Compile(program);
}

void SgKeyboardNode::CompileVoice(SgProgram& program, int voice)
{
    // Voices at or beyond MaxVoices get no record, which keeps the slot index in range.
    if (voice >= 0 && voice < MaxVoices)
        program.Append(this, VoiceKernel{this, pitch.GetData(voice), gate.GetData(voice), voice});
}

struct SgPitchBendNode::Kernel {
    SgPitchBendNode* node;
    float* out;

    void Run(const SgProcessInfo& info) const
    {
        for (uint64_t e = 0; e < info.eventCount; ++e) {
            const MidiEvent& event = info.events[e];
            // The last matching event of the run wins; a channel of -1 matches every event.
            if (event.type == MidiEvent::PitchBend && (node->_channel == -1 || event.channel == node->_channel))
                node->_bend = float(event.pitch);
        }
        // Written on every run, so a later run of any length carries the bend on all its frames.
        Fill(out, info, node->_bend);
    }
};

void SgPitchBendNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, Kernel{this, pitch.GetData(voice)});
}

struct SgTriggerNode::Kernel {
    SgTriggerNode* node;
    float* out;

    void Run(const SgProcessInfo& info) const
    {
        const int32_t note = node->_note.load(std::memory_order_relaxed);
        bool loaded = node->_state.load(std::memory_order_relaxed);
        bool state = loaded;
        // A note below 0 means none is learned: events are skipped and only the editor's state
        // drives the output.
        if (note >= 0) {
            for (uint64_t e = 0; e < info.eventCount; ++e) {
                const MidiEvent& event = info.events[e];
                // Only the note number is checked, so events of every channel count, and later
                // events override earlier ones.
                if (event.number != note)
                    continue;
                if (event.type == MidiEvent::NoteOn)
                    state = true;
                else if (event.type == MidiEvent::NoteOff)
                    state = false;
            }
        }
        // The editor's write since the load wins over the events.
        if (state != loaded && !node->_state.compare_exchange_strong(loaded, state, std::memory_order_relaxed))
            state = loaded;
        // After a failed exchange `loaded` holds the editor's newer value and `state` takes it;
        // nothing is stored when no event changed the state.
        Fill(out, info, state ? 1.0f : 0.0f);
    }
};

void SgTriggerNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, Kernel{this, trigger.GetData(voice)});
}

namespace {

struct MicKernel {
    float* left;
    float* right;

    void Run(const SgProcessInfo& info) const
    {
        // The input is interleaved and indexed from the run's first frame (k from 0), while the
        // outputs are indexed from start; channels past the second are skipped and missing ones
        // give 0.
        const uint64_t channels = info.inputChannels;
        for (uint64_t k = 0; k < info.frames; ++k) {
            left[info.start + k] = channels >= 1 ? info.input[k * channels] : 0.0f;
            right[info.start + k] = channels >= 2 ? info.input[k * channels + 1] : 0.0f;
        }
    }
};

struct SpeakerKernel {
    const float* left;
    const float* right;

    void Run(const SgProcessInfo& info) const
    {
        const uint64_t channels = info.outputChannels;
        for (uint64_t k = 0; k < info.frames; ++k) {
            // Adds rather than stores, so the records of every voice and every speaker sum into
            // the block's output.
            if (channels >= 1)
                info.output[k * channels] += left[info.start + k];
            if (channels >= 2)
                info.output[k * channels + 1] += right[info.start + k];
        }
    }
};

} // namespace

void SgMicNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, MicKernel{left.GetData(voice), right.GetData(voice)});
}

void SgSpeakerNode::CompileVoice(SgProgram& program, int voice)
{
    // With neither input connected no record is appended, and the output is left untouched.
    if (left.IsConnected() || right.IsConnected())
        program.Append(this, SpeakerKernel{left.GetData(voice), right.GetData(voice)});
}
