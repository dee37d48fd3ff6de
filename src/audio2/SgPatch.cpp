#include "SgPatch.h"

#include "audio2/SgArithmeticNodes.h"
#include "audio2/SgDenormalGuard.h"
#include "audio2/SgNode.h"
#include "audio2/SgProgram.h"
#include "audio2/SgUnitDelay.h"
#include "util/Assert.h"

#include <algorithm>
#include <chrono>
#include <cxxabi.h>
#include <limits>
#include <typeinfo>

namespace {

constexpr size_t ProfileCapacity = 1024;
// The load's weights sum to 0.99999, not 1, so a steady load reads 0.9999 of itself (below
// the display's whole percent). The new weight is written as the difference because the load
// is defined with exactly that double (0.09999000000000002), not the one nearest 0.09999.
constexpr double LoadKeep = 0.9;
constexpr double LoadNew = 0.99999 - 0.9;

std::string ClassName(const SgNode& node)
{
    const char* mangled = typeid(node).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : mangled;
    std::free(readable);
    return name;
}

std::string PortId(std::string name)
{
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

} // namespace

SgPatch::SgPatch()
    : _totalTime(std::numeric_limits<double>::epsilon())
{
    _profile.reserve(ProfileCapacity);
}

SgPatch::~SgPatch()
{
    _nodeTimes.clear();
    _profile.clear();
    _live.clear();
    _nodes.clear();
    _sinkPlaces.clear();
}

void SgPatch::AddNode(std::shared_ptr<SgNode> node)
{
    if (!node)
        return;
    std::lock_guard lock(_compileLock);
    _sinkPlaces.emplace(node.get(), _nodes.size());
    _nodes.push_back(std::move(node));
    ++_sinkSteps;
}

void SgPatch::RemoveNode(SgNode* node)
{
    std::lock_guard lock(_compileLock);
    auto [first, last] = _sinkPlaces.equal_range(node);
    for (auto place = first; place != last; ++place) {
        _nodes[place->second].reset();
        ++_sinkHoles;
        ++_sinkSteps;
    }
    _sinkPlaces.erase(first, last);
    if (_sinkHoles * 2 > _nodes.size())
        _CloseSinkHoles();
}

void SgPatch::_CloseSinkHoles()
{
    if (_sinkHoles == 0)
        return;
    // Where each old place moves to; a hole's entry is never read.
    std::vector<size_t> moved(_nodes.size());
    size_t kept = 0;
    for (size_t place = 0; place < _nodes.size(); ++place) {
        moved[place] = kept;
        if (_nodes[place])
            _nodes[kept++] = std::move(_nodes[place]);
    }
    _nodes.resize(kept);
    for (auto& [node, place] : _sinkPlaces)
        place = moved[place];
    _sinkSteps += moved.size() + _sinkPlaces.size();
    _sinkHoles = 0;
}

uint64_t SgPatch::GetSinkSteps()
{
    std::lock_guard lock(_compileLock);
    return _sinkSteps;
}

void SgPatch::Compile()
{
    std::lock_guard lock(_compileLock);

    _CloseSinkHoles();
    _compileOrder.Build(_nodes);
    const std::vector<SgNode*>& nodes = _compileOrder.GetNodes();

    // A group of its own gives an arithmetic node no loop to wait on: it may join a chain.
    const size_t groupCount = _compileOrder.GetGroupCount();
    _perSampleGroup.assign(groupCount, false);
    _alone.clear();
    for (size_t g = 0; g < groupCount; ++g) {
        const std::span<const int> group = _compileOrder.GetGroup(g);
        // A group that closes a loop through a read node runs sample by sample.
        _perSampleGroup[g] = std::any_of(group.begin(), group.end(), [&](int v) {
            return dynamic_cast<SgReadNode*>(nodes[size_t(v)]) != nullptr;
        });
        if (group.size() == 1 && !_perSampleGroup[g])
            _alone.push_back(nodes[size_t(group[0])]);
    }
    _chains.Find(_alone);

    // A freed program's memory serves the new one.
    std::unique_ptr<SgProgram> program = _spare ? std::move(_spare) : std::make_unique<SgProgram>();
    program->Reserve(nodes.size());
    ++_compileCount;
    program->SetCompileNumber(_compileCount);
    int order = 0;
    for (size_t g = 0; g < groupCount; ++g) {
        const std::span<const int> group = _compileOrder.GetGroup(g);
        const bool perSample = _perSampleGroup[g];
        std::shared_ptr<SgProgram> nested = perSample ? std::make_shared<SgProgram>(true) : nullptr;
        SgArithmeticChains loopChains = SgArithmeticChains::InLoop({});
        if (perSample) {
            std::vector<SgNode*> members;
            for (int v : group)
                members.push_back(nodes[size_t(v)]);
            loopChains = SgArithmeticChains::InLoop(members);
        }
        for (int v : group) {
            SgNode* node = nodes[size_t(v)];
            node->_order = order++;
            node->_generation = _compileCount;
            std::shared_ptr<SgNode> shared = node->weak_from_this().lock();
            Assert(shared != nullptr); // every node is made with std::make_shared
            program->AddNode(std::move(shared));
            if (perSample) {
                if (!loopChains.Compile(*nested, node))
                    node->Compile(*nested);
            }
            else if (!_chains.Compile(*program, node))
                node->Compile(*program);
        }
        if (nested) {
            nested->AppendClose();
            program->AppendNested(std::move(nested));
        }
    }
    program->AppendClose();

    SgProgram* published = program.get();
    _live.push_back(std::move(program));
    // A predecessor still in the mailbox was never adopted and now never will be.
    if (SgProgram* unadopted = _published.exchange(published, std::memory_order_acq_rel)) {
        auto found = std::find_if(_live.begin(), _live.end(),
                                  [unadopted](const std::unique_ptr<SgProgram>& p) { return p.get() == unadopted; });
        // Nodes that only it placed never ran there: they count as never placed.
        for (const std::shared_ptr<SgNode>& node : unadopted->GetNodes())
            if (node->_generation == unadopted->GetCompileNumber())
                node->_generation = 0;
        _Free(std::move(*found));
        _live.erase(found);
    }
    _FreeRetired();
}

void SgPatch::_Free(std::unique_ptr<SgProgram> program)
{
    program->Clear();
    if (!_spare || _spare->GetAreaCapacity() < program->GetAreaCapacity())
        _spare = std::move(program);
}

// Only the audio thread retires a program, the one it was running, when it adopts a newer
// one: everything older than a retired program is retired too or was never adopted.
void SgPatch::_FreeRetired()
{
    for (size_t i = _live.size(); i-- > 0;) {
        if (_live[i]->IsRetired()) {
            for (size_t k = 0; k <= i; ++k)
                _Free(std::move(_live[k]));
            _live.erase(_live.begin(), _live.begin() + std::ptrdiff_t(i) + 1);
            return;
        }
    }
}

void SgPatch::Process(SgProcessInfo info)
{
    SgDenormalGuard denormals;
    const auto t0 = std::chrono::steady_clock::now();

    if (!info.input)
        info.inputChannels = 0;
    if (!info.output)
        info.outputChannels = 0;
    if (!info.events)
        info.eventCount = 0;
    std::fill_n(info.output, info.frames * info.outputChannels, 0.0f);

    if (SgProgram* next = _published.exchange(nullptr, std::memory_order_acq_rel)) {
        if (_inUse)
            _inUse->Retire();
        _inUse = next;
        _inUse->RunStartup();
    }
    if (info.sampleRate == 0)
        return;

    // A block of 0 frames still runs once when it carries events, so no note-off is lost.
    if (_inUse && (info.frames > 0 || info.eventCount > 0)) {
        const bool timed = _profiling.load(std::memory_order_relaxed) && !_profileReady.load(std::memory_order_acquire);
        SgProcessInfo chunk = info;
        chunk.start = 0; // chunks always start at the top of the buffers
        uint64_t offset = 0;
        do {
            chunk.frames = std::min<uint64_t>(SgBufferSize, info.frames - offset);
            chunk.framePosition = _framePosition + offset;
            chunk.input = info.input ? info.input + offset * info.inputChannels : nullptr;
            chunk.output = info.output ? info.output + offset * info.outputChannels : nullptr;
            if (timed)
                _inUse->RunTimed(chunk);
            else
                _inUse->Run(chunk);
            // Events belong to the block: the first chunk hands them on, once.
            chunk.events = nullptr;
            chunk.eventCount = 0;
            offset += SgBufferSize;
        } while (offset < info.frames);
        const uint64_t ran = _inUse->GetCompileNumber();
        if (_ranCompile.load(std::memory_order_relaxed) != ran)
            _ranCompile.store(ran, std::memory_order_release);

        if (timed) {
            for (const SgTiming& timing : _inUse->GetTimings()) {
                if (_profile.size() == _profile.capacity())
                    break; // never grow here: the compiling side makes room
                _profile.emplace_back(timing.node, timing.time);
            }
            _profileReady.exchange(true, std::memory_order_acq_rel);
        }
    }
    _framePosition += info.frames;

    if (info.frames > 0) {
        const double elapsed = double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now() - t0)
                                          .count()) / 1e9;
        const double duration = double(info.frames) / double(info.sampleRate);
        const double load = LoadKeep * _load.load(std::memory_order_relaxed) + LoadNew * (elapsed / duration);
        _load.exchange(load, std::memory_order_relaxed);
    }
}

void SgPatch::CollectProfile()
{
    std::lock_guard lock(_compileLock);
    if (!_profileReady.load(std::memory_order_acquire))
        return;
    _nodeTimes.clear();
    _totalTime = std::numeric_limits<double>::epsilon();
    for (const auto& [node, time] : _profile) {
        _nodeTimes[node] += time;
        _totalTime += time;
    }
    _profile.clear();
    if (!_live.empty())
        _profile.reserve(_live.back()->GetRecordCount());
    _profileReady.exchange(false, std::memory_order_acq_rel);
}

double SgPatch::GetNodeTime(SgNode* node)
{
    std::lock_guard lock(_compileLock);
    auto found = _nodeTimes.find(node);
    return found == _nodeTimes.end() ? 0.0 : found->second;
}

double SgPatch::GetTotalTime()
{
    std::lock_guard lock(_compileLock);
    return _totalTime;
}

size_t SgPatch::GetLiveProgramCount()
{
    std::lock_guard lock(_compileLock);
    return _live.size();
}

uint64_t SgPatch::GetCompileCount()
{
    std::lock_guard lock(_compileLock);
    return _compileCount;
}

bool SgPatch::IsPlaced(const SgNode& node)
{
    return node.GetGeneration() != 0 && node.GetGeneration() == GetCompileCount();
}

bool SgPatch::HasRun(const SgNode& node) const
{
    // A later program than the node's own does not hold it, but the node's own ran before
    // it: programs are adopted in compile order, and the nodes that only a never adopted one
    // held are set back to 0.
    const uint64_t placed = node.GetGeneration();
    return placed != 0 && _ranCompile.load(std::memory_order_acquire) >= placed;
}

void SgPatch::PrintDot(std::ostream& out)
{
    std::lock_guard lock(_compileLock);
    _CloseSinkHoles();
    _compileOrder.Collect(_nodes);
    std::map<SgNode*, int> nodeIds;
    for (SgNode* node : _compileOrder.GetNodes())
        nodeIds.emplace(node, _compileOrder.IndexOf(node));

    out << "digraph patch {" << std::endl;
    out << "  node [shape=Mrecord];" << std::endl;
    out << "  rankdir=LR;" << std::endl;
    for (SgNode* node : _compileOrder.GetNodes())
        _PrintDot(out, node, nodeIds);
    out << "}" << std::endl;
}

void SgPatch::_PrintDot(std::ostream& out, SgNode* node, const std::map<SgNode*, int>& nodeIds)
{
    Assert(nodeIds.count(node));
    auto fields = [](const auto& ports) {
        std::string text;
        for (const auto* port : ports)
            text += Format("%<%> %", text.empty() ? "" : "|", PortId(port->name), port->name);
        return text;
    };
    FormatTo(out, "  node_% [label=\"% %|{{%}|{%}}\"];", nodeIds.at(node), ClassName(*node), node->GetOrder(),
             fields(node->GetInputs()), fields(node->GetOutputs()));
    out << std::endl;
    for (SgNode::Input* input : node->GetInputs()) {
        SgNode::Output* connected = input->source.Get();
        if (!connected)
            continue;
        Assert(nodeIds.count(connected->owner));
        FormatTo(out, "  node_%:% -> node_%:%:w;", nodeIds.at(connected->owner), PortId(connected->name),
                 nodeIds.at(node), PortId(input->name));
        out << std::endl;
    }
}
