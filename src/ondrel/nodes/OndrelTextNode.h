#pragma once

// The "Text" kind: a note on the canvas, without ports or engine side. Its text is
// edited through the menu's "Edit"; its width through the handle shown while selected.
// Shown on a sub-patch's face it takes the colour and font of titles.

#include "ondrel/nodes/OndrelExposableNode.h"
#include "ondrel/widgets/OndrelTextWidget.h"

class OndrelTextNode : public OndrelExposableNode {
public:
    static constexpr float NewWidth = 256;
    // Between the box width and the width the lines break at.
    static constexpr float Margin = 20;

    OndrelTextNode(OndrelPatch* patch, UUID id);

    // Recorded; a width that is not finite is ignored. Any other width is kept as it
    // is, and one that leaves no room for a line lays the text out unbroken.
    void SetBoxWidth(float width);
    float GetBoxWidth() const { return _width; }
    // Recorded; the text is kept as it is.
    void SetText(const std::string& text);
    const std::string& GetText() const { return _text; }

    void Animate() override;
    // The text's area with a margin of 10; empty until the text was first laid out.
    Box GetBounds() override;
    std::string GetType() override { return "Text"; }
    float GetLoad() override { return 0; }
    std::vector<std::string> GetMenu() override;
    void PerformMenuCommand(const std::string& item, OndrelEditor* editor) override;
    // The text, and its width handle while the note is selected.
    std::vector<OndrelWidget*> GetWidgets() override;
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) override;
    void UnArchive(const JsonReader& object) override;
    void Expose(Vec2 position) override;
    void Unexpose() override;
    int GetShape() override { return 2; }
    bool HasTitle() override { return false; }
    bool ShowsLoad() override { return false; }

    OndrelTextWidget& GetTextWidget() { return _textWidget; }
    OndrelTextResizeWidget& GetResizeWidget() { return _resize; }

private:
    void _ApplyWidth(float width);

    OndrelTextWidget _textWidget;
    OndrelTextResizeWidget _resize;
    std::string _text = "text";
    float _width = NewWidth;
};
