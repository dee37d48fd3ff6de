#include "SgPatch.h"

#include "audio2/SgArithmeticNodes.h"
#include "audio2/SgDenormalGuard.h"
#include "audio2/SgNode.h"
#include "audio2/SgProgram.h"
#include "audio2/SgUnitDelay.h"
#include "util/Assert.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/depth_first_search.hpp>
#include <boost/graph/strong_components.hpp>
#include <boost/graph/topological_sort.hpp>

#include <algorithm>
#include <chrono>
#include <cxxabi.h>
#include <limits>
#include <typeinfo>
#include <unordered_map>

namespace {

struct Vertex {
    SgNode* node = nullptr;
};
using NodeGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, Vertex>;
using PlainGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;

constexpr size_t profileCapacity = 1024;
constexpr double loadKeep = 0.9;
constexpr double loadNew = 0.99999 - 0.9;

// Every node reachable upstream from the sinks, once each, in the order an explicit stack
// meets them; `index` maps each to its place in the result.
std::vector<SgNode*> CollectUpstream(const std::vector<std::shared_ptr<SgNode>>& sinks,
                                     std::unordered_map<SgNode*, int>& index)
{
    std::vector<SgNode*> collected;
    std::vector<SgNode*> stack;
    for (const std::shared_ptr<SgNode>& sink : sinks)
        stack.push_back(sink.get());
    while (!stack.empty()) {
        SgNode* node = stack.back();
        stack.pop_back();
        if (!index.emplace(node, int(collected.size())).second)
            continue;
        collected.push_back(node);
        for (SgNode::Input* input : node->GetInputs())
            if (SgNode::Output* source = input->source.Get())
                stack.push_back(source->owner);
    }
    return collected;
}

// The node that feeds `input`, when it is one of the collected ones.
int SourceIndex(SgNode::Input* input, const std::unordered_map<SgNode*, int>& index)
{
    SgNode::Output* source = input->source.Get();
    if (!source)
        return -1;
    auto found = index.find(source->owner);
    return found == index.end() ? -1 : found->second;
}

struct FinishOrder : boost::default_dfs_visitor {
    std::vector<int>* order;
    template <typename Graph>
    void finish_vertex(typename Graph::vertex_descriptor v, const Graph&) const
    {
        order->push_back(int(v));
    }
};

// The execution order: groups of vertices, producers' groups before their consumers'. Each
// strongly connected component is one group; inside it the dependency of a node that breaks
// feedback is dropped, and a depth-first search orders the rest, ignoring the edge that
// would close the path it is on.
std::vector<std::vector<int>> OrderGroups(const NodeGraph& graph)
{
    const size_t n = boost::num_vertices(graph);
    std::vector<int> component(n);
    const int count = n == 0 ? 0
                             : boost::strong_components(
                                   graph, boost::make_iterator_property_map(component.begin(),
                                                                            boost::get(boost::vertex_index, graph)));

    std::vector<std::vector<int>> members(static_cast<size_t>(count));
    std::vector<int> local(n);
    for (size_t v = 0; v < n; ++v) {
        std::vector<int>& list = members[size_t(component[v])];
        local[v] = int(list.size());
        list.push_back(int(v));
    }

    // A component of one vertex orders itself; only larger ones need a graph of their own.
    std::vector<std::unique_ptr<PlainGraph>> inner(static_cast<size_t>(count));
    for (int c = 0; c < count; ++c)
        if (members[size_t(c)].size() > 1)
            inner[size_t(c)] = std::make_unique<PlainGraph>(members[size_t(c)].size());
    PlainGraph condensation(static_cast<size_t>(count));

    for (size_t v = 0; v < n; ++v) {
        for (auto [edge, end] = boost::out_edges(v, graph); edge != end; ++edge) {
            size_t u = boost::target(*edge, graph);
            int c = component[v];
            if (c != component[u])
                boost::add_edge(size_t(c), size_t(component[u]), condensation);
            else if (!graph[v].node->BreaksFeedback() && inner[size_t(c)])
                boost::add_edge(size_t(local[v]), size_t(local[u]), *inner[size_t(c)]);
        }
    }

    std::vector<size_t> componentOrder;
    boost::topological_sort(condensation, std::back_inserter(componentOrder));

    std::vector<std::vector<int>> groups;
    groups.reserve(componentOrder.size());
    for (size_t c : componentOrder) {
        const std::vector<int>& list = members[c];
        if (!inner[c]) {
            groups.push_back(list);
            continue;
        }
        std::vector<int> finished;
        FinishOrder visitor;
        visitor.order = &finished;
        boost::depth_first_search(*inner[c], boost::visitor(visitor));
        std::vector<int>& group = groups.emplace_back();
        for (int l : finished)
            group.push_back(list[size_t(l)]);
    }
    return groups;
}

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
    _profile.reserve(profileCapacity);
}

SgPatch::~SgPatch()
{
    _nodeTimes.clear();
    _profile.clear();
    _live.clear();
    _nodes.clear();
}

void SgPatch::AddNode(std::shared_ptr<SgNode> node)
{
    if (!node)
        return;
    std::lock_guard lock(_compileLock);
    _nodes.push_back(std::move(node));
}

void SgPatch::RemoveNode(SgNode* node)
{
    std::lock_guard lock(_compileLock);
    std::erase_if(_nodes, [node](const std::shared_ptr<SgNode>& n) { return n.get() == node; });
}

void SgPatch::Compile()
{
    std::lock_guard lock(_compileLock);

    std::unordered_map<SgNode*, int> index;
    const std::vector<SgNode*> nodes = CollectUpstream(_nodes, index);
    const size_t n = nodes.size();

    // Each consumer carries the most voices among its sources, cycles included.
    std::vector<std::vector<int>> consumers(n);
    for (size_t c = 0; c < n; ++c) {
        nodes[c]->_voiceCount = 1;
        for (SgNode::Input* input : nodes[c]->GetInputs())
            if (int p = SourceIndex(input, index); p >= 0)
                consumers[size_t(p)].push_back(int(c));
    }
    std::vector<int> work(n);
    for (size_t i = 0; i < n; ++i)
        work[i] = int(i);
    while (!work.empty()) {
        const int p = work.back();
        work.pop_back();
        const int voices = nodes[size_t(p)]->GetVoiceCount();
        for (int c : consumers[size_t(p)]) {
            if (nodes[size_t(c)]->_voiceCount < voices) {
                nodes[size_t(c)]->_voiceCount = voices;
                work.push_back(c);
            }
        }
    }

    // Edges run from consumer to producer.
    NodeGraph graph(n);
    for (size_t c = 0; c < n; ++c) {
        graph[c].node = nodes[c];
        for (SgNode::Input* input : nodes[c]->GetInputs())
            if (int p = SourceIndex(input, index); p >= 0)
                boost::add_edge(c, size_t(p), graph);
    }
    const std::vector<std::vector<int>> groups = OrderGroups(graph);
    // A group of its own gives an arithmetic node no loop to wait on: it may join a chain.
    std::vector<bool> perSampleGroup(groups.size());
    std::vector<SgNode*> alone;
    for (size_t g = 0; g < groups.size(); ++g) {
        // A group that closes a loop through a read node runs sample by sample.
        perSampleGroup[g] = std::any_of(groups[g].begin(), groups[g].end(), [&](int v) {
            return dynamic_cast<SgReadNode*>(nodes[size_t(v)]) != nullptr;
        });
        if (groups[g].size() == 1 && !perSampleGroup[g])
            alone.push_back(nodes[size_t(groups[g][0])]);
    }
    const SgArithmeticChains chains(alone);

    auto program = std::make_unique<SgProgram>();
    ++_compileCount;
    int order = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        const std::vector<int>& group = groups[g];
        const bool perSample = perSampleGroup[g];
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
            else if (!chains.Compile(*program, node))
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
    if (SgProgram* unadopted = _published.exchange(published, std::memory_order_acq_rel))
        std::erase_if(_live, [unadopted](const std::unique_ptr<SgProgram>& p) { return p.get() == unadopted; });
    _FreeRetired();
}

// Only the audio thread retires a program, the one it was running, when it adopts a newer
// one: everything older than a retired program is retired too or was never adopted.
void SgPatch::_FreeRetired()
{
    for (size_t i = _live.size(); i-- > 0;) {
        if (_live[i]->IsRetired()) {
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
            chunk.frames = std::min(ChunkFrames, info.frames - offset);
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
            offset += ChunkFrames;
        } while (offset < info.frames);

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
        const double load = loadKeep * _load.load(std::memory_order_relaxed) + loadNew * (elapsed / duration);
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

void SgPatch::PrintDot(std::ostream& out)
{
    std::lock_guard lock(_compileLock);
    std::unordered_map<SgNode*, int> index;
    const std::vector<SgNode*> nodes = CollectUpstream(_nodes, index);
    const std::map<SgNode*, int> nodeIds(index.begin(), index.end());

    out << "digraph patch {" << std::endl;
    out << "  node [shape=Mrecord];" << std::endl;
    out << "  rankdir=LR;" << std::endl;
    for (SgNode* node : nodes)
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
