// Built-in check of the expression kind inside a patch.

#include "audio2/SgMixNodes.h"
#include "audio2/SgPatch.h"
#include "expr/ExprParser.h"
#include "expr/SgExprNode.h"
#include "util/Assert.h"

#include <memory>

// A constant reached only through the expression node's input is still collected and run.
void testSgExprNode()
{
    auto parser = std::make_shared<ExprParser>();
    Assert(parser->Parse("x+x"));
    auto node = std::make_shared<SgExprNode>();
    node->SetParser(parser);
    AssertEqual(node->GetInputs().size(), size_t(1));
    auto two = std::make_shared<SgPolyConstantNode>();
    two->_values = {2.0f};
    SgNode::Connect(&two->out, node->FindInput("x"));

    SgPatch patch;
    patch.AddNode(node);
    patch.Compile();
    Assert(two->GetOrder() >= 0);
    patch.Process(SgProcessInfo{.frames = 3, .sampleRate = 48000});
    for (int i = 0; i < 3; ++i)
        AssertEqual(node->out.GetData(0)[i], 4.0f);
}
