/*
 * Implements the three interface nodes of a sub-patch, each around one pass-through engine node:
 * the inner widget on the node and the face port made on the enclosing Patch node are both bound
 * to that same engine node. The shared base handles naming: SetName hands the kind's _NameRecord
 * to the state manager, then _Relabel copies the name to both sides, and the rename menu item's
 * text comes from _RenameItem. When the patch has no parent node, Input and Output make no face
 * port and Knob keeps its knob on itself.
 */
#include "ondrel/nodes/OndrelSubPatchPortNodes.h"

#include "audio2/SgThruNode.h"
#include "ondrel/JsonValues.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelPatch.h"
#include "ondrel/UndoRecords.h"
#include "ondrel/nodes/NodeTextDialog.h"
#include "ondrel/nodes/OndrelFactory.h"
#include "util/Warnings.h"

#include <algorithm>

OndrelSubPatchPortNode::OndrelSubPatchPortNode(OndrelPatch* patch, UUID id, std::string name)
    : OndrelNode(patch, id)
    , _name(std::move(name))
    , _engineNode(std::make_shared<SgThruNode>())
{
}

OndrelSubPatchPortNode::~OndrelSubPatchPortNode() = default;

// Null for a patch with no parent node; each kind's constructor tests this to decide whether a
// face port exists.
OndrelNode* OndrelSubPatchPortNode::_FaceOwner() const { return _patch->GetParent(); }

float OndrelSubPatchPortNode::GetLoad() { return GetEngineNodeTime(_engineNode); }

void OndrelSubPatchPortNode::SetName(const std::string& name)
{
    // The record identifies the node by its id, not by pointer, and carries the name being
    // replaced.
    GetStateManager().Transition(_NameRecord(_name), "");
    _name = name;
    _Relabel();
}

std::vector<std::string> OndrelSubPatchPortNode::GetMenu()
{
    std::vector<std::string> items = OndrelNode::GetMenu();
    // The item's text is the kind's own, and PerformMenuCommand matches on the same string.
    items.push_back(_RenameItem());
    return items;
}

void OndrelSubPatchPortNode::PerformMenuCommand(const std::string& item, OndrelEditor* editor)
{
    if (item != _RenameItem()) {
        OndrelNode::PerformMenuCommand(item, editor);
        return;
    }
    // The dialog starts from the current name and takes the menu item as its title; any confirmed
    // text, even an unchanged one, goes through SetName and is recorded.
    EditNodeText(this, editor, item, _name,
                 [](OndrelSubPatchPortNode& node, const std::string& name) { node.SetName(name); });
}

void OndrelSubPatchPortNode::Archive(rapidjson::Value& object, JsonAllocator& allocator)
{
    OndrelNode::Archive(object, allocator);
    object.AddMember("name", JsonText(_name, allocator), allocator);
    // Archive key order: the base's keys, "name", the kind's settings, then "exposedPosition".
    _ArchiveSettings(object, allocator);
    object.AddMember("exposedPosition", Vec2ToJson(GetExposedPosition(), allocator), allocator);
}

void OndrelSubPatchPortNode::UnArchive(const JsonReader& object)
{
    // The common reading places the face port from "exposedPosition".
    OndrelNode::UnArchive(object);
    // A document without "name" keeps the constructor's default, such as "input", and records
    // nothing.
    if (!object.Has("name"))
        return;
    // A name that is not a string is skipped with a warning instead of failing the load.
    if (std::optional<std::string> name = object.Member("name").As<std::string>())
        SetName(*name);
    else
        Warn("Warning: ignored a \"name\" that is no string in % node %", GetType(), GetID());
}

OndrelInputNode::OndrelInputNode(OndrelPatch* patch, UUID id) : OndrelSubPatchPortNode(patch, id, "input")
{
    // The face input belongs to the parent Patch node and feeds the pass-through's input, while
    // the inner output below reads its output.
    if (OndrelNode* parent = _FaceOwner()) {
        _exposedInput = std::make_unique<OndrelInput>(parent, "input", Vec2(0, 0));
        _exposedInput->SetEnginePort(&_engineNode->in);
    }
    _output.SetEnginePort(&_engineNode->out);
    // Called after the face port exists so that both sides get the default label.
    _Relabel();
    _icon.SetScale(0.2f);
    _icon.SetPosition(Vec2(20, 20));
}

OndrelInputNode::~OndrelInputNode() = default;

// At least 80 wide, otherwise the output's measured width plus 60: an output 50 wide gives 110.
float OndrelInputNode::GetWidth() { return std::max(80.0f, _output.GetBounds().GetSize().x + 60); }

void OndrelInputNode::Draw(DrawContext& vg, const DrawInfo& info)
{
    OndrelNode::Draw(vg, info);
    // The output is placed after the base draw has measured it, so a width change shows from the
    // next drawing pass.
    _output.SetPosition(Vec2(GetWidth() - 20, 20));
}

void OndrelInputNode::DisconnectAll()
{
    // The face input is not among this node's widgets, so it is disconnected here before the base
    // pass.
    if (_exposedInput)
        _exposedInput->Connect(nullptr, true);
    OndrelNode::DisconnectAll();
}

void OndrelInputNode::_Relabel()
{
    _output.SetLabel(_name, false);
    if (_exposedInput)
        _exposedInput->SetLabel(_name, false);
}

std::unique_ptr<StateManager::Undo> OndrelInputNode::_NameRecord(const std::string& oldName)
{
    return std::make_unique<SetInputName>(GetID(), oldName);
}

OndrelOutputNode::OndrelOutputNode(OndrelPatch* patch, UUID id) : OndrelSubPatchPortNode(patch, id, "output")
{
    if (OndrelNode* parent = _FaceOwner()) {
        _exposedOutput = std::make_unique<OndrelOutput>(parent, "output", Vec2(0, 0));
        // The face output reads the pass-through's output and the inner input writes its input, so
        // a signal reaching the inner input leaves the Patch node's face.
        _exposedOutput->SetEnginePort(&_engineNode->out);
    }
    _input.SetEnginePort(&_engineNode->in);
    _Relabel();
    _icon.SetScale(0.2f);
}

OndrelOutputNode::~OndrelOutputNode() = default;

float OndrelOutputNode::GetWidth() { return std::max(80.0f, _input.GetBounds().GetSize().x + 60); }

void OndrelOutputNode::Draw(DrawContext& vg, const DrawInfo& info)
{
    // The width follows the name's layout: the icon keeps to the right edge.
    _icon.SetPosition(Vec2(GetWidth() - 20, 20));
    OndrelNode::Draw(vg, info);
}

void OndrelOutputNode::DisconnectAll()
{
    if (_exposedOutput)
        _exposedOutput->DisconnectAll();
    OndrelNode::DisconnectAll();
}

void OndrelOutputNode::_Relabel()
{
    if (_exposedOutput)
        _exposedOutput->SetLabel(_name, false);
    _input.SetLabel(_name, false);
}

std::unique_ptr<StateManager::Undo> OndrelOutputNode::_NameRecord(const std::string& oldName)
{
    return std::make_unique<SetOutputName>(GetID(), oldName);
}

OndrelKnobNode::OndrelKnobNode(OndrelPatch* patch, UUID id) : OndrelSubPatchPortNode(patch, id, "knob")
{
    OndrelNode* parent = _FaceOwner();
    // Outside a sub-patch the knob belongs to this node and gets no expose wrapper, so the node
    // works as an ordinary knob.
    _knob = std::make_unique<OndrelKnob>(parent ? parent : this, "knob", Vec2(0, 0));
    if (parent)
        _exposeWidget = std::make_unique<OndrelExposeWidget>(_knob.get());
    // The knob drives the pass-through's input, so turning it sets what the inner output carries.
    _knob->SetEnginePort(&_engineNode->in);
    _output.SetEnginePort(&_engineNode->out);
    _Relabel();
}

OndrelKnobNode::~OndrelKnobNode() = default;

std::vector<OndrelWidget*> OndrelKnobNode::GetWidgets()
{
    // Inside a sub-patch the expose wrapper stands in for the knob in this node's widget list.
    if (_exposeWidget)
        return {_exposeWidget.get(), &_output};
    return {_knob.get(), &_output};
}

void OndrelKnobNode::Animate()
{
    OndrelNode::Animate();
    if (_exposeWidget)
        _exposeWidget->Animate();
}

Box OndrelKnobNode::GetBounds()
{
    // Until its first drawing pass the knob has no box of its own: take its circle.
    Box knob = _knob->GetBounds();
    if (knob.IsEmpty()) {
        const float r = _knob->GetKnobRadius();
        knob = Box(_knob->GetPosition() - Vec2(r, r), _knob->GetPosition() + Vec2(r, r));
    }
    // The expose wrapper shifts the knob, and the box follows that offset.
    if (_exposeWidget)
        knob = knob + _exposeWidget->GetOffset();
    const Vec2 d = _displayPosition;
    // Example: a knob box from (-10,-10) to (10,10) at display position (100,100) gives (70,70) to
    // (160,130).
    return Box(d + knob.min - Vec2(20, 20), d + knob.max + Vec2(50, 20));
}

void OndrelKnobNode::Draw(DrawContext& vg, const DrawInfo& info)
{
    OndrelNode::Draw(vg, info);
    // The output sits 20 in from the box's right edge, in node-local x: with the box above, 160 -
    // 100 - 20 = 40.
    _output.SetPosition(Vec2(GetBounds().max.x - _displayPosition.x - 20, 0));
}

void OndrelKnobNode::DisconnectAll()
{
    // The knob's input link is cleared here whichever node owns the knob, since the knob is not
    // always in this node's widget list.
    _knob->Connect(nullptr, true);
    OndrelNode::DisconnectAll();
}

void OndrelKnobNode::UnArchive(const JsonReader& object)
{
    OndrelSubPatchPortNode::UnArchive(object);
    // Without "knob" the knob keeps its constructed settings; a value that is not an object is
    // warned about and skipped.
    if (!object.Has("knob"))
        return;
    if (object.Member("knob").IsObject())
        _knob->UnArchive(object.Member("knob"));
    else
        Warn("Warning: ignored a \"knob\" that is no object in Knob node %", GetID());
}

// Nests the knob's own archive under "knob", the key UnArchive reads back.
void OndrelKnobNode::_ArchiveSettings(rapidjson::Value& object, JsonAllocator& allocator)
{
    rapidjson::Value knob(rapidjson::kObjectType);
    _knob->Archive(knob, allocator);
    object.AddMember("knob", knob, allocator);
}

// Only the knob takes the name; the output is not relabeled.
void OndrelKnobNode::_Relabel() { _knob->SetLabel(_name, false); }

std::unique_ptr<StateManager::Undo> OndrelKnobNode::_NameRecord(const std::string& oldName)
{
    return std::make_unique<SetKnobName>(GetID(), oldName);
}

// Each kind is registered under the same string its GetType returns.
static OndrelNodeRegistration<OndrelInputNode> inputRegistration("Input");
static OndrelNodeRegistration<OndrelKnobNode> knobRegistration("Knob");
static OndrelNodeRegistration<OndrelOutputNode> outputRegistration("Output");
