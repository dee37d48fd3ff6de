#pragma once

// The node fixture with what the performance kinds' tests add: a listener, mouse
// presses at patch points, MIDI notes, engine outputs watched through value sinks of
// the test's own, and a node's own keys written and read.

#include "TestEditorListener.h"
#include "NodeFixture.h"
#include "audio2/SgDisplayNodes.h"

#include <rapidjson/document.h>

#include <memory>
#include <string>
#include <vector>

struct KindFixture : NodeFixture {
    TestEditorListener listener;
    std::vector<std::shared_ptr<SgValueNode>> sinks;

    KindFixture() { editor->SetListener(&listener); }
    ~KindFixture() override
    {
        for (auto& sink : sinks)
            editor->GetEnginePatch()->RemoveNode(sink.get());
    }

    // Made as its own undo step, so the steps a test counts are its own.
    template <typename T>
    T* Make(const std::string& type, Vec2 position = Vec2(0, 0), OndrelPatch* in = nullptr)
    {
        T* node = NodeFixture::Make<T>(type, position, in);
        editor->Commit();
        return node;
    }

    // A mouse event at a point of the patch, in the editor's view of 512 x 512 at zoom 1.
    void Mouse(const char* type, Vec2 patchPoint, int button = LeftButton)
    {
        Event event;
        event.type = type;
        event.button = button;
        event.position = patchPoint + Vec2(256, 256);
        editor->ProcessEvent(event);
    }
    void Click(Vec2 patchPoint, int button = LeftButton)
    {
        Mouse(EventType::MouseDown, patchPoint, button);
        Mouse(EventType::MouseUp, patchPoint, button);
    }

    // A sink that keeps the output's first sample of every run, per voice.
    std::shared_ptr<SgValueNode> Watch(SgNode::Output& output)
    {
        auto sink = std::make_shared<SgValueNode>();
        SgNode::Connect(&output, &sink->in);
        editor->GetEnginePatch()->AddNode(sink);
        editor->SetNeedsCompile();
        sinks.push_back(sink);
        return sink;
    }

    // One block of 64 frames after the pending compile, with the events at frame 0.
    void Run(const std::vector<MidiEvent>& events = {}) { Process(64, 1, events); }

    static MidiEvent Note(int type, int note, int channel = 1, double velocity = 1)
    {
        MidiEvent event;
        event.type = type;
        event.SetNote(uint8_t(note));
        event.velocity = type == MidiEvent::NoteOn ? velocity : 0;
        event.channel = channel;
        return event;
    }

    static rapidjson::Document Archive(OndrelNode* node)
    {
        rapidjson::Document doc(rapidjson::kObjectType);
        node->Archive(doc, doc.GetAllocator());
        return doc;
    }

    // Reads the node's own keys from JSON text as a document load does: recording off.
    static void Load(OndrelNode* node, const std::string& json)
    {
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        ASSERT_FALSE(doc.HasParseError()) << json;
        StateManager::NoRecording loading(node->GetStateManager());
        node->UnArchive(JsonReader(doc));
    }
};
