#pragma once

// Files compiled into the program (fonts, icons, images), known by their file
// name with every "." replaced by "_" ("mic_svg", "Menu_png"). The table is
// generated for each deliverable (cmake/Resources.cmake), so a program that looks
// resources up links exactly one table.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

// The bytes of the named resource and their count; null and 0 for a null, empty or
// unknown name. The bytes stay valid for the whole run and are followed by one zero
// byte that the size leaves out. Names are compared whole and case-sensitively.
const char* ResourceTable(const char* name, int& size);

// The resource of a file name ("mic.svg"), every "." read as "_"; empty when there is none.
// Inline, so that the caller's own object refers to the deliverable's table and the linker
// finds the table wherever the caller stands on the link line.
inline std::string GetResource(const std::string& fileName)
{
    std::string name = fileName;
    std::replace(name.begin(), name.end(), '.', '_');
    int size = 0;
    const char* bytes = ResourceTable(name.c_str(), size);
    return bytes ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
}

namespace ResourceDetail {

// h = h * 31 + c over the characters, each taken as a signed byte, wrapping at 32 bits.
constexpr std::uint32_t HashName(const char* name)
{
    std::uint32_t hash = 0;
    for (; *name; ++name)
        hash = hash * 31u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*name)));
    return hash;
}

} // namespace ResourceDetail
