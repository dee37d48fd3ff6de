#pragma once

// One parsed and compiled expression: its variables, its folded tree and a
// flat instruction list evaluated over blocks of samples.

#include "expr/ExprFunctions.h"
#include "expr/ExprTree.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

enum class ExprOpcode : int {
    Call = 0,
    Input = 2,
    Constant = 3,
};

struct ExprInstruction {
    union {
        ExprKernel kernel; // Call
        int64_t slot;      // Input
        float value;       // Constant
    } payload;
    int64_t arity = 0;
    ExprOpcode opcode = ExprOpcode::Constant;
};

class ExprParser {
public:
    ExprParser() = default;
    ExprParser(const ExprParser&) = delete;
    ExprParser& operator=(const ExprParser&) = delete;

    // Parses, checks, folds and compiles the text; false with a message in
    // GetError when it is no valid expression (the empty text leaves the
    // message as it was). Model thread; may allocate.
    bool Parse(const std::string& text);

    // The distinct variable names in the order of their first appearance; none
    // after a failed parse. Input slot k belongs to name k.
    std::vector<std::string> GetVariables() const;
    // The folded tree; meaningful only after a successful parse, never changed afterwards.
    std::shared_ptr<ExprTree::expression_ast> GetTree() const { return _root; }
    const std::string& GetError() const { return _error; }
    bool IsOk() const { return _ok; }
    // True with the value when the program is a single constant.
    bool IsConstant(float& value) const;

    const std::vector<ExprInstruction>& GetProgram() const { return _program; }
    // How many constant-operand steps the fused kernels run in fused runs.
    size_t GetFusedStepCount() const { return _fusedSteps.size(); }
    int64_t GetStackDepth() const { return _stackDepth; }
    size_t GetSlotCount() const { return _inputs.size(); }

    // Where the current block of input slot k starts; set before each Evaluate
    // without inputs of its own. Audio thread only; no allocation.
    void SetInput(size_t slot, const float* data) { _inputs[slot] = data; }

    // Which kernels evaluation runs; all give the same results to the bit.
    enum class Kernels : uint8_t {
        Portable, // the block kernels, a step at a time
        Fused,    // runs of constant-operand steps fused into one pass, in vectors every processor runs
        Wide,     // the fused runs and the block kernels in AVX2 (only where the processor has it)
        Widest,   // the fused runs in AVX-512, the block kernels in AVX2 (only where it has AVX-512F)
    };

    // Writes `count` results to `out`; zeros when the parse failed. Each
    // input slot must point at `count` samples.
    // Audio thread only; no allocation.
    void Evaluate(size_t count, float* out) { Evaluate(_inputs.data(), 0, count, out, Kernels::Portable); }
    // The same, reading input slot k from inputs[k] + offset on, with the given
    // kernels. A single frame is evaluated directly, with the kernels' own
    // formulas. Audio thread only; no allocation.
    void Evaluate(const float* const* inputs, size_t offset, size_t count, float* out, Kernels kernels)
    {
        if (count == 1) // inline, so that a caller's one-frame form goes straight to the frame's steps
            *out = _RunFrame(inputs, offset);
        else
            _EvaluateRuns(inputs, offset, count, out, kernels);
    }

    // The value of an expression of one variable at `x`, as Evaluate gives it for a frame.
    // Audio thread only; no allocation.
    float EvaluateFrame(float x);

private:
    // One step of a run: an instruction of the program; a two-operand Call of
    // the operator table together with the Constant before it, its second
    // operand, which is then applied as a number instead of being spread over
    // a block first; or such a Call together with the Input before that,
    // reading the input's block where it lies instead of copying it first.
    // In the fused plan, a run of two or more such steps of lane operators
    // (the first may read an input) is one Fused step: fusedSteps[first] on,
    // `count` of them, reading the input `slot` when it starts with one.
    struct Step {
        enum class Kind : uint8_t { Input, Constant, Call, CallWithConstant, InputWithConstant, Fused, InputFused };
        Kind kind = Kind::Constant;
        ExprOperators::Code code = ExprOperators::Code::None; // a Call's operator, if of the table
        int64_t arity = 0;
        size_t slot = 0;     // Input, InputWithConstant
        float constant = 0;  // Constant and the constant operand
        ExprKernel kernel = nullptr;
        ExprKernel wideKernel = nullptr;
        ExprConstantKernel withConstant = nullptr;
        ExprConstantKernel wideWithConstant = nullptr;
        size_t first = 0; // Fused, InputFused
        size_t count = 0;
    };
    // A step of a one-frame run: what it does, all of Step in one code, and its operands.
    struct FrameStep {
        int op;
        uint32_t slotOrArity;
        float constant;
        ExprKernel kernel;
    };
    // The steps of one plan, and whether its last step writes straight into the output.
    struct Plan {
        std::vector<Step> steps;
        bool lastStepWritesOut = false;
    };

    // Evaluate for runs of more than one frame.
    void _EvaluateRuns(const float* const* inputs, size_t offset, size_t count, float* out, Kernels kernels);
    // Runs a plan over `count` ≤ SgBufferSize samples, reading the inputs
    // from `offset` on, into `out`.
    void _Run(const float* const* inputs, size_t offset, size_t count, float* out, Kernels kernels);
    // The steps over one frame.
    float _RunFrame(const float* const* inputs, size_t offset);
    // The same, taking input slot k's value as input(k).
    template <typename ReadInput>
    float _RunFrameOf(ReadInput input);
    void _MakeSteps();
    void _MakeFusedPlan();
    void _MakeFrameSteps();
    static int _FrameOp(const Step& step);

    std::shared_ptr<ExprTree::expression_ast> _root;
    std::vector<std::string> _variables;
    std::map<std::string, int64_t> _slots;
    std::vector<const float*> _inputs;
    std::string _error;
    bool _ok = false;
    std::vector<ExprInstruction> _program;
    int64_t _stackDepth = 0;
    // Sized when the program is compiled, for the largest block, and owned by
    // this parser alone: evaluation neither allocates nor shares scratch space.
    std::vector<float> _stack;
    Plan _plan;      // the program as _Run runs it with the portable kernels
    Plan _fusedPlan; // the same with runs of constant-operand steps fused
    std::vector<ExprFusedStep> _fusedSteps;
    std::vector<FrameStep> _frameSteps; // the program as _RunFrame runs it, ended by its end step; none when invalid
};
