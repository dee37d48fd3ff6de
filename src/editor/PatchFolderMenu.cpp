#include "PatchFolderMenu.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <sys/stat.h>

namespace {

// The canonical path, or empty when the folder cannot be resolved.
std::string CanonicalPath(const juce::File& folder)
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::canonical(folder.getFullPathName().toStdString(), error);
    return error ? std::string() : path.string();
}

int64_t Nanoseconds(const timespec& time)
{
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The stamp of the folder at the path as it is now.
PatchFolderStamp StampPatchFolder(const std::string& path)
{
    PatchFolderStamp stamp{path};
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        stamp.exists = true;
        stamp.device = status.st_dev;
        stamp.inode = status.st_ino;
        stamp.modified = Nanoseconds(status.st_mtim);
    }
    return stamp;
}

// Lists the folder into the menu unless it was listed already or a bound keeps it out;
// returns whether it was listed.
bool EnterFolder(const juce::File& folder, int depth, juce::PopupMenu& menu, PatchFolderScan& scan)
{
    const std::string canonical = CanonicalPath(folder);
    if (canonical.empty() || !folder.isDirectory() || scan.visited.count(canonical) != 0)
        return false;
    if (depth > MaxPatchFolderDepth || scan.foldersEntered >= MaxPatchFoldersEntered ||
        scan.entriesSeen >= MaxPatchFolderEntries) {
        scan.cut = true;
        return false;
    }
    scan.visited.insert(canonical);
    ++scan.foldersEntered;
    // Stamped by the path it was reached by, so a scanned folder that is a link shows
    // a new target.
    const std::string path = folder.getFullPathName().toStdString();
    scan.stamps.push_back(StampPatchFolder(path));

    // One entry at a time, so that the bound on entries also bounds the reading.
    std::error_code error;
    for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        if (scan.entriesSeen >= MaxPatchFolderEntries) {
            scan.cut = true;
            break;
        }
        ++scan.entriesSeen;
        const juce::File entry = folder.getChildFile(juce::String::fromUTF8(it->path().filename().c_str()));
        std::error_code typeError;
        if (it->is_directory(typeError)) { // follows links
            juce::PopupMenu sub;
            if (EnterFolder(entry, depth + 1, sub, scan))
                menu.addSubMenu(entry.getFileName(), sub, true);
        } else if (entry.getFileExtension() == ".ondrel") {
            const int id = scan.TakeId();
            scan.files[id] = entry;
            menu.addItem(id, entry.getFileNameWithoutExtension(), true);
        }
    }
    return true;
}

} // namespace

void AddPatchFolderToMenu(const juce::File& folder, juce::PopupMenu& menu, PatchFolderScan& scan)
{
    // A missing scanned folder is stamped too: it may be made later.
    if (!EnterFolder(folder, 0, menu, scan) && !folder.isDirectory())
        scan.stamps.push_back(StampPatchFolder(folder.getFullPathName().toStdString()));
}

void AddPatchFoldersToMenu(const std::vector<juce::File>& folders, juce::PopupMenu& menu, PatchFolderScan& scan)
{
    for (const juce::File& folder : folders)
        AddPatchFolderToMenu(folder, menu, scan);
    if (scan.cut)
        menu.addItem(scan.TakeId(), PatchFoldersCutText, false);
}

PatchFolderListing::PatchFolderListing(int firstId, int skipFrom, int skipTo)
    : _firstId(firstId), _skipFrom(skipFrom), _skipTo(skipTo)
{
}

void PatchFolderListing::Update(const std::vector<juce::File>& folders)
{
    if (_settled && folders == _folders && _IsCurrent())
        return;
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    PatchFolderScan scan(_firstId, _skipFrom, _skipTo);
    juce::PopupMenu menu;
    AddPatchFoldersToMenu(folders, menu, scan);
    _folders = folders;
    _stamps = std::move(scan.stamps);
    _menu = std::move(menu);
    _files = std::move(scan.files);
    ++_scanCount;
    // A folder changed again within its clock's step keeps its modification time. Only
    // folders that were last changed well before this scan vouch for it; until then
    // every opening scans again.
    constexpr int64_t settleTime = 2'000'000'000;
    _settled = std::all_of(_stamps.begin(), _stamps.end(), [&now](const PatchFolderStamp& stamp) {
        return !stamp.exists || stamp.modified < Nanoseconds(now) - settleTime;
    });
}

bool PatchFolderListing::_IsCurrent() const
{
    return std::all_of(_stamps.begin(), _stamps.end(),
                       [](const PatchFolderStamp& stamp) { return StampPatchFolder(stamp.path) == stamp; });
}

void PatchFolderListing::AppendTo(juce::PopupMenu& menu) const
{
    for (juce::PopupMenu::MenuItemIterator it(_menu); it.next();)
        menu.addItem(juce::PopupMenu::Item(it.getItem()));
}

std::vector<juce::File> CommonDataFolders()
{
    const char* variable = std::getenv("XDG_DATA_DIRS");
    juce::String list = variable && *variable ? juce::String::fromUTF8(variable) : "/usr/local/share:/usr/share";
    std::vector<juce::File> folders;
    for (const juce::String& path : juce::StringArray::fromTokens(list, ":", ""))
        if (juce::File::isAbsolutePath(path))
            folders.emplace_back(path);
    return folders;
}

juce::File ProgramFolder()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
}

std::vector<juce::File> ModuleFolders()
{
    std::vector<juce::File> folders{
        juce::File::getSpecialLocation(juce::File::userDocumentsDirectory).getChildFile("Ondrel")};
    for (const juce::File& common : CommonDataFolders())
        folders.push_back(common.getChildFile("Ondrel").getChildFile("modules"));
    folders.push_back(ProgramFolder().getChildFile("modules"));
    return folders;
}
