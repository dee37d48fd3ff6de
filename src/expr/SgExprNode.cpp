#include "expr/SgExprNode.h"

#include "audio2/SgKernelChoice.h"
#include "audio2/SgProgram.h"
#include "expr/ExprCodegen.h"
#include "util/Assert.h"

#include <algorithm>
#include <map>

namespace {

// Evaluates the expression over one run of one voice.
struct ExprEvalRecord {
    float* out;
    const float* const* inputs; // one per input slot, kept alive by the program
    ExprParser* parser;         // kept alive by the program
    ExprParser::Kernels kernels; // chosen when the program was compiled

    void Run(const SgProcessInfo& info) const
    {
        parser->Evaluate(inputs, info.start, info.frames, out + info.start, kernels);
    }
};

// The same for an expression of one variable: in a loop run sample by sample, its frame's
// step is a function of its one input, so the loop may run as frame operations.
struct ExprOneVariableRecord : ExprEvalRecord {
    static float ApplyFrame(void* parser, float x) { return static_cast<ExprParser*>(parser)->EvaluateFrame(x); }
    void Describe(SgFrameOps& ops) const { ops.push_back(SgFrameOp::MakeApply(&ApplyFrame, parser, inputs[0], out)); }
};

} // namespace

SgExprNode::~SgExprNode() { _DropInputs(); }

void SgExprNode::_DropInputs()
{
    // Last first, so each leaves the end of the node's list of inputs.
    while (!_inputs.empty())
        _inputs.pop_back();
}

void SgExprNode::SetParser(std::shared_ptr<ExprParser> parser)
{
    _parser = std::move(parser);
    _DropInputs();
    if (!_parser)
        return;
    for (const std::string& name : _parser->GetVariables())
        _inputs.push_back(std::make_unique<Input>(this, name));
}

void SgExprNode::CompileVoice(SgProgram& program, int voice)
{
    if (!_parser)
        return;
    float value = 0;
    if (_parser->IsConstant(value)) {
        float* buffer = out.GetData(0);
        program.AddStartup([buffer, value] { std::fill_n(buffer, SgBufferSize, value); });
        return;
    }
    AssertEqual(_inputs.size(), _parser->IsOk() ? _parser->GetSlotCount() : 0);
    auto inputs = std::make_shared<std::vector<const float*>>();
    for (const auto& input : _inputs)
        inputs->push_back(input->GetData(voice));
    const ExprParser::Kernels kernels = SgUseWidestVectorKernels() ? ExprParser::Kernels::Widest
        : SgUseVectorKernels()                                         ? ExprParser::Kernels::Wide
        : SgUseFusedKernels()                                          ? ExprParser::Kernels::Fused
                                                                       : ExprParser::Kernels::Portable;
    const ExprEvalRecord record{out.GetData(voice), program.Keep(inputs)->data(), program.Keep(_parser), kernels};
    if (_inputs.size() == 1)
        program.Append(this, ExprOneVariableRecord{record});
    else
        program.Append(this, record);
}

void SgExprNode::CompileControlVoice(SgProgram& program, int voice)
{
    if (!_parser)
        return;
    std::map<std::string, const float*> inputs;
    for (const std::string& name : _parser->GetVariables()) {
        if (Input* input = FindInput(name))
            inputs.emplace(name, input->GetData(voice));
    }
    ExprCodegen codegen(program, this, GetExprScratch(program), std::move(inputs));
    codegen.Generate(*_parser, out.GetData(voice));
}
