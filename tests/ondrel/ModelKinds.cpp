/*
 * Gives the generic node kinds built on One and Add their type names, and registers all five test
 * node kinds with the factory under the type names the tests create them by.
 */
#include "ModelKinds.h"

#include "ondrel/nodes/OndrelFactory.h"

template <> const char* const OndrelGenericNode<ModelKinds::One>::typeName = "TestOne";
template <> const char* const OndrelGenericNode<ModelKinds::Add>::typeName = "TestAdd";

static OndrelNodeRegistration<ModelKinds::OneNode> oneRegistration("TestOne");
static OndrelNodeRegistration<ModelKinds::AddNode> addRegistration("TestAdd");
static OndrelNodeRegistration<ModelKinds::SinkNode> sinkRegistration("TestSink");
static OndrelNodeRegistration<ModelKinds::KnobNode> knobRegistration("TestKnob");
static OndrelNodeRegistration<ModelKinds::DeleterNode> deleterRegistration("TestDeleter");
