#include "ondrel/nodes/OndrelKeyboardNode.h"

#include "audio2/SgIoNodes.h"
#include "ondrel/nodes/NodeSettings.h"
#include "ondrel/nodes/OndrelFactory.h"
#include "util/Format.h"

OndrelKeyboardNode::OndrelKeyboardNode(OndrelPatch* patch, UUID id)
    : OndrelNode(patch, id)
    , _engineNode(std::make_shared<SgKeyboardNode>())
{
    _pitch.SetEnginePort(&_engineNode->pitch);
    _velocity.SetEnginePort(&_engineNode->gate);
    _pitch.SetLabel("Hz", false);
    _velocity.SetLabel("gate", false);
    _modeMenu.SetPosition(Vec2(10, 10));
    _modeMenu.SetSize(65, 20);
    _channelMenu.SetPosition(Vec2(10, 40));
    _channelMenu.SetSize(65, 20);
    _modeMenu.SetOnChange([this] { _ModeChanged(); });
    _channelMenu.SetOnChange([this] { _ChannelChanged(); });
    for (const char* mode : {"Legato", "Poly (2)", "Poly (4)", "Poly (8)", "Poly (16)"})
        _modeMenu.AddItem(mode);
    _channelMenu.AddItem("Omni");
    for (int channel = 1; channel <= 16; ++channel)
        _channelMenu.AddItem(Format("%", channel));
}

OndrelKeyboardNode::~OndrelKeyboardNode() = default;

float OndrelKeyboardNode::GetLoad() { return GetEngineNodeTime(_engineNode); }

void OndrelKeyboardNode::_ModeChanged()
{
    RecordState();
    _modeText = _modeMenu.GetSelectedText();
    _engineNode->_mode.store(_modeMenu.GetSelectedIndex(), std::memory_order_relaxed);
    // The voice count follows the mode.
    SetNeedsCompile();
}

void OndrelKeyboardNode::_ChannelChanged()
{
    RecordState();
    int index = _channelMenu.GetSelectedIndex();
    _channel = index - 1;
    // The item "n" takes the events of MIDI channel n; read every block, so no recompile.
    _engineNode->_channel.store(index == 0 ? -1 : index, std::memory_order_relaxed);
}

void OndrelKeyboardNode::Archive(rapidjson::Value& object, JsonAllocator& allocator)
{
    OndrelNode::Archive(object, allocator);
    object.AddMember("mode", JsonText(_modeText, allocator), allocator);
    if (_channel != -1)
        object.AddMember("channel", _channel, allocator);
}

void OndrelKeyboardNode::UnArchive(const JsonReader& object)
{
    OndrelNode::UnArchive(object);
    // A mode or channel the menu lacks is kept for saving, with menu and engine on the first
    // item, as a new node has them: reading a state back then always sets them as they were.
    if (std::optional<std::string> mode = ReadSetting<std::string>(object, "mode", GetType())) {
        if (!_modeMenu.Select(*mode))
            _modeMenu.SelectIndex(0);
        _modeText = *mode;
    }
    if (std::optional<int32_t> channel = ReadSettingOr<int32_t>(object, "channel", GetType(), -1)) {
        _channelMenu.SelectIndex(*channel >= -1 && *channel <= 15 ? *channel + 1 : 0);
        _channel = *channel;
    }
}

static OndrelNodeRegistration<OndrelKeyboardNode> keyboardRegistration("Keyboard");
