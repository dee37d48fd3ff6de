#include "audio2/SgArithmeticNodes.h"

#include "audio2/SgConstantNode.h"
#include "audio2/SgFrameOps.h"
#include "audio2/SgKernelChoice.h"
#include "audio2/SgProgram.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <typeinfo>

#if defined(__x86_64__) || defined(__i386__)
#define SG_WIDE_KERNELS 1
#include <immintrin.h>
#endif

namespace {

// One output from two inputs per frame.
template <typename Operation>
struct BinaryKernel {
    const float* a;
    const float* b;
    float* out;

    void Run(const SgProcessInfo& info) const
    {
        for (uint64_t i = info.start; i < info.start + info.frames; ++i)
            out[i] = Operation::Apply(a[i], b[i]);
    }
    void Describe(SgFrameOps& ops) const { ops.push_back(SgFrameOp::Make(Operation::frameKind, a, b, out)); }
};

#ifdef SG_WIDE_KERNELS
// The same loop in eight-float vectors, for processors that have them: the operations are
// exact IEEE ones (no fused multiply-add), so both give the same samples.
template <typename Operation>
struct WideBinaryKernel {
    const float* a;
    const float* b;
    float* out;
};

} // namespace

// The wide kernel's record steps in the vector unit's own code, the loop inlined.
template <typename Operation>
struct SgRecord<WideBinaryKernel<Operation>> : SgInstruction {
    WideBinaryKernel<Operation> kernel;

    __attribute__((target("avx2"))) static const SgInstruction* Step(const SgInstruction* self, const SgProcessInfo& info)
    {
        // Buffers are the same or apart, so a vector that reads before it writes is safe
        // even when a node reads its own output.
        const WideBinaryKernel<Operation> k = static_cast<const SgRecord*>(self)->kernel;
        const uint64_t end = info.start + info.frames;
        uint64_t i = info.start;
        for (; i + 8 <= end; i += 8)
            _mm256_storeu_ps(k.out + i, Operation::Apply(_mm256_loadu_ps(k.a + i), _mm256_loadu_ps(k.b + i)));
        for (; i < end; ++i)
            k.out[i] = Operation::Apply(k.a[i], k.b[i]);
        return reinterpret_cast<const SgInstruction*>(reinterpret_cast<const std::byte*>(self) + sizeof(SgRecord));
    }
};

namespace {
#endif

// Chooses the loop once, when the program is compiled; a one-frame run has nothing to
// gain from vectors.
template <typename Operation>
void AppendBinary(SgProgram& program, SgNode* node, const float* a, const float* b, float* out)
{
#ifdef SG_WIDE_KERNELS
    if (SgUseVectorKernels() && !program.RunsOneFrame()) {
        program.Append(node, WideBinaryKernel<Operation>{a, b, out});
        return;
    }
#endif
    program.Append(node, BinaryKernel<Operation>{a, b, out});
}

// One output from one input per frame.
template <typename Operation>
struct UnaryKernel {
    const float* in;
    float* out;

    void Run(const SgProcessInfo& info) const
    {
        for (uint64_t i = info.start; i < info.start + info.frames; ++i)
            out[i] = Operation::Apply(in[i]);
    }
};

#ifdef SG_WIDE_KERNELS
#define SG_WIDE __attribute__((target("avx2")))
#endif

struct Add {
    static constexpr SgFrameOp::Kind frameKind = SgFrameOp::Add;
    static float Apply(float a, float b) { return a + b; }
#ifdef SG_WIDE_KERNELS
    SG_WIDE static __m256 Apply(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
#endif
};
struct Sub {
    static constexpr SgFrameOp::Kind frameKind = SgFrameOp::Sub;
    static float Apply(float a, float b) { return a - b; }
#ifdef SG_WIDE_KERNELS
    SG_WIDE static __m256 Apply(__m256 a, __m256 b) { return _mm256_sub_ps(a, b); }
#endif
};
struct Mult {
    static constexpr SgFrameOp::Kind frameKind = SgFrameOp::Mult;
    static float Apply(float a, float b) { return a * b; }
#ifdef SG_WIDE_KERNELS
    SG_WIDE static __m256 Apply(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
#endif
};
struct Div {
    static constexpr SgFrameOp::Kind frameKind = SgFrameOp::Div;
    static float Apply(float a, float b) { return SgDivide(a, b); }
#ifdef SG_WIDE_KERNELS
    SG_WIDE static __m256 Apply(__m256 a, __m256 b)
    {
        const __m256 zero = _mm256_setzero_ps();
        return _mm256_blendv_ps(_mm256_div_ps(a, b), zero, _mm256_cmp_ps(b, zero, _CMP_EQ_OQ));
    }
#endif
};
struct Sin {
    static float Apply(float theta) { return std::sin(theta); }
};
struct Distortion {
    static float Apply(float in)
    {
        const float y = float(double(in) * 256.0);
        return 2.0f / (std::exp(-y) + 1.0f) - 1.0f;
    }
};

// The first four frames as one lane.
struct AddLaneKernel {
    const float* a;
    const float* b;
    float* sum;

    void Run(const SgProcessInfo&) const
    {
        for (int i = 0; i < 4; ++i)
            sum[i] = a[i] + b[i];
    }
};

struct RangeKernel {
    const float* input;
    float* output;
    const float* min;
    const float* max;

    void Run(const SgProcessInfo& info) const
    {
        for (uint64_t i = info.start; i < info.start + info.frames; ++i)
            output[i] = min[i] > input[i] ? min[i] : input[i] > max[i] ? max[i] : input[i];
    }
};

struct BezierKernel {
    const float* in;
    float* out;
    const SgBezierNode* node;

    void Run(const SgProcessInfo& info) const
    {
        const float y1 = node->_y1.load(std::memory_order_relaxed);
        const float control2 = 2 * node->_control.load(std::memory_order_relaxed);
        const float y0 = node->_y0.load(std::memory_order_relaxed);
        for (uint64_t i = info.start; i < info.start + info.frames; ++i) {
            const float t = in[i] < 0 ? 0.0f : in[i] > 1 ? 1.0f : in[i];
            out[i] = (1 - t) * t * control2 + t * t * y1 + (1 - t) * (1 - t) * y0;
        }
    }
};

struct TimeKernel {
    float* time;

    void Run(const SgProcessInfo& info) const
    {
        // The frame position belongs to the top of the run's buffers.
        const double period = 1.0 / double(info.sampleRate);
        for (uint64_t i = info.start; i < info.start + info.frames; ++i)
            time[i] = float(double(info.framePosition + i) * period);
    }
};

struct SampleRateKernel {
    float* sampleRate;

    void Run(const SgProcessInfo& info) const
    {
        const float rate = float(info.sampleRate);
        for (uint64_t i = info.start; i < info.start + info.frames; ++i)
            sampleRate[i] = rate;
    }
};

} // namespace

struct SgRandomNode::GeneratorKernel {
    SgRandomNode* node;
    float* out;

    void Run(const SgProcessInfo& info) const
    {
        const uint64_t seedings = node->_seedings.load(std::memory_order_relaxed);
        const uint32_t count = uint32_t(seedings >> 32);
        const bool reseeded = count != node->_seedingsTaken.load(std::memory_order_relaxed);
        uint32_t s = reseeded ? uint32_t(seedings) : uint32_t(node->_seed.load(std::memory_order_relaxed));
        for (uint64_t i = info.start; i < info.start + info.frames; ++i) {
            s = (s * 1103515245u + 12345u) & 0x7fffffffu;
            out[i] = float(int32_t(s)) * 0x1p-31f;
        }
        // A seeding made during the run moves the count past this one: the next run takes it.
        node->_seed.store(int32_t(s), std::memory_order_relaxed);
        node->_seedingsTaken.store(count, std::memory_order_release);
    }
};

void SgRandomNode::SetSeed(int32_t seed)
{
    uint64_t seedings = _seedings.load(std::memory_order_relaxed);
    while (!_seedings.compare_exchange_weak(seedings, ((seedings >> 32) + 1) << 32 | uint32_t(seed),
                                            std::memory_order_relaxed)) {
    }
}

int32_t SgRandomNode::GetSeed() const
{
    const uint32_t taken = _seedingsTaken.load(std::memory_order_acquire);
    const uint64_t seedings = _seedings.load(std::memory_order_relaxed);
    return uint32_t(seedings >> 32) != taken ? int32_t(uint32_t(seedings)) : _seed.load(std::memory_order_relaxed);
}

void SgAddNode::CompileVoice(SgProgram& program, int voice)
{
    AppendBinary<Add>(program, this, a.GetData(voice), b.GetData(voice), sum.GetData(voice));
}

void SgAddNode::CompileControlVoice(SgProgram& program, int voice)
{
    program.Append(this, AddLaneKernel{a.GetData(voice), b.GetData(voice), sum.GetData(voice)});
}

void SgSubNode::CompileVoice(SgProgram& program, int voice)
{
    AppendBinary<Sub>(program, this, a.GetData(voice), b.GetData(voice), difference.GetData(voice));
}

void SgMultNode::CompileVoice(SgProgram& program, int voice)
{
    AppendBinary<Mult>(program, this, a.GetData(voice), b.GetData(voice), product.GetData(voice));
}

void SgDivNode::CompileVoice(SgProgram& program, int voice)
{
    AppendBinary<Div>(program, this, a.GetData(voice), b.GetData(voice), quotient.GetData(voice));
}

void SgSinNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, UnaryKernel<Sin>{theta.GetData(voice), out.GetData(voice)});
}

void SgRangeNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, RangeKernel{input.GetData(voice), output.GetData(voice), min.GetData(voice), max.GetData(voice)});
}

void SgDistortionNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, UnaryKernel<Distortion>{in.GetData(voice), out.GetData(voice)});
}

void SgBezierNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, BezierKernel{in.GetData(voice), out.GetData(voice), this});
}

void SgTimeNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, TimeKernel{time.GetData(voice)});
}

void SgSampleRateNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, SampleRateKernel{sampleRate.GetData(voice)});
}

void SgRandomNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, GeneratorKernel{this, out.GetData(voice)});
}

// Fused chains.

namespace {

enum ChainKind : uint32_t { ChainAdd, ChainSub, ChainMult, ChainDiv };
// Added to a kind times 2 when the chain comes in on "b" (the constant is "a").
constexpr uint32_t chainOnB = 1;

struct ChainStep {
    const float* constant;
    float* out;
    uint32_t operation; // kind x 2, plus chainOnB
};

// A chain's record: its steps lie right behind it in the program's area, then the constants'
// nodes in the same order, so a compile makes no object of its own for them.
struct FusedChainKernel {
    const float* in; // what the first node takes on its chained input
    uint32_t steps;
    // Every constant's buffer holds one value, so each is read once per run. Found when the
    // program is adopted: a settled constant's buffer holds one value throughout, except one
    // that an older program's glide record took up (an edit made while this program was on
    // its way), and no record of this program changes that until the next program comes.
    bool oneValue;
};

// What one voice's chain inside a loop runs, kept alive by its program.
struct LoopChain {
    std::vector<ChainStep> steps;
};

// A chain inside a loop, frame by frame: each node's other input read at the frame.
struct FrameChainKernel {
    const float* in;
    const LoopChain* chain;

    static float Apply(uint32_t operation, float x, float other)
    {
        switch (operation) {
        case ChainAdd * 2: return Add::Apply(x, other);
        case ChainAdd * 2 + chainOnB: return Add::Apply(other, x);
        case ChainSub * 2: return Sub::Apply(x, other);
        case ChainSub * 2 + chainOnB: return Sub::Apply(other, x);
        case ChainMult * 2: return Mult::Apply(x, other);
        case ChainMult * 2 + chainOnB: return Mult::Apply(other, x);
        case ChainDiv * 2: return Div::Apply(x, other);
        default: return Div::Apply(other, x);
        }
    }

    void Run(const SgProcessInfo& info) const
    {
        for (uint64_t i = info.start; i < info.start + info.frames; ++i) {
            float x = in[i];
            for (const ChainStep& step : chain->steps) {
                x = Apply(step.operation, x, step.constant[i]);
                step.out[i] = x;
            }
        }
    }

    void Describe(SgFrameOps& ops) const
    {
        static constexpr SgFrameOp::Kind kinds[] = {SgFrameOp::Add, SgFrameOp::Sub, SgFrameOp::Mult, SgFrameOp::Div};
        const float* x = in;
        for (const ChainStep& step : chain->steps) {
            const bool onB = step.operation & chainOnB;
            ops.push_back(SgFrameOp::Make(kinds[step.operation / 2], onB ? step.constant : x, onB ? x : step.constant,
                                          step.out));
            x = step.out;
        }
    }
};

#ifdef SG_WIDE_KERNELS
// Eight frames of a run side by side, or one frame alone.
struct WideLanes {
    using Value = __m256;
    static constexpr uint64_t width = 8;
    SG_WIDE static Value Load(const float* p) { return _mm256_loadu_ps(p); }
    SG_WIDE static Value Spread(const float* p) { return _mm256_broadcast_ss(p); }
    SG_WIDE static void Store(float* p, Value v) { _mm256_storeu_ps(p, v); }
};
struct OneLane {
    using Value = float;
    static constexpr uint64_t width = 1;
    static Value Load(const float* p) { return *p; }
    static Value Spread(const float* p) { return *p; }
    static void Store(float* p, Value v) { *p = v; }
};

// One node's operation on the chain's values x, the chain on the input it comes in on. A
// constant holding one value throughout is read once.
template <typename Lanes, bool oneValue, typename Operation, bool onB, int N>
SG_WIDE inline void ApplyChained(typename Lanes::Value (&x)[N], const float* constant)
{
    const typename Lanes::Value spread = Lanes::Spread(constant);
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j) {
        const typename Lanes::Value c = oneValue ? spread : Lanes::Load(constant + Lanes::width * j);
        x[j] = onB ? Operation::Apply(c, x[j]) : Operation::Apply(x[j], c);
    }
}

// N x width frames from frame i through the whole chain, kept in registers between nodes.
template <typename Lanes, bool oneValue, int N>
SG_WIDE inline void RunChain(const float* in, const ChainStep* steps, const ChainStep* stepsEnd, uint64_t i)
{
    typename Lanes::Value x[N];
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j)
        x[j] = Lanes::Load(in + i + Lanes::width * j);
    for (const ChainStep* step = steps; step != stepsEnd; ++step) {
        const float* constant = step->constant + i;
        switch (step->operation) {
        case ChainAdd * 2: ApplyChained<Lanes, oneValue, Add, false>(x, constant); break;
        case ChainAdd * 2 + chainOnB: ApplyChained<Lanes, oneValue, Add, true>(x, constant); break;
        case ChainSub * 2: ApplyChained<Lanes, oneValue, Sub, false>(x, constant); break;
        case ChainSub * 2 + chainOnB: ApplyChained<Lanes, oneValue, Sub, true>(x, constant); break;
        case ChainMult * 2: ApplyChained<Lanes, oneValue, Mult, false>(x, constant); break;
        case ChainMult * 2 + chainOnB: ApplyChained<Lanes, oneValue, Mult, true>(x, constant); break;
        case ChainDiv * 2: ApplyChained<Lanes, oneValue, Div, false>(x, constant); break;
        default: ApplyChained<Lanes, oneValue, Div, true>(x, constant); break;
        }
        float* out = step->out + i;
#pragma GCC unroll 8
        for (int j = 0; j < N; ++j)
            Lanes::Store(out + Lanes::width * j, x[j]);
    }
}

template <bool oneValue>
SG_WIDE inline void RunChain(const float* in, const ChainStep* steps, const ChainStep* stepsEnd, uint64_t start,
                             uint64_t end)
{
    uint64_t i = start;
    for (; i + 64 <= end; i += 64)
        RunChain<WideLanes, oneValue, 8>(in, steps, stepsEnd, i);
    for (; i + 8 <= end; i += 8)
        RunChain<WideLanes, oneValue, 1>(in, steps, stepsEnd, i);
    for (; i < end; ++i)
        RunChain<OneLane, oneValue, 1>(in, steps, stepsEnd, i);
}
#endif

} // namespace

#ifdef SG_WIDE_KERNELS
template <>
struct SgRecord<FusedChainKernel> : SgInstruction {
    FusedChainKernel kernel;

    SG_WIDE static const SgInstruction* Step(const SgInstruction* self, const SgProcessInfo& info)
    {
        const FusedChainKernel& k = static_cast<const SgRecord*>(self)->kernel;
        const ChainStep* steps = Steps(self);
        const ChainStep* stepsEnd = steps + k.steps;
        if (k.oneValue)
            RunChain<true>(k.in, steps, stepsEnd, info.start, info.start + info.frames);
        else
            RunChain<false>(k.in, steps, stepsEnd, info.start, info.start + info.frames);
        // The constants' nodes behind the steps are for the start-up check only.
        return reinterpret_cast<const SgInstruction*>(reinterpret_cast<const std::byte*>(stepsEnd) +
                                                      k.steps * sizeof(const SgConstantNode*));
    }

    static const ChainStep* Steps(const SgInstruction* self)
    {
        static_assert(sizeof(SgRecord) % alignof(ChainStep) == 0);
        return reinterpret_cast<const ChainStep*>(reinterpret_cast<const std::byte*>(self) + sizeof(SgRecord));
    }
};
#endif

namespace {

// A constant that runs no record: its buffer holds its value throughout. Only the model
// thread posts the requests that would start a glide, so the answer holds for the whole
// compile that asks.
bool IsSettledConstant(const SgNode::Output* output)
{
    if (!output || typeid(*output->owner) != typeid(SgConstantNode))
        return false;
    return !static_cast<const SgConstantNode*>(output->owner)->IsGliding();
}

} // namespace

bool SgArithmeticChains::MakeMember(SgNode* node, Member& member)
{
    // Exactly these kinds: a kind derived from one may compile differently.
    const std::type_info& type = typeid(*node);
    uint32_t kind = 0;
    if (type == typeid(SgAddNode))
        kind = ChainAdd;
    else if (type == typeid(SgSubNode))
        kind = ChainSub;
    else if (type == typeid(SgMultNode))
        kind = ChainMult;
    else if (type == typeid(SgDivNode))
        kind = ChainDiv;
    else
        return false;
    member = Member{node, node->GetInputs()[0], node->GetInputs()[1], node->GetOutputs()[0], kind * 2};
    return true;
}

void SgArithmeticChains::_Index()
{
    _find.reserve(_members.size());
    for (size_t m = 0; m < _members.size(); ++m)
        _find.emplace_back(_members[m].node, int(m));
    std::sort(_find.begin(), _find.end());
}

void SgArithmeticChains::Find(const std::vector<SgNode*>& alone)
{
    _members.clear();
    _find.clear();
    _chains = 0;
#ifdef SG_WIDE_KERNELS
    if (!SgUseVectorKernels())
        return;
    for (SgNode* node : alone) {
        Member member;
        if (!MakeMember(node, member))
            continue;
        if (!IsSettledConstant(member.constant->FindSource())) {
            if (!IsSettledConstant(member.chained->FindSource()))
                continue;
            std::swap(member.chained, member.constant);
            member.operation += chainOnB;
        }
        const SgNode::Output* source = member.chained->FindSource();
        if (source && source->owner == node)
            continue; // reads its own last run
        _members.push_back(member);
    }
    _Index();

    // A member goes on to the first later member that takes its output on the chained input.
    for (Member& member : _members) {
        const SgNode::Output* source = member.chained->FindSource();
        if (!source)
            continue;
        auto found = std::lower_bound(_find.begin(), _find.end(), std::pair<SgNode*, int>(source->owner, -1));
        if (found == _find.end() || found->first != source->owner)
            continue;
        Member& before = _members[size_t(found->second)];
        if (&before >= &member || before.next >= 0 || before.node->GetVoiceCount() != member.node->GetVoiceCount())
            continue;
        before.next = int(&member - _members.data());
        member.inside = true;
    }
    for (const Member& member : _members)
        if (!member.inside && member.next >= 0)
            ++_chains;
#endif
}

SgArithmeticChains SgArithmeticChains::InLoop(const std::vector<SgNode*>& group)
{
    SgArithmeticChains chains;
    chains._inLoop = true;
    if (!SgUseFrameKernels())
        return chains;
    std::vector<std::pair<SgNode*, int>> positions;
    for (size_t i = 0; i < group.size(); ++i)
        positions.emplace_back(group[i], int(i));
    std::sort(positions.begin(), positions.end());
    auto positionOf = [&](const SgNode::Output* output) {
        if (!output)
            return -1;
        auto found = std::lower_bound(positions.begin(), positions.end(), std::pair<SgNode*, int>(output->owner, -1));
        return found != positions.end() && found->first == output->owner ? found->second : -1;
    };
    // Where the readers of each node's output run, inside the group.
    std::vector<std::vector<int>> readers(group.size());
    for (size_t i = 0; i < group.size(); ++i)
        for (SgNode::Input* input : group[i]->GetInputs())
            if (int p = positionOf(input->FindSource()); p >= 0)
                readers[size_t(p)].push_back(int(i));

    std::vector<int> memberAt(group.size(), -1);
    for (size_t i = 0; i < group.size(); ++i) {
        Member member;
        if (!MakeMember(group[i], member))
            continue;
        const int index = int(chains._members.size());
        for (uint32_t onB : {0u, chainOnB}) {
            SgNode::Input* chained = onB ? member.constant : member.chained;
            SgNode::Input* other = onB ? member.chained : member.constant;
            const SgNode::Output* source = chained->FindSource();
            const int p = positionOf(source);
            if (p < 0 || memberAt[size_t(p)] < 0)
                continue;
            Member& before = chains._members[size_t(memberAt[size_t(p)])];
            if (before.next >= 0 || before.node->GetVoiceCount() != member.node->GetVoiceCount())
                continue;
            // The other input is read where the chain starts: it must be made by then.
            const int start = chains._members[size_t(before.first)].position;
            const SgNode::Output* otherSource = other->FindSource();
            if (otherSource == source || positionOf(otherSource) >= start)
                continue;
            // A reader between the start and here would see this frame's value too early.
            if (std::any_of(readers[i].begin(), readers[i].end(), [&](int r) { return r > start && r < int(i); }))
                continue;
            before.next = index;
            member.chained = chained;
            member.constant = other;
            member.operation += onB;
            member.inside = true;
            member.first = before.first;
            break;
        }
        if (!member.inside)
            member.first = index;
        member.position = int(i);
        memberAt[i] = index;
        chains._members.push_back(member);
    }
    chains._Index();
    for (const Member& member : chains._members)
        if (!member.inside && member.next >= 0)
            ++chains._chains;
    return chains;
}

bool SgArithmeticChains::Compile(SgProgram& program, SgNode* node) const
{
    auto found = std::lower_bound(_find.begin(), _find.end(), std::pair<SgNode*, int>(node, -1));
    if (found == _find.end() || found->first != node)
        return false;
    const Member& first = _members[size_t(found->second)];
    if (first.inside)
        return true;
    if (first.next < 0)
        return false; // a chain of one is the node's own record
    for (int voice = 0; voice < node->GetVoiceCount(); ++voice) {
        if (_inLoop) {
            LoopChain* chain = program.Keep(std::make_shared<LoopChain>());
            for (int m = found->second; m >= 0; m = _members[size_t(m)].next) {
                const Member& member = _members[size_t(m)];
                chain->steps.push_back({member.constant->GetData(voice), member.out->GetData(voice), member.operation});
            }
            program.Append(node, FrameChainKernel{first.chained->GetData(voice), chain});
            continue;
        }
#ifdef SG_WIDE_KERNELS
        const size_t offset = program.GetAreaSize();
        uint32_t steps = 0;
        for (int m = found->second; m >= 0; m = _members[size_t(m)].next)
            ++steps;
        program.Append(node, FusedChainKernel{first.chained->GetData(voice), steps, false});
        for (int m = found->second; m >= 0; m = _members[size_t(m)].next) {
            const Member& member = _members[size_t(m)];
            program.AppendBehind(ChainStep{member.constant->GetData(voice), member.out->GetData(voice), member.operation});
        }
        for (int m = found->second; m >= 0; m = _members[size_t(m)].next)
            program.AppendBehind(static_cast<const SgConstantNode*>(_members[size_t(m)].constant->FindSource()->owner));
        program.AddStartup([&program, offset] {
            auto* record = reinterpret_cast<SgRecord<FusedChainKernel>*>(program.GetRecordBytes(offset));
            const auto* constants = reinterpret_cast<const SgConstantNode* const*>(
                SgRecord<FusedChainKernel>::Steps(record) + record->kernel.steps);
            record->kernel.oneValue = std::all_of(constants, constants + record->kernel.steps,
                                                  [](const SgConstantNode* constant) { return constant->HoldsOneValue(); });
        });
#endif
    }
    return true;
}
