/*
 * Turns any engine node into an editor node without per-kind code. The constructor walks the
 * engine node's inputs and outputs and makes one editor port bound to each. Layout then puts
 * inputs down the left edge and outputs down the right. Height comes from the port count, and
 * width from the port bounds and the type name. Layout is redone at every underlay draw, because
 * the right-hand column depends on the width measured at that moment.
 */
#include "ondrel/nodes/OndrelGenericNode.h"

#include "audio2/SgPatch.h"

OndrelGenericNodeBase::OndrelGenericNodeBase(OndrelPatch* patch, UUID id, std::string type,
                                             std::shared_ptr<SgNode> engine)
    : OndrelNode(patch, id)
    , _type(std::move(type))
    , _engine(std::move(engine))
{
    // Ports are made in engine order, and GetWidgets returns them in that order, which is the
    // numbering documents use.
    for (SgNode::Input* port : _engine->GetInputs()) {
        auto input = std::make_unique<OndrelInput>(this, port->name, Vec2(0, 0));
        input->SetEnginePort(port);
        _inputs.push_back(std::move(input));
    }
    for (SgNode::Output* port : _engine->GetOutputs()) {
        auto output = std::make_unique<OndrelOutput>(this, port->name, Vec2(0, 0));
        output->SetEnginePort(port);
        _outputs.push_back(std::move(output));
    }
    // Labels are shown only on a side with two or more ports; a side with a single port stays
    // unlabelled.
    if (_inputs.size() >= 2)
        for (auto& input : _inputs)
            input->SetLabel(input->GetName(), false);
    if (_outputs.size() >= 2)
        for (auto& output : _outputs)
            output->SetLabel(output->GetName(), false);
    // Ports get their positions here, so they are placed before the first draw.
    _Layout();
}

std::vector<OndrelWidget*> OndrelGenericNodeBase::GetWidgets()
{
    std::vector<OndrelWidget*> widgets;
    widgets.reserve(_inputs.size() + _outputs.size());
    for (auto& input : _inputs)
        widgets.push_back(input.get());
    for (auto& output : _outputs)
        widgets.push_back(output.get());
    return widgets;
}

float OndrelGenericNodeBase::GetHeight()
{
    size_t most = std::max(_inputs.size(), _outputs.size());
    // Example: one input and one output give 40; three inputs and one output give 30 * 3 + 40 =
    // 130, room for rows 30 apart from y 20.
    return most <= 1 ? 40.0f : 30.0f * float(most) + 40;
}

float OndrelGenericNodeBase::GetWidth()
{
    auto widest = [](auto& ports) {
        float w = 0;
        for (auto& port : ports) {
            Box b = port->GetBounds();
            // Ports with empty bounds add no width.
            if (!b.IsEmpty())
                w = std::max(w, b.GetSize().x);
        }
        return w;
    };
    // The name term gives 10 per character, so a "FeedbackDelay" node (13 characters) is at least
    // 130 + 40 = 170 wide even when its ports are narrow.
    return std::max(widest(_inputs) + widest(_outputs), 10.0f * float(_type.size())) + 40;
}

bool OndrelGenericNodeBase::ShowsLoad()
{
    SgPatch* engine = GetEnginePatch();
    // Load is shown only while there is an engine patch and it has placed this node.
    return engine && engine->IsPlaced(*_engine);
}

void OndrelGenericNodeBase::DrawUnderlay(DrawContext& vg)
{
    OndrelNode::DrawUnderlay(vg);
    // Layout after the base draw, using the width as it is now.
    _Layout();
}

void OndrelGenericNodeBase::_Layout()
{
    float width = GetWidth();
    for (size_t i = 0; i < _inputs.size(); ++i)
        _inputs[i]->SetPosition(Vec2(20, 20 + 30 * float(i)));
    for (size_t j = 0; j < _outputs.size(); ++j)
        _outputs[j]->SetPosition(Vec2(width - 20, 20 + 30 * float(j)));
}
