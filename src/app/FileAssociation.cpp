/*
 * Registers the program for the current user as the opener of .ondrel files under the XDG folders.
 * It writes a shared-mime-info package for the type, a desktop entry that runs the executable, and
 * a default-application line in mimeapps.list. Each file is rewritten only when its content
 * differs, and a database update tool runs only for a file that changed. QuoteExecArgument and
 * WithDefaultApplication only build text; Register writes what they return.
 */
#include "app/FileAssociation.h"

#include "util/FileReplace.h"
#include "util/QuietChild.h"
#include "util/XdgFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace FileAssociation {

namespace {

constexpr const char* mimeType = "application/x-ondrel";
constexpr const char* desktopFileName = "ondrel.desktop";

// False when the file cannot be opened or read to its end (a folder, an I/O error).
bool ReadWholeFile(const fs::path& path, std::string& text)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    text.clear();
    char block[4096];
    ssize_t got;
    // Reads until read returns 0 at end of file; EINTR is retried, and any other error breaks out
    // with got below 0.
    while ((got = read(fd, block, sizeof block)) != 0) {
        if (got > 0)
            text.append(block, size_t(got));
        else if (errno != EINTR)
            break;
    }
    close(fd);
    // got is 0 only once end of file was reached, so an error part way through returns false.
    return got == 0;
}

bool IsMissing(const fs::path& path)
{
    std::error_code error;
    // Only a definite not_found counts; a failed status, such as a denied folder, is not taken as
    // missing.
    return fs::status(path, error).type() == fs::file_type::not_found;
}

// True when the file was written (its content differed).
bool WriteIfDifferent(const fs::path& path, const std::string& text)
{
    std::string old;
    // A file that is absent or cannot be read counts as different and is written.
    if (ReadWholeFile(path, old) && old == text)
        return false;
    std::error_code ignored;
    // Errors here are ignored; the write that follows reports whether the file was replaced.
    fs::create_directories(path.parent_path(), ignored);
    return ReplaceFileContents(path.string(), text.data(), text.size());
}

void RunIfInstalled(const char* tool, const fs::path& folder)
{
    // Only a started child, with a pid above 0, is waited for, and the wait is retried on EINTR so
    // the database is updated before Register returns.
    if (const pid_t child = StartQuietChild({tool, folder.string()}, false); child > 0)
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
}

std::string MimeTypeXml()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"application/x-ondrel\">\n"
           "    <comment>Ondrel Patch</comment>\n"
           "    <glob pattern=\"*.ondrel\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

// The Exec line is the quoted executable followed by %f, the field code for the one file the
// desktop passes.
std::string DesktopEntry(const std::string& executable)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Ondrel\n"
           "Comment=Modular audio synthesis\n"
           "Exec=" + QuoteExecArgument(executable) + " %f\n"
           "MimeType=application/x-ondrel;\n"
           "Categories=AudioVideo;Audio;\n"
           "Terminal=false\n";
}

} // namespace

std::string QuoteExecArgument(const std::string& argument)
{
    // Inside the quotes ", `, $ and \ take a backslash; then the whole value is a
    // string whose own escape doubles every backslash; a field code's % is doubled.
    std::string quoted = "\"";
    // First pass, shell-style quoting: the argument a$b becomes "a\$b".
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    // Second pass, escaping for the value's own string: "a\$b" becomes "a\\$b", and 50% becomes
    // 50%%.
    for (char c : quoted) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";
        else if (c == '\n')
            value += "\\n";
        else if (c == '\t')
            value += "\\t";
        else if (c == '\r')
            value += "\\r";
        else
            value += c;
    }
    return value;
}

std::string WithDefaultApplication(const std::string& mimeAppsList)
{
    // Only this section's line for our type is touched; every other line is copied unchanged.
    const std::string section = "[Default Applications]";
    const std::string key = std::string(mimeType) + "=";
    const std::string ours = key + desktopFileName + "\n";
    std::istringstream in(mimeAppsList);
    std::string out, line, current;
    bool written = false;
    // Our entry closes the section, before the blank lines that separate it from the next.
    auto closeSection = [&] {
        if (current != section || written)
            return;
        size_t end = out.size();
        // Steps back over trailing blank lines: for out ending "x\n\n\n", the insert lands right
        // after "x\n".
        while (end >= 2 && out[end - 1] == '\n' && out[end - 2] == '\n')
            --end;
        out.insert(end, ours);
        written = true;
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            closeSection();
            current = line;
        }
        else if (current == section && line.rfind(key, 0) == 0) {
            if (!written)
                out += ours;
            written = true;
            continue;
        }
        out += line + "\n";
    }
    // The section may be the last one in the text, with no header after it to close it.
    closeSection();
    // With no such section, one is appended, after a blank line when the list has text.
    if (!written)
        out += (out.empty() ? "" : "\n") + section + "\n" + ours;
    return out;
}

void Register(const std::string& executable)
{
    const fs::path data = XdgFolder("XDG_DATA_HOME", ".local/share");
    const fs::path config = XdgFolder("XDG_CONFIG_HOME", ".config");

    const bool mimeChanged = WriteIfDifferent(data / "mime" / "packages" / "ondrel.xml", MimeTypeXml());
    const bool desktopChanged = WriteIfDifferent(data / "applications" / desktopFileName, DesktopEntry(executable));
    // The list holds the user's other associations: one that is there but cannot be read
    // (say, left by the super-user) is not replaced by ours alone.
    const fs::path listPath = config / "mimeapps.list";
    std::string list;
    // A missing list leaves `list` empty, so the written file is just the section and our line.
    if (ReadWholeFile(listPath, list) || IsMissing(listPath))
        WriteIfDifferent(listPath, WithDefaultApplication(list));
    else
        std::fprintf(stderr, "Ondrel: %s cannot be read; .ondrel files are not made to open with Ondrel.\n",
                     listPath.c_str());

    // Run only after all three files are written, so each tool sees the new content.
    if (mimeChanged)
        RunIfInstalled("update-mime-database", data / "mime");
    if (desktopChanged)
        RunIfInstalled("update-desktop-database", data / "applications");
}

} // namespace FileAssociation
