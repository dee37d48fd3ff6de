// The note: its text and width, the width handle's drag as one undo step, its archive,
// widths that leave no room for a line, and its look on a sub-patch's face.

#include "NodeFixture.h"
#include "ondrel/nodes/OndrelPatchNode.h"
#include "RecordingContext.h"
#include "ondrel/nodes/OndrelTextNode.h"

#include <rapidjson/document.h>

#include <cmath>
#include <limits>

namespace {

// Fixture for a single note on a 512 by 512 editor, with a recording context that gets the draw
// calls, so that text sizes and drawn lines can be checked without a real renderer.
struct TextNode : NodeFixture {
    RecordingContext vg;

    TextNode() { editor->SetSize(512, 512); }

    OndrelTextNode* MakeNote()
    {
        auto* note = Make<OndrelTextNode>("Text");
        // Committing here makes the creation its own undo step, so later undos in a test stop at
        // the drags or the edit and do not reach the creation.
        editor->Commit();
        return note;
    }
    // Lays the text out and places the handle around it, as a frame does.
    void Frame(OndrelTextNode* note)
    {
        vg.Begin();
        note->DrawUnderlay(vg);
        vg.EndFrame();
        note->Animate();
    }
    // Gives the handle's grab point in patch coordinates: the note's position plus the widget's
    // offset, at the widget's right edge and half its height.
    Vec2 Handle(OndrelTextNode* note)
    {
        OndrelTextResizeWidget& resize = note->GetResizeWidget();
        return note->GetPosition() + resize.GetPosition() + Vec2(resize.GetWidth(), resize.GetHeight() / 2);
    }
    void DragHandle(OndrelTextNode* note, std::vector<float> moves)
    {
        // The handle only has a place after a layout, so a frame comes before its position is
        // read.
        Frame(note);
        Vec2 start = Handle(note);
        Pointer(EventType::MouseDown, start);
        for (float dx : moves)
            Pointer(EventType::MouseDrag, start + Vec2(dx, 3));
        // The release happens at the last move, so the final width follows only the last entry
        // (moves must not be empty), and the y offset of 3 shows that vertical motion does not
        // change the width.
        Pointer(EventType::MouseUp, start + Vec2(moves.back(), 3));
    }
    // Turns one archived key into text for comparison: "absent" if the key is missing, the string
    // itself, a double through std::to_string (256 gives "256.000000"), or "?" for any other type,
    // such as an integer.
    static std::string Archived(OndrelNode* node, const char* key)
    {
        rapidjson::Document doc;
        rapidjson::Value archive(rapidjson::kObjectType);
        node->Archive(archive, doc.GetAllocator());
        if (!archive.HasMember(key))
            return "absent";
        const rapidjson::Value& value = archive[key];
        return value.IsString() ? value.GetString() : value.IsDouble() ? std::to_string(value.GetDouble()) : "?";
    }
};

} // namespace

TEST_F(TextNode, ANewNoteReadsTextIs256WideAndCannotBeHitBeforeItsFirstLayout)
{
    auto* note = MakeNote();
    EXPECT_EQ(Archived(note, "text"), "text");
    EXPECT_EQ(Archived(note, "width"), std::to_string(256.0));
    // The wrap width is the box width less a margin of 10 on each side: 256 - 2 * 10 = 236.
    EXPECT_EQ(note->GetTextWidget().GetWrapWidth(), 236);
    EXPECT_EQ(note->GetTextWidget().GetFont(), "text");
    EXPECT_EQ(note->GetTextWidget().GetColour(), Vec3(1, 1, 1));
    EXPECT_EQ(note->GetMenu().back(), "Edit");
    EXPECT_EQ(note->GetShape(), 2);

    EXPECT_TRUE(note->GetBounds().IsEmpty());
    // With empty bounds, even a point that later falls inside the note, such as (2, 0), is not
    // hit.
    EXPECT_FALSE(note->Contains(Vec2(2, 0)));
    Frame(note);
    // "text": 24 wide, centred on the origin, with a margin of 10.
    Box bounds = note->GetBounds();
    EXPECT_EQ(bounds.min.x, -10);
    EXPECT_EQ(bounds.max.x, 34);
    EXPECT_NEAR(bounds.max.y, 16, 1e-4);
    // x = 30 is past the 24 units of text but inside the right margin, which ends at 34.
    EXPECT_TRUE(note->Contains(Vec2(30, 0)));

    // The handle only while selected.
    EXPECT_EQ(note->GetWidgets().size(), 1u);
    patch->Select(note);
    EXPECT_EQ(note->GetWidgets().size(), 2u);
}

TEST_F(TextNode, EachResizeDragIsOneUndoStepAndEndsAtLeast40Wide)
{
    auto* note = MakeNote();
    patch->Select(note);
    // Only the last move counts: 256 + 100 = 356, and the wrap width becomes 356 - 20 = 336.
    DragHandle(note, {50, 100});
    EXPECT_EQ(note->GetBoxWidth(), 356);
    EXPECT_EQ(note->GetTextWidget().GetWrapWidth(), 336);
    EXPECT_EQ(note->GetResizeWidget().GetStartState(), nullptr); // let go with the button

    // 356 - 400 = -44, which is raised to the floor of 40, leaving a wrap width of 40 - 20 = 20.
    DragHandle(note, {-100, -400});
    EXPECT_EQ(note->GetBoxWidth(), 40);
    EXPECT_EQ(note->GetTextWidget().GetWrapWidth(), 20);

    // Two undos go back through the two drags one at a time, and a redo brings back the first
    // drag.
    editor->Undo();
    EXPECT_EQ(note->GetBoxWidth(), 356);
    editor->Undo();
    EXPECT_EQ(note->GetBoxWidth(), 256);
    EXPECT_EQ(note->GetTextWidget().GetWrapWidth(), 236);
    editor->Redo();
    EXPECT_EQ(note->GetBoxWidth(), 356);

    // A press on the text, away from the handle, moves the note instead.
    Frame(note);
    Vec2 away(2, 0);
    Pointer(EventType::MouseDown, away);
    Pointer(EventType::MouseDrag, away + Vec2(5, 0));
    Pointer(EventType::MouseUp, away + Vec2(5, 0));
    EXPECT_EQ(note->GetBoxWidth(), 356);
    EXPECT_EQ(note->GetPosition(), Vec2(5, 0));
}

TEST_F(TextNode, EditSetsTheTextAndUndoBringsItBack)
{
    auto* note = MakeNote();
    // The edit, the typed text and the commit together make up one undo step, which the undo at
    // the end reverses back to "text".
    note->PerformMenuCommand("Edit", editor.get());
    editor->EnterText("two\nlines");
    editor->Commit();
    EXPECT_EQ(note->GetText(), "two\nlines");
    Frame(note);
    vg.Begin();
    note->Draw(vg, {Box(Vec2(-256, -256), Vec2(256, 256))});
    ASSERT_EQ(vg.texts.size(), 2u);
    // The two lines of "two\nlines" are drawn as two separate texts, one line height apart in y.
    EXPECT_NEAR(vg.texts[0].at.y - vg.texts[1].at.y, vg.LineHeight(), 1e-3);
    vg.EndFrame();
    editor->Undo();
    EXPECT_EQ(note->GetText(), "text");
}

TEST_F(TextNode, LoadsItsKeysAndIgnoresBadOnes)
{
    auto* note = MakeNote();
    rapidjson::Document doc(rapidjson::kObjectType);
    auto& a = doc.GetAllocator();
    // The value is 8 bytes long and holds a null byte; only the part before the null is kept as
    // the text.
    doc.AddMember("text", rapidjson::Value("cut\0here", 8, a), a);
    doc.AddMember("width", 10, a); // an integer, and narrower than the margin
    note->UnArchive(doc);
    EXPECT_EQ(note->GetText(), "cut");
    // A width loaded from the archive is kept even below 40, because that floor belongs to the
    // drag, and it is written back as the double 10.0.
    EXPECT_EQ(note->GetBoxWidth(), 10);
    EXPECT_EQ(Archived(note, "width"), std::to_string(10.0));
    // No room for a line: one unbroken line, as with no wrapping at all.
    note->SetText("one two three");
    Frame(note);
    // At 6 units per character, the rate that made "text" 24 wide, the 13 characters of "one two
    // three" end at 78.
    EXPECT_EQ(note->GetTextWidget().GetBounds().max.x, 6 * 13);
    EXPECT_NEAR(note->GetTextWidget().GetBounds().max.y - note->GetTextWidget().GetBounds().min.y, vg.LineHeight(),
                1e-3);

    rapidjson::Document bad(rapidjson::kObjectType);
    bad.AddMember("text", 5, bad.GetAllocator());
    bad.AddMember("width", "wide", bad.GetAllocator());
    // A key with the wrong JSON type is skipped, so both the text and the width keep their earlier
    // values.
    note->UnArchive(bad);
    EXPECT_EQ(note->GetText(), "one two three");
    EXPECT_EQ(note->GetBoxWidth(), 10);

    const float notFinite[] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    // Infinity and NaN are both refused, so the width stays at 10.
    for (float width : notFinite) {
        note->SetBoxWidth(width);
        EXPECT_EQ(note->GetBoxWidth(), 10);
    }
}

TEST_F(TextNode, TakesTheTitleLookOnASubPatchsFace)
{
    auto* face = Make<OndrelPatchNode>("Patch");
    auto* note = Make<OndrelTextNode>("Text", Vec2(0, 0), &face->GetSubPatch());
    // Once exposed, the note's exposable widget is the only widget on the face, and the text takes
    // the sans font and the colour (130, 209, 224) / 255.
    note->Expose(Vec2(10, 20));
    EXPECT_EQ(face->GetWidgets(), std::vector<OndrelWidget*>{note->GetExposableWidget()});
    EXPECT_EQ(note->GetTextWidget().GetColour(), Vec3(130.0f / 255, 209.0f / 255, 224.0f / 255));
    EXPECT_EQ(note->GetTextWidget().GetFont(), "sans");
    note->Unexpose();
    EXPECT_EQ(note->GetTextWidget().GetColour(), Vec3(1, 1, 1));
    EXPECT_EQ(note->GetTextWidget().GetFont(), "text");

    // A document restores the exposed look.
    rapidjson::Document doc(rapidjson::kObjectType);
    rapidjson::Value at(rapidjson::kObjectType);
    at.AddMember("x", 5, doc.GetAllocator());
    at.AddMember("y", 6, doc.GetAllocator());
    doc.AddMember("exposedPosition", at, doc.GetAllocator());
    // A document that holds only "exposedPosition" is enough to expose the note, and the widget is
    // placed at (5, 6).
    note->UnArchive(doc);
    EXPECT_TRUE(note->IsExposed());
    EXPECT_EQ(note->GetTextWidget().GetFont(), "sans");
    EXPECT_EQ(note->GetExposableWidget()->GetPosition(), Vec2(5, 6));
}
