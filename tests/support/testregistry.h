// The test classes of one test program. Each folder of tests builds one program that holds all
// its test classes; CTest starts it once per class, naming the class as the first argument, so
// every class still runs in a process of its own.
#pragma once

class TestRegistry
{
public:
    using Run = int (*)(int argc, char *argv[]);

    // Adds the test class of sourceFile (tst_<name>.cpp) under the name tst_<name>; called while
    // the program starts, before main.
    static bool add(const char *sourceFile, Run run);
    // Runs the test named by argv[1] with the remaining arguments, as its program of its own did;
    // without a known name lists the program's tests.
    static int runSelected(int argc, char *argv[]);
    // The name of the running test, for a test that starts its own program again.
    static const char *selected();
};
