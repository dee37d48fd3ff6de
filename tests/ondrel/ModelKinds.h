#pragma once

// Small node kinds for the model tests, registered like real kinds: an engine source of
// ones, a two-input adder, a sink that adds its input into output channel 0, and a node
// with one knob.

#include "audio2/SgNode.h"
#include "audio2/SgProgram.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelKnob.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/OndrelPatch.h"
#include "ondrel/nodes/OndrelGenericNode.h"

namespace ModelKinds {

class One : public SgNode {
public:
    One()
    {
        float* samples = out.GetData(0);
        for (int i = 0; i < SgBufferSize; ++i)
            samples[i] = 1;
    }
    void CompileVoice(SgProgram&, int) override {}
    Output out{this, "out"};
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

class Sink : public SgNode {
public:
    void CompileVoice(SgProgram& program, int voice) override
    {
        struct Kernel {
            const float* in;
            void Run(const SgProcessInfo& info) const
            {
                for (uint64_t i = 0; i < info.frames; ++i)
                    info.output[i * info.outputChannels] += in[info.start + i];
            }
        };
        program.Append(this, Kernel{in.GetData(voice)});
    }
    Input in{this, "in"};
};

// A sink node: registers its engine node so compilation reaches what feeds it.
class SinkNode : public OndrelNode {
public:
    SinkNode(OndrelPatch* patch, UUID id) : OndrelNode(patch, id)
    {
        BindEnginePorts(_engine);
        AddEngineNode(_engine);
    }
    ~SinkNode() override { RemoveEngineNode(_engine); }
    std::string GetType() override { return "TestSink"; }
    float GetLoad() override { return 0; }
    std::vector<OndrelWidget*> GetWidgets() override { return {&_in}; }

    OndrelInput _in{this, "in", Vec2(20, 20)};
    std::shared_ptr<Sink> _engine = std::make_shared<Sink>();
};

// One knob feeding a thru-less adder input, and an output.
class KnobNode : public OndrelNode {
public:
    KnobNode(OndrelPatch* patch, UUID id) : OndrelNode(patch, id) { BindEnginePorts(_engine); }
    std::string GetType() override { return "TestKnob"; }
    float GetLoad() override { return 0; }
    std::vector<OndrelWidget*> GetWidgets() override { return {&knob, &b, &sum}; }
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) override
    {
        OndrelNode::Archive(object, allocator);
        rapidjson::Value k;
        knob.Archive(k, allocator);
        object.AddMember("knob", k, allocator);
    }
    void UnArchive(const JsonReader& object) override
    {
        OndrelNode::UnArchive(object);
        if (object.Member("knob").IsObject())
            knob.UnArchive(object.Member("knob"));
    }

    OndrelKnob knob{this, "a", Vec2(30, 50)};
    OndrelInput b{this, "b", Vec2(20, 20)};
    OndrelOutput sum{this, "sum", Vec2(80, 20)};
    std::shared_ptr<Add> _engine = std::make_shared<Add>();
};

using OneNode = OndrelGenericNode<One>;
using AddNode = OndrelGenericNode<Add>;

} // namespace ModelKinds
