/*
 * Implements the note node. The text widget reads `_text` through a getter, and the resize
 * handle's drag feeds `SetBoxWidth`, which calls `RecordState` before `_ApplyWidth` pushes the
 * width to both widgets. Each frame `Animate` fits the handle around the laid-out text, and
 * `GetBounds` derives the node's box from that same layout. The menu's "Edit" opens a text dialog
 * whose callback goes through `SetText`. Loading routes text and width through the recording
 * setters, and exposing on a sub-patch's face swaps colour and font until `Unexpose` restores
 * them.
 */
#include "ondrel/nodes/OndrelTextNode.h"

#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelPatch.h"
#include "ondrel/nodes/NodeTextDialog.h"
#include "ondrel/nodes/OndrelFactory.h"
#include "util/Warnings.h"

#include <cmath>

namespace {

// The note's own look, and the look of titles on a sub-patch's face.
constexpr Vec3 NoteColour(1, 1, 1);
constexpr Vec3 FaceColour(130.0f / 255, 209.0f / 255, 224.0f / 255);

} // namespace

// Calls `_ApplyWidth` rather than `SetBoxWidth`, so building a node records no state.
OndrelTextNode::OndrelTextNode(OndrelPatch* patch, UUID id) : OndrelExposableNode(patch, id)
{
    SetExposedDisplay(&_textWidget);
    _textWidget.SetFont("text");
    _resize.SetOnResize([this](float width) { SetBoxWidth(width); });
    // The widget gets a getter over `_text`, so `SetText` never has to push the new text into it.
    _textWidget.SetText([this] { return _text; });
    _ApplyWidth(NewWidth);
}

void OndrelTextNode::SetBoxWidth(float width)
{
    if (!std::isfinite(width))
        return;
    RecordState();
    _ApplyWidth(width);
}

void OndrelTextNode::_ApplyWidth(float width)
{
    _width = width;
    _resize.SetWidth(width);
    // Lines break `Margin` short of the box: the default width of 256 wraps at 236.
    _textWidget.SetWrapWidth(width - Margin);
}

void OndrelTextNode::SetText(const std::string& text)
{
    RecordState();
    _text = text;
}

void OndrelTextNode::Animate()
{
    OndrelNode::Animate();
    const Box text = _textWidget.GetBounds();
    // Before the first layout the bounds are empty, and the handle keeps its last place.
    if (text.IsEmpty())
        return;
    // For text laid out from (0,0) to (200,40), the handle sits at (-10,-10) and is 60 tall, the
    // same 10-unit margin that `GetBounds` adds.
    _resize.SetPosition(text.min - Vec2(10, 10));
    _resize.SetHeight(text.max.y - text.min.y + 20);
}

Box OndrelTextNode::GetBounds()
{
    const Box text = _textWidget.GetBounds();
    if (text.IsEmpty())
        return text;
    const Vec2 margin(10, 10);
    // The text bounds are offset by `_displayPosition`, with the margin added on every side.
    return Box(text.min + _displayPosition - margin, text.max + _displayPosition + margin);
}

std::vector<std::string> OndrelTextNode::GetMenu()
{
    std::vector<std::string> items = OndrelNode::GetMenu();
    items.push_back("Edit");
    return items;
}

void OndrelTextNode::PerformMenuCommand(const std::string& item, OndrelEditor* editor)
{
    if (item != "Edit") {
        OndrelNode::PerformMenuCommand(item, editor);
        return;
    }
    // The dialog's result goes through `SetText`, so an edit is recorded like any other change.
    EditNodeText(this, editor, "Edit", _text,
                 [](OndrelTextNode& note, const std::string& text) { note.SetText(text); });
}

std::vector<OndrelWidget*> OndrelTextNode::GetWidgets()
{
    if (_patch->IsSelected(this))
        return {&_textWidget, &_resize};
    return {&_textWidget};
}

void OndrelTextNode::Archive(rapidjson::Value& object, JsonAllocator& allocator)
{
    OndrelNode::Archive(object, allocator);
    object.AddMember("text", JsonText(_text, allocator), allocator);
    object.AddMember("width", double(_width), allocator);
}

void OndrelTextNode::UnArchive(const JsonReader& object)
{
    OndrelNode::UnArchive(object);
    if (object.Has("text")) {
        if (std::optional<std::string> text = object.Member("text").As<std::string>())
            SetText(text->substr(0, text->find('\0')));
        else
            Warn("Warning: ignored a \"text\" that is no string in a Text node");
    }
    if (object.Has("width")) {
        std::optional<float> width = object.Member("width").As<float>();
        // A non-finite width is rejected here with a warning, although `SetBoxWidth` would drop it
        // silently.
        if (width && std::isfinite(*width))
            SetBoxWidth(*width);
        else
            Warn("Warning: ignored a \"width\" that is no finite number in a Text node");
    }
}

void OndrelTextNode::Expose(Vec2 position)
{
    OndrelNode::Expose(position);
    _textWidget.SetColour(FaceColour);
    _textWidget.SetFont("sans");
}

void OndrelTextNode::Unexpose()
{
    OndrelNode::Unexpose();
    _textWidget.SetColour(NoteColour);
    _textWidget.SetFont("text");
}

static OndrelNodeRegistration<OndrelTextNode> textRegistration("Text");
