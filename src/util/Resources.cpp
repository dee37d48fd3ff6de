/*
 * Finds a file's compiled-in resource by its name with each '.' turned into '_', or gives an empty
 * string.
 */
#include "Resources.h"

#include <algorithm>

std::string GetResource(const std::string& fileName)
{
    std::string name = fileName;
    std::replace(name.begin(), name.end(), '.', '_');
    int size = 0;
    const char* bytes = ResourceTable(name.c_str(), size);
    return bytes ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
}
