// The model's undo record kinds, registered by name for restoring histories. This file
// lives in an object library: from a static archive the linker would drop it.

#include "ondrel/UndoFactory.h"
#include "ondrel/UndoRecords.h"

// Each object registers itself with the factory while static objects are built, before main. The
// string is what Make matches against an archived "type", so it must equal the class's GetType for
// a saved record to come back as the same kind.
static UndoRegistration<Connect> connectRegistration("Connect");
static UndoRegistration<Disconnect> disconnectRegistration("Disconnect");
static UndoRegistration<SetKnobValue> setKnobValueRegistration("SetKnobValue");
static UndoRegistration<SetKnobMin> setKnobMinRegistration("SetKnobMin");
static UndoRegistration<SetKnobMax> setKnobMaxRegistration("SetKnobMax");
static UndoRegistration<SetKnobCC> setKnobCCRegistration("SetKnobCC");
static UndoRegistration<SetNodeState> setNodeStateRegistration("SetNodeState");
// The registered name follows UndoNodePosition::GetType, which returns "SetNodePosition", not the
// class name.
static UndoRegistration<UndoNodePosition> setNodePositionRegistration("SetNodePosition");
static UndoRegistration<Unexpose> unexposeRegistration("Unexpose");
static UndoRegistration<Expose> exposeRegistration("Expose");
static UndoRegistration<SetExposedPosition> setExposedPositionRegistration("SetExposedPosition");
static UndoRegistration<SetNodeSampleRate> setNodeSampleRateRegistration("SetNodeSampleRate");
static UndoRegistration<RemoveNode> removeNodeRegistration("RemoveNode");
static UndoRegistration<InsertNode> insertNodeRegistration("InsertNode");
// The three rename kinds register separately, each under the class name that its macro's
// stringized GetType returns.
static UndoRegistration<SetInputName> setInputNameRegistration("SetInputName");
static UndoRegistration<SetKnobName> setKnobNameRegistration("SetKnobName");
static UndoRegistration<SetOutputName> setOutputNameRegistration("SetOutputName");
