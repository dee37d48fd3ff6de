/*
 * Keeps the tests in two parallel vectors, where a name's index in one picks its function in the
 * other; Instance makes the single registry on first use.
 */
#include "util/TestRegistry.h"

#include "util/Assert.h"

#include <algorithm>

namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

TestRegistry& TestRegistry::Instance()
{
    static TestRegistry registry;
    return registry;
}

void TestRegistry::RegisterTest(const std::string& name, TestFunction function)
{
    Assert(!Contains(testNames, name));
    testNames.push_back(name);
    testFunctions.push_back(function);
}

TestFunction TestRegistry::Find(const std::string& name) const
{
    auto found = std::find(testNames.begin(), testNames.end(), name);
    // A linear search, where the index of the matching name selects the function.
    return found == testNames.end() ? nullptr : testFunctions[size_t(found - testNames.begin())];
}
