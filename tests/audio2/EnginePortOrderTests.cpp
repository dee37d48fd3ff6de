/*
 * Checks every kind in the shared port table against a freshly made node: its input names, its
 * output names and whether it breaks feedback.
 */
#include "EnginePortOrders.h"

#include <gtest/gtest.h>

namespace {

// Collects the ports' names in the node's own order.
std::vector<std::string> Names(const auto& ports)
{
    std::vector<std::string> names;
    for (const auto* port : ports)
        names.push_back(port->name);
    return names;
}

} // namespace

TEST(EngineKinds, PortsComeInCatalogueOrder)
{
    for (const EnginePorts& entry : EnginePortOrders()) {
        std::shared_ptr<SgNode> node = entry.make();
        EXPECT_EQ(Names(node->GetInputs()), entry.inputs) << entry.kind;
        EXPECT_EQ(Names(node->GetOutputs()), entry.outputs) << entry.kind;
        EXPECT_EQ(node->BreaksFeedback(), entry.breaksFeedback) << entry.kind;
    }
}
