#pragma once

// The program's open document windows, in the order they were opened, and the
// closing of them: each asks to save its changes first, asynchronously, and a
// refusal keeps that window and every later one open.

#include "app/OndrelDocument.h"

#include <functional>
#include <memory>
#include <vector>

class DocumentWindows {
public:
    // A window showing one document; the list owns it.
    class Window {
    public:
        virtual ~Window() = default;
        virtual OndrelDocument& GetDocument() = 0;
        // In front of the program's other windows, so that the user sees the document
        // its save prompt asks about.
        virtual void BringToFront() = 0;
    };

    using SaveResult = juce::FileBasedDocument::SaveResult;
    // Asks whether a document may close, saving it if the user wants, and answers once.
    using SavePrompt = std::function<void(OndrelDocument&, std::function<void(SaveResult)>)>;

    DocumentWindows();
    ~DocumentWindows();

    // JUCE's save prompt unless replaced (tests answer without dialogs).
    void SetSavePrompt(SavePrompt prompt) { _prompt = std::move(prompt); }

    Window* Add(std::unique_ptr<Window> window);
    size_t Count() const { return _windows.size(); }
    Window* Get(size_t index) const { return _windows[index].get(); }
    // The window whose document has that file, however the file is named; null for none.
    Window* Find(const juce::File& file) const;

    // Asks the window's document, brought to the front first when it has changes; when it
    // may close, deletes the window. `closed` is told whether it did; it is not called when
    // the window went away meanwhile.
    void Close(Window* window, std::function<void(bool closed)> closed);
    // Closes the windows first to last, stopping at the first that stays open.
    void CloseAll(std::function<void(bool allClosed)> done);
    // Deletes every window without asking, the last one first.
    void DeleteAll();

private:
    bool _Contains(Window* window) const;
    void _Delete(Window* window);

    std::vector<std::unique_ptr<Window>> _windows;
    SavePrompt _prompt;
    // Tells pending answers whether this list still exists.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
