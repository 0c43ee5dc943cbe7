// Linked into every fuzz target, so that each fails on any input that it takes longer than
// twenty seconds to answer: without a limit of its own libFuzzer waits twenty minutes for one
// input, so an input that hangs a target for a minute passes a short run unnoticed. The slowest
// seed of the record path, the first input of its process, takes about four seconds under the
// sanitizers on a busy machine; the limit leaves room for that. A target may add flags of its
// own through krsFuzzTargetFlags. A flag given on the command line still decides.
#include <cstring>
#include <vector>

// The target's own flags ("-name=value"), ending with a null pointer; none unless it says.
extern "C" __attribute__((weak)) const char *const *krsFuzzTargetFlags()
{
    return nullptr;
}

namespace {

bool givenAlready(int argc, char **argv, const char *flag)
{
    const char *equals = std::strchr(flag, '=');
    const size_t name = equals ? size_t(equals - flag + 1) : std::strlen(flag);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, name) == 0)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static char limit[] = "-timeout=20";
    static std::vector<char *> arguments;
    arguments.assign(*argv, *argv + *argc);
    if (!givenAlready(*argc, *argv, limit))
        arguments.push_back(limit);
    if (const char *const *own = krsFuzzTargetFlags()) {
        for (; *own; ++own) {
            if (!givenAlready(*argc, *argv, *own))
                arguments.push_back(const_cast<char *>(*own));
        }
    }
    *argc = int(arguments.size());
    arguments.push_back(nullptr);
    *argv = arguments.data();
    return 0;
}
