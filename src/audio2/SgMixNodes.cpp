/*
 * Compiles the mixing and routing kinds into per-voice records that copy, sum, blend, select or
 * fill buffers over [start, start + frames). The splitting and combining kinds move data between
 * the voices of one connection and voice 0 of several with plain copies, and the poly mix sums
 * every voice of its source into one buffer. Each CompileVoice reads the buffer pointers of its
 * inputs and outputs for that voice and appends one kernel holding them.
 */
#include "SgMixNodes.h"

#include "audio2/SgProgram.h"
#include "util/Format.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// floor(sel) modulo 8, the remainder taken with the floor's sign and made positive. The test
// is done in float: a NaN, infinite or out-of-range selector has no integer, and picks 0 as
// its truncation to the smallest 32-bit integer always did.
int SelectIndex(float sel)
{
    // Examples: 9.7 floors to 9 and gives 1, while -1.5 floors to -2, whose remainder -2 becomes
    // 6.
    const float k = std::floor(sel);
    // The negated test also catches NaN, for which every comparison is false.
    if (!(k >= -2147483648.0f && k < 2147483648.0f))
        return 0;
    const int j = int(int32_t(k) % 8);
    return j < 0 ? j + 8 : j;
}

struct CopyKernel {
    const float* source;
    float* destination;
    void Run(const SgProcessInfo& info) const
    {
        for (uint64_t i = info.start; i < info.start + info.frames; ++i)
            destination[i] = source[i];
    }
};

struct Mixer4x1Kernel {
    const float* in1;
    const float* in2;
    const float* in3;
    const float* in4;
    float* out;
    void Run(const SgProcessInfo& info) const
    {
        for (uint64_t i = info.start; i < info.start + info.frames; ++i)
            out[i] = in1[i] + in2[i] + in3[i] + in4[i];
    }
};

struct LegacyCrossfadeKernel {
    const float* a;
    const float* b;
    const float* c;
    float* result;
    void Run(const SgProcessInfo& info) const
    {
        for (uint64_t i = info.start; i < info.start + info.frames; ++i)
            result[i] = c[i] * b[i] + (1.0f - c[i]) * a[i];
    }
};

struct Mux8Kernel {
    const float* sel;
    float* out;
    std::array<const float*, 8> in;
    void Run(const SgProcessInfo& info) const
    {
        for (uint64_t i = info.start; i < info.start + info.frames; ++i)
            out[i] = in[size_t(SelectIndex(sel[i]))][i];
    }
};

struct Demux8Kernel {
    const float* sel;
    const float* in;
    std::array<float*, 8> out;
    void Run(const SgProcessInfo& info) const
    {
        // Every output is zeroed first, so at each frame only the selected output carries the
        // input and the other seven read 0.
        for (float* o : out)
            for (uint64_t i = info.start; i < info.start + info.frames; ++i)
                o[i] = 0.0f;
        for (uint64_t i = info.start; i < info.start + info.frames; ++i)
            out[size_t(SelectIndex(sel[i]))][i] = in[i];
    }
};

struct PolyMixKernel {
    const float* const* voices; // kept alive by the program
    size_t count;
    float* out;
    // Each frame adds its voices one by one, in order, to 0. Sixteen frames at a time, the sums
    // stay in registers over all the voices instead of passing through the output per voice.
    void Run(const SgProcessInfo& info) const
    {
        // Sixteen frames per pass; frames past the last full block take the scalar loop below,
        // which adds in the same order, so the results match.
        constexpr uint64_t Block = 16;
        const uint64_t end = info.start + info.frames;
        uint64_t i = info.start;
        for (; i + Block <= end; i += Block) {
            float sums[Block] = {};
            // With a count of 0 the sums stay 0, and the output is silence.
            for (size_t v = 0; v < count; ++v)
                for (uint64_t k = 0; k < Block; ++k)
                    sums[k] += voices[v][i + k];
            std::copy(sums, sums + Block, out + i);
        }
        for (; i < end; ++i) {
            float sum = 0.0f;
            for (size_t v = 0; v < count; ++v)
                sum += voices[v][i];
            out[i] = sum;
        }
    }
};

struct FillKernel {
    float value;
    float* out;
    void Run(const SgProcessInfo& info) const
    {
        for (uint64_t i = info.start; i < info.start + info.frames; ++i)
            out[i] = value;
    }
};

void AppendCopy(SgProgram& program, SgNode* node, float* source, float* destination)
{
    program.Append(node, CopyKernel{source, destination});
}

} // namespace

void SgMixer4x1Node::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, Mixer4x1Kernel{in1.GetData(voice), in2.GetData(voice), in3.GetData(voice),
                                        in4.GetData(voice), out.GetData(voice)});
}

void SgLegacyCrossfadeNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, LegacyCrossfadeKernel{a.GetData(voice), b.GetData(voice), c.GetData(voice),
                                               result.GetData(voice)});
}

void SgMux8Node::CompileVoice(SgProgram& program, int voice)
{
    Mux8Kernel kernel{sel.GetData(voice), out.GetData(voice), {}};
    Input* inputs[] = {&in1, &in2, &in3, &in4, &in5, &in6, &in7, &in8};
    for (size_t k = 0; k < kernel.in.size(); ++k)
        kernel.in[k] = inputs[k]->GetData(voice);
    program.Append(this, kernel);
}

void SgDemux8Node::CompileVoice(SgProgram& program, int voice)
{
    Demux8Kernel kernel{sel.GetData(voice), in.GetData(voice), {}};
    Output* outputs[] = {&out1, &out2, &out3, &out4, &out5, &out6, &out7, &out8};
    for (size_t k = 0; k < kernel.out.size(); ++k)
        kernel.out[k] = outputs[k]->GetData(voice);
    program.Append(this, kernel);
}

SgCombineNode::SgCombineNode(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        inputs.push_back(std::make_unique<Input>(this, Format("in%", i)));
}

void SgCombineNode::CompileVoice(SgProgram& program, int voice)
{
    // Voice 0 of input k becomes voice k of the output; voices past the input count get no record.
    if (voice >= 0 && size_t(voice) < inputs.size())
        AppendCopy(program, this, inputs[size_t(voice)]->GetData(0), out.GetData(voice));
}

void SgMonoToQuadNode::CompileVoice(SgProgram& program, int voice)
{
    Input* inputs[] = {&in1, &in2, &in3, &in4};
    // Voices outside 0..3 get no record; each other voice copies voice 0 of its own input.
    if (voice >= 0 && voice < 4)
        AppendCopy(program, this, inputs[voice]->GetData(0), out.GetData(voice));
}

void SgMonoToStereoNode::CompileVoice(SgProgram& program, int voice)
{
    AppendCopy(program, this, (voice == 0 ? right : left).GetData(0), out.GetData(voice));
}

SgSplitNode::SgSplitNode(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        outputs.push_back(std::make_unique<Output>(this, Format("out%", i)));
}

void SgSplitNode::CompileVoice(SgProgram& program, int)
{
    // Voice k of the input is copied to voice 0 of output k, for every k, whatever value `voice`
    // has.
    for (size_t k = 0; k < outputs.size(); ++k)
        AppendCopy(program, this, in.GetData(int(k)), outputs[k]->GetData(0));
}

void SgQuadToMonoNode::CompileVoice(SgProgram& program, int)
{
    Output* outputs[] = {&out1, &out2, &out3, &out4};
    for (int k = 0; k < 4; ++k)
        AppendCopy(program, this, in.GetData(k), outputs[k]->GetData(0));
}

void SgStereoToMonoNode::CompileVoice(SgProgram& program, int)
{
    // Voice 0 goes to left and voice 1 to right.
    AppendCopy(program, this, in.GetData(0), left.GetData(0));
    AppendCopy(program, this, in.GetData(1), right.GetData(0));
}

void SgPolyMixNode::CompileVoice(SgProgram& program, int)
{
    const SgNode::Output* source = in.source.Get();
    // The voice count comes from the node that owns the connected output; an unconnected input
    // gives no voices and a silent output.
    const int count = in.IsConnected() && source ? source->owner->GetVoiceCount() : 0;
    auto voices = std::make_shared<std::vector<const float*>>();
    for (int v = 0; v < count; ++v)
        voices->push_back(in.GetData(v));
    // The pointer list is handed to program.Keep so that it outlives this call; the kernel holds
    // only its data pointer and its size.
    program.Append(this, PolyMixKernel{program.Keep(voices)->data(), voices->size(), out.GetData(0)});
}

void SgPolyConstantNode::CompileVoice(SgProgram& program, int voice)
{
    // Voice k is filled with the k-th stored value; voices without a value get no record.
    if (voice >= 0 && size_t(voice) < _values.size())
        program.Append(this, FillKernel{_values[size_t(voice)], out.GetData(voice)});
}
