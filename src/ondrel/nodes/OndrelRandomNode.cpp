/*
 * Keeps a Random node's seed in three places: the node's field, the engine generator and the text
 * widget that shows it. Every change, from the menu or from a loaded document, goes through
 * SetSeed, which records state before writing the field and the engine, so the field and the
 * generator are only ever set together.
 */
#include "ondrel/nodes/OndrelRandomNode.h"

#include "audio2/SgArithmeticNodes.h"
#include "ondrel/JsonValues.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/nodes/NodeTextDialog.h"
#include "ondrel/nodes/OndrelFactory.h"
#include "util/Warnings.h"

#include <cmath>
#include <sstream>

OndrelRandomNode::OndrelRandomNode(OndrelPatch* patch, UUID id)
    : OndrelNode(patch, id)
    , _engine(std::make_shared<SgRandomNode>())
{
    _text.SetPosition(Vec2(60, 20));
    BindEnginePorts(_engine);
    // The label reads _seed each time its text is asked for, so it follows SetSeed without being
    // told.
    _text.SetText([this] { return Format("%", _seed); });
}

OndrelRandomNode::~OndrelRandomNode() = default;

float OndrelRandomNode::GetLoad() { return GetEngineNodeTime(_engine); }

void OndrelRandomNode::SetSeed(int32_t seed)
{
    // Recorded before the field changes, so the recorded state still holds the previous seed.
    RecordState();
    _seed = seed;
    _engine->SetSeed(seed);
}

std::optional<int32_t> OndrelRandomNode::ParseSeed(const std::string& text)
{
    // For example "  -12x" gives -12, "x12" gives nothing, and "3000000000" does not fit an
    // int32_t and gives nothing.
    std::istringstream in(text);
    int32_t seed = 0;
    // A failed read (no number, or one out of range) stores nothing we could use.
    if (!(in >> seed))
        return std::nullopt;
    return seed;
}

std::vector<std::string> OndrelRandomNode::GetMenu()
{
    std::vector<std::string> items = OndrelNode::GetMenu();
    items.push_back("Set Seed");
    return items;
}

void OndrelRandomNode::PerformMenuCommand(const std::string& item, OndrelEditor* editor)
{
    if (item != "Set Seed") {
        OndrelNode::PerformMenuCommand(item, editor);
        return;
    }
    EditNodeText(this, editor, "Set Random Seed", Format("%", _seed),
                 [](OndrelRandomNode& node, const std::string& text) {
                     // Text that does not parse leaves the seed unchanged and records nothing.
                     if (std::optional<int32_t> seed = ParseSeed(text))
                         node.SetSeed(*seed);
                 });
}

void OndrelRandomNode::Archive(rapidjson::Value& object, JsonAllocator& allocator)
{
    OndrelNode::Archive(object, allocator);
    object.AddMember("seed", _seed, allocator);
}

void OndrelRandomNode::UnArchive(const JsonReader& object)
{
    OndrelNode::UnArchive(object);
    // Read as a double so that a fraction or a value beyond 32 bits can be checked before
    // converting; a missing key keeps the current seed.
    std::optional<double> seed = ReadOwnKey<double>(object, "seed");
    if (!seed)
        return;
    // Truncated toward zero; beyond the 32-bit range the conversion has no defined result.
    double whole = std::trunc(*seed);
    // Written as a negated range test so that a NaN, which fails both comparisons, also lands in
    // the warning branch; 2.9 gives 2 and -2.9 gives -2.
    if (!(whole >= double(INT32_MIN) && whole <= double(INT32_MAX))) {
        Warn("Warning: ignored a \"seed\" out of range: %", *seed);
        return;
    }
    SetSeed(int32_t(whole));
}

static OndrelNodeRegistration<OndrelRandomNode> randomRegistration("Random");
