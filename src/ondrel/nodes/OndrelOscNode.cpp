/*
 * Wires the oscillator to its engine node and keeps the chosen wave in the node's field, the
 * engine node and the wave button. A press on the button reports its wave to SetWave. SetWave
 * records the state, writes all three and marks the node for compiling, since the engine takes the
 * wave when compiling.
 */
#include "ondrel/nodes/OndrelOscNode.h"

#include "audio2/SgOscillatorNodes.h"
#include "ondrel/nodes/NodeSettings.h"
#include "ondrel/nodes/OndrelFactory.h"

OndrelOscNode::OndrelOscNode(OndrelPatch* patch, UUID id)
    : OndrelExposableNode(patch, id)
    , _engineNode(std::make_shared<SgAnalogOscNode>())
{
    SetExposedDisplay(&_waveButton);
    BindEnginePorts(_engineNode);
    _pitch.SetLabel("Hz", false);
    _amplitude.SetLabel("amp", false);
    _sync.SetLabel("sync", false);
    _shape.SetLabel("shp", false);
    // A press goes through SetWave, so it is one recorded step.
    _waveButton.SetOnChange([this] { SetWave(_waveButton.GetWave()); });
    _waveButton.SetPosition(Vec2(70, 50));
    _waveButton.ShowWave(_wave);
}

OndrelOscNode::~OndrelOscNode() = default;

float OndrelOscNode::GetLoad() { return GetEngineNodeTime(_engineNode); }

std::vector<OndrelWidget*> OndrelOscNode::GetWidgets()
{
    return {&_out, &_pitch, &_amplitude, &_sync, &_shape, &_waveButton};
}

void OndrelOscNode::SetWave(int wave)
{
    RecordState();
    _wave = wave;
    // This is a plain write, not an atomic store; the new wave takes effect through the compile
    // that is requested below.
    _engineNode->_wave = wave;
    // In line without reporting back: the press that got here has been recorded once.
    _waveButton.ShowWave(wave);
    SetNeedsCompile();
}

void OndrelOscNode::Archive(rapidjson::Value& object, JsonAllocator& allocator)
{
    OndrelNode::Archive(object, allocator);
    object.AddMember("wave", _wave, allocator);
}

void OndrelOscNode::UnArchive(const JsonReader& object)
{
    OndrelNode::UnArchive(object);
    std::optional<int32_t> wave = ReadSetting<int32_t>(object, "wave", GetType());
    // An absent key, or a wave outside 0 to WaveCount - 1, leaves the wave as it was. A valid wave
    // goes through SetWave, so loading also marks the node for compiling.
    if (wave && *wave >= 0 && *wave < OndrelOscWaveWidget::WaveCount)
        SetWave(*wave);
}

static OndrelNodeRegistration<OndrelOscNode> oscRegistration("Osc");
