// Any text: the parser ends with a result or a message after work linear in
// the text's length, and an accepted expression evaluates over odd operands
// without fault.

#include "CpuBudget.h"
#include "expr/ExprParser.h"
#include "expr/ExprTree.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // At most about 150 ms of processor time per KB in the fuzz build (calls nested to the
    // limit, each parse on a thread of its own): four times that.
    const CpuBudget budget(size, 0.5, 0.6);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ExprTree::TextMeasure measure = ExprTree::MeasureText(text);
    if (measure.breach == std::string::npos) {
        // Any family of texts whose work grows faster than their length passes
        // this bound once its texts are long enough.
        ExprTree::expression_ast root;
        size_t stop = 0;
        size_t attempts = 0;
        ExprTree::ParseTextAnyDepth(text, measure.nesting, root, stop, &attempts);
        if (attempts > ExprTree::MaxRuleAttemptsPerByte * (size + 1))
            std::abort();
    }

    ExprParser parser;
    const bool ok = parser.Parse(text);
    if (ok != parser.IsOk())
        std::abort();
    if (!ok) {
        if (!parser.GetVariables().empty())
            std::abort();
        float out[3];
        parser.Evaluate(3, out);
        if (out[0] != 0 || out[1] != 0 || out[2] != 0)
            std::abort();
        return 0;
    }

    // Operands with the awkward values every kernel must take.
    constexpr size_t kFrames = 9;
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[kFrames] = {0.0f, -0.0f, 1.0f, -1.5f, 1e30f, -1e-40f, inf, -inf, std::nanf("")};
    const std::vector<std::string> variables = parser.GetVariables();
    if (variables.size() != parser.GetSlotCount())
        std::abort();
    std::vector<std::vector<float>> inputs(variables.size());
    for (size_t k = 0; k < inputs.size(); ++k) {
        for (size_t i = 0; i < kFrames; ++i)
            inputs[k].push_back(odd[(i + k) % kFrames]);
        parser.SetInput(k, inputs[k].data());
    }
    float out[kFrames];
    parser.Evaluate(kFrames, out);
    parser.Evaluate(1, out);

    float value = 0;
    if (parser.IsConstant(value) && !variables.empty())
        std::abort(); // folding never removes a variable

    ExprTree::expression_ast copy = *parser.GetTree();
    if (copy.expr.which() != parser.GetTree()->expr.which())
        std::abort();
    return 0;
}
