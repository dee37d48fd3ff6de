/*
 * Builds the four display kinds. Each creates its engine sinks through MakeSink, which feeds the
 * node's input into the sink and registers it with the node; each destructor removes what it
 * registered. The widgets pull their content through callbacks: the lamp uses the input's level,
 * the RGB lamp uses three value nodes, the meter turns the tap's samples into per-voice root mean
 * squares, and the text shows each voice's value. The widths of the meter and value nodes follow
 * the source's voice count and the text's bounds.
 */
#include "ondrel/nodes/OndrelDisplayNodes.h"

#include "audio2/SgDisplayNodes.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/nodes/OndrelFactory.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// Makes the sink, feeds it from the input and registers it for as long as the node lives.
template <typename Sink>
std::shared_ptr<Sink> MakeSink(OndrelNode* node, OndrelInput& input)
{
    auto sink = std::make_shared<Sink>();
    input.SetEnginePort(&sink->in);
    // Registration makes the sink part of what compilation runs, which pulls its source along with
    // it.
    node->AddEngineNode(sink);
    return sink;
}

// Too bright is drawn at full brightness; a channel that is not a number is dark.
float LampChannel(float value) { return std::isnan(value) ? 0.0f : std::min(value, 1.0f); }

} // namespace

OndrelLightNode::OndrelLightNode(OndrelPatch* patch, UUID id) : OndrelExposableNode(patch, id)
{
    SetExposedDisplay(&_light);
    _engine = MakeSink<SgValueNode>(this, _input);
    _light.SetPosition(Vec2(60, 20));
    // The value node is not read: it is there so that compilation runs the source.
    _light.SetColour([this] { return _input.GetLevel() > 0 ? Vec3(0.1f, 0.9f, 0.1f) : Vec3(0.1f, 0.3f, 0.1f); });
}

// Removes the one sink the constructor registered.
OndrelLightNode::~OndrelLightNode() { RemoveEngineNode(_engine); }

OndrelRGBLightNode::OndrelRGBLightNode(OndrelPatch* patch, UUID id) : OndrelExposableNode(patch, id)
{
    SetExposedDisplay(&_light);
    OndrelInput* inputs[3] = {&_red, &_green, &_blue};
    const char* labels[3] = {"r", "g", "b"};
    for (int i = 0; i < 3; ++i) {
        _engines[i] = MakeSink<SgValueNode>(this, *inputs[i]);
        inputs[i]->SetLabel(labels[i], false);
    }
    _light.SetPosition(Vec2(60, 50));
    _light.SetColour([this] {
        // Each channel reads only voice 0. For example, a value of 2.5 draws as 1, and NaN draws
        // as 0.
        return Vec3(LampChannel(_engines[0]->GetValue(0)), LampChannel(_engines[1]->GetValue(0)),
                    LampChannel(_engines[2]->GetValue(0)));
    });
}

OndrelRGBLightNode::~OndrelRGBLightNode()
{
    for (auto& engine : _engines)
        RemoveEngineNode(engine);
}

OndrelMeterNode::OndrelMeterNode(OndrelPatch* patch, UUID id) : OndrelExposableNode(patch, id)
{
    SetExposedDisplay(&_meter);
    _engine = MakeSink<SgTapNode>(this, _input);
    _meter.SetPosition(Vec2(15, 40));
    _meter.SetHeight(150);
    _meter.SetLevels([this] { return ReadLevels(); });
}

OndrelMeterNode::~OndrelMeterNode() { RemoveEngineNode(_engine); }

float OndrelMeterNode::GetLoad() { return GetEngineNodeTime(_engine); }

std::vector<float> OndrelMeterNode::ReadLevels()
{
    const int voices = _engine->GetVoiceCount();
    // resize keeps the levels already held and gives new voices 0, so a growing voice count starts
    // dark; a negative count gives an empty vector.
    _levels.resize(size_t(std::max(voices, 0)), 0.0f);
    for (int v = 0; v < voices; ++v) {
        // Cleared for each voice, so one voice's level never includes the previous voice's
        // samples.
        _samples.clear();
        _engine->Read(v, _samples);
        if (_samples.empty())
            continue;
        // The sum is kept in double so that long sample runs lose less precision than they would
        // in float.
        double sum = 0;
        for (float s : _samples)
            sum += double(s) * double(s);
        // Example: samples 0.6 and -0.8 give sqrt((0.36 + 0.64) / 2) ≈ 0.707.
        _levels[size_t(v)] = float(std::sqrt(sum / double(_samples.size())));
    }
    return _levels;
}

float OndrelMeterNode::GetWidth()
{
    OndrelOutput* source = _input.GetConnection();
    const int voices = source ? source->GetVoiceCount() : 0;
    // Two voices give 25 + 15·2 = 55; no source, or a source with zero voices, gives 40.
    return voices > 0 ? 25 + 15 * float(voices) : 40;
}

OndrelValueNode::OndrelValueNode(OndrelPatch* patch, UUID id) : OndrelExposableNode(patch, id)
{
    SetExposedDisplay(&_text);
    _engine = MakeSink<SgValueNode>(this, _input);
    _text.SetPosition(Vec2(40, 20));
    _text.SetColour(Vec3(130.0f / 255, 209.0f / 255, 224.0f / 255));
    _text.SetText([this] { return GetText(); });
}

OndrelValueNode::~OndrelValueNode() { RemoveEngineNode(_engine); }

float OndrelValueNode::GetLoad() { return GetEngineNodeTime(_engine); }

std::string OndrelValueNode::GetText()
{
    const int voices = _engine->GetVoiceCount();
    std::ostringstream text;
    // Zero voices also take this branch and print voice 0's value.
    if (voices <= 1) {
        text << _engine->GetValue(0);
    } else {
        text << "(";
        for (int v = 0; v < voices; ++v)
            text << (v ? " " : "") << _engine->GetValue(v);
        text << ")";
    }
    return text.str();
}

float OndrelValueNode::GetWidth()
{
    const Box text = _text.GetBounds();
    // A text 100 wide gives 150; a text 20 wide still gives the minimum of 80.
    return text.IsEmpty() ? 80 : std::max(text.max.x - text.min.x + 50, 80.0f);
}

static OndrelNodeRegistration<OndrelLightNode> lightRegistration("Light");
static OndrelNodeRegistration<OndrelMeterNode> meterRegistration("Meter");
static OndrelNodeRegistration<OndrelRGBLightNode> rgbLightRegistration("RGBLight");
static OndrelNodeRegistration<OndrelValueNode> valueRegistration("Value");
