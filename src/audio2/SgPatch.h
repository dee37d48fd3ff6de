#pragma once

// The engine side of one patch document: the registered sink nodes, the compiled programs
// and what the audio thread needs to run them.
//
// Threads. The compiling side (Compile, AddNode, RemoveNode, freeing, CollectProfile,
// GetNodeTime, PrintDot) may be called from more than one thread: it is serialised by a leaf
// lock that only this side takes, never while holding another lock. The audio thread
// (Process) takes no lock; it meets the compiling side only through the published slot, the
// programs' retired flags, the engine load, the profile hand-over and the number of the
// program it last ran.

#include "audio2/SgArithmeticNodes.h"
#include "audio2/SgCompileOrder.h"
#include "audio2/SgProcessInfo.h"

#include <atomic>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class SgNode;
class SgProgram;

class SgPatch {
public:
    SgPatch();
    // No Process may run during or after destruction (the shells stop audio first).
    virtual ~SgPatch();
    SgPatch(const SgPatch&) = delete;
    SgPatch& operator=(const SgPatch&) = delete;

    // Registers a sink; compilation starts from the registered nodes, in the order they were
    // registered. Registering twice lists the node twice; model thread; may allocate.
    void AddNode(std::shared_ptr<SgNode> node);
    // Removes every registration of the node, without a search: removing many sinks costs
    // in proportion to their number; model thread; may allocate.
    void RemoveNode(SgNode* node);

    // Builds a program from the registered sinks and everything upstream of them, publishes
    // it to the audio thread and frees the programs nobody can run any more; model thread;
    // may allocate.
    void Compile();

    // Runs one block: clears the output, adopts a newly published program and runs it in
    // chunks of up to 256 frames; audio thread only; no allocation.
    void Process(SgProcessInfo info);

    // Writes the graph of the registered sinks and everything upstream in graphviz form;
    // model thread; may allocate.
    void PrintDot(std::ostream& out = std::cout);

    // Fraction of real time spent in Process, smoothed over blocks; any thread; no allocation.
    double GetLoad() const { return _load.load(std::memory_order_relaxed); }

    // Per-record timing of the audio thread; off unless asked for; model thread; may allocate.
    void SetProfiling(bool on) { _profiling.store(on, std::memory_order_relaxed); }
    // Moves the audio thread's last block of timings into the per-node figures; model thread; may allocate.
    void CollectProfile();
    // A node's collected time in nanoseconds (0 when it has none); records of no node count
    // under null; model thread; may allocate.
    double GetNodeTime(SgNode* node);
    // Sum of all collected times; never 0, so it can divide; model thread; may allocate.
    double GetTotalTime();

    // For tests and displays: how many compiled programs are still held; model thread; may allocate.
    size_t GetLiveProgramCount();
    uint64_t GetCompileCount();
    // For tests: sink entries that registering, removing and compiling have stepped over or
    // moved since construction, the work of keeping the sinks; model thread; no allocation.
    uint64_t GetSinkSteps();

    // The last compile placed the node in its program; model thread; no allocation.
    bool IsPlaced(const SgNode& node);
    // The audio thread has run a block of a program that holds the node, so its outputs hold
    // what the engine made rather than what they were made with. A compile alone is not
    // enough: with no device, or a host that has not started, nothing runs; model thread;
    // no allocation.
    bool HasRun(const SgNode& node) const;

private:
    void _FreeRetired();
    // Closes the holes that removals left in the sinks, keeping their order.
    void _CloseSinkHoles();
    // Releases what a program nobody runs holds and keeps the largest one's memory for the
    // next compile; model thread.
    void _Free(std::unique_ptr<SgProgram> program);
    void _PrintDot(std::ostream& out, SgNode* node, const std::map<SgNode*, int>& nodeIds);

    std::mutex _compileLock; // leaf lock of the compiling side
    // The sinks in registration order, which is the compile's. A removal leaves a hole
    // (null) rather than shifting the rest; holes are closed before a compile or a walk, or
    // once they are half the list.
    std::vector<std::shared_ptr<SgNode>> _nodes;
    std::unordered_multimap<SgNode*, size_t> _sinkPlaces; // each registration's place in _nodes
    size_t _sinkHoles = 0;
    uint64_t _sinkSteps = 0;
    // Mailbox: holds a program that the audio thread has not adopted yet, or null.
    std::atomic<SgProgram*> _published{nullptr};
    SgProgram* _inUse = nullptr; // audio thread only
    std::vector<std::unique_ptr<SgProgram>> _live; // oldest first; the program in use is always here
    std::unique_ptr<SgProgram> _spare;             // emptied, its memory kept for the next compile
    SgCompileOrder _compileOrder;                  // the compiling side's graph arrays
    std::vector<bool> _perSampleGroup;             // per group of the compile's order
    std::vector<SgNode*> _alone;                   // nodes that are a group of their own
    SgArithmeticChains _chains;                    // the chains among them, found anew each compile
    std::atomic<double> _load{0};
    uint64_t _framePosition = 0; // audio thread only: frames processed since construction
    // Compile number of the last program the audio thread ran a block of; published with
    // release after the block, so what the block wrote is there for whoever reads it.
    std::atomic<uint64_t> _ranCompile{0};

    std::atomic<bool> _profiling{false};
    std::atomic<bool> _profileReady{false};
    std::vector<std::pair<SgNode*, double>> _profile; // filled by the audio thread while not ready
    std::map<SgNode*, double> _nodeTimes;
    double _totalTime;
    uint64_t _compileCount = 0;
};
