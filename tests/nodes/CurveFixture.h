#pragma once

// The model tests' editor, with the pointer driven through the editor itself (so that
// commits and undo steps happen as for the user), a sink to hear a node's output, and
// document objects for loading a node.

#include "ModelFixture.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelOutput.h"

#include <rapidjson/document.h>

#include <string>

struct CurveFixture : ModelFixture {
    static constexpr float ViewSize = 1000;

    CurveFixture() { editor->SetSize(int(ViewSize), int(ViewSize)); }

    // A pointer event at a point of the root patch, at zoom 1 and no pan.
    void Pointer(const char* type, Vec2 patchPoint, bool doubleClick = false)
    {
        Event event;
        event.type = type;
        event.button = type == EventType::MouseDrag ? NoButton : LeftButton;
        event.position = patchPoint + Vec2(ViewSize / 2, ViewSize / 2);
        event.doubleClick = doubleClick;
        editor->ProcessEvent(event);
    }

    void Drag(Vec2 from, Vec2 to, int steps = 4)
    {
        Pointer(EventType::MouseDown, from);
        for (int i = 1; i <= steps; ++i)
            Pointer(EventType::MouseDrag, from + (to - from) * (float(i) / float(steps)));
        Pointer(EventType::MouseUp, to);
    }

    size_t UndoIndex() { return editor->GetUndoStack().GetIndex(); }

    // Wires the node's first output into a speaker sink, so the engine runs it.
    void Hear(OndrelNode* node)
    {
        auto* sink = Make<ModelKinds::SinkNode>("TestSink", Vec2(-500, -500));
        sink->_in.Connect(node->GetOutputs()[0], false);
    }

    // The node's archive with the given members replacing or adding its own.
    static rapidjson::Document Object(const std::string& json)
    {
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        EXPECT_FALSE(doc.HasParseError()) << json;
        return doc;
    }

    static rapidjson::Document ArchiveOf(OndrelNode* node)
    {
        rapidjson::Document doc(rapidjson::kObjectType);
        node->Archive(doc, doc.GetAllocator());
        return doc;
    }
};
