/*
 * Builds and runs compiled programs. Each append copies a record into one byte area as raw bytes
 * and adds one timing slot, and a walk calls each record's run function until one returns null. A
 * nested program becomes a single record: either a kernel stepping through its linked frame
 * operations or a per-sample walk of its own records. Clear empties everything but keeps the
 * containers' memory, so a reused program starts out unbuilt and not retired.
 */
#include "SgProgram.h"

#include "audio2/SgKernelChoice.h"
#include "audio2/SgNode.h"

#include <chrono>
#include <cstring>

namespace {

// Returning null is what stops Run and RunTimed after the closing record.
const SgInstruction* CloseRun(const SgInstruction*, const SgProcessInfo&)
{
    return nullptr;
}

struct NestedKernel {
    const SgProgram* program;
    void Run(const SgProcessInfo& info) const { program->RunPerSample(info); }
};

struct FrameOpsKernel {
    const SgFrameOp* first;
    void Run(const SgProcessInfo& info) const { SgRunFrameOps(first, info.start, info.start + info.frames); }
};

} // namespace

// One-frame steps need both a per-sample program and SgUseFrameKernels() returning true; otherwise
// the program appends the ordinary Step forms.
SgProgram::SgProgram(bool perSample)
    : _oneFrame(perSample && SgUseFrameKernels())
{
}

SgProgram::~SgProgram()
{
    Clear();
}

void SgProgram::Clear()
{
    // Records hold plain pointers only; what they point into goes first (nested programs
    // with it), then the nodes.
    _keepAlive.clear();
    _startup.clear();
    _nodes.clear();
    _area.clear();
    _timings.clear();
    _frameOps.clear();
    _describedAll = true;
    _compileNumber = 0;
    _retired.store(false, std::memory_order_relaxed);
}

void SgProgram::_AppendBytes(SgNode* node, const void* record, size_t size)
{
    // The record starts at the area's old size, because each Step returns its own address plus the
    // record's size. The timing slot pushed with it keeps _timings' index in step with the records
    // walked.
    size_t offset = _area.size();
    _area.resize(offset + size);
    std::memcpy(_area.data() + offset, record, size);
    _timings.push_back({node, 0});
}

void SgProgram::AppendClose()
{
    const SgInstruction close{&CloseRun};
    // Remembered so RunPerSample can tell whether the area ends with this closing record.
    _closeOffset = _area.size();
    _AppendBytes(nullptr, &close, sizeof(close));
}

void SgProgram::AppendNested(std::shared_ptr<SgProgram> nested)
{
    // Keep holds the nested program for this program's lifetime, so the kernels can capture a
    // plain pointer to it.
    SgProgram* kept = Keep(std::move(nested));
    if (kept->RunsAsFrameOps()) {
        SgLinkFrameOps(kept->_frameOps);
        Append(nullptr, FrameOpsKernel{kept->_frameOps.data()});
    }
    else
        Append(nullptr, NestedKernel{kept});
}

void SgProgram::RunTimed(const SgProcessInfo& info)
{
    using Clock = std::chrono::steady_clock;
    size_t k = 0;
    // k counts the records walked, one per timing slot. Bytes added with AppendBehind have no slot
    // and are never walked, since their record's Step jumps past them.
    for (const SgInstruction* record = _Begin(); record; ++k) {
        Clock::time_point before = Clock::now();
        record = record->run(record, info);
        _timings[k].time = double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - before).count());
    }
}

void SgProgram::RunPerSample(const SgProcessInfo& info) const
{
    SgProcessInfo frame = info;
    frame.frames = 1;
    const SgInstruction* first = _Begin();
    // Each frame's walk stops at the closing record rather than calling it.
    const bool closed = _closeOffset != noClose && _closeOffset + sizeof(SgInstruction) == _area.size();
    const SgInstruction* close = closed ? reinterpret_cast<const SgInstruction*>(_area.data() + _closeOffset) : nullptr;
    for (uint64_t i = 0; i < info.frames; ++i) {
        // Each pass sees the single frame [info.start + i, info.start + i + 1).
        frame.start = info.start + i;
        for (const SgInstruction* record = first; record != close;)
            record = record->run(record, frame);
    }
}

void SgProgram::RunStartup() const
{
    for (const std::function<void()>& action : _startup)
        action();
}
