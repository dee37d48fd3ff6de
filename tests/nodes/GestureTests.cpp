// Pointer gestures on everything the user can drag: a press and release without motion,
// however long the button is held, records nothing and leaves the document as it was; a
// drag records one step, and a drag that ends where it began records nothing. A knob is the
// exception: the pointer's offset from its centre at the press turns it, so any press and
// release of it is one step.

#include "NodeFixture.h"
#include "RecordingContext.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelPatch.h"
#include "ondrel/nodes/OndrelKnobPanelNodes.h"
#include "ondrel/nodes/OndrelPatchNode.h"
#include "ondrel/nodes/OndrelSubPatchPortNodes.h"
#include "ondrel/nodes/OndrelTextNode.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The document's patch as it is archived: every node, its settings and its wires.
std::string Archived(OndrelPatch& patch)
{
    rapidjson::Document document;
    patch.Archive(document, document.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return buffer.GetString();
}

struct Canvas : NodeFixture {
    RecordingContext vg;

    // One frame of the canvas, drawn and then updated: about 60 of them a second.
    void Frame()
    {
        vg.Begin();
        editor->Draw(vg, 1);
        editor->Update();
    }
};

// What the pointer is pressed on: the scene is made and the patch point to press returned.
struct Target {
    const char* name;
    std::function<Vec2(Canvas&)> make;
    bool dragRecords;  // whether a drag of (40, 30) changes the document
    bool clickRecords; // whether a press and release without motion does
};

const std::vector<Target> targets = {
    {"a node",
     [](Canvas& c) {
         c.Make<OndrelConstantNode>("Constant", Vec2(0, 0));
         return Vec2(20, 20); // the body, away from its knob and output
     },
     true, false},
    {"one of two selected nodes",
     [](Canvas& c) {
         c.patch->Select(c.Make<OndrelConstantNode>("Constant", Vec2(0, 0)));
         c.patch->Select(c.Make<OndrelConstantNode>("Constant", Vec2(0, -100)));
         return Vec2(20, 20);
     },
     true, false},
    {"a knob, off its centre",
     [](Canvas& c) {
         auto* node = c.Make<OndrelConstantNode>("Constant", Vec2(0, 0));
         return node->GetKnob().GetPosition() + Vec2(5, 5);
     },
     true, true},
    {"an output, which draws a free wire",
     [](Canvas& c) {
         auto* node = c.Make<OndrelConstantNode>("Constant", Vec2(0, 0));
         return node->GetOutputs()[0]->GetPosition();
     },
     false, false},
    {"the input end of a wire",
     [](Canvas& c) {
         auto* source = c.Make<OndrelConstantNode>("Constant", Vec2(0, 0));
         auto* level = c.Make("Level", Vec2(150, -100));
         OndrelInput* in = level->GetInputs()[0];
         in->Connect(source->GetOutputs()[0], false);
         return level->GetPosition() + in->GetPosition();
     },
     true, false},
    {"empty space, where the lasso starts",
     [](Canvas& c) {
         c.patch->Select(c.Make<OndrelConstantNode>("Constant", Vec2(0, 0)));
         return Vec2(-150, -150);
     },
     false, false},
    {"a widget on the face of a sub-patch node being edited",
     [](Canvas& c) {
         auto* group = c.Make<OndrelPatchNode>("Patch", Vec2(-150, -150));
         c.Make("Input", Vec2(0, 0), &group->GetSubPatch());
         group->PerformMenuCommand("Edit UI", c.editor.get());
         c.Frame();
         return group->GetPosition() + Vec2(3, 1);
     },
     true, false},
    {"the width handle of a note",
     [](Canvas& c) {
         auto* note = c.Make<OndrelTextNode>("Text", Vec2(-200, 100));
         c.patch->Select(note);
         c.Frame();
         OndrelTextResizeWidget& handle = note->GetResizeWidget();
         return note->GetPosition() + handle.GetPosition() + Vec2(handle.GetWidth(), handle.GetHeight() / 2);
     },
     true, false},
};

struct Gesture {
    const char* name;
    std::vector<Vec2> moves; // from the press point, each followed by one frame
    int heldFrames;          // frames held still after the press, and again after the last move
    bool isDrag;             // records when a drag of the target does
};

const std::vector<Gesture> gestures = {
    {"a click", {}, 0, false},
    {"a click held still", {}, 18, false},
    {"a drag", {Vec2(40, 30)}, 0, true},
    {"a drag held still and let go", {Vec2(40, 30)}, 18, true},
    {"a drag back to the press point", {Vec2(40, 30), Vec2(0, 0)}, 0, false},
};

// Named in the test list and in failures.
void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }
void PrintTo(const Gesture& gesture, std::ostream* out) { *out << gesture.name; }

struct Gestures : Canvas, testing::WithParamInterface<std::tuple<Target, Gesture>> {};

} // namespace

TEST_P(Gestures, AClickRecordsNothingAndADragOneStep)
{
    const auto& [target, gesture] = GetParam();
    const Vec2 press = target.make(*this);
    Frame();
    editor->Commit();
    editor->MarkSaved();
    const size_t index = editor->GetUndoStack().GetIndex();
    const std::string before = Archived(*patch);

    Pointer(EventType::MouseDown, press);
    for (int i = 0; i < gesture.heldFrames; ++i)
        Frame();
    Vec2 at = press;
    for (Vec2 move : gesture.moves) {
        at = press + move;
        Pointer(EventType::MouseDrag, at);
        Frame();
    }
    for (int i = 0; i < gesture.heldFrames; ++i)
        Frame();
    Pointer(EventType::MouseUp, at);

    const bool records = target.clickRecords || (gesture.isDrag && target.dragRecords);
    EXPECT_EQ(editor->GetUndoStack().GetIndex(), index + (records ? 1 : 0));
    EXPECT_EQ(editor->HasChanged(), records);
    if (records) {
        EXPECT_NE(Archived(*patch), before);
        editor->Undo();
    }
    EXPECT_EQ(Archived(*patch), before);
}

INSTANTIATE_TEST_SUITE_P(, Gestures, testing::Combine(testing::ValuesIn(targets), testing::ValuesIn(gestures)),
                         [](const testing::TestParamInfo<Gestures::ParamType>& info) {
                             std::string name = std::string(std::get<1>(info.param).name) + " on " +
                                                std::get<0>(info.param).name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
