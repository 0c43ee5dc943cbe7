// Linked into every fuzz target, so that each fails on any input that it takes longer than
// twenty seconds to answer: without a limit of its own libFuzzer waits twenty minutes for one
// input, so an input that hangs a target for a minute passes a short run unnoticed. The slowest
// seed of the record path, the first input of its process, takes about four seconds under the
// sanitizers on a busy machine; the limit leaves room for that. A -timeout on the command line
// still decides.
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp((*argv)[i], "-timeout=", 9) == 0)
            return 0;
    }
    static char limit[] = "-timeout=20";
    static std::vector<char *> arguments;
    arguments.assign(*argv, *argv + *argc);
    arguments.push_back(limit);
    arguments.push_back(nullptr);
    *argv = arguments.data();
    *argc += 1;
    return 0;
}
