#pragma once

// The graph work of a compile: which nodes a program runs, how many voices each carries and
// in which order they run. Its arrays belong to the patch and keep their capacity from one
// compile to the next, so compiling a large patch again allocates nothing here; the graph is
// held as flat adjacency arrays, and a node finds its own place through a stamp it carries.
//
// The order: every strongly connected component is one group, producers' groups before
// their consumers'; inside a group the dependency of a node that breaks feedback is dropped
// and a depth-first search orders the rest, ignoring the edge that would close the path it
// is on. Searches visit vertices and edges in the order the nodes and their inputs are met,
// so the same patch always gets the same order.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class SgNode;

class SgCompileOrder {
public:
    // Collects every node reachable upstream from the sinks, once each, in the order an
    // explicit stack meets them; model thread; may allocate.
    void Collect(const std::vector<std::shared_ptr<SgNode>>& sinks);
    // Collect, then give each node the most voices among its sources (cycles included) and
    // order the groups; model thread; may allocate.
    void Build(const std::vector<std::shared_ptr<SgNode>>& sinks);

    // The nodes of the last Collect, in collection order.
    const std::vector<SgNode*>& GetNodes() const { return _nodes; }
    // A node's place in GetNodes, or -1 when the last Collect did not meet it.
    int IndexOf(const SgNode* node) const;

    // The groups of the last Build in execution order; each holds indexes into GetNodes.
    size_t GetGroupCount() const { return _groupStart.empty() ? 0 : _groupStart.size() - 1; }
    std::span<const int> GetGroup(size_t group) const
    {
        return {_groupMembers.data() + _groupStart[group], _groupMembers.data() + _groupStart[group + 1]};
    }

private:
    struct Frame {
        int vertex;
        int next; // the next edge to examine
    };

    void _LinkProducers();
    void _SpreadVoices();
    void _FindComponents();
    void _OrderGroups();
    // Depth-first search over vertices [begin, end) as roots, in order, through the edges
    // start[v]..start[v + 1] of `targets`; discover and finish are called as a recursive
    // search would call them.
    template <typename Discover, typename Finish>
    void _Search(int begin, int end, const std::vector<int>& start, const std::vector<int>& targets,
                 Discover discover, Finish finish);

    uint64_t _stamp = 0;
    std::vector<SgNode*> _nodes;
    std::vector<SgNode*> _stack;
    // Edges from each consumer to its producers, one per connected input, in input order.
    std::vector<int> _producerStart, _producers;
    // The same edges from each producer to its consumers, in consumer order.
    std::vector<int> _consumerStart, _consumers, _work;
    // Strong components.
    std::vector<int> _component, _root, _discoverTime, _sccStack;
    int _componentCount = 0;
    // Members of each component in vertex order; a vertex's place among them.
    std::vector<int> _memberStart, _members, _place;
    // The condensation's edges, and the edges kept inside each component (between places).
    std::vector<int> _outerStart, _outer, _innerStart, _inner;
    std::vector<int> _componentOrder, _finished;
    std::vector<uint8_t> _color;
    std::vector<Frame> _frames;
    std::vector<int> _groupStart, _groupMembers;
};
