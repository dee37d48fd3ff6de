#pragma once

// A compiled program: instruction records laid back to back in one byte area, each a
// pointer to its run function followed directly by the operands its node captured. Running
// a record processes one run of samples and returns the next record; the closing record
// returns null. No dispatch, no virtual call, no allocation while it runs.
//
// Writing a kind: CompileVoice captures what its kernel needs, once, in a small struct with
// a `void Run(const SgProcessInfo&) const` member, and appends it:
//
//     struct AddKernel {
//         const float* a;
//         const float* b;
//         float* sum;
//         void Run(const SgProcessInfo& info) const
//         {
//             for (uint64_t i = info.start; i < info.start + info.frames; ++i)
//                 sum[i] = a[i] + b[i];
//         }
//     };
//     program.Append(this, AddKernel{a.GetData(voice), b.GetData(voice), sum.GetData(voice)});
//
// A kernel must be trivially copyable (records move as raw bytes while the area grows):
// plain pointers to buffers and state (which never move), numbers, a pointer to its node for
// live members. Anything shared it uses (per-voice state, queues, slots, parsers) goes to the
// program's keep-alive list through Keep, which hands back the plain pointer to capture.
// Per-voice state uses SgVoiceStates below:
//
//     State* state = _states.Use(program, voice); // get-or-create, kept alive by the program
//
// Kernel pointers are plain (never __restrict): a kind may be wired to read its own output.
//
// A program that runs per sample (the group of a feedback loop) walks its records once per
// frame. There each record steps through its kernel's one-frame form: the same Run, told at
// compile time that the run is one frame long, so its loop and any vector set-up fold away.
// When every record of such a program describes its step as frame operations (a kernel with
// `void Describe(SgFrameOps&) const`; see SgFrameOps.h), the program runs as one record
// stepping through them instead.

#include "audio2/SgFrameOps.h"
#include "audio2/SgProcessInfo.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class SgNode;
struct SgInstruction;

// Runs one record over a run and returns the next record, or null to end the walk.
using SgRunFunction = const SgInstruction* (*)(const SgInstruction* self, const SgProcessInfo& info);

struct SgInstruction {
    SgRunFunction run;
};

// The record of one kernel: the run function first, the operands right behind it.
template <typename Kernel>
struct SgRecord : SgInstruction {
    Kernel kernel;

    static const SgInstruction* Step(const SgInstruction* self, const SgProcessInfo& info)
    {
        static_cast<const SgRecord*>(self)->kernel.Run(info);
        return reinterpret_cast<const SgInstruction*>(reinterpret_cast<const std::byte*>(self) + sizeof(SgRecord));
    }

    // The one-frame form, for per-sample walks, which always run one frame.
    static const SgInstruction* StepOneFrame(const SgInstruction* self, const SgProcessInfo& info)
    {
        SgProcessInfo frame = info;
        frame.frames = 1;
        static_cast<const SgRecord*>(self)->kernel.Run(frame);
        return reinterpret_cast<const SgInstruction*>(reinterpret_cast<const std::byte*>(self) + sizeof(SgRecord));
    }
};

// The time one record took in the last timed run; node is null for records of no node.
struct SgTiming {
    SgNode* node = nullptr;
    double time = 0; // nanoseconds
};

class SgProgram {
public:
    // A program that runs per sample steps its records in their one-frame forms (unless the
    // portable kernels are forced); model thread; may allocate.
    explicit SgProgram(bool perSample = false);
    // Releases what the records use (nested programs included), then the nodes; model thread; may allocate.
    ~SgProgram();
    SgProgram(const SgProgram&) = delete;
    SgProgram& operator=(const SgProgram&) = delete;

    // Releases everything as the destructor does and empties the program, keeping its
    // memory, so a compile can fill it again without growing new areas; only for a program
    // no thread runs; model thread.
    void Clear();
    // Makes room for `nodes` node references; model thread; may allocate.
    void Reserve(size_t nodes) { _nodes.reserve(nodes); }

    // Appends one record for `node` (null for records of no node); model thread; may allocate.
    template <typename Kernel>
    void Append(SgNode* node, const Kernel& kernel)
    {
        static_assert(std::is_trivially_copyable_v<Kernel>,
                      "records move as raw bytes: hold shared objects through SgProgram::Keep");
        static_assert(alignof(SgRecord<Kernel>) <= alignof(SgInstruction),
                      "records are aligned like a pointer only");
        SgRunFunction step = &SgRecord<Kernel>::Step;
        if constexpr (requires { &SgRecord<Kernel>::StepOneFrame; })
            if (_oneFrame)
                step = &SgRecord<Kernel>::StepOneFrame;
        const SgRecord<Kernel> record{{step}, kernel};
        _AppendBytes(node, &record, sizeof(record));
        if constexpr (requires(SgFrameOps& ops) { kernel.Describe(ops); }) {
            if (_oneFrame)
                kernel.Describe(_frameOps);
        }
        else
            _describedAll = false;
    }

    // Appends `item` right behind the last record, for a record that carries a list of its own
    // there (its Step then returns the address behind the list); model thread; may allocate.
    template <typename Item>
    void AppendBehind(const Item& item)
    {
        static_assert(std::is_trivially_copyable_v<Item> && alignof(Item) <= alignof(SgInstruction) &&
                      sizeof(Item) % alignof(SgInstruction) == 0);
        const size_t offset = _area.size();
        _area.resize(offset + sizeof(Item));
        std::memcpy(_area.data() + offset, &item, sizeof(Item));
    }
    // The record that starts `offset` bytes into the area (the area's size before it was
    // appended), for a start-up action to set up; audio thread only; no allocation.
    std::byte* GetRecordBytes(size_t offset) { return _area.data() + offset; }

    // Appends the record that ends a walk; model thread; may allocate.
    void AppendClose();
    // Appends a record that runs `nested` sample by sample: one record stepping through its
    // frame operations when every record of it described its step, else a walk of its records;
    // the nested program then lives as long as this one; model thread; may allocate.
    void AppendNested(std::shared_ptr<SgProgram> nested);

    // Keeps `object` alive as long as this program and returns it for a record to capture;
    // model thread; may allocate.
    template <typename T>
    T* Keep(std::shared_ptr<T> object)
    {
        T* plain = object.get();
        _keepAlive.push_back(std::move(object));
        return plain;
    }

    // An action the audio thread runs once when it adopts this program; model thread; may allocate.
    void AddStartup(std::function<void()> action) { _startup.push_back(std::move(action)); }
    // A node this program runs; it lives at least as long as the program; model thread; may allocate.
    void AddNode(std::shared_ptr<SgNode> node) { _nodes.push_back(std::move(node)); }

    // Walks the records once over info's run; audio thread only; no allocation.
    void Run(const SgProcessInfo& info) const
    {
        for (const SgInstruction* record = _Begin(); record;)
            record = record->run(record, info);
    }
    // The same walk, timing every record into its timing slot; audio thread only; no allocation.
    void RunTimed(const SgProcessInfo& info);
    // Walks the records once per frame of info, each walk with one frame, so every record has
    // finished a frame before any starts the next; audio thread only; no allocation.
    void RunPerSample(const SgProcessInfo& info) const;
    // This program's records step through their one-frame forms (it runs per sample and the
    // portable kernels are not forced): a kind with a vector kernel appends its plain one.
    bool RunsOneFrame() const { return _oneFrame; }
    // This program runs as one record of frame operations when nested (see AppendNested).
    bool RunsAsFrameOps() const { return _oneFrame && _describedAll; }
    // Runs the start-up actions once; audio thread only; no allocation.
    void RunStartup() const;

    // Set by the audio thread when it stops using this program for good; audio thread only; no allocation.
    void Retire() { _retired.exchange(true, std::memory_order_acq_rel); }
    bool IsRetired() const { return _retired.load(std::memory_order_acquire); }

    // The patch's compile count when it built this program (0 for a program no patch built).
    void SetCompileNumber(uint64_t number) { _compileNumber = number; }
    uint64_t GetCompileNumber() const { return _compileNumber; }

    size_t GetRecordCount() const { return _timings.size(); }
    size_t GetAreaSize() const { return _area.size(); }
    size_t GetAreaCapacity() const { return _area.capacity(); }
    const std::vector<SgTiming>& GetTimings() const { return _timings; }
    const std::vector<std::shared_ptr<SgNode>>& GetNodes() const { return _nodes; }

private:
    void _AppendBytes(SgNode* node, const void* record, size_t size);
    const SgInstruction* _Begin() const
    {
        return _area.empty() ? nullptr : reinterpret_cast<const SgInstruction*>(_area.data());
    }

    std::atomic<bool> _retired{false};
    uint64_t _compileNumber = 0;
    bool _oneFrame = false;
    bool _describedAll = true; // every record so far described its step into _frameOps
    size_t _closeOffset = noClose; // where the closing record starts, when the area ends with one
    static constexpr size_t noClose = ~size_t(0);
    std::vector<std::byte> _area;
    std::vector<SgTiming> _timings;
    std::vector<std::shared_ptr<SgNode>> _nodes;
    std::vector<std::shared_ptr<void>> _keepAlive;
    std::vector<std::function<void()>> _startup;
    SgFrameOps _frameOps; // what the records' steps do, in their order, when _oneFrame
};

// Per-voice state of a kind, indexed by voice: made with its defaults when a voice is first
// compiled, never replaced or shrunk, so a recompiled program goes on with the same phases,
// histories and lines. Records reach the state through the plain pointer
// that Use hands out.
template <typename State>
class SgVoiceStates {
public:
    // Get-or-create the voice's state (made from `args` the first time) and keep it alive in
    // `program`; model thread; may allocate.
    template <typename... Args>
    State* Use(SgProgram& program, int voice, Args&&... args)
    {
        return program.Keep(Get(voice, std::forward<Args>(args)...));
    }

    // Get-or-create without a program; model thread; may allocate.
    template <typename... Args>
    const std::shared_ptr<State>& Get(int voice, Args&&... args)
    {
        size_t index = voice > 0 ? size_t(voice) : 0;
        if (_states.size() <= index)
            _states.resize(index + 1);
        if (!_states[index])
            _states[index] = std::make_shared<State>(std::forward<Args>(args)...);
        return _states[index];
    }

    // The voice's state when it was made, else null.
    State* Find(int voice) const
    {
        return voice >= 0 && size_t(voice) < _states.size() ? _states[size_t(voice)].get() : nullptr;
    }

    size_t size() const { return _states.size(); }

private:
    std::vector<std::shared_ptr<State>> _states;
};
