#include "audio2/SgArithmeticNodes.h"

#include "audio2/SgKernelChoice.h"
#include "audio2/SgProgram.h"

#include <cmath>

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

// Chooses the loop once, when the program is compiled.
template <typename Operation>
void AppendBinary(SgProgram& program, SgNode* node, const float* a, const float* b, float* out)
{
#ifdef SG_WIDE_KERNELS
    if (SgUseVectorKernels()) {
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
    static float Apply(float a, float b) { return a + b; }
#ifdef SG_WIDE_KERNELS
    SG_WIDE static __m256 Apply(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
#endif
};
struct Sub {
    static float Apply(float a, float b) { return a - b; }
#ifdef SG_WIDE_KERNELS
    SG_WIDE static __m256 Apply(__m256 a, __m256 b) { return _mm256_sub_ps(a, b); }
#endif
};
struct Mult {
    static float Apply(float a, float b) { return a * b; }
#ifdef SG_WIDE_KERNELS
    SG_WIDE static __m256 Apply(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
#endif
};
struct Div {
    static float Apply(float a, float b) { return b == 0 ? 0.0f : a / b; }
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

struct RandomKernel {
    std::atomic<int32_t>* seed;
    float* out;

    void Run(const SgProcessInfo& info) const
    {
        int32_t loaded = seed->load(std::memory_order_relaxed);
        uint32_t s = uint32_t(loaded);
        for (uint64_t i = info.start; i < info.start + info.frames; ++i) {
            s = (s * 1103515245u + 12345u) & 0x7fffffffu;
            out[i] = float(int32_t(s)) * 0x1p-31f;
        }
        // A seed the editor wrote during the run stands.
        seed->compare_exchange_strong(loaded, int32_t(s), std::memory_order_relaxed);
    }
};

} // namespace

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
    program.Append(this, RandomKernel{&_seed, out.GetData(voice)});
}
