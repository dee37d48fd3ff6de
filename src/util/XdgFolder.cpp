#include "util/XdgFolder.h"

#include "util/ValidUtf8.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

// Every path the program shows or hands to the framework is UTF-8: a folder named in
// other bytes would be read under one spelling and written under another.
bool IsUsable(const char* folder) { return folder && folder[0] == '/' && ValidUtf8::IsValid(folder); }

} // namespace

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (!IsUsable(home)) {
        const passwd* user = getpwuid(getuid());
        home = user && IsUsable(user->pw_dir) ? user->pw_dir : "/";
    }
    std::string folder = home;
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::string XdgFolder(const char* variable, const char* fallbackUnderHome)
{
    const char* value = std::getenv(variable);
    if (IsUsable(value))
        return value;
    return HomeFolder() + fallbackUnderHome;
}
