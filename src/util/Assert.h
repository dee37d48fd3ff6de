#pragma once

// Fatal assertions for broken invariants of our own code. They stay active in
// every build type. Untrusted input never reaches them: readers of documents,
// plug-in state and expression text refuse bad input on a returning path.

#include "Format.h"

#include <cstdlib>
#include <string>

// "Error: <message>" on the console log.
void LogError(const std::string& message);

// Writes the message to standard error, logs it and aborts: no unwinding, no exit handlers.
[[noreturn]] void FatalError(const std::string& message);

namespace AssertDetail {

// "Ns::Class::Method" from the compiler's decorated signature: return type,
// parameters, qualifiers and template bindings removed.
std::string QualifiedFunctionName(const char* prettyFunction);

[[noreturn]] void Failed(const char* condition, const char* function, const char* file, int line);

template <typename A, typename B>
[[noreturn]] void EqualFailed(const char* textA, const char* textB, const A& a, const B& b,
                              const char* function, const char* file, int line)
{
    FatalError(Format("Assertion failed: % == % (% != %) in % (%:%)", textA, textB, a, b,
                      QualifiedFunctionName(function), file, line));
}

template <typename A, typename B>
[[noreturn]] void CloseFailed(const char* textA, const char* textB, const A& a, const B& b, const char* file, int line)
{
    Print("%:%: assertion failed 'AssertClose(%=%, %=%)'", file, line, textA, a, textB, b);
    std::abort();
}

} // namespace AssertDetail

#define Assert(condition)                                                                         \
    do {                                                                                          \
        if (!(condition))                                                                         \
            ::AssertDetail::Failed(#condition, __PRETTY_FUNCTION__, __FILE__, __LINE__);          \
    } while (0)

// Each operand is evaluated once.
#define AssertEqual(a, b)                                                                         \
    do {                                                                                          \
        const auto& assertEqualA_ = (a);                                                          \
        const auto& assertEqualB_ = (b);                                                          \
        if (!(assertEqualA_ == assertEqualB_))                                                    \
            ::AssertDetail::EqualFailed(#a, #b, assertEqualA_, assertEqualB_, __PRETTY_FUNCTION__, \
                                        __FILE__, __LINE__);                                      \
    } while (0)

// For the built-in checks of the math values; `Close` is found by argument-dependent lookup.
#define AssertClose(a, b)                                                                         \
    do {                                                                                          \
        const auto& assertCloseA_ = (a);                                                          \
        const auto& assertCloseB_ = (b);                                                          \
        if (!Close(assertCloseA_, assertCloseB_))                                                 \
            ::AssertDetail::CloseFailed(#a, #b, assertCloseA_, assertCloseB_, __FILE__, __LINE__); \
    } while (0)
