// Any bytes as a document, as clipboard text and as an inserted patch file: the
// editor refuses them whole or takes what is usable, and what it took can be saved,
// loaded again, and walked back and forth through its history without fault. What it
// left out is told in a notice of bounded length.

#include "CpuBudget.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelPatch.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Walk(OndrelEditor& editor)
{
    for (int i = 0; i < 4; ++i)
        editor.Undo();
    for (int i = 0; i < 6; ++i)
        editor.Redo();
    editor.Update();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // About 13 ms of processor time per KB in the fuzz build, in whatever shape the bytes
    // come (many small nodes, wires, history states, deep sub-patches): four times that.
    const CpuBudget budget(size, 1.0, 0.05);
    const char* bytes = reinterpret_cast<const char*>(data);
    OndrelEditor editor;
    editor.CreateNode("Noise", Vec2(256, 256));
    const std::optional<std::vector<char>> before = editor.Save();
    if (!before)
        std::abort();

    if (!editor.Load(bytes, size)) {
        // A refused document leaves the open one exactly as it was.
        if (editor.Save() != before)
            std::abort();
    } else {
        Walk(editor);
        std::optional<std::vector<char>> saved = editor.Save();
        if (!saved)
            std::abort();
        OndrelEditor again;
        if (!again.Load(saved->data(), saved->size()))
            std::abort();
        Walk(again);
    }

    // The same bytes pasted and inserted into what is open.
    OndrelEditor::ClipboardText().assign(bytes, size);
    editor.Paste();
    LoadOmissions leftOut;
    editor.InsertPatchAt(bytes, size, Vec2(100, 100), &leftOut);
    // Whatever the document holds, the notices stay short enough to show at once.
    constexpr size_t LongestNotice = 4096;
    if (DescribeOmissions(leftOut, "inserted.ondrel").size() > LongestNotice ||
        DescribeOmissions(editor.GetLoadOmissions(), "loaded.ondrel").size() > LongestNotice)
        std::abort();
    Walk(editor);
    if (!editor.Save())
        std::abort();
    OndrelEditor::ClipboardText().clear();
    return 0;
}
