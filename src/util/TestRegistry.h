#pragma once

// The built-in checks: named functions that build values or engine graphs, compute and
// assert the results. They register at start-up in a fixed order; neither deliverable runs
// them, the test suite does.

#include <string>
#include <vector>

using TestFunction = void (*)();

class TestRegistry {
public:
    static TestRegistry& Instance();

    // A name registered twice stops the program.
    void RegisterTest(const std::string& name, TestFunction function);

    const std::vector<std::string>& GetNames() const { return testNames; }
    // Null for a name that is not registered.
    TestFunction Find(const std::string& name) const;

private:
    TestRegistry() = default;

    std::vector<std::string> testNames;
    std::vector<TestFunction> testFunctions;
};
