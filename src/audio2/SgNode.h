#pragma once

// Engine nodes and their ports. A node never processes samples itself: SgPatch::Compile
// asks each node to append instruction records to an SgProgram, one set per voice, and the
// records capture plain pointers to the buffers handed out here (see SgProgram.h for how a
// kind writes its records and keeps per-voice state).
//
// Threads: ports, port lists and buffer lists change only on the model thread (which edits
// and compiles the patch). The audio thread only touches buffer memory through pointers
// captured at compile time.

#include "util/WeakPtr.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SgProgram;

// Largest chunk that SgPatch::Process runs: kernels only touch buffer positions below it.
constexpr int SgBufferSize = 256;
// The voice the editor shows values of.
constexpr int SgDefaultVoice = 0;

// One voice of one output. Held by shared pointer: its samples never move once made.
struct alignas(64) SgBuffer {
    float samples[SgBufferSize] = {};
};

// 256 zeros shared by every unconnected input; never written.
float* SgZeroBuffer();

// Every node is made with std::make_shared: a compiled program keeps the nodes it runs alive.
class SgNode : public std::enable_shared_from_this<SgNode> {
public:
    struct Output;

    struct Input : WeakBase {
        // Joins the owner's input list; model thread; may allocate.
        Input(SgNode* owner, std::string name);
        ~Input() override;
        Input(const Input&) = delete;
        Input& operator=(const Input&) = delete;

        // The samples this input reads for a voice: the source's buffer (looking through thru
        // nodes; a voice the source lacks reads its voice 0), or the shared zeros when nothing
        // live is connected; model thread; may allocate.
        float* GetData(int voice);
        // The output whose samples this input reads, looking through thru nodes (a ring of
        // them ends at a thru output); null when nothing live is connected; model thread.
        Output* FindSource() const;
        // A source is set and still alive.
        bool IsConnected() const { return source.IsValid(); }

        WeakPtr<Output> source;
        SgNode* owner;
        std::string name;
    };

    struct Output : WeakBase {
        // Joins the owner's output list; model thread; may allocate.
        Output(SgNode* owner, std::string name);
        ~Output() override;
        Output(const Output&) = delete;
        Output& operator=(const Output&) = delete;

        // The buffer of a voice, made (zeroed) on first request; the list grows to voice + 1
        // entries and only that entry is filled; model thread; may allocate.
        float* GetData(int voice);

        std::vector<std::shared_ptr<SgBuffer>> buffers;
        SgNode* owner;
        std::string name;
    };

    SgNode() = default;
    virtual ~SgNode() = default;
    SgNode(const SgNode&) = delete;
    SgNode& operator=(const SgNode&) = delete;

    // Voices that this node's outputs carry; by default what the last compile gave it (the
    // most among its sources, at least 1).
    virtual int GetVoiceCount() const { return _voiceCount; }
    // Appends the records of one voice, working on the whole run; model thread; may allocate.
    virtual void CompileVoice(SgProgram& program, int voice) = 0;
    // Appends every voice's records; the only compile operation SgPatch::Compile calls.
    virtual void Compile(SgProgram& program);
    // Control-rate variants, one four-sample lane per run; nothing selects them yet.
    virtual void CompileControlVoice(SgProgram& program, int voice) { CompileVoice(program, voice); }
    virtual void CompileControl(SgProgram& program);
    // Inside a cycle, the compile drops this node's dependency on its sources.
    virtual bool BreaksFeedback() const { return false; }

    // Wires `input` to `source`, replacing any previous source; null disconnects. The caller
    // recompiles; model thread; may allocate.
    static void Connect(Output* source, Input* input);

    // First input with that name, or null.
    Input* FindInput(const std::string& name) const;

    const std::vector<Input*>& GetInputs() const { return _inputs; }
    const std::vector<Output*>& GetOutputs() const { return _outputs; }
    // For tests: entries that ports leaving their node's lists stepped over, in this process.
    static uint64_t GetUnlistSteps() { return _unlistSteps.load(std::memory_order_relaxed); }
    int GetOrder() const { return _order; }
    uint64_t GetGeneration() const { return _generation; }

private:
    friend class SgPatch;
    friend class SgCompileOrder;

    int32_t _order = -1;      // position in the last compiled program
    uint64_t _generation = 0; // compile counter of the last compile that placed this node; 0: none, or one never adopted
    int32_t _voiceCount = 1;
    // Where the last graph walk that met this node put it, and that walk's stamp.
    uint64_t _collectStamp = 0;
    int32_t _collectIndex = -1;
    std::vector<Input*> _inputs;
    std::vector<Output*> _outputs;
    static inline std::atomic<uint64_t> _unlistSteps{0}; // documents may be edited on several threads
};
