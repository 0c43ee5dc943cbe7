// A target includes this to fail on any input that it takes longer than a few seconds to
// answer: without a limit of its own libFuzzer waits twenty minutes for one input, so an input
// that hangs the target for a minute passes a short run unnoticed. A -timeout on the command
// line still decides.
#pragma once

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp((*argv)[i], "-timeout=", 9) == 0)
            return 0;
    }
    static char limit[] = "-timeout=5";
    static std::vector<char *> arguments;
    arguments.assign(*argv, *argv + *argc);
    arguments.push_back(limit);
    arguments.push_back(nullptr);
    *argv = arguments.data();
    *argc += 1;
    return 0;
}
