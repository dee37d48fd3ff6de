#include "Assert.h"

#include <iostream>

void LogError(const std::string& message)
{
    Print("Error: %", message);
    DebugLog("Error: %", message);
}

void FatalError(const std::string& message)
{
    std::cerr << message << '\n' << std::flush;
    LogError(message);
    std::abort();
}

namespace AssertDetail {

namespace {

bool IsOpening(char c) { return c == '(' || c == '<' || c == '[' || c == '{'; }
bool IsClosing(char c) { return c == ')' || c == '>' || c == ']' || c == '}'; }

// Position of the bracket that opens the group closed at `close`, or npos.
size_t MatchingOpen(std::string_view text, size_t close)
{
    int depth = 0;
    for (size_t i = close + 1; i-- > 0;) {
        if (IsClosing(text[i]))
            ++depth;
        else if (IsOpening(text[i]) && --depth == 0)
            return i;
    }
    return std::string_view::npos;
}

// Brackets spelled as an operator's name are not groups: "operator<", "operator()".
std::string MaskOperatorNames(std::string_view text)
{
    std::string masked(text);
    for (size_t at = masked.find("operator"); at != std::string::npos; at = masked.find("operator", at + 1)) {
        size_t i = at + 8;
        while (i < masked.size() && masked[i] == ' ')
            ++i;
        if (masked.compare(i, 2, "()") == 0 || masked.compare(i, 2, "[]") == 0) {
            masked[i] = masked[i + 1] = '@';
            continue;
        }
        for (; i < masked.size() && std::string_view("<>=!+-*/%^&|~,").find(masked[i]) != std::string_view::npos; ++i)
            masked[i] = '@';
    }
    return masked;
}

} // namespace

std::string QualifiedFunctionName(const char* prettyFunction)
{
    const std::string original(prettyFunction);
    const std::string masked = MaskOperatorNames(original);
    std::string_view text(masked);

    // "... [with T = int]"
    if (!text.empty() && text.back() == ']') {
        size_t open = MatchingOpen(text, text.size() - 1);
        if (open != std::string_view::npos)
            text = text.substr(0, open);
    }
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);

    // Parameters and the qualifiers behind them ("const", "noexcept", "&&").
    size_t close = text.rfind(')');
    if (close != std::string_view::npos) {
        size_t open = MatchingOpen(text, close);
        if (open != std::string_view::npos)
            text = text.substr(0, open);
    }

    // The return type ends at the last blank outside any brackets.
    size_t nameStart = 0;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsOpening(text[i]))
            ++depth;
        else if (IsClosing(text[i]))
            --depth;
        else if (text[i] == ' ' && depth == 0 && !text.substr(0, i).ends_with("operator"))
            nameStart = i + 1; // a blank after "operator" belongs to the name ("operator int")
    }
    return original.substr(nameStart, text.size() - nameStart);
}

void Failed(const char* condition, const char* function, const char* file, int line)
{
    FatalError(Format("Assertion failed: % in % (%:%)", condition, QualifiedFunctionName(function), file, line));
}

} // namespace AssertDetail
