// The expression sine example, loaded as a user opens it, with its second formula
// replaced: the document loads at once, and a formula the parser refuses leaves that
// node without inputs and silent.

#include "ModelFixture.h"
#include "ondrel/nodes/OndrelExprNode.h"
#include "util/UUID.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

using ExpressionSineExample = ModelFixture;

TEST_F(ExpressionSineExample, LoadsWithAFormulaTheParserRefuses)
{
    std::ifstream file(ONDREL_EXAMPLES_DIR "/Expression Sine.ondrel", std::ios::binary);
    ASSERT_TRUE(file) << "the example is missing";
    const std::string example((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string formula = "0.25*sin(2*pi*phase)";
    const size_t at = example.find('"' + formula + '"');
    ASSERT_NE(at, std::string::npos);
    const UUID sineId = UUIDFromString("13f57cf3-3435-5385-8fbe-24353a9574d4");

    // A number whose exponent overflows was once read as if it were not there, so the
    // second formula played phase's sine, and each parenthesis before such a number
    // doubled the parse's work: the third would have taken more than a day.
    std::string nested;
    for (int i = 0; i < 40; ++i)
        nested += "(-1e999";
    const struct {
        std::string formula;
        bool plays;
    } cases[] = {
        {formula, true},
        {"0.25*sin(2*pi*1e999(phase))", false},
        {nested, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        std::string text = example;
        text.replace(at + 1, formula.size(), c.formula);
        ASSERT_TRUE(editor->Load(text.data(), text.size()));
        auto* sine = dynamic_cast<OndrelExprNode*>(editor->FindNode(sineId));
        ASSERT_NE(sine, nullptr);
        EXPECT_EQ(sine->GetExpression(), c.formula);
        EXPECT_EQ(sine->GetInputs().size(), c.plays ? 1u : 0u);
        float peak = 0;
        for (float sample : Process(4800))
            peak = std::max(peak, std::abs(sample));
        EXPECT_NEAR(peak, c.plays ? 0.25 : 0.0, 1e-3);
    }
}
