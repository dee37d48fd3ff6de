#include "app/OndrelDocument.h"

#include "ondrel/OndrelEditor.h"
#include "util/FileReplace.h"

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
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes) || !_editor->Load(static_cast<const char*>(bytes.getData()), bytes.getSize()))
        return juce::Result::fail("Couldn't load file");
    return juce::Result::ok();
}

juce::Result OndrelDocument::saveDocument(const juce::File& file)
{
    const std::optional<std::vector<char>> text = _editor->Save();
    std::string error;
    if (!text || !ReplaceFileContents(file.getFullPathName().toStdString(), text->data(), text->size(), &error)) {
        if (!error.empty())
            juce::Logger::writeToLog("Save failed: " + juce::String(error));
        return juce::Result::fail("Couldn't save file");
    }
    _editor->MarkSaved();
    return juce::Result::ok();
}

juce::File OndrelDocument::getLastDocumentOpened()
{
    return getFile();
}
