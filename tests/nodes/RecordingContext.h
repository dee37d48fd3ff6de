#pragma once

// A drawing back end that records what is filled, stroked and written, with text runs
// 6 units wide per character (half the size 12 that the widgets use), and the fonts
// "sans" and "text" loaded with real vertical metrics. Frames are 512 x 512 with
// y pointing up, as the editor draws, so recorded points read in canvas units.

#include "draw/DrawContext.h"
#include "geom/Box.h"
#include "util/Resources.h"

#include <string>
#include <vector>

class RecordingContext : public DrawContext {
public:
    struct Shape {
        Box box; // device coordinates, y flipped back up
        std::vector<Vec2> points; // every subpath's start and segment ends, in order
        int subPaths = 0;
        DrawColour colour;
    };
    struct Text {
        std::string text;
        Vec2 at; // the run's start on its baseline, in canvas coordinates
        DrawColour colour;
    };

    std::vector<Shape> fills, strokes;
    std::vector<Text> texts;

    RecordingContext()
    {
        int bytes = 0;
        const char* font = ResourceTable("InputSansRegular_ttf", bytes);
        for (const char* name : {"sans", "text"})
            CreateFont(name, reinterpret_cast<const unsigned char*>(font), bytes);
    }

    // A frame whose origin is the canvas origin, y up.
    void Begin()
    {
        BeginFrame(512, 512, 1);
        Scale(1, -1);
    }
    void Clear()
    {
        fills.clear();
        strokes.clear();
        texts.clear();
    }
    float LineHeight()
    {
        Save();
        SetFontFace("sans");
        SetFontSize(12);
        float lineHeight = 0;
        GetTextMetrics(nullptr, nullptr, &lineHeight);
        Restore();
        return lineHeight;
    }

private:
    static Shape Record(const DevicePath& path, DrawColour colour)
    {
        Shape shape;
        shape.colour = colour;
        for (const auto& sub : path.subPaths) {
            ++shape.subPaths;
            shape.points.push_back(Vec2(sub.startX, -sub.startY));
            for (const auto& segment : sub.segments)
                shape.points.push_back(Vec2(segment.x, -segment.y));
        }
        for (Vec2 p : shape.points)
            shape.box.Add(p);
        return shape;
    }

    bool _LoadFont(int, const unsigned char*, int) override { return true; }
    float _MeasureRun(int, float size, std::string_view text) override { return size * 0.5f * float(text.size()); }
    void _DrawRun(const TextRun& run, std::string_view text) override
    {
        float x = 0, y = 0;
        run.transform.Apply(run.x, run.baseline, x, y);
        texts.push_back({std::string(text), Vec2(x, -y), run.colour});
    }
    void _FillPath(const DevicePath& path, DrawColour colour) override { fills.push_back(Record(path, colour)); }
    void _StrokePath(const DevicePath& path, float, LineCap, LineJoin, DrawColour colour) override
    {
        strokes.push_back(Record(path, colour));
    }
};
