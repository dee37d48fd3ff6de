#pragma once

// Test-only kinds with no counterpart among the real ones: a log of what each run was handed,
// a record that does nothing and one that takes a known least time. They keep to the rules every kind follows: trivially
// copyable kernels with plain pointers, shared state kept alive through the program.

#include "audio2/SgNode.h"
#include "audio2/SgProgram.h"

#include <array>
#include <chrono>
#include <memory>
#include <vector>

namespace StandIn {

// Writes down what each run was handed, for the chunking and event checks.
class RunLog : public SgNode {
public:
    struct Entry {
        SgProcessInfo info;
        uint32_t noteOns = 0;
    };
    struct Log {
        std::array<Entry, 64> entries{};
        size_t count = 0;
    };

    void CompileVoice(SgProgram& program, int) override
    {
        struct Kernel {
            Log* log;
            void Run(const SgProcessInfo& info) const
            {
                if (log->count == log->entries.size())
                    return;
                Entry& entry = log->entries[log->count++];
                entry.info = info;
                for (uint64_t e = 0; e < info.eventCount; ++e)
                    entry.noteOns += info.events[e].type == MidiEvent::NoteOn;
            }
        };
        program.Append(this, Kernel{program.Keep(_log)});
    }

    std::vector<Entry> Entries() const { return {_log->entries.begin(), _log->entries.begin() + std::ptrdiff_t(_log->count)}; }

private:
    std::shared_ptr<Log> _log = std::make_shared<Log>();
};

// One empty record per voice: the cost of the walk itself.
class Empty : public SgNode {
public:
    void CompileVoice(SgProgram& program, int) override
    {
        struct Kernel {
            void Run(const SgProcessInfo&) const {}
        };
        program.Append(this, Kernel{});
    }

    Input in{this, "in"};
    Output out{this, "out"};
};

// Keeps the thread busy for at least `nanoseconds` of the steady clock per run, so a timed run
// has a lower bound to show.
struct BusyKernel {
    int64_t nanoseconds;
    void Run(const SgProcessInfo&) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(nanoseconds);
        while (std::chrono::steady_clock::now() < until) {
        }
    }
};

class Busy : public SgNode {
public:
    explicit Busy(int64_t nanoseconds) : _nanoseconds(nanoseconds) {}
    void CompileVoice(SgProgram& program, int) override { program.Append(this, BusyKernel{_nanoseconds}); }

private:
    int64_t _nanoseconds;
};

} // namespace StandIn
