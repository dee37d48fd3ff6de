#include "util/XdgFolder.h"

#include "util/ValidUtf8.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

std::string XdgFolder(const char* variable, const char* fallbackUnderHome)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/' && ValidUtf8::IsValid(value))
        return value;
    const char* home = std::getenv("HOME");
    if (!home)
        if (const passwd* user = getpwuid(getuid()))
            home = user->pw_dir;
    std::string folder = home ? home : "";
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + fallbackUnderHome;
}
