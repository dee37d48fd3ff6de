/*
 * Defines Add and Mult as two-input symbol nodes that differ only in the string they pass, and a
 * unit delay split into separate write and read engine nodes.
 */
#include "ondrel/nodes/OndrelSymbolNodes.h"

#include "ondrel/nodes/OndrelFactory.h"

OndrelAddNode::OndrelAddNode(OndrelPatch* patch, UUID id) : OndrelTwoInputSymbolNode(patch, id, "sum") {}

OndrelMultNode::OndrelMultNode(OndrelPatch* patch, UUID id) : OndrelTwoInputSymbolNode(patch, id, "product") {}

OndrelUnitDelayNode::OndrelUnitDelayNode(OndrelPatch* patch, UUID id)
    : OndrelNode(patch, id)
    , _write(std::make_shared<SgWriteNode>())
    , _read(std::make_shared<SgReadNode>())
{
    // The two halves are paired first; the node's input then feeds the write half and its output
    // comes from the read half.
    PairUnitDelay(*_read, *_write);
    _in.SetEnginePort(&_write->in);
    _out.SetEnginePort(&_read->out);
}

OndrelUnitDelayNode::~OndrelUnitDelayNode() = default;

// The load counts both engine halves because the node owns both.
float OndrelUnitDelayNode::GetLoad() { return GetEngineNodeTime(_write) + GetEngineNodeTime(_read); }

static OndrelNodeRegistration<OndrelAddNode> addRegistration("Add");
static OndrelNodeRegistration<OndrelMultNode> multRegistration("Mult");
static OndrelNodeRegistration<OndrelUnitDelayNode> unitDelayRegistration("UnitDelay");
