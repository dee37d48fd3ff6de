#pragma once

// Kinds through which a patch meets the outside world inside a block: the block's MIDI events
// (keyboard, pitch bend, trigger) and its interleaved audio (microphone in, speaker out).
// Events carry no frame position: a record applies the events it is handed at the start of
// its run, and the engine hands a block's events to its first run only.
//
// Members the editor writes are atomics: the records load each once per run.

#include "audio2/SgNode.h"

#include <array>
#include <atomic>
#include <cstdint>

// Turns note events into a pitch (hertz) and a gate per voice: one voice with last-note
// priority falling back to the highest held note, or 2, 4, 8 or 16 voices that each hold a
// slot, stealing the oldest note when every slot is busy.
class SgKeyboardNode : public SgNode {
public:
    static constexpr int MaxVoices = 16;

    // One voice for mode 0, then 2, 4, 8, 16; a mode outside 0..4 counts as the nearest one.
    int GetVoiceCount() const override;
    // The events record, then every voice's record; model thread; may allocate.
    void Compile(SgProgram& program) override;
    void CompileVoice(SgProgram& program, int voice) override;

    Output pitch{this, "pitch"};
    Output gate{this, "gate"};

    // Written by the editor; the voice count follows the mode at the next compile.
    std::atomic<int32_t> _mode{0};     // 0: one voice; 1, 2, 3, 4: 2, 4, 8, 16 voices
    std::atomic<int32_t> _channel{-1}; // events of this channel only; -1: any channel

private:
    struct Voice {
        bool active = false;
        int32_t note = -1; // -1: the slot never held a note
        int64_t age = 0;   // stamp of the note-on
    };
    struct EventsKernel;
    struct VoiceKernel;

    // Audio thread only.
    int32_t _lastNote = -1;
    std::array<float, 256> _velocities{};
    std::array<Voice, MaxVoices> _voices{};
    int64_t _noteCount = 0;
};

// The bend amount of the last pitch-bend event of its channel, on every frame until the next.
class SgPitchBendNode : public SgNode {
public:
    void CompileVoice(SgProgram& program, int voice) override;

    Output pitch{this, "pitch"};
    int32_t _channel = -1; // -1: any channel

private:
    struct Kernel;
    float _bend = 0; // audio thread only
};

// 1 while the learned note is held (on any channel) or while the editor's button says so.
class SgTriggerNode : public SgNode {
public:
    void CompileVoice(SgProgram& program, int voice) override;

    Output trigger{this, "trigger"};

    // Written by the editor. The record writes _state too, only when an event changes it and
    // only if the editor has not written it since the record loaded it.
    std::atomic<bool> _state{false};
    std::atomic<int32_t> _note{-1}; // -1: no note learned

private:
    struct Kernel;
};

// The first two channels of the block's interleaved input; a channel the device lacks is silence.
class SgMicNode : public SgNode {
public:
    void CompileVoice(SgProgram& program, int voice) override;

    Output left{this, "left"};
    Output right{this, "right"};
};

// Adds "left" and "right" of every voice into the first two channels of the block's
// interleaved output.
class SgSpeakerNode : public SgNode {
public:
    void CompileVoice(SgProgram& program, int voice) override;

    Input left{this, "left"};
    Input right{this, "right"};
};
