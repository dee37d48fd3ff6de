#pragma once

// A patch for testing engine kinds: nodes made through it stay alive with it, a recorder
// keeps every sample of what it listens to, per voice, and Render runs the patch in host
// blocks of a chosen length.

#include "StandInKinds.h"

#include "audio2/SgConstantNode.h"
#include "audio2/SgPatch.h"

#include <algorithm>
#include <memory>
#include <vector>

struct KindTestRig {
    SgPatch patch;
    std::vector<std::shared_ptr<SgNode>> nodes;
    std::shared_ptr<StandIn::Tap> recorder = std::make_shared<StandIn::Tap>();

    template <typename Kind, typename... Args>
    std::shared_ptr<Kind> Make(Args&&... args)
    {
        auto node = std::make_shared<Kind>(std::forward<Args>(args)...);
        nodes.push_back(node);
        return node;
    }

    // A settled constant.
    SgNode::Output& Constant(float value)
    {
        auto constant = Make<SgConstantNode>();
        constant->SetValue(value);
        return constant->out;
    }

    // Records `source` from the next compile on, and compiles.
    void Listen(SgNode::Output& source)
    {
        SgNode::Connect(&source, &recorder->in);
        patch.AddNode(recorder);
        patch.Compile();
    }

    // `frames` frames in host blocks of `block` frames (the last one shorter).
    void Render(int frames, int block = 256, uint64_t sampleRate = 48000)
    {
        for (int done = 0; done < frames; done += block) {
            SgProcessInfo info;
            info.frames = uint64_t(std::min(block, frames - done));
            info.sampleRate = sampleRate;
            patch.Process(info);
        }
    }

    std::vector<float> Voice(int voice = 0) { return recorder->Values(voice); }
};
