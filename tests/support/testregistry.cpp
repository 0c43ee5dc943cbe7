/*
 * Keeps a process-wide table from test name to entry function, filled through add() before main
 * begins. runSelected() looks up the first argument in it, stores the chosen name for selected()
 * and calls the entry function with a rewritten argument list.
 */
#include "testregistry.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Built on first use, so registrations from other source files find it ready whatever order their
// static objects start in.
std::map<std::string, TestRegistry::Run> &registeredTests()
{
    static std::map<std::string, TestRegistry::Run> tests;
    return tests;
}

std::string &selectedTest()
{
    static std::string name;
    return name;
}

// "/src/tst_login.cpp" gives "tst_login": cut after the last slash of either kind, then at the
// last dot.
std::string testNameOf(const char *sourceFile)
{
    std::string name(sourceFile);
    const std::string::size_type slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const std::string::size_type dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace

bool TestRegistry::add(const char *sourceFile, Run run)
{
    const std::string name = testNameOf(sourceFile);
    // emplace keeps an existing entry, so a duplicate name would silently lose the second test.
    if (!registeredTests().emplace(name, run).second) {
        std::fprintf(stderr, "Two test classes are named %s.\n", name.c_str());
        std::abort();
    }
    return true;
}

int TestRegistry::runSelected(int argc, char *argv[])
{
    const auto found = argc > 1 ? registeredTests().find(argv[1]) : registeredTests().end();
    if (found == registeredTests().end()) {
        std::fprintf(stderr, "Usage: %s <test> [Qt Test options]\nTests:\n", argv[0]);
        for (const auto &test : registeredTests())
            std::fprintf(stderr, "  %s\n", test.first.c_str());
        return 2;
    }
    selectedTest() = found->first;
    // The test sees the command line its own program saw, so its application name stays the
    // test's name (settings, logs and Qt Test's output use it).
    std::string program(argv[0]);
    const std::string::size_type slash = program.rfind('/');
    program = (slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + found->first;
    std::vector<char *> arguments;
    arguments.push_back(&program[0]);
    for (int i = 2; i < argc; ++i)
        arguments.push_back(argv[i]);
    // C argument lists end with a null pointer that argc doesn't count: argc 4 becomes 3, the
    // program plus argv[2] and argv[3].
    arguments.push_back(nullptr);
    return found->second(argc - 1, arguments.data());
}

const char *TestRegistry::selected()
{
    return selectedTest().c_str();
}
