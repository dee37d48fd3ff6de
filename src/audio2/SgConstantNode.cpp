#include "audio2/SgConstantNode.h"

#include "audio2/SgProgram.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace {

// "No request": a signalling NaN, because no arithmetic produces one (every operation
// quiets a NaN), and the rare value that carries this pattern Bits turns into a quiet NaN.
constexpr uint32_t NoRequest = 0x7f800001u;
constexpr uint64_t NoRequests = uint64_t(NoRequest) << 32 | NoRequest;
constexpr uint64_t JumpHalf = ~uint64_t(0) << 32;

uint32_t Bits(float v)
{
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    return bits == NoRequest ? std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN()) : bits;
}

} // namespace

struct SgConstantNode::GlideKernel {
    SgConstantNode* node;
    float* out;

    void Run(const SgProcessInfo& info) const
    {
        node->_TakeRequests();
        float value = node->_value;
        const float target = node->_target;
        const uint64_t count = node->_rampCount.load(std::memory_order_relaxed);
        const uint64_t end = info.start + info.frames;
        uint64_t i = info.start;
        if (count < GlideFrames) {
            const uint64_t glideEnd = std::min(end, info.start + (GlideFrames - count));
            for (; i < glideEnd; ++i) {
                value = target * 0.001f + value * 0.999f;
                out[i] = value;
            }
        }
        if (i < end) {
            value = target;
            // The next compile leaves a full buffer's record out, and readers then take any
            // frame of it. Only a run with no glide frame fills it whole: a glide that ended
            // inside this run leaves that to the next.
            if (i == info.start && !node->_full.load(std::memory_order_relaxed)) {
                std::fill(out, out + SgBufferSize, target);
                node->_full.store(true, std::memory_order_relaxed);
            } else {
                std::fill(out + i, out + end, target);
            }
        }
        node->_value = value;
        node->_rampCount.store(count + info.frames, std::memory_order_relaxed);
    }
};

SgConstantNode::SgConstantNode(float value)
    : _requests(NoRequests)
    , _value(value)
    , _target(value)
{
    // No program can hold the node yet: the buffer is this thread's alone.
    std::fill_n(out.GetData(0), SgBufferSize, value);
}

void SgConstantNode::SetValue(float v)
{
    // A jump replaces every request before it.
    _requests.store(uint64_t(Bits(v)) << 32 | NoRequest, std::memory_order_release);
}

void SgConstantNode::SetTarget(float v)
{
    // Keeps a jump not yet taken, so the glide starts from it.
    uint64_t requests = _requests.load(std::memory_order_relaxed);
    while (!_requests.compare_exchange_weak(requests, (requests & JumpHalf) | Bits(v), std::memory_order_release,
                                            std::memory_order_relaxed)) {
    }
}

float SgConstantNode::GetLevel()
{
    const uint32_t jump = uint32_t(_requests.load(std::memory_order_acquire) >> 32);
    return jump != NoRequest ? std::bit_cast<float>(jump) : out.GetData(0)[0];
}

bool SgConstantNode::IsGliding() const
{
    // A glide that ended inside a run or on its end has not filled the buffer yet. The
    // requests are read first, with acquire: once they are seen taken, the full flag read
    // after them is the one the take lowered, or a later one.
    return _requests.load(std::memory_order_acquire) != NoRequests ||
           _rampCount.load(std::memory_order_relaxed) < GlideFrames || !_full.load(std::memory_order_relaxed);
}

void SgConstantNode::_TakeRequests()
{
    if (_requests.load(std::memory_order_relaxed) == NoRequests)
        return;
    // The flag goes down before the exchange takes the requests, and the exchange publishes
    // it: a compile that finds the requests taken also finds the flag down, so it counts the
    // node as gliding whichever side of the exchange it reads on. Only this thread empties
    // the mailbox, so the exchange takes at least the request just seen.
    _full.store(false, std::memory_order_relaxed);
    const uint64_t requests = _requests.exchange(NoRequests, std::memory_order_acq_rel);
    if (afterTakingRequests)
        afterTakingRequests();
    const uint32_t jump = uint32_t(requests >> 32);
    const uint32_t glide = uint32_t(requests);
    if (jump != NoRequest) {
        _value = _target = std::bit_cast<float>(jump);
        _rampCount.store(GlideFrames, std::memory_order_relaxed);
    }
    if (glide != NoRequest) {
        _target = std::bit_cast<float>(glide);
        _rampCount.store(0, std::memory_order_relaxed);
    }
}

void SgConstantNode::CompileVoice(SgProgram& program, int voice)
{
    _active = IsGliding();
    if (_active)
        program.Append(this, GlideKernel{this, out.GetData(voice)});
}
