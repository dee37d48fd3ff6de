#pragma once

// The one text formatter: "%" takes the next argument, written as a standard
// output stream writes it; "%%" writes one "%"; surplus arguments are ignored.
// Text from outside (documents, labels, expressions) is only ever passed as an
// argument, never as the format, so a typed "%" can never throw.

#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace FormatDetail {

// Writes the format up to its next placeholder and returns the position right
// after that placeholder's '%', or npos when the format ended without one.
inline size_t WriteUntilPlaceholder(std::ostream& out, std::string_view format)
{
    size_t run = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        out.write(format.data() + run, std::streamsize(i - run));
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out.put('%');
            run = ++i + 1;
            continue;
        }
        return i + 1;
    }
    out.write(format.data() + run, std::streamsize(format.size() - run));
    return std::string_view::npos;
}

inline void FormatArgs(std::ostream& out, std::string_view format)
{
    if (WriteUntilPlaceholder(out, format) != std::string_view::npos)
        throw std::runtime_error("invalid format string: missing arguments");
}

template <typename First, typename... Rest>
void FormatArgs(std::ostream& out, std::string_view format, const First& first, const Rest&... rest)
{
    size_t next = WriteUntilPlaceholder(out, format);
    if (next == std::string_view::npos)
        return;
    out << first;
    FormatArgs(out, format.substr(next), rest...);
}

} // namespace FormatDetail

// Writes the formatted text to `out`; on a missing argument what came before stays written.
template <typename... Args>
void FormatTo(std::ostream& out, std::string_view format, const Args&... args)
{
    FormatDetail::FormatArgs(out, format, args...);
}

template <typename... Args>
std::string Format(std::string_view format, const Args&... args)
{
    std::ostringstream out;
    FormatTo(out, format, args...);
    return std::move(out).str();
}

// The console log: one line on standard output, flushed at once.
template <typename... Args>
void Print(std::string_view format, const Args&... args)
{
    FormatTo(std::cout, format, args...);
    std::cout << '\n' << std::flush;
}

// Formats and drops the text: neither deliverable has a debug sink.
template <typename... Args>
void DebugLog(std::string_view format, const Args&... args)
{
    (void)Format(format, args...);
}
