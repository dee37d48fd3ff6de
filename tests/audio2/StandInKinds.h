#pragma once

// Small engine kinds for exercising the engine core before the real kinds exist. Each keeps
// to the rules every kind follows: trivially copyable kernels with plain pointers, shared
// state kept alive through the program, per-voice state through SgVoiceStates. The benchmarks
// use them too. The real kinds replace them.

#include "audio2/SgIoNodes.h"
#include "audio2/SgMixNodes.h"
#include "audio2/SgNode.h"
#include "audio2/SgProgram.h"
#include "util/Format.h"

#include <array>
#include <memory>
#include <vector>

namespace StandIn {

// A settled constant: its value sits in voice 0's buffer, so it needs no record.
class Constant : public SgNode {
public:
    explicit Constant(float value = 0) { SetValue(value); }
    void SetValue(float value)
    {
        float* samples = out.GetData(0);
        for (int i = 0; i < SgBufferSize; ++i)
            samples[i] = value;
    }
    void CompileVoice(SgProgram&, int) override {}

    Output out{this, "out"};
};

// One value per voice, captured when compiled.
class PolyConstant : public SgPolyConstantNode {
public:
    explicit PolyConstant(std::vector<float> values) { _values = std::move(values); }
};

class Add : public SgNode {
public:
    void CompileVoice(SgProgram& program, int voice) override
    {
        struct Kernel {
            const float* a;
            const float* b;
            float* sum;
            void Run(const SgProcessInfo& info) const
            {
                for (uint64_t i = info.start; i < info.start + info.frames; ++i)
                    sum[i] = a[i] + b[i];
            }
        };
        program.Append(this, Kernel{a.GetData(voice), b.GetData(voice), sum.GetData(voice)});
    }

    Input a{this, "a"};
    Input b{this, "b"};
    Output sum{this, "sum"};
};

class Mult : public SgNode {
public:
    void CompileVoice(SgProgram& program, int voice) override
    {
        struct Kernel {
            const float* a;
            const float* b;
            float* product;
            void Run(const SgProcessInfo& info) const
            {
                for (uint64_t i = info.start; i < info.start + info.frames; ++i)
                    product[i] = a[i] * b[i];
            }
        };
        program.Append(this, Kernel{a.GetData(voice), b.GetData(voice), product.GetData(voice)});
    }

    Input a{this, "a"};
    Input b{this, "b"};
    Output product{this, "product"};
};

using Speaker = SgSpeakerNode;

// Keeps every sample of "in", per voice, in a fixed store that the audio thread fills without
// allocating.
class Tap : public SgNode {
public:
    struct Store {
        std::array<float, 8192> values{};
        size_t count = 0;
    };

    void CompileVoice(SgProgram& program, int voice) override
    {
        struct Kernel {
            const float* in;
            Store* store;
            void Run(const SgProcessInfo& info) const
            {
                for (uint64_t i = info.start; i < info.start + info.frames && store->count < store->values.size(); ++i)
                    store->values[store->count++] = in[i];
            }
        };
        program.Append(this, Kernel{in.GetData(voice), _stores.Use(program, voice)});
    }

    std::vector<float> Values(int voice = 0)
    {
        const Store& store = *_stores.Get(voice);
        return {store.values.begin(), store.values.begin() + std::ptrdiff_t(store.count)};
    }

    Input in{this, "in"};

private:
    SgVoiceStates<Store> _stores;
};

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

using Combine = SgCombineNode;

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

} // namespace StandIn
