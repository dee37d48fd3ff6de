#pragma once

// An editor with its root patch, and helpers to make nodes and run the engine.

#include "audio2/MidiEvent.h"
#include "audio2/SgPatch.h"
#include "ondrel/Event.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelPatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

// The node as a freshly opened document has it: the editor's document saved and loaded
// again, and the node found there by its id. Null when either step fails.
template <typename T>
T* Reopened(OndrelEditor& editor, const T& node)
{
    const UUID id = node.GetID();
    std::optional<std::vector<char>> saved = editor.Save();
    EXPECT_TRUE(saved);
    if (!saved || !editor.Load(saved->data(), saved->size())) {
        ADD_FAILURE() << "the document did not save and load again";
        return nullptr;
    }
    return dynamic_cast<T*>(editor.FindNode(id));
}

struct NodeFixture : ::testing::Test {
    std::shared_ptr<OndrelEditor> editor = MakeEditor();
    OndrelPatch* patch = editor->GetRootPatch();

    template <typename T = OndrelNode>
    T* Make(const std::string& type, Vec2 position = Vec2(0, 0), OndrelPatch* in = nullptr)
    {
        OndrelNode* node = (in ? in : patch)->CreateNode(type, NewUUID());
        EXPECT_NE(node, nullptr) << type;
        if (node)
            node->SetPositionNow(position);
        return dynamic_cast<T*>(node);
    }

    // A pointer event at a point of the root patch, at zoom 1 and no pan: the editor's
    // 512 x 512 view is centred on patch (0, 0).
    void Pointer(const char* type, Vec2 patchPoint)
    {
        Event event;
        event.type = type;
        event.button = LeftButton;
        event.position = patchPoint + Vec2(256, 256);
        editor->ProcessEvent(event);
    }

    // Compiles what is pending and runs blocks of `frames` at 48 kHz, `blocks` times,
    // each with the events at its frame 0.
    void Process(uint64_t frames, int blocks = 1, const std::vector<MidiEvent>& events = {})
    {
        editor->Update();
        std::vector<float> out(frames * 2);
        for (int i = 0; i < blocks; ++i) {
            SgProcessInfo info;
            info.frames = frames;
            info.sampleRate = 48000;
            info.output = out.data();
            info.outputChannels = 2;
            info.events = events.empty() ? nullptr : events.data();
            info.eventCount = events.size();
            editor->GetEnginePatch()->Process(info);
        }
    }
};
