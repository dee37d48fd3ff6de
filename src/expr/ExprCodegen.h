#pragma once

// Compiles an expression's folded tree into program records that compute four
// samples at once, one per lane of a four-float vector. Every node of the tree
// becomes its own record working in place on an operand stack of lanes; no
// interpreter runs.

#include "expr/ExprTree.h"

#include <glm/vec4.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

class ExprParser;
class SgNode;
class SgProgram;

using ExprLane = glm::vec4;
static_assert(sizeof(ExprLane) == 4 * sizeof(float), "lanes lie back to back as plain floats");

// The lanes an expression's records may use.
constexpr int64_t ExprLaneCount = 64;

// The operand stack, ExprLaneCount lanes of zeros. The records of one
// expression run from the first push to the store before any other record,
// so the expressions of a program could share one stack; each compile makes
// its own and keeps it in the program, so programs of different patches
// never share one. Model thread; may allocate.
ExprLane* GetExprScratch(SgProgram& program);

class ExprCodegen {
public:
    // Records are appended to `program` for `node` (null for records of no node);
    // `inputs` maps each variable name to the first four samples it reads.
    ExprCodegen(SgProgram& program, SgNode* node, ExprLane* stack, std::map<std::string, const float*> inputs);

    // Appends the records of the parser's tree and the store of its value into
    // out[0..3]. A tree it cannot generate (a failed parse, more lanes than the
    // stack has, an unknown function or variable) prints a warning and gets a
    // push of 0 and the store instead, so the output is silent as the block
    // path's is. Model thread; may allocate.
    void Generate(const ExprParser& parser, float* out);

    // Appends the records of one tree whose every function and variable is
    // known and which fits the stack; the top of the stack moves one lane up.
    // Model thread; may allocate.
    void Visit(const ExprTree::expression_ast& node);
    // Appends the record that copies the stack's first lane to out[0..3].
    // Model thread; may allocate.
    static void EmitStore(SgProgram& program, SgNode* node, const ExprLane* stack, float* out);

    // Why Visit cannot take the tree, or an empty text when it can.
    std::string FindProblem(const ExprParser& parser) const;

private:
    SgProgram& _program;
    SgNode* _node;
    ExprLane* _stack;
    ExprLane* _top;
    std::map<std::string, const float*> _inputs;
};
