#pragma once

// An input port the user can turn. Unconnected, it feeds its own value through the
// port's constant; connected, it is a plain port that shows the incoming signal.
// Set by dragging, typing, undo and a MIDI controller it learns.

#include "ondrel/OndrelInput.h"
#include "util/JsonReader.h"

class OndrelKnob : public OndrelInput, public OndrelCommandTarget {
public:
    OndrelKnob(OndrelNode* node, std::string name, Vec2 position);

    // Clamped to the range; records the old value unless silent.
    void SetValue(float value, bool silent = false);
    // Unclamped and unrecorded; the engine takes it at once.
    void SetValueNow(float value);
    void SetMin(float min);
    void SetMax(float max);
    void SetCC(int cc);
    float GetMin() const { return _min; }
    float GetMax() const { return _max; }
    int GetCC() const { return _cc; }
    // The incoming signal while connected, else the knob's own value.
    float GetValue();
    float GetCurrentValue() { return GetValue(); }
    float GetStoredValue() const { return _value; }
    // Where the value lies in the range, unclamped; 0 for an empty range.
    float GetNormalized();
    void SetNormalized(float t);
    void SetKnobRadius(float radius) { _knobRadius = radius; }
    void SetRadius(float radius) { SetKnobRadius(radius); }
    float GetKnobRadius() const { return _knobRadius; }
    void StartLearning() { _learning = true; }
    bool IsLearning() const { return _learning; }
    void StopDragging() { _dragging = false; }
    bool IsDragging() const { return _dragging; }

    bool ProcessEvent(Event& event) override;
    void ProcessMidi(const MidiEvent& event) override;
    void DrawUnderlay(DrawContext& vg) override;
    void Draw(DrawContext& vg, const DrawInfo& info) override;
    void DrawOverlay(DrawContext& vg) override;
    bool Contains(Vec2 point) override;

    virtual void Archive(rapidjson::Value& object, JsonAllocator& allocator);
    virtual void UnArchive(const JsonReader& object);

    void PerformMenuCommand(const std::string& item, OndrelEditor* editor) override;
    std::vector<std::string> GetMenu() const;

private:
    void _Drag(const Event& event);
    void _DrawArcs(DrawContext& vg, float radius, float fade);
    // This knob's number among its node's inputs.
    int _Index();
    // The value at t of the range (0 the minimum, 1 the maximum), clamped into it.
    float _FromNormalized(double t) const;

    float _value = 0.5f;
    float _min = 0;
    float _max = 1;
    float _knobRadius = 20;
    bool _dragging = false;
    float _dragStart = 0;
    float _pressValue = 0;
    bool _learning = false;
    int _cc = -1;
    bool _changedByMidi = false;
    float _burstStart = 0;
};
