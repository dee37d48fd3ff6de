/*
 * Owns the document windows in opening order and closes them through a save prompt that answers
 * asynchronously. Close deletes a window only when the prompt answers savedOk. CloseAll chains
 * Close on the front window until the list is empty or one window stays. A shared flag owned by
 * the list lets answers that arrive after its destruction do nothing.
 */
#include "app/DocumentWindows.h"

#include "util/FileReplace.h"

#include <algorithm>

DocumentWindows::DocumentWindows()
    : _prompt([](OndrelDocument& document, std::function<void(SaveResult)> answer) {
          // The default prompt is JUCE's asynchronous save-if-needed question on the document.
          document.SaveIfNeededAndUserAgreesAsync(std::move(answer));
      })
{
}

DocumentWindows::~DocumentWindows()
{
    *_alive = false;
    DeleteAll();
}

DocumentWindows::Window* DocumentWindows::Add(std::unique_ptr<Window> window)
{
    _windows.push_back(std::move(window));
    return _windows.back().get();
}

DocumentWindows::Window* DocumentWindows::Find(const juce::File& file) const
{
    const std::string path = file.getFullPathName().toStdString();
    for (const std::unique_ptr<Window>& window : _windows) {
        const juce::File open = window->GetDocument().getFile();
        // Documents with no file, never saved, are skipped, so an empty File matches none; paths
        // are compared by SameFile, not as strings.
        if (open != juce::File() && SameFile(open.getFullPathName().toStdString(), path))
            return window.get();
    }
    return nullptr;
}

bool DocumentWindows::_Contains(Window* window) const
{
    return std::any_of(_windows.begin(), _windows.end(), [window](const auto& w) { return w.get() == window; });
}

void DocumentWindows::_Delete(Window* window)
{
    auto found = std::find_if(_windows.begin(), _windows.end(), [window](const auto& w) { return w.get() == window; });
    if (found == _windows.end())
        return;
    // Out of the list first, so that nothing the destructor triggers finds it there.
    std::unique_ptr<Window> owned = std::move(*found);
    _windows.erase(found);
    owned.reset();
}

void DocumentWindows::Close(Window* window, std::function<void(bool)> closed)
{
    if (!_Contains(window))
        return;
    // Refreshed first, because the flag read next decides whether the window is brought forward.
    window->GetDocument().UpdateChangedFlag();
    if (window->GetDocument().hasChangedSinceSaved())
        window->BringToFront();
    // Only a weak pointer is captured: once this list is destroyed, _alive goes with it and the
    // answer sees it expired.
    std::weak_ptr<bool> alive = _alive;
    _prompt(window->GetDocument(), [this, alive, window, closed = std::move(closed)](SaveResult result) {
        // The answer may arrive after the list or the window is gone (DeleteAll, say); it then
        // returns without calling `closed`.
        if (alive.expired() || !_Contains(window))
            return;
        const bool mayClose = result == juce::FileBasedDocument::savedOk;
        if (mayClose)
            _Delete(window);
        if (closed)
            closed(mayClose);
    });
}

void DocumentWindows::CloseAll(std::function<void(bool)> done)
{
    if (_windows.empty()) {
        done(true);
        return;
    }
    // One prompt at a time: each closed window leaves the list, so the next call takes the new
    // front. With three windows and the second refused, the first is deleted, done gets false, and
    // two stay.
    Close(_windows.front().get(), [this, done](bool closed) {
        if (closed)
            CloseAll(done);
        else
            done(false);
    });
}

void DocumentWindows::DeleteAll()
{
    // From the back, so that each deletion removes the vector's last element.
    while (!_windows.empty())
        _Delete(_windows.back().get());
}
