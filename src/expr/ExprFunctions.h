#pragma once

// The built-in functions and operators of the expression language, with
// their block kernels.

#include "expr/ExprOperators.h"
#include "audio2/SgNode.h"
#include "expr/ExprTree.h"

#include <cstddef>
#include <cstdint>

// The operands of one call lie one after another, each a block of `count`
// floats (operand k of sample i is values[k * count + i]); the result of
// sample i is written to values[i].
using ExprKernel = void (*)(float* values, size_t count);

// A two-operand kernel whose second operand is the same `operand` for every
// sample: the same results as the block kernel, without the operand's block. It reads
// `from` and writes `to`, which may be the same block.
using ExprConstantKernel = void (*)(const float* from, float* to, float operand, size_t count);

struct ExprFunction {
    const char* name;
    int64_t arity;
    ExprKernel kernel;
    // The same kernel for processors with AVX2, giving the same results to the bit; the
    // kernel itself where a wide loop gains nothing.
    ExprKernel wideKernel;
};

// 44 entries, ended by an entry with a null name.
extern const ExprFunction ExprFunctions[];

// The forms of a two-operand operator of the table: its block kernels, its constant-operand
// kernels, and its code for evaluating a frame directly.
struct ExprBinaryForm {
    ExprKernel kernel;
    ExprKernel wideKernel;
    ExprConstantKernel withConstant;
    ExprConstantKernel wideWithConstant;
    ExprOperators::Code code;
};

// One step of a fused run: an operator of EXPR_LANE_OPERATORS with its constant second operand.
struct ExprFusedStep {
    ExprOperators::Code code;
    float constant;
};

// Applies `steps` in order to `count` samples read from `from` and writes the results to
// `to`, which may be `from`. A tile of frames stays in registers across the steps, and each
// operation is rounded on its own, in order: the results of the constant-operand kernels
// applied one after another, to the bit. In vectors that every processor of the build's
// kind runs (SSE2 on x86-64).
void ExprRunFused(const float* from, float* to, const ExprFusedStep* steps, size_t stepCount, size_t count);
// The same in AVX2 vectors, only where the processor has AVX2, and in AVX-512 vectors, only
// where it has AVX-512F; the pass above where the build has no such forms.
void ExprRunFusedWide(const float* from, float* to, const ExprFusedStep* steps, size_t stepCount, size_t count);
void ExprRunFusedWidest(const float* from, float* to, const ExprFusedStep* steps, size_t stepCount, size_t count);

// The forms of the operator whose block kernel is `kernel`, or null.
const ExprBinaryForm* FindBinaryForm(ExprKernel kernel);
// The constant-operand form of a two-operand block kernel of the table, or null.
ExprConstantKernel FindConstantKernel(ExprKernel kernel);
// The wide form of a kernel of the table; the kernel itself where it has none.
ExprKernel FindWideKernel(ExprKernel kernel);

namespace ExprTree {

const ExprFunction* FindFunction(const std::string& name);
// The entry named by the call's function part; null when that part is not a
// name or no entry has it.
const ExprFunction* FindFunction(const call_node& call);

} // namespace ExprTree
