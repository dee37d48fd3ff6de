#pragma once

// A patch for testing engine kinds: nodes made through it stay alive with it, a tap keeps
// every sample of what it listens to, per voice, and Render runs the patch in host blocks of
// a chosen length.

#include "KindTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>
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

// An audio thread that runs 64-frame blocks of a patch only when a test lets it, so an edit
// from the test's thread can be made to land while a block is under way. It keeps the first
// and last output sample of every block.
//
// "The block after the edit" needs the edit to happen before that block starts. The kinds post
// edits with release stores, and a plain load of the block count after the edit orders
// nothing: the edit's store can still sit in the editing core's store buffer while the audio
// thread starts the next block and reads the old value (a jump then shows a block late, about
// once in a hundred jumps under heavy load). So both sides change the count with a
// read-modify-write: the audio thread's increment reads the test's, which makes everything
// before the test's (the edit) visible to every block counted after it.
class SteppedAudio {
public:
    SteppedAudio(SgPatch& patch, size_t maxBlocks)
        : _patch(patch)
        , _firsts(maxBlocks)
        , _lasts(maxBlocks)
        , _thread([this] { _Run(); })
    {
    }
    ~SteppedAudio()
    {
        _stop.store(true);
        _thread.join();
    }

    // Makes `edit` while a block is running (or just after one ended), then lets the audio
    // thread finish the block after the one that was running; returns the first and last
    // block that may have been running during the edit. At most four blocks run per call; a
    // call that would need more than `maxBlocks` in all fails the test and makes no edit.
    template <typename Edit>
    std::pair<long, long> During(Edit edit)
    {
        const long first = _blocks.load();
        if (size_t(first) + 4 > _firsts.size()) {
            ADD_FAILURE() << "the stepped audio thread has room for " << _firsts.size() << " blocks only";
            return {first, first};
        }
        _allowed.store(first + 2);
        while (!_running.load() && _blocks.load() == first) {
        }
        edit();
        const long last = _blocks.fetch_add(0);
        _allowed.store(last + 2);
        while (_blocks.load() < last + 2)
            std::this_thread::yield();
        return {first, last};
    }

    // First and last output sample of a finished block.
    float First(long block) const { return _firsts[size_t(block)]; }
    float Last(long block) const { return _lasts[size_t(block)]; }
    long Blocks() const { return _blocks.load(); }

private:
    void _Run()
    {
        std::vector<float> output(64);
        while (!_stop.load()) {
            const long b = _blocks.load();
            if (b >= _allowed.load()) {
                std::this_thread::yield();
                continue;
            }
            _running.store(true);
            _patch.Process(SgProcessInfo{.frames = 64, .sampleRate = 48000, .output = output.data(), .outputChannels = 1});
            _running.store(false);
            _firsts[size_t(b)] = output.front();
            _lasts[size_t(b)] = output.back();
            _blocks.fetch_add(1);
        }
    }

    SgPatch& _patch;
    std::vector<float> _firsts, _lasts;
    std::atomic<long> _blocks{0};
    std::atomic<long> _allowed{0};
    std::atomic<bool> _running{false};
    std::atomic<bool> _stop{false};
    std::thread _thread;
};
