#pragma once

#include "ModelKinds.h"
#include "TestEditorListener.h"
#include "audio2/SgConstantNode.h"
#include "audio2/SgCrossfadeNode.h"
#include "audio2/SgPatch.h"
#include "ondrel/Event.h"
#include "ondrel/OndrelEditor.h"

#include <gtest/gtest.h>

#include <vector>

// An editor with a listener, and helpers to build nodes and hear the engine.
struct ModelFixture : ::testing::Test {
    std::shared_ptr<OndrelEditor> editor = MakeEditor();
    TestEditorListener listener;
    OndrelPatch* patch = editor->GetRootPatch();

    ModelFixture() { editor->SetListener(&listener); }

    // A pointer event at `position` in the editor component's frame.
    static Event Pointer(const char* type, Vec2 position, int button = NoButton, int modifiers = 0)
    {
        Event event;
        event.type = type;
        event.position = position;
        event.button = button;
        event.modifiers = modifiers;
        return event;
    }
    // A pointer event at a patch point: the 512 x 512 view is centred on patch (0, 0).
    static Event Mouse(const char* type, Vec2 patchPoint, int button = LeftButton)
    {
        return Pointer(type, patchPoint + Vec2(256, 256), button);
    }

    template <typename T = OndrelNode>
    T* Make(const std::string& type, Vec2 position = Vec2(0, 0))
    {
        OndrelNode* node = patch->CreateNode(type, NewUUID());
        EXPECT_NE(node, nullptr) << type;
        node->SetPositionNow(position);
        return dynamic_cast<T*>(node);
    }

    // One block of mono output after the pending compile.
    std::vector<float> Process(uint64_t frames)
    {
        editor->Update();
        std::vector<float> out(frames);
        SgProcessInfo info;
        info.frames = frames;
        info.sampleRate = 48000;
        info.output = out.data();
        info.outputChannels = 1;
        editor->GetEnginePatch()->Process(info);
        return out;
    }
};
