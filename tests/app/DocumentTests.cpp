#include "app/DocumentWindows.h"
#include "app/OndrelDocument.h"
#include "ondrel/OndrelEditor.h"

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

namespace {

// Exposes the document's own load and save, as JUCE calls them.
class TestDocument : public OndrelDocument {
public:
    using OndrelDocument::getDocumentTitle;
    using OndrelDocument::loadDocument;
    using OndrelDocument::saveDocument;

    // Saving without dialogs answers before it returns.
    SaveResult SaveAs(const juce::File& file)
    {
        std::optional<SaveResult> answer;
        saveAsAsync(file, false, false, false, [&](SaveResult result) { answer = result; });
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(failedToWriteToFile);
    }
    SaveResult Save()
    {
        std::optional<SaveResult> answer;
        saveAsync(false, false, [&](SaveResult result) { answer = result; });
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(failedToWriteToFile);
    }
};

class DocumentTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("ondrel-document-" + juce::String(getpid()));
        folder.deleteRecursively();
        folder.createDirectory();
    }
    void TearDown() override
    {
        folder.setReadOnly(false, true);
        folder.deleteRecursively();
    }
    void Edit(OndrelDocument& document)
    {
        document.GetEditor()->CreateNode("Noise", Vec2(100, 100));
        document.GetEditor()->Commit();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder;
};

TEST_F(DocumentTest, TextThatIsNoDocumentIsRefusedAndTheFileKept)
{
    const juce::File file = folder.getChildFile("notes.ondrel");
    const juce::String text = "shopping list: milk, eggs";
    file.replaceWithText(text);
    TestDocument document;
    const juce::Result result = document.loadFrom(file, false);
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(result.getErrorMessage(), "Couldn't load file");
    EXPECT_EQ(document.getFile(), juce::File());
    EXPECT_EQ(file.loadFileAsString(), text);

    const juce::Result missing = document.loadDocument(folder.getChildFile("missing.ondrel"));
    EXPECT_EQ(missing.getErrorMessage(), "Couldn't load file");
}

TEST_F(DocumentTest, SaveThenReloadGivesTheSameTextAndNoPrompt)
{
    const juce::File file = folder.getChildFile("patch.ondrel");
    TestDocument document;
    Edit(document);
    document.UpdateChangedFlag();
    EXPECT_TRUE(document.hasChangedSinceSaved());
    ASSERT_EQ(document.SaveAs(file), juce::FileBasedDocument::savedOk);
    EXPECT_EQ(document.getDocumentTitle(), "patch.ondrel");
    // A saved document no longer counts as changed, so closing it asks nothing.
    document.UpdateChangedFlag();
    EXPECT_FALSE(document.hasChangedSinceSaved());

    TestDocument reloaded;
    ASSERT_TRUE(reloaded.loadFrom(file, false).wasOk());
    reloaded.UpdateChangedFlag();
    EXPECT_FALSE(reloaded.hasChangedSinceSaved());
    const auto first = document.GetEditor()->Save(), second = reloaded.GetEditor()->Save();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(std::string(first->begin(), first->end()), std::string(second->begin(), second->end()));
}

TEST_F(DocumentTest, AFailedSaveKeepsTheOldFileAndTheChangedFlag)
{
    const juce::File file = folder.getChildFile("patch.ondrel");
    TestDocument document;
    ASSERT_EQ(document.SaveAs(file), juce::FileBasedDocument::savedOk);
    const juce::String old = file.loadFileAsString();
    Edit(document);
    document.UpdateChangedFlag();

    // The super-user writes anywhere: try as an ordinary user.
    folder.setReadOnly(true, false);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    const juce::Result result = document.saveDocument(file);
    const juce::FileBasedDocument::SaveResult saved = document.Save();
    if (root) {
        ASSERT_EQ(seteuid(0), 0);
    }
    EXPECT_EQ(result.getErrorMessage(), "Couldn't save file");
    EXPECT_EQ(saved, juce::FileBasedDocument::failedToWriteToFile);
    EXPECT_EQ(file.loadFileAsString(), old);
    EXPECT_TRUE(document.hasChangedSinceSaved());
    EXPECT_EQ(document.getFile(), file);
}

// A window stand-in: a document and no canvas.
class StandInWindow : public DocumentWindows::Window {
public:
    explicit StandInWindow(int& deleted) : _deleted(deleted) {}
    ~StandInWindow() override { ++_deleted; }
    OndrelDocument& GetDocument() override { return _document; }

private:
    int& _deleted;
    OndrelDocument _document;
};

TEST_F(DocumentTest, QuitWalkStopsAtTheFirstWindowThatRefuses)
{
    int deleted = 0;
    DocumentWindows windows;
    std::vector<DocumentWindows::Window*> opened;
    for (int i = 0; i < 3; ++i)
        opened.push_back(windows.Add(std::make_unique<StandInWindow>(deleted)));
    std::vector<OndrelDocument*> asked;
    windows.SetSavePrompt([&](OndrelDocument& document, std::function<void(DocumentWindows::SaveResult)> answer) {
        asked.push_back(&document);
        answer(&document == &opened[1]->GetDocument() ? juce::FileBasedDocument::userCancelledSave
                                                      : juce::FileBasedDocument::savedOk);
    });
    int doneCalls = 0;
    bool allClosed = true;
    windows.CloseAll([&](bool all) {
        ++doneCalls;
        allClosed = all;
    });
    EXPECT_EQ(doneCalls, 1);
    EXPECT_FALSE(allClosed);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(deleted, 1);
    ASSERT_EQ(windows.Count(), 2u);
    EXPECT_EQ(windows.Get(0), opened[1]);
    EXPECT_EQ(windows.Get(1), opened[2]);

    // Agreeing now closes the rest.
    windows.SetSavePrompt([](OndrelDocument&, std::function<void(DocumentWindows::SaveResult)> answer) {
        answer(juce::FileBasedDocument::savedOk);
    });
    windows.CloseAll([&](bool all) { allClosed = all; });
    EXPECT_TRUE(allClosed);
    EXPECT_EQ(windows.Count(), 0u);
    EXPECT_EQ(deleted, 3);
}

} // namespace
