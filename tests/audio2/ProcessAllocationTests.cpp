// Replaces the global allocation functions with counting ones for this test program, to
// prove that Process allocates and frees nothing, also in the block that adopts a program.

#include "StandInKinds.h"

#include "audio2/SgPatch.h"
#include "audio2/SgUnitDelay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> allocations{0};
std::atomic<long> frees{0};

void* Allocate(size_t size, size_t alignment = 0)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    void* p = alignment > alignof(std::max_align_t) ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                                                    : std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void Free(void* p)
{
    if (!p)
        return;
    frees.fetch_add(1, std::memory_order_relaxed);
    std::free(p);
}

} // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, std::align_val_t alignment) { return Allocate(size, size_t(alignment)); }
void* operator new[](size_t size, std::align_val_t alignment) { return Allocate(size, size_t(alignment)); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Free(p); }

TEST(SgPatchProcess, AllocatesAndFreesNothing)
{
    using namespace StandIn;
    SgPatch patch;

    // A per-sample loop, several voices, a start-up action, events and a speaker.
    auto memory = std::make_shared<SgUnitDelayMemory>(16, 0.0f);
    auto poly = std::make_shared<PolyConstant>(std::vector<float>{1, 2, 3});
    auto add = std::make_shared<Add>();
    auto read = std::make_shared<SgReadNode>();
    auto write = std::make_shared<SgWriteNode>();
    read->_memory = memory;
    write->_memory = memory;
    SgNode::Connect(&write->after, &read->before);
    SgNode::Connect(&add->sum, &write->in);
    SgNode::Connect(&read->out, &add->b);
    SgNode::Connect(&poly->out, &add->a);
    auto speaker = std::make_shared<Speaker>();
    SgNode::Connect(&add->sum, &speaker->left);
    auto tap = std::make_shared<Tap>();
    SgNode::Connect(&add->sum, &tap->in);
    class Starter : public SgNode {
    public:
        void CompileVoice(SgProgram& program, int) override
        {
            float* out = this->out.GetData(0);
            program.AddStartup([out] { out[0] = 1; });
        }
        Output out{this, "out"};
    };
    auto starter = std::make_shared<Starter>();
    SgNode::Connect(&starter->out, &speaker->right);
    patch.AddNode(speaker);
    patch.AddNode(tap);
    patch.AddNode(std::make_shared<RunLog>());

    std::vector<float> input(2 * 600, 0.5f), output(2 * 600);
    MidiEvent events[2];
    events[0].type = MidiEvent::NoteOn;
    events[0].SetNote(64);
    events[1].type = MidiEvent::NoteOff;
    events[1].SetNote(64);
    const SgProcessInfo block{.frames = 600, .sampleRate = 44100, .input = input.data(), .inputChannels = 2,
                              .output = output.data(), .outputChannels = 2, .events = events, .eventCount = 2};

    for (int compile = 0; compile < 2; ++compile) {
        patch.SetProfiling(compile == 1); // timed runs hand their figures over without allocating
        const long beforeCompile = allocations.load();
        patch.Compile();
        ASSERT_GT(allocations.load(), beforeCompile); // the counting functions are the ones in use
        const long allocated = allocations.load();
        const long freed = frees.load();
        for (int i = 0; i < 4; ++i) // the first block adopts (and retires the previous program)
            patch.Process(block);
        EXPECT_EQ(allocations.load() - allocated, 0) << "compile " << compile;
        EXPECT_EQ(frees.load() - freed, 0) << "compile " << compile;
    }
    EXPECT_EQ(tap->Values(2).size(), 8 * 600u);
    EXPECT_EQ(output[1], 3.0f); // the start-up action's 1, once per speaker voice
}
