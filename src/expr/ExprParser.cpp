/*
 * Turns the text into a tree, checks it against the built-in table, folds constant calls and
 * compiles the tree to a post-order list, from which three plans are built. The portable plan
 * merges each two-operand operator with a constant second operand, and with an input first operand
 * before that constant. The fused plan groups runs of lane operators into `_fusedSteps`, and the
 * frame steps drive a one-frame loop that jumps from label to label. Parse must succeed before
 * evaluation gives anything but zeros. The runs share `_stack`, sized for the deepest evaluation
 * of a block of at most SgBufferSize frames.
 */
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
    // Seeded with the names already listed, so a name the caller passed in is not appended again.
    std::set<std::string> seen(variables.begin(), variables.end());
    WalkTree(
        root,
        [&](const expression_ast& node) {
            // insert's second member is true only the first time a name is seen.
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
            // A call whose function part is not a name, such as a parenthesised expression given
            // arguments.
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
    // False if any node failed; the walk goes on past the first failure.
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
            // The kernel reads operand k of its single sample at values[k] and writes the result
            // to values[0]; a non-number argument leaves the call as it is.
            for (size_t k = 0; k < call.arguments.size(); ++k) {
                if (!call.arguments[k].IsNumber())
                    return;
                values[k] = float(call.arguments[k].Number());
            }
            FindFunction(call)->kernel(values, 1);
            // Post-order visits the arguments first, so in "1+2*3" the product is already a number
            // when the sum is visited. The result is rounded to float before widening, so it
            // matches what the kernel gives when evaluated.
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
                // emplace inserts only a new name, whose slot is the count of inputs so far. In
                // "x*y+x", x gets slot 0, y slot 1, and the second x reuses slot 0.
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
                // Other node kinds emit no instruction.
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
            // The depth before the call's arguments, restored when the call finishes.
            if (node.IsCall())
                before.push_back(current);
        },
        [&](const expression_ast& node) {
            if (node.IsCall()) {
                // The call's arguments are replaced by its one result. In "a+b*c" the depth goes
                // 1, 2, 3 over the leaves, then 2 after the product and 1 after the sum, so the
                // largest is 3.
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
    // Every piece of state is reset first, so a failed parse leaves no plan of an earlier text
    // behind, and `_ok` false makes evaluation write zeros.
    _variables.clear();
    _slots.clear();
    _inputs.clear();
    _program.clear();
    _stackDepth = 0;
    _stack.clear();
    _plan = {};
    _fusedPlan = {};
    _fusedSteps.clear();
    _frameSteps.clear();
    _root = std::make_shared<ExprTree::expression_ast>();
    _ok = false;

    const ExprTree::TextMeasure measure = ExprTree::MeasureText(text);
    // A refused position from the measure is reported as the character there, before the grammar
    // runs.
    if (measure.breach != std::string::npos) {
        _error = Format("Parse error at '%'", text[measure.breach]);
        return false;
    }
    size_t stop = 0;
    const bool matched = ExprTree::ParseTextAnyDepth(text, measure.nesting, *_root, stop);
    // The parse stopped before the end, so the character where it stopped is reported.
    if (stop != text.size()) {
        _error = Format("Parse error at '%'", text[stop]);
        return false;
    }
    // Reaching the end without a match leaves `_error` unchanged.
    if (!matched)
        return false; // the empty text

    ExprTree::VariableCollector(*_root, _variables);
    // When the check fails, `_error` already holds the last problem's message and `_ok` stays
    // false.
    if (ExprTree::Checker(*_root, _error)) {
        ExprTree::ConstantFolder(*_root);
        ExprTree::Compiler(*_root, _program, _slots, _inputs);
        _stackDepth = ExprTree::StackDepth(*_root);
        // The order matters: the fused plan and the frame steps both read the steps of `_plan`.
        _MakeSteps();
        _MakeFusedPlan();
        _MakeFrameSteps();
        // One block of SgBufferSize floats per stack level, the most a run pushes, since runs are
        // cut to SgBufferSize frames.
        _stack.assign(size_t(_stackDepth) * SgBufferSize, 0.0f);
        _ok = true;
    }
    return _ok;
}

std::vector<std::string> ExprParser::GetVariables() const
{
    // The variables are collected before the check, so a failed parse must hide them here.
    return _ok ? _variables : std::vector<std::string>();
}

bool ExprParser::IsConstant(float& value) const
{
    // True only when folding reduced the whole tree to one number.
    if (_program.size() != 1 || _program[0].opcode != ExprOpcode::Constant)
        return false;
    value = _program[0].payload.value;
    return true;
}

void ExprParser::_MakeSteps()
{
    std::vector<Step>& steps = _plan.steps;
    for (size_t i = 0; i < _program.size(); ++i) {
        const ExprInstruction& instruction = _program[i];
        Step step;
        switch (instruction.opcode) {
        case ExprOpcode::Input:
            step.kind = Step::Kind::Input;
            step.slot = size_t(instruction.payload.slot);
            break;
        case ExprOpcode::Constant:
            step.kind = Step::Kind::Constant;
            step.constant = instruction.payload.value;
            break;
        case ExprOpcode::Call:
            step.kind = Step::Kind::Call;
            step.arity = instruction.arity;
            step.kernel = instruction.payload.kernel;
            step.wideKernel = FindWideKernel(step.kernel);
            break;
        default:
            // Opcodes other than these three add no step.
            continue;
        }
        // In post-order a Constant right before a two-operand Call is its second operand.
        const ExprBinaryForm* form = nullptr;
        // Only two-operand calls whose kernel is an operator of the table have a form.
        if (step.kind == Step::Kind::Call && instruction.arity == 2)
            form = FindBinaryForm(instruction.payload.kernel);
        if (form) {
            step.code = form->code;
            Step* previous = steps.empty() ? nullptr : &steps.back();
            // The Constant just before the call is its second operand, so the pair becomes one
            // step working on the block below. For "x*2+1" the plan becomes an InputWithConstant
            // (x, Multiply, 2) followed by a CallWithConstant (Add, 1).
            if (previous && previous->kind == Step::Kind::Constant && i >= 1
                && _program[i - 1].opcode == ExprOpcode::Constant) {
                previous->kind = Step::Kind::CallWithConstant;
                previous->code = form->code;
                previous->withConstant = form->withConstant;
                previous->wideWithConstant = form->wideWithConstant;
                // And an Input right before that Constant is its first operand.
                if (steps.size() >= 2 && steps[steps.size() - 2].kind == Step::Kind::Input) {
                    Step merged = *previous;
                    steps.pop_back();
                    merged.kind = Step::Kind::InputWithConstant;
                    merged.slot = steps.back().slot;
                    steps.back() = merged;
                }
                // The merged step replaces the call, which gets no step of its own.
                continue;
            }
        }
        steps.push_back(step);
    }
    // A final constant-operand step can write straight to the output, so the run skips its closing
    // copy.
    _plan.lastStepWritesOut = !steps.empty() && (steps.back().kind == Step::Kind::CallWithConstant
                                                  || steps.back().kind == Step::Kind::InputWithConstant);
}

void ExprParser::_MakeFusedPlan()
{
    const std::vector<Step>& steps = _plan.steps;
    // Only the first step of a run may read an input; the later steps rewrite the block the run
    // left. Pow and Mod are never fused.
    auto fusable = [&](size_t i, bool first) {
        const Step& step = steps[i];
        return (step.kind == Step::Kind::CallWithConstant || (first && step.kind == Step::Kind::InputWithConstant))
            && ExprOperators::AppliesLaneByLane(step.code);
    };
    for (size_t i = 0; i < steps.size();) {
        size_t end = i;
        if (fusable(i, true)) {
            end = i + 1;
            while (end < steps.size() && fusable(end, false))
                ++end;
        }
        if (end - i < 2) { // nothing to gain from fusing a single step
            _fusedPlan.steps.push_back(steps[i++]);
            continue;
        }
        Step fused = steps[i];
        fused.kind = fused.kind == Step::Kind::InputWithConstant ? Step::Kind::InputFused : Step::Kind::Fused;
        // Fused steps refer to `_fusedSteps` by index, so its growth leaves them valid. The two
        // steps of "x*2+1" become one InputFused of count 2.
        fused.first = _fusedSteps.size();
        fused.count = end - i;
        for (; i < end; ++i)
            _fusedSteps.push_back({steps[i].code, steps[i].constant});
        _fusedPlan.steps.push_back(fused);
    }
    // A fused run ends with a constant-operand step, which wrote the output if it was last.
    _fusedPlan.lastStepWritesOut = _plan.lastStepWritesOut;
}

void ExprParser::_EvaluateRuns(const float* const* inputs, size_t offset, size_t count, float* out, Kernels kernels)
{
    if (!_ok) {
        std::fill_n(out, count, 0.0f);
        return;
    }
    // Runs of at most SgBufferSize frames, the block size `_stack` was sized for.
    for (size_t done = 0; done < count; done += SgBufferSize)
        _Run(inputs, offset + done, std::min<size_t>(SgBufferSize, count - done), out + done, kernels);
}

void ExprParser::_Run(const float* const* inputs, size_t offset, size_t count, float* out, Kernels kernels)
{
    const bool wide = kernels == Kernels::Wide || kernels == Kernels::Widest;
    const Plan& plan = kernels == Kernels::Portable ? _plan : _fusedPlan;
    const auto runFused = kernels == Kernels::Widest ? ExprRunFusedWidest : wide ? ExprRunFusedWide : ExprRunFused;
    float* const stack = _stack.data();
    float* p = stack;
    // Set only when the plan's last step writes its result straight to `out`.
    const Step* last = plan.lastStepWritesOut ? &plan.steps.back() : nullptr;
    for (const Step& step : plan.steps) {
        switch (step.kind) {
        case Step::Kind::Input:
            // Blocks are packed at a stride of `count`, matching the kernels' layout of operand k
            // at values[k * count + i].
            CopySamples(inputs[step.slot] + offset, count, p);
            p += count;
            break;
        case Step::Kind::Constant:
            std::fill_n(p, count, step.constant);
            p += count;
            break;
        case Step::Kind::InputWithConstant:
            (wide ? step.wideWithConstant : step.withConstant)(inputs[step.slot] + offset, &step == last ? out : p,
                                                               step.constant, count);
            p += count;
            break;
        case Step::Kind::CallWithConstant:
            // Pops the first operand's block, rewrites it in place, and pushes it back.
            p -= count;
            (wide ? step.wideWithConstant : step.withConstant)(p, &step == last ? out : p, step.constant, count);
            p += count;
            break;
        case Step::Kind::InputFused:
            runFused(inputs[step.slot] + offset, &step == last ? out : p, &_fusedSteps[step.first], step.count, count);
            p += count;
            break;
        case Step::Kind::Fused:
            p -= count;
            runFused(p, &step == last ? out : p, &_fusedSteps[step.first], step.count, count);
            p += count;
            break;
        case Step::Kind::Call:
            // The arity operands lie in consecutive blocks; the kernel leaves its result in the
            // first, which becomes the top.
            p -= size_t(step.arity) * count;
            (wide ? step.wideKernel : step.kernel)(p, count);
            p += count;
            break;
        }
    }
    // Otherwise the result is the one block left at the bottom of the stack.
    if (!last)
        CopySamples(stack, count, out);
}

namespace {

// What a frame's step does, as one code: a step of an operator of the table is dispatched
// together with its operator, so each step costs one jump.
enum FrameOp : int {
    frameInput,
    frameConstant,
    frameKernel,
    // The form is 0 for a constant second operand, 1 for an input and a constant, and 2 for two
    // operands from the stack.
    frameOperators, // then three per operator: with a constant, with an input and a constant, on two operands
};

// Add with form 1 gives 3 + 0 + 1 = 4; the fourteenth code, None, gives frameEnd = 3 + 42 = 45.
constexpr int FrameOperatorOp(ExprOperators::Code code, int form) { return frameOperators + 3 * int(code) + form; }

constexpr int frameEnd = FrameOperatorOp(ExprOperators::Code::None, 0);

} // namespace

int ExprParser::_FrameOp(const Step& step)
{
    switch (step.kind) {
    case Step::Kind::Input:
        return frameInput;
    case Step::Kind::Constant:
        return frameConstant;
    case Step::Kind::CallWithConstant:
        return FrameOperatorOp(step.code, 0);
    case Step::Kind::InputWithConstant:
        return FrameOperatorOp(step.code, 1);
    case Step::Kind::Call:
    case Step::Kind::Fused: // only in the fused plan, which one-frame runs do not use
    case Step::Kind::InputFused:
        break;
    }
    // A plain Call of a table operator, with neither operand constant, takes two operands from the
    // stack; any other function runs its kernel.
    return step.code == ExprOperators::Code::None ? frameKernel : FrameOperatorOp(step.code, 2);
}

void ExprParser::_MakeFrameSteps()
{
    for (const Step& step : _plan.steps)
        _frameSteps.push_back({_FrameOp(step), uint32_t(step.kind == Step::Kind::Call ? step.arity : int64_t(step.slot)),
                               step.constant, step.kernel});
    // The End code stops the threaded loop, so the steps need no count.
    _frameSteps.push_back({frameEnd, 0, 0, nullptr});
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic" // labels as values: each step jumps straight to the next one's code

float ExprParser::_RunFrame(const float* const* inputs, size_t offset)
{
    return _RunFrameOf([inputs, offset](uint32_t slot) { return inputs[slot][offset]; });
}

float ExprParser::EvaluateFrame(float x)
{
    // Every input reads `x`, so all variables take the same value.
    return _RunFrameOf([x](uint32_t) { return x; });
}

template <typename ReadInput>
float ExprParser::_RunFrameOf(ReadInput input)
{
    using namespace ExprOperators;
    // Empty until a Parse succeeds, since only a successful Parse builds the steps.
    if (_frameSteps.empty())
        return 0; // no valid expression
#define EXPR_FRAME_LABELS(Name, expression) &&Name##Constant, &&Name##InputConstant, &&Name##Operands,
    static const void* const labels[] = {
        &&Input, &&Constant, &&Kernel, EXPR_BINARY_OPERATORS(EXPR_FRAME_LABELS) &&End,
    };
#undef EXPR_FRAME_LABELS
    // One label per frame code, in the codes' order: the three fixed ones, three per operator,
    // then End.
    static_assert(sizeof(labels) / sizeof(labels[0]) == frameEnd + 1);
    // The top of the stack stays in a register; the stack in memory holds what lies below it.
    float* below = _stack.data();
    float top = 0;
    const FrameStep* step = _frameSteps.data();
#define EXPR_FRAME_NEXT \
    ++step;             \
    goto* labels[step->op]

    // The first push saves the initial zero `top` below the real operands and is never read back.
    goto* labels[step->op];
Input:
    *below++ = top;
    top = input(step->slotOrArity);
    EXPR_FRAME_NEXT;
Constant:
    *below++ = top;
    top = step->constant;
    EXPR_FRAME_NEXT;
Kernel : {
    *below++ = top;
    // With arity 3, the pushed top is the third operand and `first` points at the first; the
    // result replaces all three.
    float* first = below - step->slotOrArity;
    step->kernel(first, 1);
    top = first[0];
    below = first;
    EXPR_FRAME_NEXT;
}
#define EXPR_FRAME_CASES(Name, expression)                                 \
    Name##Constant : top = Name::F(top, step->constant);                   \
    EXPR_FRAME_NEXT;                                                       \
    Name##InputConstant : *below++ = top;                                  \
    top = Name::F(input(step->slotOrArity), step->constant);               \
    EXPR_FRAME_NEXT;                                                       \
    Name##Operands : top = Name::F(*--below, top);                         \
    EXPR_FRAME_NEXT;
    EXPR_BINARY_OPERATORS(EXPR_FRAME_CASES)
#undef EXPR_FRAME_CASES
#undef EXPR_FRAME_NEXT
End:
    // End is reached only through the sentinel step, with the expression's value in `top`.
    return top;
}

#pragma GCC diagnostic pop
