// Documents: the saved text, round trips with history and undo stack, and documents
// from outside that are refused whole or loaded without their bad items.

#include "../CollidingUUIDs.h"
#include "ModelFixture.h"
#include "ondrel/nodes/OndrelFactory.h"

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace ModelKinds;

namespace {

// The saved text; a failed save fails the test.
std::string Text(const std::optional<std::vector<char>>& bytes)
{
    // A missing save is recorded as a non-fatal failure and yields empty text, so the comparisons
    // that follow fail visibly while the test goes on to its other checks.
    if (!bytes) {
        ADD_FAILURE() << "the document could not be saved";
        return "";
    }
    // The bytes are copied unchanged into a string, so two saves can be compared byte for byte.
    return std::string(bytes->begin(), bytes->end());
}

// The text goes in as pointer and length, so embedded or invalid bytes reach the editor whole. The
// result is whether the editor accepted the document.
bool Load(OndrelEditor& editor, const std::string& text) { return editor.Load(text.data(), text.size()); }

// The notice's sentence for text that was not UTF-8.
const std::string replacedText = "Text that is not valid UTF-8 was read with \ufffd in place of each invalid sequence.";

// A node whose archive holds a number no JSON text can carry.
class NotANumberNode : public OndrelNode {
public:
    using OndrelNode::OndrelNode;
    // The returned type matches the name registered below, so CreateNode("TestNotANumber") builds
    // this class.
    std::string GetType() override { return "TestNotANumber"; }
    float GetLoad() override { return 0; }
    std::vector<OndrelWidget*> GetWidgets() override { return {}; }
    // The base members are written first and a NaN "level" is added after them. JSON has no form
    // for NaN, so any document that holds this node cannot be written, which
    // AFailedWriteIsNeverMistakenForADocument relies on.
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) override
    {
        OndrelNode::Archive(object, allocator);
        object.AddMember("level", std::numeric_limits<double>::quiet_NaN(), allocator);
    }
};
// The registration object lives at namespace scope, so the kind is known to the factory before any
// test creates it.
OndrelNodeRegistration<NotANumberNode> notANumber("TestNotANumber");

} // namespace

// Both pointers stay null until Build runs; tests that do not call Build must not touch them.
struct Documents : ModelFixture {
    KnobNode* knob = nullptr;
    AddNode* add = nullptr;

    // Two nodes, a wire, knob edits and moves, each committed as a user action would be.
    void Build()
    {
        // dynamic_cast gives null if the created node is not of the expected class, so the check
        // below catches a failed creation and a wrong class alike.
        knob = dynamic_cast<KnobNode*>(editor->CreateNode("TestKnob", Vec2(256, 256)));
        add = dynamic_cast<AddNode*>(editor->CreateNode("TestAdd", Vec2(400, 300)));
        // ASSERT_TRUE inside this void helper returns from Build only, and the calling test then
        // goes on past the failure.
        ASSERT_TRUE(knob && add);
        add->GetInputs()[0]->Connect(knob->GetOutputs()[0], false);
        // Each Commit closes one step of the undo stack, so the wire, the value, the CC with its
        // rate, and the move can each be undone on their own.
        editor->Commit();
        knob->knob.SetValue(0.25f);
        editor->Commit();
        // The CC and the control rate change before one Commit, so they form a single step that
        // undo reverts together.
        knob->knob.SetCC(7);
        knob->SetControlRate(1);
        editor->Commit();
        add->SetPosition(Vec2(10, -20));
        editor->Commit();
    }
};

TEST_F(Documents, AnEmptyDocumentIsWrittenWithFourBlanksPerLevel)
{
    // A fresh editor with an empty patch, saved before any edit, gives the smallest document this
    // build writes.
    std::string text = Text(editor->Save());
    // The patch id and the start state id are random per run, so they are read back and spliced
    // into the expected text.
    std::string id = UUIDToString(patch->GetID());
    std::string start = UUIDToString(editor->GetStateManager().GetCurrentState()->id);
    // The expected text shows several rules. Numbers stored as float are written with ".0". The
    // only history state carries just its id. The undo stack lists that state at index 0. The text
    // has no trailing newline.
    EXPECT_EQ(text, "{\n"
                    "    \"version\": 1,\n"
                    "    \"patch\": {\n"
                    "        \"id\": \"" + id + "\",\n"
                    "        \"pan\": {\n"
                    "            \"x\": 0.0,\n"
                    "            \"y\": 0.0\n"
                    "        },\n"
                    "        \"zoom\": 1.0,\n"
                    "        \"nodes\": [],\n"
                    "        \"wires\": []\n"
                    "    },\n"
                    "    \"history\": {\n"
                    "        \"states\": [\n"
                    "            {\n"
                    "                \"id\": \"" + start + "\"\n"
                    "            }\n"
                    "        ],\n"
                    "        \"current\": \"" + start + "\"\n"
                    "    },\n"
                    "    \"undoStack\": {\n"
                    "        \"stack\": [\n"
                    "            \"" + start + "\"\n"
                    "        ],\n"
                    "        \"current\": 0\n"
                    "    }\n"
                    "}");
    // A fresh editor reports no unsaved change even after Save has been called on it.
    EXPECT_FALSE(editor->HasChanged());
}

TEST_F(Documents, SaveLoadSaveIsByteIdenticalAndUndoWalksTheSameWayAfterwards)
{
    Build();
    // With one step undone, the saved history holds a state beyond the current one, so the round
    // trip must also keep the redo branch.
    editor->Undo(); // the redo entry must survive too
    std::string saved = Text(editor->Save());
    // Saving does not clear the changed flag here, since Build's edits and the undo are still
    // counted as changes.
    EXPECT_TRUE(editor->HasChanged());
    EXPECT_EQ(saved, Text(editor->Save())); // saving twice gives the same bytes

    // A second editor loads the text, so nothing can leak between them through shared nodes.
    auto loaded = MakeEditor();
    ASSERT_TRUE(Load(*loaded, saved));
    EXPECT_FALSE(loaded->HasChanged());
    // A freshly loaded document reports no change, and saving it again reproduces the loaded bytes
    // exactly.
    EXPECT_EQ(Text(loaded->Save()), saved);
    // Node ids survive the load, so the copies are found under the original nodes' ids.
    auto* copy = dynamic_cast<KnobNode*>(loaded->FindNode(knob->GetID()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->knob.GetStoredValue(), 0.25f);
    EXPECT_EQ(copy->knob.GetCC(), 7);
    EXPECT_EQ(copy->GetControlRate(), 1);
    OndrelNode* addCopy = loaded->FindNode(add->GetID());
    ASSERT_NE(addCopy, nullptr);
    // The wire counts as restored only if the adder's first input points at the loaded knob's own
    // output object.
    EXPECT_EQ(addCopy->GetInputs()[0]->GetConnection(), copy->GetOutputs()[0]);
    EXPECT_EQ(addCopy->GetPosition(), add->GetPosition());

    // Undo and redo walk both documents through the same archives.
    auto both = [&](auto step) {
        step(*editor);
        step(*loaded);
        EXPECT_EQ(Text(editor->Save()), Text(loaded->Save()));
    };
    // The id is kept apart from the node pointer because the undo steps below take the knob out of
    // the patch.
    UUID knobID = knob->GetID();
    // This redo reapplies the step undone before saving, so both editors start from the latest
    // state.
    both([](OndrelEditor& e) { e.Redo(); });
    // Six undos walk every committed step back, which the next line checks by finding an empty
    // root patch.
    for (int i = 0; i < 6; ++i)
        both([](OndrelEditor& e) { e.Undo(); });
    EXPECT_TRUE(loaded->GetRootPatch()->IsEmpty());
    for (int i = 0; i < 6; ++i)
        both([](OndrelEditor& e) { e.Redo(); });
    // The knob is looked up again by id: the copy pointer was taken before undo removed the node.
    copy = dynamic_cast<KnobNode*>(loaded->FindNode(knobID));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->knob.GetStoredValue(), 0.25f);
}

TEST_F(Documents, MetadataIsReadWhenPresentAndForgottenByTheNextLoad)
{
    // A load with no patch still reads its metadata. Entries of "tags" that are not strings are
    // dropped while the rest keep their order, so the 3 disappears.
    ASSERT_TRUE(Load(*editor, R"({"author": "Ada", "tags": ["bass", 3, "pad"], "description": "two voices"})"));
    EXPECT_EQ(editor->GetAuthor(), "Ada");
    EXPECT_EQ(editor->GetTags(), (std::vector<std::string>{"bass", "pad"}));
    std::string text = Text(editor->Save());
    EXPECT_NE(text.find("\"author\": \"Ada\""), std::string::npos);
    // Save writes "tags" before "description", whatever order the loaded text used.
    EXPECT_LT(text.find("\"tags\""), text.find("\"description\""));

    // An author that is not a string reads as empty. Tags from the previous load are not kept, and
    // the load leaves nothing to undo.
    ASSERT_TRUE(Load(*editor, R"({"author": 5})"));
    EXPECT_EQ(editor->GetAuthor(), "");
    EXPECT_TRUE(editor->GetTags().empty());
    EXPECT_FALSE(editor->CanUndo());
}

// What a load leaves out is noted for the user: nodes of kinds this build lacks (in
// sub-patches too) with their wires, a newer format and keys it does not read. Nothing
// else counts, a refused load keeps the note, and paste or insert notes nothing.
TEST_F(Documents, WhatALoadLeavesOutIsNotedUntilTheNextLoad)
{
    Build();
    // Build's document serves as the first case, which must note nothing and keep its one wire.
    const std::string saved = Text(editor->Save());
    const std::string k = UUIDToString(knob->GetID()), a = UUIDToString(add->GetID());
    // Fresh ids for the unknown nodes and the sub-patch node, so they never meet the knob's or
    // adder's ids.
    const std::string g = UUIDToString(NewUUID()), h = UUIDToString(NewUUID()), p = UUIDToString(NewUUID());
    auto node = [](const std::string& type, const std::string& id) {
        return R"({"type": ")" + type + R"(", "id": ")" + id + R"("})";
    };
    auto wire = [](const std::string& from, const std::string& to) {
        return R"({"from": ")" + from + R"(", "output": 0, "to": ")" + to + R"(", "input": 0})";
    };
    // The unknown node sits between two known ones. Of the three wires, two touch it, so two wires
    // are noted and one is loaded.
    const std::string unknownBetweenKnown =
        R"({"patch": {"nodes": [)" + node("TestKnob", k) + ", " + node("Granulator", g) + ", " + node("TestAdd", a) +
        R"(], "wires": [)" + wire(g, a) + ", " + wire(k, g) + ", " + wire(k, a) + "]}}";
    // The sub-patch holds two nodes of one unknown kind and one of another, and the single wire
    // joins two of them. The counts therefore come out as 2 and 1 by kind, with one wire noted.
    const std::string inSubPatch = R"({"patch": {"nodes": [{"type": "Patch", "id": ")" + p +
                                   R"(", "subPatch": {"nodes": [)" + node("Granulator", g) + ", " +
                                   node("Granulator", h) + ", " + node("Nowhere", k) + R"(], "wires": [)" +
                                   wire(g, h) + "]}}]}}";
    struct Case {
        const char* document;
        std::string text;
        // Fields of LoadOmissions in aggregate order: the newer version text, counts per unknown
        // kind, the wires left out, and the unknown keys.
        LoadOmissions expected;
        size_t wiresLoaded;
    };
    // A version given as the text "2" counts as newer. Keys are compared with case, so "author" is
    // read while "plugins" and "Author" are noted in document order. Malformed nodes and a wire
    // between unknown ids count for nothing, since only unknown kinds are noted.
    const Case cases[] = {
        {"saved by this build", saved, {}, 1},
        {"version 1, no other key", R"({"version": 1})", {}, 0},
        {"a version written as text", R"({"version": "2"})", {"2", {}, 0, {}}, 0},
        {"newer version", R"({"version": 2, "patch": {"nodes": []}})", {"2", {}, 0, {}}, 0},
        {"unknown kind between known nodes", unknownBetweenKnown, {{}, {{"Granulator", 1}}, 2, {}}, 1},
        {"unknown kinds in a sub-patch", inSubPatch, {{}, {{"Granulator", 2}, {"Nowhere", 1}}, 1, {}}, 0},
        {"unknown keys", R"({"plugins": [], "version": 1, "author": "Ada", "Author": "Bo"})", {{}, {}, 0, {"plugins", "Author"}}, 0},
        {"malformed nodes and a wire to nowhere",
         R"({"patch": {"nodes": [{"id": ")" + g + R"("}, {"type": 3, "id": ")" + h + R"("}], "wires": [)" +
             wire(g, h) + ", " + wire(UUIDToString(NewUUID()), UUIDToString(NewUUID())) + "]}}",
         {}, 0},
    };
    // Each field is compared separately, and Any() as well, so a mismatch names the part that
    // differs.
    auto expectSame = [](const LoadOmissions& noted, const LoadOmissions& expected, const char* document) {
        EXPECT_EQ(noted.newerVersion, expected.newerVersion) << document;
        EXPECT_EQ(noted.unknownKinds, expected.unknownKinds) << document;
        EXPECT_EQ(noted.wires, expected.wires) << document;
        EXPECT_EQ(noted.unknownKeys, expected.unknownKeys) << document;
        EXPECT_EQ(noted.Any(), expected.Any()) << document;
    };
    auto expectNoted = [&](const OndrelEditor& editor, const LoadOmissions& expected, const char* document) {
        expectSame(editor.GetLoadOmissions(), expected, document);
    };
    for (const Case& c : cases) {
        // One editor throughout: each load replaces what the one before noted.
        testing::internal::CaptureStdout();
        ASSERT_TRUE(Load(*editor, c.text)) << c.document;
        testing::internal::GetCapturedStdout();
        expectNoted(*editor, c.expected, c.document);
        // Wires are counted as the connected inputs of the root patch's nodes, so wires inside
        // sub-patches are not counted.
        size_t wires = 0;
        for (OndrelNode* n : editor->GetRootPatch()->GetNodes())
            for (OndrelInput* input : n->GetInputs())
                wires += input->GetConnection() != nullptr;
        EXPECT_EQ(wires, c.wiresLoaded) << c.document;
    }

    // A clean load of a known document sets the notes that the refused load below must leave
    // alone.
    ASSERT_TRUE(Load(*editor, unknownBetweenKnown));
    // This combination of all three kinds of notes is used only for the notice text checked at the
    // end.
    const LoadOmissions both{"2", {{"Granulator", 1}}, 2, {"plugins"}};
    // The text is cut before its closing brace, so the parse fails and the load is refused.
    EXPECT_FALSE(Load(*editor, "{\"version\": 2"));
    expectNoted(*editor, {{}, {{"Granulator", 1}}, 2, {}}, "after a refused load");
    testing::internal::CaptureStdout();
    const std::string pasted = R"({"nodes": [)" + node("Nowhere", UUIDToString(NewUUID())) + "]}";
    // Paste and insertion of an unknown kind still print warnings, which are captured, but they
    // leave the editor's load notes as they were.
    editor->GetRootPatch()->PasteText(pasted, std::nullopt);
    const std::string inserted = R"({"patch": )" + pasted + "}";
    editor->InsertPatchAt(inserted.data(), inserted.size(), Vec2(0, 0));
    testing::internal::GetCapturedStdout();
    expectNoted(*editor, {{}, {{"Granulator", 1}}, 2, {}}, "after paste and insert");

    // An insertion tells its caller what it left out, as a load of the same document notes it.
    const std::string newer = R"({"version": 2.5, "plugins": 1, )" + unknownBetweenKnown.substr(1);
    // Insertion, unlike a load, wants the wires list of every patch.
    const std::string nested = inSubPatch.substr(0, inSubPatch.size() - 2) + R"(, "wires": []}})";
    for (const std::string* text : {&newer, &nested}) {
        testing::internal::CaptureStdout();
        const bool load = Load(*editor, *text);
        const LoadOmissions loaded = editor->GetLoadOmissions();
        LoadOmissions inserted;
        // The optional out parameter receives what the insertion left out. The editor's own notes
        // are not touched, as the line after next checks.
        const bool insert = editor->InsertPatchAt(text->data(), text->size(), Vec2(0, 0), &inserted);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(load && insert && loaded.Any()) << *text;
        expectSame(inserted, loaded, text->c_str());
        expectNoted(*editor, loaded, "after inserting");
    }

    // The notice puts its parts in order: the newer format, the unknown kinds with node counts,
    // the wires, then the unread keys.
    EXPECT_EQ(DescribeOmissions(both, "Drums.ondrel"),
              "\"Drums.ondrel\" holds more than this version of Ondrel can show. It was written by a newer "
              "version of Ondrel (format 2). Nodes of kinds this version lacks were left out: \"Granulator\" (1 "
              "node). 2 wires to or from them were left out. Entries this version does not read were left out: "
              "\"plugins\".");
    // With nothing noted there is no notice at all, not even the opening sentence.
    EXPECT_EQ(DescribeOmissions({}, "Drums.ondrel"), "");
}

// This build writes the integer 1. Any other number above it, in whatever form, and any
// "version" that is no number at all came from something newer; the notice quotes it as
// written when it reads as a version.
TEST_F(Documents, AVersionAboveOneOrNotANumberCountsAsNewer)
{
    struct Case {
        const char* version; // the member's JSON text, or null for none
        std::optional<std::string> noted;
        const char* sentence; // what the notice says of it
    };
    // An empty sentence marks a case in which the notice itself must be empty.
    const char* none = "";
    const char* unnamed = "It was written by a newer version of Ondrel.";
    // These rows set the rules. Numbers at or below one, negatives included, are not newer.
    // Numbers above one are quoted as written, so "2.0" and "1e30" keep their form. Strings are
    // noted without their quotes, even "1". Any other JSON value is noted as empty text, and the
    // notice then names no format.
    const Case cases[] = {
        {nullptr, std::nullopt, none},
        {"1", std::nullopt, none},
        {"1.0", std::nullopt, none},
        {"0.5", std::nullopt, none},
        {"-7", std::nullopt, none},
        {"2", "2", "It was written by a newer version of Ondrel (format 2)."},
        {"2.0", "2.0", "It was written by a newer version of Ondrel (format 2.0)."},
        {"2.5", "2.5", "It was written by a newer version of Ondrel (format 2.5)."},
        {"1.0001", "1.0001", "It was written by a newer version of Ondrel (format 1.0001)."},
        {"1e30", "1e30", "It was written by a newer version of Ondrel (format 1e30)."},
        {"18446744073709551615", "18446744073709551615",
         "It was written by a newer version of Ondrel (format 18446744073709551615)."},
        {R"("2")", "2", "It was written by a newer version of Ondrel (format 2)."},
        {R"("1")", "1", "It was written by a newer version of Ondrel (format 1)."},
        {R"("3.1 beta")", "3.1 beta", "It was written by a newer version of Ondrel (format 3.1 beta)."},
        {"true", "", unnamed},
        {"false", "", unnamed},
        {"null", "", unnamed},
        {"[2]", "", unnamed},
        {R"({"major": 2})", "", unnamed},
    };
    for (const Case& c : cases) {
        const std::string name = c.version ? c.version : "no version";
        // A null version builds "{}", so the member is absent rather than null.
        const std::string text = c.version ? std::string(R"({"version": )") + c.version + "}" : "{}";
        ASSERT_TRUE(Load(*editor, text)) << name;
        const LoadOmissions& noted = editor->GetLoadOmissions();
        EXPECT_EQ(noted.newerVersion, c.noted) << name;
        const std::string notice = DescribeOmissions(noted, "V.ondrel");
        // The first byte is tested because an empty sentence means no notice is expected.
        if (*c.sentence == '\0')
            EXPECT_EQ(notice, "") << name;
        else
            EXPECT_EQ(notice, std::string("\"V.ondrel\" holds more than this version of Ondrel can show. ") + c.sentence)
                << name;
    }
}

// A hostile document: a version string of a megabyte, names of hundreds of characters or
// of stray UTF-8 bytes, thousands of unknown kinds and keys. The load notes a few names,
// cut after 40 characters and never inside one, and the notice lists them and counts the rest.
TEST_F(Documents, TheNoticeOfAHostileDocumentCutsLongValuesAndLists)
{
    auto repeat = [](const std::string& piece, size_t times) {
        std::string text;
        for (size_t i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    auto withKinds = [](const std::vector<std::string>& kinds) {
        std::string nodes;
        for (const std::string& kind : kinds)
            nodes += std::string(nodes.empty() ? "" : ", ") + R"({"type": ")" + kind + R"(", "id": ")" +
                     UUIDToString(NewUUID()) + R"("})";
        return R"({"patch": {"nodes": [)" + nodes + "]}}";
    };
    auto withKeys = [](const std::vector<std::string>& keys) {
        std::string members;
        for (const std::string& key : keys)
            members += std::string(members.empty() ? "" : ", ") + "\"" + key + "\": 0";
        return "{" + members + "}";
    };
    // Names cycle over the distinct values. For example numbered("Kind", 2000, 1000) gives
    // Kind1000 to Kind1999, each twice.
    auto numbered = [](const char* prefix, size_t count, size_t distinct) {
        std::vector<std::string> names;
        for (size_t i = 0; i < count; ++i)
            names.push_back(prefix + std::to_string(1000 + i % distinct));
        return names;
    };
    // The cut is counted in characters, not bytes, so multi-byte characters show whether a cut can
    // land inside one.
    const std::string euro = "\u20ac", sharpS = "\u00df", ellipsis = "\u2026", replacement = "\ufffd";
    // The key of 100 two-byte characters goes first, so it is among the names kept and must appear
    // cut.
    std::vector<std::string> manyKeys = numbered("k", 99999, 99999);
    manyKeys.insert(manyKeys.begin(), repeat(sharpS, 100));
    std::vector<std::string> sixKeys = numbered("k", 5, 5);
    // A first key of exactly 40 characters reaches the limit without passing it, so the notice
    // shows it whole with no ellipsis.
    sixKeys.insert(sixKeys.begin(), repeat(sharpS, 40));

    struct Case {
        const char* name;
        std::string text;
        std::string sentence;
    };
    // Worked counts for these rows. The 2,000 nodes leave five kinds listed at 2 nodes each and
    // 2000 − 10 = 1990 counted. Six kinds leave one node of another kind, in the singular. The
    // 100,000 keys leave five listed and 99995 more.
    const Case cases[] = {
        {"a version string of a megabyte", R"({"version": ")" + repeat("9", 1 << 20) + "\"}",
         "It was written by a newer version of Ondrel (format " + repeat("9", 40) + ellipsis + ")."},
        {"a kind named in three-byte characters", withKinds({"a" + repeat(euro, 300)}),
         "Nodes of kinds this version lacks were left out: \"a" + repeat(euro, 39) + ellipsis + "\" (1 node)."},
        {"2,000 nodes of 1,000 unknown kinds", withKinds(numbered("Kind", 2000, 1000)),
         "Nodes of kinds this version lacks were left out: \"Kind1000\" (2 nodes), \"Kind1001\" (2 nodes), "
         "\"Kind1002\" (2 nodes), \"Kind1003\" (2 nodes), \"Kind1004\" (2 nodes) and 1990 nodes of other kinds."},
        {"six unknown kinds", withKinds(numbered("Kind", 6, 6)),
         "Nodes of kinds this version lacks were left out: \"Kind1000\" (1 node), \"Kind1001\" (1 node), "
         "\"Kind1002\" (1 node), \"Kind1003\" (1 node), \"Kind1004\" (1 node) and 1 node of another kind."},
        {"100,000 unknown keys, the first a long one", withKeys(manyKeys),
         "Entries this version does not read were left out: \"" + repeat(sharpS, 40) + ellipsis +
             "\", \"k1000\", \"k1001\", \"k1002\", \"k1003\" and 99995 more."},
        {"a key of a lead byte and a thousand continuation bytes", withKeys({"\xC3" + std::string(1000, '\x80')}),
         "Entries this version does not read were left out: \"\xC3\x80" + repeat(replacement, 39) + ellipsis +
             "\". " + replacedText},
        {"six unknown keys, the first of 40 characters", withKeys(sixKeys),
         "Entries this version does not read were left out: \"" + repeat(sharpS, 40) +
             "\", \"k1000\", \"k1001\", \"k1002\", \"k1003\" and 1 more."},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        ASSERT_TRUE(Load(*editor, c.text)) << c.name;
        testing::internal::GetCapturedStdout();
        const LoadOmissions& noted = editor->GetLoadOmissions();
        // However large the document, the load keeps at most 200 bytes of version text and five
        // names each of kinds and of keys.
        EXPECT_LE(noted.newerVersion.value_or("").size(), 200u) << c.name;
        EXPECT_LE(noted.unknownKinds.size(), 5u) << c.name;
        EXPECT_LE(noted.unknownKeys.size(), 5u) << c.name;
        EXPECT_EQ(DescribeOmissions(noted, "V.ondrel"),
                  "\"V.ondrel\" holds more than this version of Ondrel can show. " + c.sentence)
            << c.name;
    }
}

// A document whose text is not UTF-8 (a Latin-1 author, keys of stray continuation bytes
// and overlong forms, an escaped lone surrogate) loads with U+FFFD for each invalid
// sequence, and the load notes it: saving would not give the bytes back. Insertion notes
// it for its caller.
TEST_F(Documents, TextThatIsNotUtf8LoadsWithReplacementCharactersAndIsNoted)
{
    // The author holds a byte that cannot start a UTF-8 sequence. One key is three stray
    // continuation bytes, and another is an overlong form.
    const std::string text = "{\"version\": 1, \"author\": \"Z\xE9\", \"\x80\x80\x80\": 0, \"\xC0\xAF\": 1, "
                             "\"patch\": {\"nodes\": [], \"wires\": []}}";
    ASSERT_TRUE(Load(*editor, text));
    // The invalid byte is replaced by one U+FFFD in the value the editor holds.
    EXPECT_EQ(editor->GetAuthor(), "Z\ufffd");
    const LoadOmissions& noted = editor->GetLoadOmissions();
    EXPECT_TRUE(noted.replacedInvalidText);
    // Each maximal invalid sequence becomes its own U+FFFD: the three stray bytes give three, the
    // overlong pair two.
    EXPECT_EQ(noted.unknownKeys, (std::vector<std::string>{"\ufffd\ufffd\ufffd", "\ufffd\ufffd"}));
    EXPECT_EQ(DescribeOmissions(noted, "Plage.ondrel"),
              "\"Plage.ondrel\" holds more than this version of Ondrel can show. Entries this version does not read "
              "were left out: \"\ufffd\ufffd\ufffd\", \"\ufffd\ufffd\". " + replacedText);
    // The saved text holds the replacement character, so saving cannot give back the bytes that
    // were read.
    EXPECT_NE(Text(editor->Save()).find("\"Z\ufffd\""), std::string::npos);

    // Nothing else left out: the notice says only what happened to the text. An escaped
    // surrogate that is half of no pair is such text.
    ASSERT_TRUE(Load(*editor, R"({"version": 1, "author": "Z\ud800"})"));
    EXPECT_EQ(editor->GetAuthor(), "Z\ufffd");
    // When replaced text is the only thing noted, the notice takes a shorter single-sentence form
    // rather than the list form.
    EXPECT_EQ(DescribeOmissions(editor->GetLoadOmissions(), "Plage.ondrel"),
              "\"Plage.ondrel\" holds text that is not valid UTF-8: it was read with \ufffd in place of each invalid "
              "sequence.");

    // A load of valid text, including a proper escape, clears the previous notes.
    ASSERT_TRUE(Load(*editor, R"({"version": 1, "author": "Z\u00e9"})"));
    EXPECT_FALSE(editor->GetLoadOmissions().Any());
    const std::string insert = "{\"patch\": {\"nodes\": [], \"wires\": []}, \"\xFF\": 0}";
    LoadOmissions inserted;
    // The insertion reports the replaced key to its caller, and the next line shows that the
    // editor's notes stay clear.
    ASSERT_TRUE(editor->InsertPatchAt(insert.data(), insert.size(), Vec2(0, 0), &inserted));
    EXPECT_TRUE(inserted.replacedInvalidText);
    EXPECT_FALSE(editor->GetLoadOmissions().Any());
}

// The console's warnings of what a hostile document holds, from a load, an insertion or a
// paste: the first twenty lines of each kind, each value cut to forty characters with
// whatever a terminal would act on written out, then one line that counts the rest of that
// kind. However large the document, the output stays small.
TEST_F(Documents, ConsoleWarningsOfADocumentAreBoundedPerKindAndEscaped)
{
    const std::string ellipsis = "\u2026";
    auto repeat = [](const std::string& text, size_t count) {
        std::string out;
        for (size_t i = 0; i < count; ++i)
            out += text;
        return out;
    };
    auto node = [](const std::string& type, const std::string& id, const std::string& more = "") {
        return R"({"type": ")" + type + R"(", "id": ")" + id + "\"" + more + "}";
    };
    auto join = [](const std::vector<std::string>& items) {
        std::string list;
        for (const std::string& item : items)
            list += (list.empty() ? "" : ", ") + item;
        return list;
    };
    auto patchOf = [&](const std::vector<std::string>& nodes, const std::vector<std::string>& wires = {}) {
        return R"({"nodes": [)" + join(nodes) + R"(], "wires": [)" + join(wires) + "]}";
    };
    auto ofKinds = [&](const std::vector<std::string>& kinds) {
        std::vector<std::string> nodes;
        for (const std::string& kind : kinds)
            nodes.push_back(node(kind, UUIDToString(NewUUID())));
        return nodes;
    };
    auto numbered = [](const std::string& suffix, size_t count) {
        std::vector<std::string> names;
        for (size_t i = 0; i < count; ++i)
            names.push_back(std::to_string(1000 + i) + suffix);
        return names;
    };
    // The count line repeats the warning's format, with its % placeholders, so one kind of warning
    // is told from another.
    auto countLine = [](size_t more, const std::string& format) {
        return "Warning: " + std::to_string(more) + " more lines like \"" + format + "\" not shown\n";
    };
    const std::string k = UUIDToString(NewUUID()), a = UUIDToString(NewUUID());
    const std::vector<std::string> knobAndAdd = {node("TestKnob", k), node("TestAdd", a)};
    // Wires from the knob to the adder whose output index is this JSON value.
    auto wiresWithOutput = [&](const std::string& output, size_t count) {
        const std::string wire = R"({"from": ")" + k + R"(", "output": )" + output + R"(, "to": ")" + a +
                                 R"(", "input": 0})";
        return std::vector<std::string>(count, wire);
    };
    auto withWires = [&](const std::vector<std::string>& wires) { return patchOf(knobAndAdd, wires); };
    // Each % stands for a value in the printed line. The final check below matches lines by the
    // text around the placeholders.
    const std::string badIndex = "Warning: bad output index: %. (% outputs)", unknown = "Warning: unknown node %";
    // Each name is the four digits of numbered plus 36 x's, exactly 40 characters, then the
    // ellipsis that marks the cut of the longer real names.
    std::string long3000;
    for (const std::string& name : numbered(std::string(36, 'x'), 20))
        long3000 += "Warning: unknown node " + name + ellipsis + "\n";
    struct Case {
        const char* name;
        std::string patch;
        std::string printed;
        // Insertion and paste give every node a new id, and refuse a node without one.
        bool loadOnly = false;
    };
    // Worked counts for these rows. Of 2,000 nodes under one id, 1,999 are duplicates, so 20 are
    // shown and 1979 counted. The array index is cut at 40 characters: "[", nineteen "0,", then
    // "0". The typeless node's id is cut at 40 characters before escaping, six control and text
    // characters plus 34 y's.
    const Case cases[] = {
        {"2,000 nodes under one id", patchOf(std::vector<std::string>(2000, node("TestOne", a))),
         repeat("Warning: node " + a + " already exists\n", 20) + countLine(1979, "Warning: node % already exists"),
         true},
        {"2,000 wires whose output index is a text of 5,000 characters",
         withWires(wiresWithOutput("\"" + std::string(5000, '9') + "\"", 2000)),
         repeat("Warning: bad output index: \"" + std::string(39, '9') + ellipsis + ". (1 outputs)\n", 20) +
             countLine(1980, badIndex)},
        {"output indexes of a huge number and of an array of 1,000 numbers",
         withWires({wiresWithOutput("1e308", 1)[0], wiresWithOutput("[" + repeat("0, ", 999) + "0]", 1)[0]}),
         "Warning: bad output index: 1e308. (1 outputs)\n"
         "Warning: bad output index: [" + repeat("0,", 19) + "0" + ellipsis + ". (1 outputs)\n"},
        {"a kind named in 5,000 characters", patchOf(ofKinds({"K" + std::string(4999, 'x')})),
         "Warning: unknown node K" + std::string(39, 'x') + ellipsis + "\n"},
        {"an escape sequence and a bell", patchOf(ofKinds({R"(Red\u001b[31mAlert\u0007)", R"(Red\u001b[31mAlert\u0007)"})),
         repeat(R"(Warning: unknown node Red\x1b[31mAlert\x07)" "\n", 2)},
        {"C1 controls, DEL and bytes that are no UTF-8",
         patchOf(ofKinds({"a\u009b2J\x7f", "b\xff\xc0\x9b", "c\xe0\x80\x9b\xed\xa0\x80", "d\u00e9\u20ac\U0001F3B5"})),
         // The reader has made the invalid bytes U+FFFD, one for each maximal invalid sequence.
         R"(Warning: unknown node a\u009b2J\x7f)" "\n"
         "Warning: unknown node b\ufffd\ufffd\ufffd\n"
         "Warning: unknown node c\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\n"
         "Warning: unknown node d\u00e9\u20ac\U0001F3B5\n"},
        {"3,000 kinds of 5,000-character names", patchOf(ofKinds(numbered(std::string(4996, 'x'), 3000))),
         long3000 + countLine(2980, unknown)},
        {"a node without a type whose id sets a terminal's title",
         patchOf({R"({"id": "\u001b]0;x\u0007)" + std::string(5000, 'y') + "\"}"}),
         R"(Node \x1b]0;x\x07)" + std::string(34, 'y') + ellipsis + " is missing type\n", true},
    };
    for (const Case& c : cases) {
        const std::string document = R"({"patch": )" + c.patch + "}";
        // The same patch is read three ways. Load and insertion take the whole document, and paste
        // takes only the patch object.
        const std::pair<const char*, std::function<void()>> ways[] = {
            {"load", [&] { ASSERT_TRUE(Load(*editor, document)); }},
            {"insertion", [&] { ASSERT_TRUE(editor->InsertPatchAt(document.data(), document.size(), Vec2(0, 0))); }},
            {"paste", [&] { ASSERT_TRUE(editor->GetRootPatch()->PasteText(c.patch, std::nullopt)); }},
        };
        for (const auto& [way, read] : ways) {
            // Insertion and paste are skipped for load-only cases.
            if (c.loadOnly && way != std::string("load"))
                continue;
            testing::internal::CaptureStdout();
            read();
            // The printed text must match exactly for every way, so each way escapes, cuts and
            // counts alike.
            EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.name << ", " << way;
        }
    }

    // 20,000 of each kind in one document of megabytes: each kind's twenty lines and its count.
    const size_t many = 20000;
    // Both known nodes come first, so the 20,000 wires have a real source and target and each
    // fails only on its output index.
    std::vector<std::string> nodes = knobAndAdd;
    // Four kinds of bad node are added in turn: duplicates of one id, unknown kinds, non-objects,
    // and nodes without an id.
    for (const std::vector<std::string>& more :
         {std::vector<std::string>(many, node("TestOne", a)), ofKinds(numbered("Kind", many)),
          std::vector<std::string>(many, "7"), std::vector<std::string>(many, R"({"type": "TestOne"})")})
        nodes.insert(nodes.end(), more.begin(), more.end());
    const std::string document =
        R"({"patch": )" + patchOf(nodes, wiresWithOutput("\"" + std::string(100, '9') + "\"", many)) + "}";
    // The check makes sure the document really is megabytes, so the output bound below means
    // something.
    ASSERT_GT(document.size(), 4'000'000u);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Load(*editor, document));
    const std::string printed = testing::internal::GetCapturedStdout();
    // Five kinds of twenty lines plus their count lines must stay under 12,000 bytes, whatever the
    // input size.
    EXPECT_LT(printed.size(), 12'000u);
    for (const char* format : {"Warning: node % already exists", unknown.c_str(), "Warning: node is not an object",
                               "Node is missing ID", badIndex.c_str()}) {
        SCOPED_TRACE(format);
        // Lines of this format: its text before the first "%" and after the last.
        const std::string text = format;
        // head and tail are the text around the placeholders. A format without % has no
        // placeholder and is matched whole in the loop below.
        const std::string head = text.substr(0, text.find('%')), tail = text.substr(text.rfind('%') + 1);
        size_t lines = 0;
        std::istringstream in(printed);
        for (std::string line; std::getline(in, line);)
            lines += text.find('%') == std::string::npos
                         ? line == text
                         : line.size() > head.size() + tail.size() && line.starts_with(head) && line.ends_with(tail);
        EXPECT_EQ(lines, 20u);
        // The count line must report 20,000 − 20 = 19,980 more lines of that format.
        EXPECT_NE(printed.find(countLine(many - 20, format)), std::string::npos);
    }
}

TEST_F(Documents, MalformedDocumentsAreRefusedWholeOrLoadWithoutTheBadItem)
{
    Build();
    // The document as it stands before any bad load, compared against after each refusal.
    std::string open = Text(editor->Save());
    const std::string k = UUIDToString(knob->GetID()), a = UUIDToString(add->GetID());
    auto node = [](const std::string& type, const std::string& id) {
        return R"({"type": ")" + type + R"(", "id": ")" + id + R"("})";
    };
    const std::string two = node("TestKnob", k) + ", " + node("TestAdd", a);

    // Refused: the open document stays exactly as it was.
    for (std::string bad : {std::string(""), std::string("{\"patch\": "), std::string("[1, 2]"),
                            std::string("\"text\""), std::string("{} trailing"), std::string("{\"a\": 1e999}")}) {
        EXPECT_FALSE(Load(*editor, bad)) << bad;
        EXPECT_EQ(Text(editor->Save()), open) << bad;
    }

    struct Case {
        const char* damage;
        std::string text;
        size_t nodes; // loaded into a fresh editor
        size_t wires;
    };
    // A bad node is skipped while its siblings load. A wire whose source was skipped is dropped.
    // With a duplicate id the first node is kept. The good wire goes to the adder's second input,
    // so the adder has at least two.
    const Case cases[] = {
        {"nodes not an array", R"({"patch": {"nodes": {"a": 1}}})", 0, 0},
        {"node not an object", R"({"patch": {"nodes": [7, )" + two + "]}}", 2, 0},
        {"node without id", R"({"patch": {"nodes": [{"type": "TestAdd"}, )" + two + "]}}", 2, 0},
        {"node without type", R"({"patch": {"nodes": [{"id": ")" + UUIDToString(NewUUID()) + R"("}]}})", 0, 0},
        {"id not a UUID", R"({"patch": {"nodes": [)" + node("TestAdd", "not-an-id") + "]}}", 0, 0},
        {"type not a string", R"({"patch": {"nodes": [{"type": 3, "id": ")" + k + R"("}]}})", 0, 0},
        {"unknown kind", R"({"patch": {"nodes": [)" + node("Nowhere", k) + ", " + node("TestAdd", a) +
                             R"(], "wires": [{"from": ")" + k + R"(", "output": 0, "to": ")" + a + R"(", "input": 0}]}})",
         1, 0},
        {"duplicate id", R"({"patch": {"nodes": [)" + node("TestAdd", a) + ", " + node("TestKnob", a) + "]}}", 1, 0},
        {"wire not an object", R"({"patch": {"nodes": [)" + two + R"(], "wires": [1, "x", null]}})", 2, 0},
        {"wire without from",
         R"({"patch": {"nodes": [)" + two + R"(], "wires": [{"output": 0, "to": ")" + a + R"(", "input": 0}]}})", 2, 0},
        {"output index out of range",
         R"({"patch": {"nodes": [)" + two + R"(], "wires": [{"from": ")" + k + R"(", "output": 5, "to": ")" + a +
             R"(", "input": 0}]}})",
         2, 0},
        {"input index negative",
         R"({"patch": {"nodes": [)" + two + R"(], "wires": [{"from": ")" + k + R"(", "output": 0, "to": ")" + a +
             R"(", "input": -1}]}})",
         2, 0},
        {"index of the wrong type",
         R"({"patch": {"nodes": [)" + two + R"(], "wires": [{"from": ")" + k + R"(", "output": "0", "to": ")" + a +
             R"(", "input": 0.5}]}})",
         2, 0},
        {"good wire", R"({"patch": {"nodes": [)" + two + R"(], "wires": [{"from": ")" + k + R"(", "output": 0, "to": ")" +
                          a + R"(", "input": 1}]}})",
         2, 1},
        {"absurd numbers", R"({"patch": {"zoom": -1e308, "pan": {"x": 1e308, "y": "up"}, "nodes": [{"type": "TestKnob", "id": ")" +
                               k + R"(", "position": {"x": 3.4e38, "y": -3.4e38}, "knob": {"value": 1e300, "min": -1e308}}]}})",
         1, 0},
        {"history of the wrong types",
         R"({"patch": {"nodes": [)" + two + R"(]}, "history": {"states": 5, "current": 1}, "undoStack": []})", 2, 0},
        {"broken history", R"({"patch": {"nodes": [)" + two + R"(]}, "history": {"states": [{"id": "x"}, {"id": ")" + k +
                               R"(", "parent": ")" + k + R"(", "undo": {"type": "RemoveNode"}}], "current": ")" + a +
                               R"("}, "undoStack": {"stack": [")" + k + R"("], "current": 9}})",
         2, 0},
    };
    for (const Case& c : cases) {
        // A fresh editor per case keeps one case's nodes from meeting the next.
        auto fresh = MakeEditor();
        ASSERT_TRUE(Load(*fresh, c.text)) << c.damage;
        OndrelPatch* root = fresh->GetRootPatch();
        EXPECT_EQ(root->GetNodes().size(), c.nodes) << c.damage;
        size_t wires = 0;
        for (OndrelNode* n : root->GetNodes())
            for (OndrelInput* input : n->GetInputs())
                wires += input->GetConnection() != nullptr;
        EXPECT_EQ(wires, c.wires) << c.damage;
        float zoom = root->GetZoom();
        // Whatever zoom the text held, the loaded patch ends up with a finite, positive zoom.
        EXPECT_TRUE(std::isfinite(zoom) && zoom > 0) << c.damage;
        // Whatever was loaded can be saved again and walks its history without harm.
        std::string again = Text(fresh->Save());
        EXPECT_FALSE(again.empty()) << c.damage;
        fresh->Undo();
        fresh->Redo();
        fresh->Update();
    }
}

TEST_F(Documents, AFailedWriteIsNeverMistakenForADocument)
{
    // Creation succeeds, but the NaN in the node's archive makes the write fail, so Save returns
    // no value rather than broken text.
    EXPECT_NE(editor->CreateNode("TestNotANumber", Vec2(0, 0)), nullptr);
    EXPECT_FALSE(editor->Save().has_value());
    // Non-finite values are kept out of the model where they enter it.
    editor->SetZoom(std::numeric_limits<float>::quiet_NaN());
    editor->SetPan(Vec2(std::numeric_limits<float>::infinity(), 0));
    EXPECT_EQ(editor->GetZoom(), 1);
    EXPECT_EQ(editor->GetPan(), Vec2(0, 0));
}

TEST_F(Documents, InsertAndPasteTakeOnlyWellFormedPatchText)
{
    Build();
    std::string saved = Text(editor->Save());
    size_t count = patch->GetNodes().size();
    // The lengths passed match the literals exactly, and an object without a patch, a patch that
    // is not an object, and cut-off text are each refused.
    EXPECT_FALSE(editor->InsertPatchAt("{}", 2, Vec2(0, 0)));
    EXPECT_FALSE(editor->InsertPatchAt("{\"patch\": 3}", 12, Vec2(0, 0)));
    EXPECT_FALSE(editor->InsertPatchAt("{\"pat", 5, Vec2(0, 0)));
    EXPECT_EQ(patch->GetNodes().size(), count);
    // The document inserted into itself: new ids, one undo step.
    size_t index = editor->GetUndoStack().GetIndex();
    // Inserting the saved document into itself adds a second set of nodes, so the count doubles.
    EXPECT_TRUE(editor->InsertPatchAt(saved.data(), saved.size(), Vec2(256, 256)));
    EXPECT_EQ(patch->GetNodes().size(), 2 * count);
    EXPECT_EQ(editor->GetUndoStack().GetIndex(), index + 1);
    editor->Undo();
    EXPECT_EQ(patch->GetNodes().size(), count);

    // ClipboardText is a reference to text shared by editors, so what is set here is what Paste
    // reads.
    OndrelEditor::ClipboardText() = "{\"nodes\": [1], \"wires\": {}}";
    editor->Paste();
    // The non-object node is skipped and the wires that are not a list add nothing, so the count
    // is unchanged.
    EXPECT_EQ(patch->GetNodes().size(), count);
}

namespace {

// A count of zero or less gives empty text.
std::string Repeat(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

} // namespace

// Text nested 100,000 deep (200 KB) would overflow the stack of a recursive parse or
// of the walks that copy and write a record's values later: it is refused whole.
TEST_F(Documents, DeepTextIsRefusedByLoadInsertAndPaste)
{
    Build();
    const std::string open = Text(editor->Save());
    const int deep = 100000;
    // 100,000 brackets deep, far past the nesting limit, so the parse must stop at the limit.
    const std::string document = "{\"patch\": " + Repeat("[", deep) + Repeat("]", deep) + "}";

    // Stderr is captured so the parser's error line can be compared exactly.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Load(*editor, document));
    // The bracket that opens one level too many: the object is the first level.
    const size_t offset = document.find('[') + size_t(MaxJsonDepth) - 1;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nError(offset " + std::to_string(offset) + "): Nesting deeper than 256 levels.\n");
    EXPECT_EQ(Text(editor->Save()), open);

    // Insertion is refused on the same depth, and paste of a clipboard as deep adds nothing.
    EXPECT_FALSE(editor->InsertPatchAt(document.data(), document.size(), Vec2(0, 0)));
    OndrelEditor::ClipboardText() = "{\"nodes\": " + Repeat("[", deep) + Repeat("]", deep) + ", \"wires\": []}";
    editor->Paste();
    // The clipboard is cleared so the deep text stays out of later pastes.
    OndrelEditor::ClipboardText().clear();
    EXPECT_EQ(Text(editor->Save()), open);
    EXPECT_EQ(patch->GetNodes().size(), 2u);
}

// A record's values are kept as they were read and written again; at the deepest nesting
// a document may hold, the saved text stays of the read text's order (an indent of four
// blanks per level on every line would make 2 KB into 260 KB).
TEST_F(Documents, ADocumentAtTheNestingLimitLoadsAndSavesToItsOwnOrderOfSize)
{
    // Levels 1 to 5 lead to the record's "state"; its value fills the rest.
    const int inner = MaxJsonDepth - 5;
    // The state value is inner levels deep, inner − 1 wrapping objects around an empty one. Added
    // to the five levels above it, the document reaches exactly MaxJsonDepth.
    const std::string state = Repeat("{\"a\": ", inner - 1) + "{}" + Repeat("}", inner - 1);
    // Fixed ids let the same text name the node, the two states and the undo stack entries.
    const std::string one = "00000000-0000-0000-0000-000000000001", two = "00000000-0000-0000-0000-000000000002";
    // State one is the parent of the current state two, and the undo stack stands at index 1, so
    // one undo step leads back to state one.
    const std::string text = R"({"patch": {"nodes": [{"type": "TestOne", "id": ")" + one +
                             R"("}]}, "history": {"states": [{"id": ")" + one + R"(", "parent": ")" + two +
                             R"(", "undo": {"type": "SetNodeState", "node": ")" + one + R"(", "state": )" + state +
                             R"(}}, {"id": ")" + two + R"("}], "current": ")" + two + R"("}, )" +
                             R"("undoStack": {"stack": [")" + one + R"(", ")" + two + R"("], "current": 1}})";
    ASSERT_TRUE(Load(*editor, text));
    std::string saved = Text(editor->Save());
    // The state value is written back as an object, not dropped or flattened.
    EXPECT_NE(saved.find("\"state\": {"), std::string::npos);
    EXPECT_LT(saved.size(), 5 * text.size());
    // The saved text loads again with its undo step intact.
    EXPECT_TRUE(Load(*editor, saved));
    EXPECT_TRUE(editor->CanUndo());

    // One level more is refused.
    const std::string deeper = text.substr(0, text.find("{}")) + "{\"a\": {}}" + text.substr(text.find("{}") + 2);
    EXPECT_FALSE(Load(*editor, deeper));
}

// The console says what happened, quoting the value as the document held it.
TEST_F(Documents, WarningsNameWhatHappenedWithTheValueAsWritten)
{
    Build();
    const std::string k = UUIDToString(knob->GetID()), a = UUIDToString(add->GetID());
    auto wire = [&](const std::string& output) {
        return R"({"patch": {"nodes": [{"type": "TestKnob", "id": ")" + k + R"("}, {"type": "TestAdd", "id": ")" + a +
               R"("}], "wires": [{"from": ")" + k + R"(", "output": )" + output + R"(, "to": ")" + a +
               R"(", "input": 0}]}})";
    };
    struct Case { std::string output, message; };
    // Each bad index is quoted as written, so strings keep their quotes and numbers their original
    // form.
    const Case cases[] = {
        {"5", "Warning: bad output index: 5. (1 outputs)\n"},
        {"\"0\"", "Warning: bad output index: \"0\". (1 outputs)\n"},
        {"0.5", "Warning: bad output index: 0.5. (1 outputs)\n"},
        {"-1", "Warning: bad output index: -1. (1 outputs)\n"},
        {"4294967296", "Warning: bad output index: 4294967296. (1 outputs)\n"},
    };
    for (const Case& c : cases) {
        // A fresh editor per case keeps the output to the one warning that case prints.
        auto fresh = MakeEditor();
        testing::internal::CaptureStdout();
        EXPECT_TRUE(Load(*fresh, wire(c.output)));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.output;
    }

    // A taken id is not an unknown kind.
    testing::internal::CaptureStdout();
    // Creating a node under a taken id returns null and prints "already exists", not "unknown
    // node".
    EXPECT_EQ(patch->CreateNode("TestAdd", knob->GetID()), nullptr);
    EXPECT_EQ(patch->CreateNode("Nowhere", NewUUID()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning: node " + k + " already exists\nWarning: unknown node Nowhere\n");
}

// Huge numbers from outside stay out of the model or stay finite in it; pasted text
// brings nodes and wires, never the target's id, pan or zoom.
TEST_F(Documents, HugeNumbersStayFiniteAndPasteTakesNodesAndWiresOnly)
{
    auto finite = [](Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); };
    // Both x values fit in a float, but they sit near its upper end.
    const std::string two = R"({"patch": {"nodes": [{"type": "TestOne", "id": ")" + UUIDToString(NewUUID()) +
                            R"(", "position": {"x": 3.0e38, "y": 0}}, {"type": "TestOne", "id": ")" +
                            UUIDToString(NewUUID()) + R"(", "position": {"x": 3.2e38, "y": 0}}], "wires": []}})";
    // The two x values differ by 2e37, so centring puts the first at −1e37. An offset of 256 is
    // far below float precision at that size.
    ASSERT_TRUE(editor->InsertPatchAt(two.data(), two.size(), Vec2(256, 256)));
    ASSERT_EQ(patch->GetNodes().size(), 2u);
    for (OndrelNode* node : patch->GetNodes())
        EXPECT_TRUE(finite(node->GetPosition())) << node->GetPosition();
    // Centred on the point: 1e37 apart, either side of 0.
    EXPECT_FLOAT_EQ(patch->GetNodes()[0]->GetPosition().x, -1.0e37f);

    // Out of float range in a document: ignored with a warning, read as 0.
    testing::internal::CaptureStdout();
    // 1e300, 1e39 and 1e40 are beyond float range and are ignored with a warning. The knob's ends
    // of 3e38 are in range and are kept.
    const std::string far = R"({"patch": {"zoom": 1e300, "pan": {"x": 1e39, "y": 2}, "nodes": [{"type": "TestKnob", "id": ")" +
                            UUIDToString(NewUUID()) + R"(", "knob": {"min": 3e38, "max": 3e38, "value": 1e40}}]}})";
    ASSERT_TRUE(Load(*editor, far));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning: ignored a malformed \"x\"\n"
                                                      "Warning: ignored a malformed \"zoom\"\n"
                                                      "Warning: ignored a malformed \"value\"\n");
    // The ignored pan x reads as 0 while y keeps its 2, and the ignored zoom stays 1.
    EXPECT_EQ(editor->GetPan(), Vec2(0, 2));
    EXPECT_EQ(editor->GetZoom(), 1);

    // A knob whose ends sit at the float limit, dragged far past them, stays on them.
    ASSERT_FALSE(editor->GetRootPatch()->IsEmpty());
    auto* knobNode = dynamic_cast<KnobNode*>(editor->GetRootPatch()->GetNodes()[0]);
    ASSERT_NE(knobNode, nullptr);
    // The knob's centre in patch space, where the press must land to grab it.
    Vec2 centre = knobNode->GetPosition() + knobNode->knob.GetPosition();
    auto mouse = [&](const char* type, Vec2 p) {
        Event event;
        event.type = type;
        event.position = p + Vec2(256, 256);
        editor->ProcessEvent(event);
    };
    mouse(EventType::MouseDown, centre);
    mouse(EventType::MouseDrag, centre + Vec2(-4000, -4000));
    mouse(EventType::MouseUp, centre + Vec2(-4000, -4000));
    // Both ends of the knob are 3e38, so a drag far past them leaves the stored value on that end.
    EXPECT_EQ(knobNode->knob.GetStoredValue(), 3e38f);

    // Paste: the target keeps its id, pan and zoom, and the copies come with new ids.
    OndrelPatch* root = editor->GetRootPatch();
    const UUID id = root->GetID();
    const size_t before = root->GetNodes().size();
    OndrelEditor::ClipboardText() = R"({"id": ")" + UUIDToString(NewUUID()) +
                                    R"(", "pan": {"x": 50, "y": 60}, "zoom": 3, "nodes": [{"type": "TestOne", "id": ")" +
                                    UUIDToString(NewUUID()) + R"("}], "wires": []})";
    editor->Paste();
    OndrelEditor::ClipboardText().clear();
    EXPECT_EQ(root->GetID(), id);
    // After the paste the target keeps the pan of (0, 2) from the earlier load and the zoom of 1,
    // not the clipboard's values.
    EXPECT_EQ(root->GetPan(), Vec2(0, 2));
    EXPECT_EQ(root->GetZoom(), 1);
    EXPECT_EQ(root->GetNodes().size(), before + 1);
    // The pasted node is one undo step, and undo takes it back out.
    editor->Undo();
    EXPECT_EQ(root->GetNodes().size(), before);
}

// A document chooses its identifiers. Ones that all share a bucket under an unkeyed hash
// load with about one comparison for each lookup, as random ones do.
TEST_F(Documents, IdentifiersChosenToCollideCostWhatRandomOnesCost)
{
    constexpr size_t nodeCount = 500, steps = 2000;
    std::vector<OndrelNode*> nodes;
    {
        // Nodes are made while recording is off, so the history holds only the moves committed
        // below.
        StateManager::NoRecording building(editor->GetStateManager());
        for (size_t i = 0; i < nodeCount; ++i)
            nodes.push_back(Make("TestAdd", Vec2(float(i) * 100, 0)));
    }
    // Each of the 2,000 commits moves one node, cycling over the 500, so every commit adds a
    // history state.
    for (size_t i = 0; i < steps; ++i) {
        OndrelNode* node = nodes[i % nodeCount];
        node->SetPosition(node->GetPosition() + Vec2(1, 1));
        editor->Commit();
    }
    // value() throws if the save failed, which ends the test there.
    const std::vector<char> random = editor->Save().value();
    // The same document with its identifiers rewritten. The check at the end confirms they share a
    // bucket under the unkeyed hash.
    const std::vector<char> colliding = WithCollidingIDs(random);

    for (const auto& [name, text] : {std::pair{"random", &random}, std::pair{"colliding", &colliding}}) {
        auto loaded = MakeEditor();
        ASSERT_TRUE(loaded->Load(text->data(), text->size())) << name;
        const std::vector<OndrelNode*> read = loaded->GetRootPatch()->GetNodes();
        ASSERT_EQ(read.size(), nodeCount) << name;
        // About two comparisons per node on average is allowed for looking up every node, as with
        // random ids.
        EXPECT_LE(loaded->ComparisonsToFindEachNode(), 2 * nodeCount) << name;
        StateManager& history = loaded->GetStateManager();
        EXPECT_GT(history.GetRegistrySize(), steps) << name;
        EXPECT_LE(history.ComparisonsToFindEachState(), 2 * history.GetRegistrySize()) << name;
        // The undo stack holds the starting state plus one state per commit: 2,000 + 1.
        EXPECT_EQ(loaded->GetUndoStack().GetStates().size(), steps + 1) << name;
        if (text == &colliding) {
            // The first and last nodes and the current state all hash like the second node, so the
            // colliding document really sends them to one bucket.
            for (const UUID& id : {read.front()->GetID(), read.back()->GetID(), history.GetCurrentState()->id})
                EXPECT_EQ(UnkeyedUUIDHash(id), UnkeyedUUIDHash(read[1]->GetID()));
        }
    }
}
