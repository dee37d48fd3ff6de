#pragma once

// A source of known signals for the display kinds: any number of voices, voice v
// carrying offset + level[v] times a steady 1, or times a sine of period 64 samples
// (whose mean square over whole periods is level² / 2, and whose range is -1 to 1).

#include "audio2/SgNode.h"
#include "audio2/SgProgram.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"

#include <cmath>
#include <numbers>
#include <vector>

class SgTestSource : public SgNode {
public:
    static constexpr int Period = 64;

    int GetVoiceCount() const override { return int(levels.size()); }
    void CompileVoice(SgProgram& program, int voice) override
    {
        program.Append(this, Kernel{this, voice, out.GetData(voice)});
    }
    static float Sine(uint64_t n)
    {
        return float(std::sin(2 * std::numbers::pi * double(n % Period) / Period));
    }

    // Read by the audio thread; the tests change them between blocks only.
    std::vector<float> levels{1.0f};
    bool sine = false;
    float offset = -0.0f; // adds nothing, not even to a negative zero
    Output out{this, "out"};

private:
    struct Kernel {
        SgTestSource* node;
        int voice;
        float* out;
        void Run(const SgProcessInfo& info) const
        {
            const float level = node->levels[size_t(voice)];
            for (uint64_t i = 0; i < info.frames; ++i)
                out[info.start + i] = node->offset + (node->sine ? level * Sine(info.framePosition + i) : level);
        }
    };
};

class TestSourceNode : public OndrelNode {
public:
    TestSourceNode(OndrelPatch* patch, UUID id) : OndrelNode(patch, id) { BindEnginePorts(engine); }
    std::string GetType() override { return "TestSource"; }
    float GetLoad() override { return 0; }
    std::vector<OndrelWidget*> GetWidgets() override { return {&out}; }
    // Voice count changes reach the engine with the next compile.
    void SetLevels(std::vector<float> levels)
    {
        engine->levels = std::move(levels);
        SetNeedsCompile();
    }

    OndrelOutput out{this, "out", Vec2(80, 20)};
    std::shared_ptr<SgTestSource> engine = std::make_shared<SgTestSource>();
};
