#pragma once

// The last five seconds of a signal as a scrolling envelope: each drawn frame records
// the smallest and the largest sample that arrived since the previous one, limited to
// -1 to 1, one pair of lines per voice, newest at the left edge.

#include "ondrel/OndrelWidget.h"

#include <memory>
#include <vector>

class SgTapNode;

class OndrelWaveformWidget : public OndrelWidget {
public:
    // The clock counts samples at this fixed rate, whatever the device runs at.
    static constexpr double ClockRate = 44100;
    static constexpr double Window = 5; // seconds shown

    // One voice's envelope; points are (time, value), oldest first.
    struct _History {
        std::vector<Vec2> lows, highs;
        double time = 0; // samples received / ClockRate
    };
    struct Reading {
        // The range of the finite samples; min above max when there were none.
        float min, max;
        double time; // the channel's clock after the samples
    };

    // The lower left corner of the box.
    void SetPosition(Vec2 position) override { _position = position; }
    Vec2 GetPosition() override { return _position; }
    bool ProcessEvent(Event&) override { return false; }
    // Every voice the tap carries; histories of other voices stay as they are.
    void Draw(DrawContext& vg, const DrawInfo& info) override;
    Box GetBounds() override { return Box(_position, _position + Vec2(_width, _height)); }

    // The tap whose queues this widget drains, their only consumer; it must outlive
    // the widget's drawing.
    void SetTap(SgTapNode* tap) { _tap = tap; }
    void SetSize(float width, float height)
    {
        _width = width;
        _height = height;
    }
    // Made on first use.
    std::shared_ptr<_History> GetHistory(int voice);
    // Drains the voice's queue and advances its clock by every sample that arrived.
    Reading ReadChannel(int voice);
    // Records the frame's interval (none when no finite sample arrived) and draws the voice.
    void DrawChannel(DrawContext& vg, int voice);
    static void DropOlderThan(std::vector<Vec2>& points, double time);

private:
    std::vector<std::shared_ptr<_History>> _histories;
    Vec2 _position;
    float _width = 300;
    float _height = 128;
    SgTapNode* _tap = nullptr;
    std::vector<float> _samples; // drained from the tap, kept to spare allocations
};
