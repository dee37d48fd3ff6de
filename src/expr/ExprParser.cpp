#include "expr/ExprParser.h"

#include "util/Format.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace ExprTree {

// The walks below visit the tree through WalkTree, so a deep tree costs heap,
// not stack.

// Appends each variable name once, in the order of first appearance.
void VariableCollector(const expression_ast& root, std::vector<std::string>& variables)
{
    std::set<std::string> seen(variables.begin(), variables.end());
    WalkTree(
        root,
        [&](const expression_ast& node) {
            if (node.IsName() && seen.insert(node.Name()).second)
                variables.push_back(node.Name());
        },
        [](const expression_ast&) {});
}

// Checks names and calls against the built-in table, a call before its
// arguments; every problem overwrites `error`, so the last one's message wins.
bool Checker(const expression_ast& root, std::string& error)
{
    bool ok = true;
    auto fail = [&](std::string message) {
        error = std::move(message);
        ok = false;
    };
    WalkTree(
        root,
        [&](const expression_ast& node) {
            if (node.IsName()) {
                if (FindFunction(node.Name()))
                    fail(Format("\"%\" is a function and can't be used as a variable", node.Name()));
                return;
            }
            if (!node.IsCall())
                return;
            const call_node& call = node.Call();
            if (!call.function.IsName()) {
                fail("not a function");
            } else if (const ExprFunction* function = FindFunction(call.function.Name())) {
                if (int64_t(call.arguments.size()) != function->arity)
                    fail(Format("% takes % argument%, % given", function->name, function->arity,
                                function->arity == 1 ? "" : "s", call.arguments.size()));
            } else {
                fail(Format("unknown function \"%\"", call.function.Name()));
            }
        },
        [](const expression_ast&) {});
    return ok;
}

// Replaces, bottom-up, every call whose arguments are all numbers by its value
// as the kernel computes it on floats. Runs on a checked tree only.
void ConstantFolder(expression_ast& root)
{
    WalkTree(
        root, [](expression_ast&) {},
        [](expression_ast& node) {
            if (!node.IsCall())
                return;
            const call_node& call = node.Call();
            float values[3];
            for (size_t k = 0; k < call.arguments.size(); ++k) {
                if (!call.arguments[k].IsNumber())
                    return;
                values[k] = float(call.arguments[k].Number());
            }
            FindFunction(call)->kernel(values, 1);
            node = expression_ast(double(values[0]));
        });
}

// The post-order instruction list; a name gets the next input slot when first met.
void Compiler(const expression_ast& root, std::vector<ExprInstruction>& program,
              std::map<std::string, int64_t>& slots, std::vector<const float*>& inputs)
{
    WalkTree(
        root, [](const expression_ast&) {},
        [&](const expression_ast& node) {
            ExprInstruction instruction;
            if (node.IsNumber()) {
                instruction.opcode = ExprOpcode::Constant;
                instruction.payload.value = float(node.Number());
            } else if (node.IsName()) {
                auto added = slots.emplace(node.Name(), int64_t(inputs.size()));
                if (added.second)
                    inputs.push_back(nullptr);
                instruction.opcode = ExprOpcode::Input;
                instruction.payload.slot = added.first->second;
            } else if (node.IsCall()) {
                const call_node& call = node.Call();
                instruction.opcode = ExprOpcode::Call;
                instruction.payload.kernel = FindFunction(call)->kernel;
                instruction.arity = int64_t(call.arguments.size());
            } else {
                return;
            }
            program.push_back(instruction);
        });
}

// The largest number of blocks the evaluation stack holds at once: a leaf
// pushes one, a call replaces its arguments by one.
int64_t StackDepth(const expression_ast& root)
{
    int64_t current = 0;
    int64_t largest = 0;
    std::vector<int64_t> before;
    WalkTree(
        root,
        [&](const expression_ast& node) {
            if (node.IsCall())
                before.push_back(current);
        },
        [&](const expression_ast& node) {
            if (node.IsCall()) {
                current = before.back() + 1;
                before.pop_back();
            } else {
                ++current;
            }
            largest = std::max(largest, current);
        });
    return largest;
}

} // namespace ExprTree

namespace {

// Runs of one frame (inside feedback loops) are common: spare them a library call.
inline void CopySamples(const float* from, size_t count, float* to)
{
    if (count == 1)
        *to = *from;
    else
        std::copy_n(from, count, to);
}

} // namespace

bool ExprParser::Parse(const std::string& text)
{
    _variables.clear();
    _slots.clear();
    _inputs.clear();
    _program.clear();
    _stackDepth = 0;
    _stack.clear();
    _steps.clear();
    _root = std::make_shared<ExprTree::expression_ast>();
    _ok = false;

    const ExprTree::TextMeasure measure = ExprTree::MeasureText(text);
    if (measure.breach != std::string::npos) {
        _error = Format("Parse error at '%'", text[measure.breach]);
        return false;
    }
    size_t stop = 0;
    const bool matched = ExprTree::ParseTextAnyDepth(text, measure.nesting, *_root, stop);
    if (stop != text.size()) {
        _error = Format("Parse error at '%'", text[stop]);
        return false;
    }
    if (!matched)
        return false; // the empty text

    ExprTree::VariableCollector(*_root, _variables);
    if (ExprTree::Checker(*_root, _error)) {
        ExprTree::ConstantFolder(*_root);
        ExprTree::Compiler(*_root, _program, _slots, _inputs);
        _stackDepth = ExprTree::StackDepth(*_root);
        for (size_t i = 0; i < _program.size(); ++i) {
            const ExprInstruction& instruction = _program[i];
            // In post-order a Constant right before a two-operand Call is its second operand.
            if (instruction.opcode == ExprOpcode::Constant && i + 1 < _program.size()
                && _program[i + 1].opcode == ExprOpcode::Call && _program[i + 1].arity == 2) {
                if (ExprConstantKernel kernel = FindConstantKernel(_program[i + 1].payload.kernel)) {
                    _steps.push_back({_program[i + 1], kernel, instruction.payload.value});
                    ++i;
                    continue;
                }
            }
            _steps.push_back({instruction, nullptr, 0.0f});
        }
        _stack.assign(size_t(_stackDepth) * SgBufferSize, 0.0f);
        _ok = true;
    }
    return _ok;
}

std::vector<std::string> ExprParser::GetVariables() const
{
    return _ok ? _variables : std::vector<std::string>();
}

bool ExprParser::IsConstant(float& value) const
{
    if (_program.size() != 1 || _program[0].opcode != ExprOpcode::Constant)
        return false;
    value = _program[0].payload.value;
    return true;
}

void ExprParser::Evaluate(size_t count, float* out)
{
    if (!_ok) {
        std::fill_n(out, count, 0.0f);
        return;
    }
    for (size_t done = 0; done < count; done += SgBufferSize) {
        const size_t n = std::min<size_t>(SgBufferSize, count - done);
        _Run(_stack.data(), n, done);
        CopySamples(_stack.data(), n, out + done);
    }
}

void ExprParser::_Run(float* stack, size_t count, size_t offset)
{
    float* p = stack;
    for (const Step& step : _steps) {
        const ExprInstruction& instruction = step.instruction;
        switch (instruction.opcode) {
        case ExprOpcode::Input:
            CopySamples(_inputs[size_t(instruction.payload.slot)] + offset, count, p);
            p += count;
            break;
        case ExprOpcode::Constant:
            std::fill_n(p, count, instruction.payload.value);
            p += count;
            break;
        case ExprOpcode::Call:
            if (step.withConstant) {
                p -= count;
                step.withConstant(p, step.constant, count);
            } else {
                p -= size_t(instruction.arity) * count;
                instruction.payload.kernel(p, count);
            }
            p += count;
            break;
        default:
            break;
        }
    }
}
