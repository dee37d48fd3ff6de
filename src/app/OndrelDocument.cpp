#include "app/OndrelDocument.h"

#include "editor/FileDialogFolder.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/PatchFiles.h"

OndrelDocument::OndrelDocument()
    : FileBasedDocument("ondrel", "*.ondrel", "Open Patch", "Save Patch"),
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
