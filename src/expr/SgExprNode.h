#pragma once

// The engine side of an expression node: one input per variable of its
// expression, one output computed from them.

#include "audio2/SgNode.h"
#include "expr/ExprParser.h"

#include <memory>
#include <vector>

class SgExprNode : public SgNode {
public:
    ~SgExprNode() override;

    // Adopts a new expression: every input is replaced by a new, unconnected
    // one per variable, in the parser's order (none for a failed parse). A
    // program compiled with the old parser goes on running it. The caller
    // recompiles. Model thread; may allocate.
    void SetParser(std::shared_ptr<ExprParser> parser);
    const std::shared_ptr<ExprParser>& GetParser() const { return _parser; }

    // A constant expression becomes a start-up action that fills voice 0's
    // buffer; any other one a record that evaluates the parser over the run.
    // Without a parser, nothing. Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;
    // Four-lane records over the first four frames of the voice's buffers.
    // Model thread; may allocate.
    void CompileControlVoice(SgProgram& program, int voice) override;

private:
    void _DropInputs();

    std::vector<std::unique_ptr<Input>> _inputs;

public:
    Output out{this, "out"};

private:
    std::shared_ptr<ExprParser> _parser;
};
