#pragma once

// An editor for testing node kinds: makes nodes, presses the mouse at patch points,
// sends MIDI to the editor and to the engine, and watches engine outputs through
// value sinks of its own.

#include "../ondrel/TestEditorListener.h"
#include "audio2/MidiEvent.h"
#include "audio2/SgDisplayNodes.h"
#include "audio2/SgPatch.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelPatch.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <memory>
#include <string>
#include <vector>

struct KindFixture : ::testing::Test {
    std::shared_ptr<OndrelEditor> editor = MakeEditor();
    TestEditorListener listener;
    OndrelPatch* patch = editor->GetRootPatch();
    std::vector<std::shared_ptr<SgValueNode>> sinks;

    KindFixture() { editor->SetListener(&listener); }
    ~KindFixture() override
    {
        for (auto& sink : sinks)
            editor->GetEnginePatch()->RemoveNode(sink.get());
    }

    template <typename T>
    T* Make(const std::string& type, Vec2 position = Vec2(0, 0))
    {
        OndrelNode* node = patch->CreateNode(type, NewUUID());
        EXPECT_NE(node, nullptr) << type;
        if (node)
            node->SetPositionNow(position);
        editor->Commit();
        return dynamic_cast<T*>(node);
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

    // One block through the engine after the pending compile, with the events at frame 0.
    void Run(const std::vector<MidiEvent>& events = {}, uint64_t frames = 64)
    {
        editor->Update();
        std::vector<float> out(frames);
        SgProcessInfo info;
        info.frames = frames;
        info.sampleRate = 48000;
        info.output = out.data();
        info.outputChannels = 1;
        info.events = events.empty() ? nullptr : events.data();
        info.eventCount = events.size();
        editor->GetEnginePatch()->Process(info);
    }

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

    // Loads the node's own keys from JSON text, as a document load does: recording off.
    static void Load(OndrelNode* node, const std::string& json)
    {
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        ASSERT_FALSE(doc.HasParseError()) << json;
        StateManager::NoRecording loading(node->GetStateManager());
        node->UnArchive(JsonReader(doc));
    }
};
