#include "audio2/SgConstantNode.h"

#include "audio2/SgProgram.h"

SgConstantNode::SgConstantNode() { SetValue(0); }

void SgConstantNode::SetValue(float value)
{
    float* samples = out.GetData(0);
    for (int i = 0; i < SgBufferSize; ++i)
        samples[i] = value;
    _target = value;
    _value = value;
    _rampCount = RampFrames;
}

void SgConstantNode::SetTarget(float value)
{
    _target = value;
    _rampCount = 0;
}

void SgConstantNode::CompileVoice(SgProgram& program, int voice)
{
    _active = _rampCount < RampFrames;
    if (!_active)
        return;
    struct Kernel {
        SgConstantNode* node;
        float* out;
        void Run(const SgProcessInfo& info) const
        {
            for (uint64_t i = info.start; i < info.start + info.frames; ++i) {
                float v = node->_target;
                if (node->_rampCount < RampFrames)
                    v = node->_target * 0.001f + node->_value * 0.999f;
                node->_value = v;
                out[i] = v;
                ++node->_rampCount;
            }
        }
    };
    program.Append(this, Kernel{this, out.GetData(voice)});
}

void SgCrossfadeNode::Compile(SgProgram& program)
{
    SgNode::Compile(program);
    struct Advance {
        SgCrossfadeNode* node;
        void Run(const SgProcessInfo& info) const
        {
            node->_position = float(double(info.frames) * 0.001 + double(node->_position));
            if (node->_position > 1) {
                node->_position = 1;
                node->_done.exchange(true, std::memory_order_acq_rel);
            }
        }
    };
    program.Append(this, Advance{this});
}

void SgCrossfadeNode::CompileVoice(SgProgram& program, int voice)
{
    struct Kernel {
        SgCrossfadeNode* node;
        const float* a;
        const float* b;
        float* out;
        void Run(const SgProcessInfo& info) const
        {
            for (uint64_t i = info.start; i < info.start + info.frames; ++i) {
                float w = node->_position;
                out[i] = (1 - w) * a[i] + w * b[i];
                float next = float(double(w) + 0.001);
                node->_position = next > 1 ? 1 : next;
            }
        }
    };
    program.Append(this, Kernel{this, a.GetData(voice), b.GetData(voice), out.GetData(voice)});
}
