#include "app/OndrelDocument.h"

#include "editor/FileDialogFolder.h"
#include "editor/FileNameText.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/PatchFiles.h"

namespace {

constexpr const char* patchFiles = "*.ondrel";
constexpr const char* openTitle = "Open Patch";

} // namespace

OndrelDocument::OndrelDocument()
    : FileBasedDocument("ondrel", patchFiles, openTitle, "Save Patch"),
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

void OndrelDocument::LoadFromChosenFileAsync(std::function<void(juce::Result)> loaded)
{
    _chooser = std::make_unique<juce::FileChooser>(openTitle, getLastDocumentOpened(), patchFiles);
    _chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this, loaded](const juce::FileChooser& chooser) {
                              const juce::File file = chooser.getResult();
                              // The chooser holds this callback, which may hold the document.
                              _chooser.reset();
                              if (file == juce::File()) {
                                  loaded(juce::Result::fail("User cancelled"));
                              } else if (IsNameNotUtf8(file)) {
                                  juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon,
                                                                         "Failed to open file...", NameNotUtf8Text(file));
                                  loaded(juce::Result::fail(NameNotUtf8Text(file)));
                              } else {
                                  loadFromAsync(file, true, loaded);
                              }
                          });
}

juce::Result OndrelDocument::loadDocument(const juce::File& file)
{
    if (IsNameNotUtf8(file))
        return juce::Result::fail(NameNotUtf8Text(file));
    std::string failure;
    if (!LoadPatchFile(*_editor, file.getFullPathName().toStdString(), &failure))
        return juce::Result::fail(juce::String::fromUTF8(failure.c_str()));
    return juce::Result::ok();
}

juce::Result OndrelDocument::saveDocument(const juce::File& file)
{
    // A name chosen from a listing would save beside the file it shows, not over it.
    if (IsNameNotUtf8(file))
        return juce::Result::fail(NameNotUtf8Text(file));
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

juce::File OndrelDocument::getSuggestedSaveAsFile(const juce::File& defaultFile)
{
    // Beside the document's own file while it has one.
    return getFile().existsAsFile() ? defaultFile : FileDialogFolder().getChildFile(defaultFile.getFileName());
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
