/*
 * Ties an OndrelEditor to a file through JUCE's FileBasedDocument. A 100 ms timer copies the
 * editor's HasChanged into the document's changed flag. loadDocument and saveDocument refresh
 * _onDisk with what the file held, and Save compares the file against it, asking before it
 * replaces bytes another program wrote. Save-as goes through the program's FileDialog, and the
 * unsaved-changes prompt routes its Save through Save. Modal callbacks hold a weak reference, so
 * an answer that arrives after the document is gone does nothing.
 */
#include "app/OndrelDocument.h"

#include "editor/FileDialogFolder.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/PatchFiles.h"

namespace {

constexpr const char* patchFiles = "*.ondrel";
constexpr const char* openTitle = "Open Patch";
constexpr const char* saveTitle = "Save Patch";

// Return, typed by habit after Ctrl+S, answers Cancel as Escape does: the question is there
// to keep what another program wrote. Replace takes a click or its own key, R, and never
// the keyboard focus, where Return would press it.
void MakeCancelTheDefault(juce::AlertWindow& question)
{
    // Only buttons are touched; the alert's other children are skipped.
    for (juce::Component* child : question.getChildren()) {
        auto* button = dynamic_cast<juce::Button*>(child);
        if (!button)
            continue;
        // Clearing first drops the shortcuts the look-and-feel gave, such as Return on the first
        // button.
        button->clearShortcuts();
        // The button with command ID 1 is the one whose result the modal callback in Save takes as
        // Replace.
        if (button->getCommandID() == 1) {
            button->setWantsKeyboardFocus(false);
            button->addShortcut(juce::KeyPress('r'));
        } else {
            button->addShortcut(juce::KeyPress(juce::KeyPress::escapeKey));
            button->addShortcut(juce::KeyPress(juce::KeyPress::returnKey));
            button->addShortcut(juce::KeyPress('c'));
        }
    }
}

} // namespace

OndrelDocument::OndrelDocument()
    : FileBasedDocument("ondrel", patchFiles, openTitle, saveTitle),
      _editor(MakeEditor())
{
    // The timer is started here, after _editor exists, because the timer member is constructed
    // before it.
    _changedTimer.startTimer(100);
}

OndrelDocument::~OndrelDocument()
{
    // Members are destroyed in reverse order, so _editor goes before _changedTimer. Stopping the
    // timer here keeps a tick from reaching a destroyed editor.
    _changedTimer.stopTimer();
}

void OndrelDocument::UpdateChangedFlag()
{
    const bool changed = _editor->HasChanged();
    // setChangedFlag is called only on a difference, not on every tick.
    if (changed != hasChangedSinceSaved())
        setChangedFlag(changed);
}

juce::String OndrelDocument::getDocumentTitle()
{
    // An empty juce::File means the document has no file yet.
    return getFile() == juce::File() ? juce::String(untitled) : getFile().getFileName();
}

void OndrelDocument::ChooseFileToOpen(FileDialog& dialog, std::function<void(const juce::File&)> chosen)
{
    FileDialogRequest request;
    request.title = openTitle;
    request.folder = FileDialogFolder();
    request.refusalTitle = "Failed to open file...";
    dialog.Launch(request, std::move(chosen));
}

void OndrelDocument::SaveAsInteractive(juce::Component* window, std::function<void(SaveResult)> saved)
{
    FileDialogRequest request;
    request.purpose = FileDialogRequest::Purpose::Save;
    request.title = saveTitle;
    request.folder = getFile().existsAsFile() ? getFile().getParentDirectory() : getLastDocumentOpened();
    request.name = getDocumentTitle();
    request.refusalTitle = "Error writing to file...";
    request.over = window;
    // An empty file means the user cancelled. saveAsAsync is told not to warn about overwriting,
    // because the dialog already asked; it is also told not to ask again on failure, but to show
    // the failure.
    _dialog.Launch(request, [this, saved](const juce::File& file) {
        if (file == juce::File())
            saved(userCancelledSave);
        else
            saveAsAsync(file, false, false, true, saved);
    });
}

void OndrelDocument::Save(juce::Component* window, std::function<void(SaveResult)> saved)
{
    if (getFile() == juce::File()) {
        SaveAsInteractive(window, std::move(saved));
        return;
    }
    // A file that is unchanged, or absent, is saved at once. If the save fails, the user is asked
    // for another file.
    if (!ChangedOnDisk()) {
        saveAsync(true, true, std::move(saved));
        return;
    }
    // The alert may outlive the document, so the callback checks this reference before using it.
    juce::WeakReference<OndrelDocument> self(this);
    juce::LookAndFeel& looks = window ? window->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    juce::AlertWindow* question = looks.createAlertWindow(
        changedOnDiskTitle,
        "\"" + getFile().getFullPathName() +
            "\" was changed on disk since this patch was opened or last saved.\n\n"
            "Replace it with this patch? What it holds now will be lost.",
        "Replace", "Cancel", {}, juce::MessageBoxIconType::WarningIcon, 2, window);
    MakeCancelTheDefault(*question);
    // The alert is deleted when dismissed. Escape, Return and C all give a result other than 1,
    // which cancels.
    question->enterModalState(true, juce::ModalCallbackFunction::create([self, saved](int result) {
                                  if (self == nullptr)
                                      return;
                                  if (result == 1)
                                      self->saveAsync(true, true, saved);
                                  else
                                      saved(userCancelledSave);
                              }),
                              true);
}

bool OndrelDocument::ChangedOnDisk() const
{
    // A missing file counts as unchanged, so a file deleted meanwhile is written anew without a
    // question.
    return getFile().exists() && !FileHolds(getFile().getFullPathName().toStdString(), _onDisk);
}

void OndrelDocument::SaveIfNeededAndUserAgreesAsync(std::function<void(SaveResult)> answered)
{
    if (!hasChangedSinceSaved()) {
        answered(savedOk);
        return;
    }
    // JUCE's prompt, word for word.
    juce::WeakReference<OndrelDocument> self(this);
    // The box returns 1 for Save, 2 for Discard changes and 0 for Cancel. Discard answers savedOk
    // so that closing goes on without writing.
    juce::AlertWindow::showYesNoCancelBox(
        juce::MessageBoxIconType::QuestionIcon, "Closing document...",
        "Do you want to save the changes to \"" + getDocumentTitle() + "\"?", "Save", "Discard changes", "Cancel",
        nullptr, juce::ModalCallbackFunction::create([self, answered](int result) {
            if (self == nullptr)
                return;
            if (result == 1)
                self->Save(nullptr, answered);
            else
                answered(result == 2 ? savedOk : userCancelledSave);
        }));
}

// JUCE's alert names the file before the failure: the failure does not name it again.
juce::Result OndrelDocument::loadDocument(const juce::File& file)
{
    const std::string path = file.getFullPathName().toStdString();
    std::string failure;
    // On success, LoadPatchFile fills _onDisk with the bytes read. On failure, the path is cut
    // from the message.
    if (!LoadPatchFile(*_editor, path, &failure, &_onDisk))
        return juce::Result::fail(juce::String::fromUTF8(FailureWithoutThePath(failure, path).c_str()));
    return juce::Result::ok();
}

juce::Result OndrelDocument::saveDocument(const juce::File& file)
{
    const std::string path = file.getFullPathName().toStdString();
    std::string failure;
    if (!SavePatchFile(*_editor, path, &failure, &_onDisk))
        return juce::Result::fail(juce::String::fromUTF8(FailureWithoutThePath(failure, path).c_str()));
    // MarkSaved makes the editor's HasChanged false, so the next tick clears the changed flag.
    _editor->MarkSaved();
    return juce::Result::ok();
}

juce::File OndrelDocument::getLastDocumentOpened()
{
    // Both dialogs start in the one folder the program remembers.
    return FileDialogFolder();
}

void OndrelDocument::setLastDocumentOpened(const juce::File& file)
{
    RememberFileDialogFolder(file);
}

juce::String OndrelDocument::BecomeCopyIfCutDown()
{
    const LoadOmissions& omissions = _editor->GetLoadOmissions();
    const std::string leftOut = DescribeOmissions(omissions, getFile().getFileName().toStdString());
    // An empty description means loading left nothing out, and the document keeps its file.
    if (leftOut.empty())
        return {};
    // Without a file the document is untitled, and updating the flag now marks it changed at once
    // rather than on the next tick.
    setFile({});
    UpdateChangedFlag();
    return juce::String::fromUTF8(leftOut.c_str()) +
           "\n\nIt is open as an untitled copy: saving it over the file would lose " + WhatRewritingLoses(omissions) +
           ".";
}
