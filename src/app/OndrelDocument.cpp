#include "app/OndrelDocument.h"

#include "editor/FileDialogFolder.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/PatchFiles.h"

namespace {

constexpr const char* patchFiles = "*.ondrel";
constexpr const char* openTitle = "Open Patch";
constexpr const char* saveTitle = "Save Patch";

} // namespace

OndrelDocument::OndrelDocument()
    : FileBasedDocument("ondrel", patchFiles, openTitle, saveTitle),
      _editor(MakeEditor())
{
    _changedTimer.startTimer(100);
}

OndrelDocument::~OndrelDocument()
{
    _changedTimer.stopTimer();
}

void OndrelDocument::UpdateChangedFlag()
{
    const bool changed = _editor->HasChanged();
    if (changed != hasChangedSinceSaved())
        setChangedFlag(changed);
}

juce::String OndrelDocument::getDocumentTitle()
{
    return getFile() == juce::File() ? juce::String(untitled) : getFile().getFileName();
}

void OndrelDocument::LoadFromChosenFileAsync(FileDialog& dialog, std::function<void(juce::Result)> loaded)
{
    FileDialogRequest request;
    request.title = openTitle;
    request.folder = getLastDocumentOpened();
    request.refusalTitle = "Failed to open file...";
    dialog.Launch(request, [this, loaded](const juce::File& file) {
        if (file == juce::File())
            loaded(juce::Result::fail("User cancelled"));
        else
            loadFromAsync(file, true, loaded);
    });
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
    _dialog.Launch(request, [this, saved](const juce::File& file) {
        if (file == juce::File())
            saved(userCancelledSave);
        else
            saveAsAsync(file, false, false, true, saved);
    });
}

void OndrelDocument::SaveIfNeededAndUserAgreesAsync(std::function<void(SaveResult)> answered)
{
    if (getFile() != juce::File() || !hasChangedSinceSaved()) {
        saveIfNeededAndUserAgreesAsync(std::move(answered));
        return;
    }
    // JUCE's prompt, word for word.
    juce::WeakReference<OndrelDocument> self(this);
    juce::AlertWindow::showYesNoCancelBox(
        juce::MessageBoxIconType::QuestionIcon, "Closing document...",
        "Do you want to save the changes to \"" + getDocumentTitle() + "\"?", "Save", "Discard changes", "Cancel",
        nullptr, juce::ModalCallbackFunction::create([self, answered](int result) {
            if (self == nullptr)
                return;
            if (result == 1)
                self->SaveAsInteractive(nullptr, answered);
            else
                answered(result == 2 ? savedOk : userCancelledSave);
        }));
}

juce::Result OndrelDocument::loadDocument(const juce::File& file)
{
    std::string failure;
    if (!LoadPatchFile(*_editor, file.getFullPathName().toStdString(), &failure))
        return juce::Result::fail(juce::String::fromUTF8(failure.c_str()));
    return juce::Result::ok();
}

juce::Result OndrelDocument::saveDocument(const juce::File& file)
{
    std::string failure;
    if (!SavePatchFile(*_editor, file.getFullPathName().toStdString(), &failure))
        return juce::Result::fail(juce::String::fromUTF8(failure.c_str()));
    _editor->MarkSaved();
    return juce::Result::ok();
}

juce::File OndrelDocument::getLastDocumentOpened()
{
    return FileDialogFolder();
}

void OndrelDocument::setLastDocumentOpened(const juce::File& file)
{
    RememberFileDialogFolder(file);
}

juce::String OndrelDocument::BecomeCopyIfCutDown()
{
    const std::string leftOut = DescribeOmissions(_editor->GetLoadOmissions(), getFile().getFileName().toStdString());
    if (leftOut.empty())
        return {};
    setFile({});
    UpdateChangedFlag();
    return juce::String::fromUTF8(leftOut.c_str()) +
           "\n\nIt is open as an untitled copy: saving it over the file would lose what was left out.";
}
