#pragma once

// The feedback loop of the tests and the benchmark: y[n] = x[n] + (a1 y[n-1] - a2 y[n-2]),
// two unit-delay pairs (read 1 feeds write 2, read 2 gives y[n-2]), two multiplies, a
// subtract and an add into write 1, eight records that run sample by sample. With the
// arithmetic kinds it needs until the real kinds exist.

#include "StandInKinds.h"
#include "audio2/SgUnitDelay.h"

#include <functional>
#include <memory>

namespace Feedback {

// Two inputs, one output; a run of one frame (inside a group that runs frame by frame)
// skips the loop set-up.
template <typename Operation>
class Arithmetic : public SgNode {
public:
    void CompileVoice(SgProgram& program, int voice) override
    {
        struct Kernel {
            const float* a;
            const float* b;
            float* out;
            void Run(const SgProcessInfo& info) const
            {
                if (info.frames == 1) {
                    out[info.start] = Operation()(a[info.start], b[info.start]);
                    return;
                }
                for (uint64_t i = info.start; i < info.start + info.frames; ++i)
                    out[i] = Operation()(a[i], b[i]);
            }
        };
        program.Append(this, Kernel{a.GetData(voice), b.GetData(voice), out.GetData(voice)});
    }

    Input a{this, "a"};
    Input b{this, "b"};
    Output out{this, "out"};
};

using Add = Arithmetic<std::plus<float>>;
using Sub = Arithmetic<std::minus<float>>;
using Mult = Arithmetic<std::multiplies<float>>;

// A read and a write node sharing one slot per voice, write "after" into read "before".
struct UnitDelay {
    std::shared_ptr<SgReadNode> read = std::make_shared<SgReadNode>();
    std::shared_ptr<SgWriteNode> write = std::make_shared<SgWriteNode>();

    UnitDelay()
    {
        read->_memory = write->_memory = std::make_shared<SgUnitDelayMemory>(16, 0.0f);
        SgNode::Connect(&write->after, &read->before);
    }
};

struct Resonator {
    UnitDelay first, second;
    std::shared_ptr<StandIn::Constant> a1, a2;
    std::shared_ptr<Mult> m1 = std::make_shared<Mult>(), m2 = std::make_shared<Mult>();
    std::shared_ptr<Sub> sub = std::make_shared<Sub>();
    std::shared_ptr<Add> add = std::make_shared<Add>();

    Resonator(SgNode::Output& x, float a1Value, float a2Value)
        : a1(std::make_shared<StandIn::Constant>(a1Value)), a2(std::make_shared<StandIn::Constant>(a2Value))
    {
        SgNode::Connect(&first.read->out, &second.write->in);
        SgNode::Connect(&first.read->out, &m1->a);
        SgNode::Connect(&a1->out, &m1->b);
        SgNode::Connect(&second.read->out, &m2->a);
        SgNode::Connect(&a2->out, &m2->b);
        SgNode::Connect(&m1->out, &sub->a);
        SgNode::Connect(&m2->out, &sub->b);
        SgNode::Connect(&x, &add->a);
        SgNode::Connect(&sub->out, &add->b);
        SgNode::Connect(&add->out, &first.write->in);
    }

    SgNode::Output& Out() { return add->out; }
};

} // namespace Feedback
