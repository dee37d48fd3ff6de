/*
 * Orders a patch's nodes for compiling. Collect walks back from the sinks through input sources
 * and numbers each reachable node once. Build then lists each node's producers, raises voice
 * counts along producer-to-consumer edges, finds strongly connected components, and orders the
 * components and the nodes inside each so that producers come first. Edges are kept in offset form
 * (a start list and a flat target list), and every search reuses _color and _frames.
 */
#include "audio2/SgCompileOrder.h"

#include "audio2/SgNode.h"

#include <atomic>

namespace {

enum Color : uint8_t { white, gray, black };

// Marks a node with no index in this compile, or a vertex not yet placed in a component.
constexpr int none = -1;

// Stamps are unique across patches, so a node never mistakes another compile's mark for
// this one's.
uint64_t NextStamp()
{
    // Counting from 1, no stamp handed out is ever 0.
    static std::atomic<uint64_t> stamps{0};
    return stamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Fills start/targets (one list per vertex) from the edges `forEachEdge` gives, keeping
// their order within each list; `forEachEdge(emit)` calls emit(from, to) for each edge and
// must give the same edges twice.
template <typename ForEachEdge>
void GatherEdges(size_t vertexCount, std::vector<int>& start, std::vector<int>& targets, ForEachEdge forEachEdge)
{
    // Counting sort into offset form: each edge is counted one slot past its source, then
    // prefix-summed. For example, three vertices with edges 0→1, 0→2 and 2→1 give counts
    // [0,2,0,1], starts [0,2,2,3] and targets [1,2,1].
    start.assign(vertexCount + 1, 0);
    forEachEdge([&](int from, int) { ++start[size_t(from) + 1]; });
    for (size_t v = 0; v < vertexCount; ++v)
        start[v + 1] += start[v];
    targets.resize(size_t(start[vertexCount]));
    // Fill through the starts, shifted one place on by the fill, then put them back.
    forEachEdge([&](int from, int to) { targets[size_t(start[size_t(from)]++)] = to; });
    // After the fill, each start holds the next list's start, e.g. [2,2,3,3], so moving the starts
    // one place back restores [0,2,2,3].
    for (size_t v = vertexCount; v > 0; --v)
        start[v] = start[v - 1];
    start[0] = 0;
}

} // namespace

int SgCompileOrder::IndexOf(const SgNode* node) const
{
    // A node this Collect never reached carries an older stamp and gives none.
    return node->_collectStamp == _stamp ? node->_collectIndex : none;
}

void SgCompileOrder::Collect(const std::vector<std::shared_ptr<SgNode>>& sinks)
{
    // A fresh stamp makes every mark left by an earlier Collect stale, so no clearing pass is
    // needed.
    _stamp = NextStamp();
    _nodes.clear();
    _stack.clear();
    for (const std::shared_ptr<SgNode>& sink : sinks)
        _stack.push_back(sink.get());
    while (!_stack.empty()) {
        SgNode* node = _stack.back();
        _stack.pop_back();
        // A node reached by several paths is indexed only at its first pop, and its later copies
        // on the stack are skipped, so indices follow pop order.
        if (node->_collectStamp == _stamp)
            continue;
        node->_collectStamp = _stamp;
        node->_collectIndex = int(_nodes.size());
        _nodes.push_back(node);
        for (SgNode::Input* input : node->GetInputs())
            if (SgNode::Output* source = input->source.Get())
                _stack.push_back(source->owner);
    }
}

void SgCompileOrder::Build(const std::vector<std::shared_ptr<SgNode>>& sinks)
{
    // Each step reads what the step before it built: indices, then producer lists, then consumer
    // lists and components.
    Collect(sinks);
    _LinkProducers();
    _SpreadVoices();
    _FindComponents();
    _OrderGroups();
}

void SgCompileOrder::_LinkProducers()
{
    const size_t n = _nodes.size();
    _producerStart.resize(n + 1);
    _producers.clear();
    // Node c's producers span _producerStart[c] to _producerStart[c+1], one per connected input in
    // input order, so a source feeding two inputs appears twice.
    for (size_t c = 0; c < n; ++c) {
        _producerStart[c] = int(_producers.size());
        // Every live source was collected, so each has a place.
        for (SgNode::Input* input : _nodes[c]->GetInputs())
            if (SgNode::Output* source = input->source.Get())
                _producers.push_back(IndexOf(source->owner));
    }
    _producerStart[n] = int(_producers.size());
}

void SgCompileOrder::_SpreadVoices()
{
    const size_t n = _nodes.size();
    GatherEdges(n, _consumerStart, _consumers, [&](auto emit) {
        for (size_t c = 0; c < n; ++c)
            for (int e = _producerStart[c]; e < _producerStart[c + 1]; ++e)
                emit(_producers[size_t(e)], int(c));
    });
    // Resetting to 1 keeps counts from an earlier build out. Each raise requeues the consumer so
    // that its own consumers follow. For example, a producer reporting 4 lifts its consumer from 1
    // to 4, and then that consumer's consumers.
    for (SgNode* node : _nodes)
        node->_voiceCount = 1;
    _work.resize(n);
    for (size_t i = 0; i < n; ++i)
        _work[i] = int(i);
    while (!_work.empty()) {
        const int p = _work.back();
        _work.pop_back();
        const int voices = _nodes[size_t(p)]->GetVoiceCount();
        for (int e = _consumerStart[size_t(p)]; e < _consumerStart[size_t(p) + 1]; ++e) {
            SgNode* consumer = _nodes[size_t(_consumers[size_t(e)])];
            if (consumer->_voiceCount < voices) {
                consumer->_voiceCount = voices;
                _work.push_back(_consumers[size_t(e)]);
            }
        }
    }
}

template <typename Discover, typename Finish>
void SgCompileOrder::_Search(int begin, int end, const std::vector<int>& start, const std::vector<int>& targets,
                             Discover discover, Finish finish)
{
    for (int root = begin; root < end; ++root) {
        // A vertex reached from an earlier root is already gray or black, so each vertex in
        // [begin, end) is discovered once and finished once.
        if (_color[size_t(root)] != white)
            continue;
        _color[size_t(root)] = gray;
        discover(root);
        _frames.push_back({root, start[size_t(root)]});
        while (!_frames.empty()) {
            Frame& frame = _frames.back();
            // Each frame keeps the offset of its next unvisited edge, so the walk resumes there
            // after a child finishes; gray or black targets are passed over.
            if (frame.next < start[size_t(frame.vertex) + 1]) {
                const int v = targets[size_t(frame.next++)];
                if (_color[size_t(v)] == white) {
                    _color[size_t(v)] = gray;
                    discover(v);
                    _frames.push_back({v, start[size_t(v)]}); // frame is not used after this
                }
            } else {
                const int v = frame.vertex;
                _frames.pop_back();
                _color[size_t(v)] = black;
                finish(v);
            }
        }
    }
}

// Tarjan's algorithm: components are numbered in the order they complete, so a component's
// producers get lower numbers than it.
void SgCompileOrder::_FindComponents()
{
    const size_t n = _nodes.size();
    _component.assign(n, none);
    _root.resize(n);
    _discoverTime.resize(n);
    _sccStack.clear();
    _color.assign(n, white);
    int time = 0;
    _componentCount = 0;
    _Search(
        0, int(n), _producerStart, _producers,
        [&](int v) {
            _root[size_t(v)] = v;
            _component[size_t(v)] = none;
            _discoverTime[size_t(v)] = time++;
            _sccStack.push_back(v);
        },
        [&](int v) {
            // At finish, v takes the earliest-discovered root among producers not yet in a
            // component, since those lie on a cycle through v. Only if none reaches earlier is v a
            // component's root, and then everything pushed since v is popped into that component.
            int& root = _root[size_t(v)];
            for (int e = _producerStart[size_t(v)]; e < _producerStart[size_t(v) + 1]; ++e) {
                const int w = _producers[size_t(e)];
                if (_component[size_t(w)] == none && _discoverTime[size_t(_root[size_t(w)])] < _discoverTime[size_t(root)])
                    root = _root[size_t(w)];
            }
            if (root != v)
                return;
            int w;
            do {
                w = _sccStack.back();
                _sccStack.pop_back();
                _component[size_t(w)] = _componentCount;
                _root[size_t(w)] = v;
            } while (w != v);
            ++_componentCount;
        });
}

void SgCompileOrder::_OrderGroups()
{
    const size_t n = _nodes.size();
    const size_t count = size_t(_componentCount);

    // Members in vertex order.
    _memberStart.assign(count + 1, 0);
    for (size_t v = 0; v < n; ++v)
        ++_memberStart[size_t(_component[v]) + 1];
    for (size_t c = 0; c < count; ++c)
        _memberStart[c + 1] += _memberStart[c];
    _members.resize(n);
    _place.resize(n);
    // _finished is borrowed as a next-free-place cursor per component. For example, sizes [2,1]
    // give starts [0,2,3] and cursors [0,2]; the last start is dropped unless there are no
    // components.
    _finished.assign(_memberStart.begin(), _memberStart.end() - (count > 0 ? 1 : 0)); // next free place per component
    for (size_t v = 0; v < n; ++v) {
        const int place = _finished[size_t(_component[v])]++;
        _members[size_t(place)] = int(v);
        _place[v] = place;
    }

    auto size = [&](int c) { return _memberStart[size_t(c) + 1] - _memberStart[size_t(c)]; };
    // Edges between components, and inside a component of more than one member the edges
    // of nodes that do not break feedback, between places.
    GatherEdges(count, _outerStart, _outer, [&](auto emit) {
        for (size_t v = 0; v < n; ++v)
            for (int e = _producerStart[v]; e < _producerStart[v + 1]; ++e)
                if (_component[v] != _component[size_t(_producers[size_t(e)])])
                    emit(_component[v], _component[size_t(_producers[size_t(e)])]);
    });
    GatherEdges(n, _innerStart, _inner, [&](auto emit) {
        for (size_t v = 0; v < n; ++v) {
            // A node that breaks feedback keeps no in-group edges to its producers, so it may be
            // placed before them; this is where a cycle is cut.
            if (size(_component[v]) < 2 || _nodes[v]->BreaksFeedback())
                continue;
            for (int e = _producerStart[v]; e < _producerStart[v + 1]; ++e)
                if (_component[v] == _component[size_t(_producers[size_t(e)])])
                    emit(_place[v], _place[size_t(_producers[size_t(e)])]);
        }
    });

    // Components in the order a search of the condensation finishes them: producers first.
    _componentOrder.clear();
    _color.assign(count, white);
    _Search(0, int(count), _outerStart, _outer, [](int) {}, [&](int c) { _componentOrder.push_back(c); });

    _groupStart.clear();
    _groupMembers.clear();
    // Inner edges join places, not vertices, so colors are indexed by place, and each component's
    // search stays inside its own range of places.
    _color.assign(n, white);
    for (int c : _componentOrder) {
        _groupStart.push_back(int(_groupMembers.size()));
        const int begin = _memberStart[size_t(c)];
        // A lone member has nothing to order against, so it skips the search.
        if (size(c) == 1) {
            _groupMembers.push_back(_members[size_t(begin)]);
            continue;
        }
        _Search(begin, begin + size(c), _innerStart, _inner, [](int) {},
                [&](int place) { _groupMembers.push_back(_members[size_t(place)]); });
    }
    // This closing start lets group g span from _groupStart[g] to _groupStart[g+1].
    _groupStart.push_back(int(_groupMembers.size()));
}
