#pragma once

// The feedback loop of the tests and the benchmark: y[n] = x[n] + (a1 y[n-1] - a2 y[n-2]),
// two unit-delay pairs (read 1 feeds write 2, read 2 gives y[n-2]), two multiplies, a
// subtract and an add into write 1, eight records that run sample by sample.

#include "KindTestKit.h"
#include "audio2/SgUnitDelay.h"

#include <memory>

namespace Feedback {

// A read and a write node sharing one slot per voice, write "after" into read "before".
struct UnitDelay {
    std::shared_ptr<SgReadNode> read = std::make_shared<SgReadNode>();
    std::shared_ptr<SgWriteNode> write = std::make_shared<SgWriteNode>();

    UnitDelay()
    {
        PairUnitDelay(*read, *write);
    }
};

struct Resonator {
    UnitDelay first, second;
    std::shared_ptr<SgConstantNode> a1, a2;
    std::shared_ptr<SgMultNode> m1 = std::make_shared<SgMultNode>(), m2 = std::make_shared<SgMultNode>();
    std::shared_ptr<SgSubNode> sub = std::make_shared<SgSubNode>();
    std::shared_ptr<SgAddNode> add = std::make_shared<SgAddNode>();

    Resonator(SgNode::Output& x, float a1Value, float a2Value)
        : a1(KindTest::Value(a1Value))
        , a2(KindTest::Value(a2Value))
    {
        SgNode::Connect(&first.read->out, &second.write->in);
        SgNode::Connect(&first.read->out, &m1->a);
        SgNode::Connect(&a1->out, &m1->b);
        SgNode::Connect(&second.read->out, &m2->a);
        SgNode::Connect(&a2->out, &m2->b);
        SgNode::Connect(&m1->product, &sub->a);
        SgNode::Connect(&m2->product, &sub->b);
        SgNode::Connect(&x, &add->a);
        SgNode::Connect(&sub->difference, &add->b);
        SgNode::Connect(&add->sum, &first.write->in);
    }

    SgNode::Output& Out() { return add->sum; }
};

} // namespace Feedback
