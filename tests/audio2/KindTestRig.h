#pragma once

// A patch for testing engine kinds: nodes made through it stay alive with it, a tap keeps
// every sample of what it listens to, per voice, and Render runs the patch in host blocks of
// a chosen length.

#include "KindTestKit.h"

#include <algorithm>
#include <memory>
#include <vector>

struct KindTestRig {
    SgPatch patch;
    std::vector<std::shared_ptr<SgNode>> nodes;
    std::shared_ptr<SgTapNode> tap;
    std::vector<std::vector<float>> voices; // everything the tap received, per voice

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
        nodes.push_back(KindTest::Value(value));
        return static_cast<SgConstantNode&>(*nodes.back()).out;
    }

    // One value per voice.
    SgNode::Output& PolyConstant(std::vector<float> values)
    {
        nodes.push_back(KindTest::Constant(std::move(values)));
        return static_cast<SgPolyConstantNode&>(*nodes.back()).out;
    }

    // Taps `source` from the next compile on, and compiles.
    void Listen(SgNode::Output& source)
    {
        tap = KindTest::TapOn(patch, source);
        patch.Compile();
    }

    // `frames` frames in host blocks of `block` frames (the last one shorter), emptying the
    // tap's queues after each.
    void Render(int frames, int block = 256, uint64_t sampleRate = 48000)
    {
        for (int done = 0; done < frames; done += block) {
            SgProcessInfo info;
            info.frames = uint64_t(std::min(block, frames - done));
            info.sampleRate = sampleRate;
            patch.Process(info);
            voices.resize(std::max(voices.size(), size_t(tap->GetVoiceCount())));
            for (size_t v = 0; v < voices.size(); ++v)
                tap->Read(int32_t(v), voices[v]);
        }
    }

    std::vector<float> Voice(int voice = 0) const
    {
        return size_t(voice) < voices.size() ? voices[size_t(voice)] : std::vector<float>{};
    }
};
