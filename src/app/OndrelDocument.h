#pragma once

// One open patch document of the stand-alone program: its editor tied to a file,
// with the open and save-as dialogs and JUCE's prompt for unsaved changes.

#include "editor/FileDialog.h"
#include "util/FileReplace.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

class OndrelEditor;

class OndrelDocument : public juce::FileBasedDocument {
public:
    OndrelDocument();
    ~OndrelDocument() override;

    const std::shared_ptr<OndrelEditor>& GetEditor() const { return _editor; }
    // Looks at the editor's history now rather than at the next tick.
    void UpdateChangedFlag();
    // The title of a document that has no file yet.
    static constexpr const char* untitled = "Untitled.ondrel";

    // The file's name with its extension, or `untitled`: the window's title and the
    // save prompt name the document by it.
    juce::String getDocumentTitle() override;

    // When loading left part of the document out, the document lets go of its file and
    // becomes an untitled copy, as an example does, so that no save replaces the file
    // with less than it holds; returns what to tell the user, or nothing.
    juce::String BecomeCopyIfCutDown();

    // The open dialog on `dialog` (the program's, which outlives any document); `chosen`
    // gets the file, or none when the user cancelled. A listed file whose name is not UTF-8
    // is refused with an alert that says so, where JUCE would only say it does not exist.
    static void ChooseFileToOpen(FileDialog& dialog, std::function<void(const juce::File&)> chosen);

    // The save dialog over `window`, starting beside the document's file (else where the
    // dialogs start) with the document's name, then a save to the file chosen; `saved`
    // gets the result. The dialog asks about replacing the file written, and only it.
    void SaveAsInteractive(juce::Component* window, std::function<void(SaveResult)> saved);

    // Saves to the document's file, or asks for one through the save dialog over `window`
    // where it has none. Where the file holds other bytes than the document last read from
    // or wrote to it (another program wrote it since), asks first, over `window`, whether to
    // replace it; Cancel leaves the file as it is and the document unsaved. A file deleted
    // meanwhile is written anew without a question. `saved` gets the result.
    void Save(juce::Component* window, std::function<void(SaveResult)> saved);
    static constexpr const char* changedOnDiskTitle = "File changed on disk";
    // Whether the document's file is there with other bytes than it last read or wrote.
    bool ChangedOnDisk() const;

    // JUCE's prompt for unsaved changes; its Save saves as Save does, where JUCE's would run
    // its own file chooser and replace a file changed on disk without a question.
    void SaveIfNeededAndUserAgreesAsync(std::function<void(SaveResult)> answered);

protected:
    // Refuses a file that cannot be read or whose text the editor does not take as a
    // document; the open patch and the file are then untouched.
    juce::Result loadDocument(const juce::File& file) override;
    // Replaces the file only once the whole new text is safely on disk.
    juce::Result saveDocument(const juce::File& file) override;
    // Where the open and save dialogs start (JUCE's default, ~/Documents, may not exist).
    juce::File getLastDocumentOpened() override;
    void setLastDocumentOpened(const juce::File& file) override;

private:
    class ChangedTimer : public juce::Timer {
    public:
        explicit ChangedTimer(OndrelDocument& document) : _document(document) {}
        void timerCallback() override { _document.UpdateChangedFlag(); }

    private:
        OndrelDocument& _document;
    };

    ChangedTimer _changedTimer{*this};
    std::shared_ptr<OndrelEditor> _editor;
    FileDialog _dialog;
    // What the file held when the document last read or wrote it.
    FileContents _onDisk;

    JUCE_DECLARE_WEAK_REFERENCEABLE(OndrelDocument)
};
