#include "SgNode.h"

#include "audio2/SgThruNode.h"

#include <algorithm>
#include <iterator>
#include <typeinfo>

float* SgZeroBuffer()
{
    static SgBuffer zeros;
    return zeros.samples;
}

namespace {

// Readers follow chains of thru nodes up to this many hops; a longer chain (or a ring)
// ends at a thru output, whose buffer holds zeros.
constexpr int MaxThruHops = 1000;

// Searched from the back: members go in the reverse order of their making, and nodes with
// lists of ports take them away last first, so each leaves the end of the list.
// Returns the entries it stepped over.
template <typename Port>
uint64_t Unlist(std::vector<Port*>& list, Port* port)
{
    auto found = std::find(list.rbegin(), list.rend(), port);
    const uint64_t steps = uint64_t(found - list.rbegin()) + 1;
    if (found != list.rend())
        list.erase(std::next(found).base());
    return steps;
}

} // namespace

SgNode::Input::Input(SgNode* owner_, std::string name_)
    : owner(owner_)
    , name(std::move(name_))
{
    owner->_inputs.push_back(this);
}

SgNode::Input::~Input()
{
    _unlistSteps.fetch_add(Unlist(owner->_inputs, this), std::memory_order_relaxed);
}

SgNode::Output* SgNode::Input::FindSource() const
{
    // Walks by address: copying references would count every hop in and out again.
    const WeakPtr<Output>* reference = &source;
    for (int hops = 0; reference->IsValid() && hops <= MaxThruHops; ++hops) {
        SgNode* node = reference->Get()->owner;
        if (typeid(*node) != typeid(SgThruNode))
            break;
        reference = &static_cast<SgThruNode*>(node)->in.source;
    }
    return reference->Get();
}

float* SgNode::Input::GetData(int voice)
{
    Output* output = FindSource();
    if (!output)
        return SgZeroBuffer();
    return output->GetData(voice < output->owner->GetVoiceCount() ? voice : 0);
}

SgNode::Output::Output(SgNode* owner_, std::string name_)
    : owner(owner_)
    , name(std::move(name_))
{
    owner->_outputs.push_back(this);
}

SgNode::Output::~Output()
{
    _unlistSteps.fetch_add(Unlist(owner->_outputs, this), std::memory_order_relaxed);
}

float* SgNode::Output::GetData(int voice)
{
    size_t index = size_t(std::max(voice, 0));
    if (buffers.size() <= index)
        buffers.resize(index + 1);
    if (!buffers[index])
        buffers[index] = std::make_shared<SgBuffer>();
    return buffers[index]->samples;
}

void SgNode::Compile(SgProgram& program)
{
    for (int voice = 0; voice < GetVoiceCount(); ++voice)
        CompileVoice(program, voice);
}

void SgNode::CompileControl(SgProgram& program)
{
    for (int voice = 0; voice < GetVoiceCount(); ++voice)
        CompileControlVoice(program, voice);
}

void SgNode::Connect(Output* source, Input* input)
{
    input->source = WeakPtr<Output>(source);
}

SgNode::Input* SgNode::FindInput(const std::string& name) const
{
    for (Input* input : _inputs)
        if (input->name == name)
            return input;
    return nullptr;
}
