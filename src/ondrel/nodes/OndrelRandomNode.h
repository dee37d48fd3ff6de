#pragma once

// The "Random" kind: a stream of pseudo-random values from a seed the user sets. Setting
// the seed puts the engine's generator into that state at once, so the same seed
// restarts the same sequence.

#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/widgets/OndrelTextWidget.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class SgRandomNode;

class OndrelRandomNode : public OndrelNode {
public:
    OndrelRandomNode(OndrelPatch* patch, UUID id);
    ~OndrelRandomNode() override;

    // Recorded; re-seeds the running generator from its next sample on.
    void SetSeed(int32_t seed);
    int32_t GetSeed() const { return _seed; }
    // A typed seed: leading blanks, an optional sign and decimal digits, whatever follows
    // ignored; nothing when the text does not start with a whole number in range.
    static std::optional<int32_t> ParseSeed(const std::string& text);

    std::string GetType() override { return "Random"; }
    float GetLoad() override;
    std::vector<OndrelWidget*> GetWidgets() override { return {&_text, &_out}; }
    std::vector<std::string> GetMenu() override;
    void PerformMenuCommand(const std::string& item, OndrelEditor* editor) override;
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) override;
    void UnArchive(const JsonReader& object) override;
    float GetWidth() override { return 120; }
    float GetHeight() override { return 40; }
    Vec2 GetTitleOffset() override { return Vec2(30, 20); }

    OndrelTextWidget& GetTextWidget() { return _text; }
    const std::shared_ptr<SgRandomNode>& GetEngineNode() const { return _engine; }

private:
    OndrelOutput _out{this, "out", Vec2(100, 20)};
    OndrelTextWidget _text;
    int32_t _seed = 0;
    std::shared_ptr<SgRandomNode> _engine;
};
