#pragma once

// A compiled-in icon drawn inside a node, in the node's own colours rather than the
// icon file's. It takes no events, so a press on it reaches the node.

#include "ondrel/OndrelWidget.h"
#include "ondrel/widgets/IconImage.h"

#include <memory>
#include <string>

class OndrelIconWidget : public OndrelWidget {
public:
    // `name` is the icon's name without extension ("mic").
    explicit OndrelIconWidget(const std::string& name);

    void SetPosition(Vec2 position) override { _position = position; }
    Vec2 GetPosition() override { return _position; }
    bool ProcessEvent(Event&) override { return false; }
    void Draw(DrawContext& vg, const DrawInfo& info) override;
    // The image's own size, not scaled, centred on the position.
    Box GetBounds() override;

    // Drawing scale of the image; node kinds set it once after construction.
    void SetScale(float scale) { _scale = scale; }
    float GetScale() const { return _scale; }
    const std::shared_ptr<const IconImage>& GetImage() const { return _image; }

private:
    std::shared_ptr<const IconImage> _image;
    Vec2 _position;
    float _scale = 1;
};
