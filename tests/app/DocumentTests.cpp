#include "app/DocumentWindows.h"
#include "app/OndrelDocument.h"
#include "ondrel/OndrelEditor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// A full disk, while set: every direct write fails as on a file system with no space.
static bool diskFull = false;
extern "C" ssize_t write(int fd, const void* bytes, size_t count)
{
    if (diskFull) {
        errno = ENOSPC;
        return -1;
    }
    return static_cast<ssize_t>(syscall(SYS_write, fd, bytes, count));
}

namespace {

// Runs `work` as an ordinary user when run by the super-user, who reads and writes anything.
void AsOrdinaryUser(const std::function<void()>& work)
{
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    work();
    if (root) {
        ASSERT_EQ(seteuid(0), 0);
    }
}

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
    EXPECT_EQ(result.getErrorMessage(), "Couldn't load file: not a patch document.");
    EXPECT_EQ(document.getFile(), juce::File());
    EXPECT_EQ(file.loadFileAsString(), text);

    const juce::File missingFile = folder.getChildFile("missing.ondrel");
    const juce::Result missing = document.loadDocument(missingFile);
    EXPECT_EQ(missing.getErrorMessage(), "Couldn't load file: no such file or folder.");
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

    folder.setReadOnly(true, false);
    juce::Result result = juce::Result::ok();
    juce::FileBasedDocument::SaveResult saved = juce::FileBasedDocument::savedOk;
    AsOrdinaryUser([&] {
        result = document.saveDocument(file);
        saved = document.Save();
    });
    EXPECT_EQ(result.getErrorMessage(), "Couldn't save file: permission denied.");
    EXPECT_EQ(saved, juce::FileBasedDocument::failedToWriteToFile);
    EXPECT_EQ(file.loadFileAsString(), old);
    EXPECT_TRUE(document.hasChangedSinceSaved());
    EXPECT_EQ(document.getFile(), file);
}

// A document's file counts as changed on disk once another writer (another copy of the
// program, say) put other bytes there since the document read or wrote it: not after the
// document's own save, not after a failed one, and not once the file is gone, where a save
// simply writes it anew.
TEST_F(DocumentTest, TheFileChangedOnDiskIsOneAnotherWriterWroteSince)
{
    const juce::File file = folder.getChildFile("patch.ondrel");
    TestDocument other;
    Edit(other);
    ASSERT_EQ(other.SaveAs(file), juce::FileBasedDocument::savedOk);
    TestDocument document;
    ASSERT_TRUE(document.loadFrom(file, false).wasOk());
    EXPECT_FALSE(document.ChangedOnDisk());

    Edit(other);
    ASSERT_EQ(other.Save(), juce::FileBasedDocument::savedOk);
    EXPECT_TRUE(document.ChangedOnDisk());
    EXPECT_FALSE(other.ChangedOnDisk());

    Edit(document);
    ASSERT_EQ(document.Save(), juce::FileBasedDocument::savedOk);
    EXPECT_FALSE(document.ChangedOnDisk());
    EXPECT_TRUE(other.ChangedOnDisk());

    Edit(document);
    diskFull = true;
    const juce::FileBasedDocument::SaveResult failed = document.Save();
    diskFull = false;
    ASSERT_EQ(failed, juce::FileBasedDocument::failedToWriteToFile);
    EXPECT_FALSE(document.ChangedOnDisk());

    ASSERT_TRUE(file.deleteFile());
    EXPECT_FALSE(document.ChangedOnDisk());
}

// Save and Save As go over an existing file only where the saver could write that file
// itself (the super-user writes any), whether or not it may write the folder, which is
// root's here and otherwise one that anyone may write and that is not sticky. A refused
// save says why, leaves the file's bytes, mode and owner, and keeps the document changed,
// with the file it had; Save As to another name still saves it.
TEST_F(DocumentTest, SavesOnlyOverAFileTheSaverMayWrite)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "Only the super-user can try files of other users.";
    }
    struct Case {
        const char* name;
        bool own;            // the saver's file, else another user's
        mode_t mode;         // 0 for no file yet
        bool saveAs;         // Save As onto the file, else Save of the document opened from it
        const char* refusal; // for the ordinary user, or null where it saves
        mode_t folderMode;
    } cases[] = {
        {"its own writable file", true, 0644, false, nullptr, 0777},
        {"a new file", true, 0, true, nullptr, 0777},
        {"its own read-only file", true, 0444, false, "the file is read-only", 0777},
        {"another user's file", false, 0644, true, "permission denied", 0777},
        {"its own file in root's folder", true, 0644, false, nullptr, 0755},
    };
    int number = 0;
    for (const uid_t saver : {0u, 65534u})
        for (const Case& c : cases) {
            const juce::String name = juce::String(c.name) + ", saver " + juce::String(saver);
            const juce::File place = folder.getChildFile("case" + juce::String(++number));
            ASSERT_TRUE(place.createDirectory());
            chmod(place.getFullPathName().toRawUTF8(), c.folderMode);
            const juce::File file = place.getChildFile("patch.ondrel");
            const juce::String old = "{\"old\": true}";
            const uid_t owner = c.own ? saver : saver == 0 ? 65534 : 0;
            if (c.mode != 0) {
                ASSERT_TRUE(file.replaceWithText(old));
                chmod(file.getFullPathName().toRawUTF8(), c.mode);
                ASSERT_EQ(chown(file.getFullPathName().toRawUTF8(), owner, 0), 0);
            }
            TestDocument document;
            if (!c.saveAs)
                document.setFile(file);
            Edit(document);
            document.UpdateChangedFlag();

            juce::Result result = juce::Result::ok();
            juce::FileBasedDocument::SaveResult saved = juce::FileBasedDocument::failedToWriteToFile;
            const auto save = [&] {
                result = document.saveDocument(file);
                saved = c.saveAs ? document.SaveAs(file) : document.Save();
            };
            if (saver == 0)
                save();
            else
                AsOrdinaryUser(save);

            struct stat info;
            ASSERT_EQ(stat(file.getFullPathName().toRawUTF8(), &info), 0) << name;
            EXPECT_EQ(info.st_uid, owner) << name;
            if (c.mode != 0) {
                EXPECT_EQ(info.st_mode & 07777, c.mode) << name;
            }
            if (!c.refusal || saver == 0) {
                EXPECT_TRUE(result.wasOk()) << name << ": " << result.getErrorMessage();
                EXPECT_EQ(saved, juce::FileBasedDocument::savedOk) << name;
                EXPECT_FALSE(document.hasChangedSinceSaved()) << name;
                const std::optional<std::vector<char>> text = document.GetEditor()->Save();
                ASSERT_TRUE(text);
                EXPECT_EQ(file.loadFileAsString().toStdString(), std::string(text->begin(), text->end())) << name;
                continue;
            }
            EXPECT_EQ(result.getErrorMessage(), juce::String("Couldn't save file: ") + c.refusal + ".") << name;
            EXPECT_EQ(saved, juce::FileBasedDocument::failedToWriteToFile) << name;
            EXPECT_EQ(file.loadFileAsString(), old) << name;
            EXPECT_TRUE(document.hasChangedSinceSaved()) << name;
            EXPECT_EQ(document.getFile(), c.saveAs ? juce::File() : file) << name;
            EXPECT_EQ(place.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1) << name;

            const juce::File copy = place.getChildFile("copy.ondrel");
            AsOrdinaryUser([&] { saved = document.SaveAs(copy); });
            EXPECT_EQ(saved, juce::FileBasedDocument::savedOk) << name;
            EXPECT_EQ(document.getFile(), copy) << name;
            EXPECT_FALSE(document.hasChangedSinceSaved()) << name;
        }
}

// Each failure says why after the failure text; nothing is lost. JUCE's alert names the
// file before it, so the failure does not name it again.
TEST_F(DocumentTest, FailedLoadsAndSavesSayWhy)
{
    const juce::File unreadable = folder.getChildFile("private.ondrel");
    TestDocument saved;
    ASSERT_TRUE(saved.saveDocument(unreadable).wasOk());
    chmod(unreadable.getFullPathName().toRawUTF8(), 0);
    const juce::File tooLong = folder.getChildFile(juce::String::repeatedString("n", 249) + ".ondrel");
    struct LoadCase {
        juce::File file;
        const char* reason;
    } loads[] = {
        {unreadable, "permission denied"},
        {folder, "it is a folder"},
        {tooLong, "name too long"},
    };
    for (const LoadCase& c : loads) {
        TestDocument document;
        Edit(document);
        const std::optional<std::vector<char>> before = document.GetEditor()->Save();
        juce::Result result = juce::Result::ok();
        AsOrdinaryUser([&] { result = document.loadDocument(c.file); });
        EXPECT_EQ(result.getErrorMessage(), juce::String("Couldn't load file: ") + c.reason + ".");
        EXPECT_EQ(document.GetEditor()->Save(), before) << c.reason;
    }

    const juce::File fifo = folder.getChildFile("fifo.ondrel");
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0666), 0);
    struct SaveCase {
        juce::File file;
        const char* reason;
        bool full;
    } saves[] = {
        {tooLong, "name too long", false},
        {folder.getChildFile("patch.ondrel"), "no space left", true},
        {folder.getChildFile("gone").getChildFile("patch.ondrel"), "no such file or folder", false},
        {fifo, "not a regular file", false},
    };
    for (const SaveCase& c : saves) {
        TestDocument document;
        Edit(document);
        diskFull = c.full;
        const juce::Result result = document.saveDocument(c.file);
        diskFull = false;
        EXPECT_EQ(result.getErrorMessage(), juce::String("Couldn't save file: ") + c.reason + ".");
        EXPECT_TRUE(document.GetEditor()->HasChanged()) << c.reason;
        EXPECT_EQ(c.file.exists(), c.file == fifo) << c.reason;
    }
    struct stat info;
    ASSERT_EQ(lstat(fifo.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    fifo.deleteFile();
    chmod(unreadable.getFullPathName().toRawUTF8(), 0600);
    unreadable.deleteFile();
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
}

// The longest name a folder takes saves and loads like any other.
TEST_F(DocumentTest, TheLongestNameSaves)
{
    const juce::File file = folder.getChildFile(juce::String::repeatedString("n", 248) + ".ondrel");
    ASSERT_EQ(file.getFileName().getNumBytesAsUTF8(), 255u);
    TestDocument document;
    Edit(document);
    ASSERT_EQ(document.SaveAs(file), juce::FileBasedDocument::savedOk);
    TestDocument reloaded;
    EXPECT_TRUE(reloaded.loadFrom(file, false).wasOk());
    EXPECT_EQ(reloaded.GetEditor()->Save(), document.GetEditor()->Save());
}

// A window stand-in: a document and no canvas.
class StandInWindow : public DocumentWindows::Window {
public:
    explicit StandInWindow(int& deleted) : _deleted(deleted) {}
    ~StandInWindow() override { ++_deleted; }
    OndrelDocument& GetDocument() override { return _document; }
    void BringToFront() override {}

private:
    int& _deleted;
    OndrelDocument _document;
};

// The window whose document has a file, found by another name of it; not a window of no
// file or of another file.
TEST_F(DocumentTest, FindsTheWindowOfAFileByAnotherName)
{
    int deleted = 0;
    DocumentWindows windows;
    const juce::File a = folder.getChildFile("A.ondrel"), b = folder.getChildFile("B.ondrel"),
                     link = folder.getChildFile("link.ondrel");
    ASSERT_TRUE(a.replaceWithText("{}") && b.replaceWithText("{}") && b.createSymbolicLink(link, true));
    windows.Add(std::make_unique<StandInWindow>(deleted));
    for (const juce::File& file : {a, b})
        windows.Add(std::make_unique<StandInWindow>(deleted))->GetDocument().setFile(file);
    EXPECT_EQ(windows.Find(link), windows.Get(2));
    EXPECT_EQ(windows.Find(folder.getChildFile("C.ondrel")), nullptr);
}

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
