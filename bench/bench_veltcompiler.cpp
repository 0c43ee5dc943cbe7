// Compiling a generated Velt program of 10,000 lines end to end (lexer, parser and tree compiler,
// with four include files read from disk and compiled nested, constant and type tables), beside
// gcc -fsyntax-only on a C source of the same size and shape: both lex, parse and check a whole
// program and write nothing. Besides the times per run it prints the peak resident memory of
// each, taken from a fresh process per side before any timing: gcc on one side, this program
// on the other, started again to compile once and exit. A forked child of the benchmark would
// carry the benchmark's own memory into the figure.
#include "benchratio.h"
#include "veltbenchmessages.h"

#pragma push_macro("emit")
#undef emit
#include "meldungen.h"
#include "quelldateien.h"
#include "veltg_compiler_meldungen.h"
#include "veltgkonstantenverwaltung.h"
#include "veltgtypenverwaltung.h"
#pragma pop_macro("emit")

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int Includes = 4;
constexpr int IncludeBodies = 125;            // eight lines each: 1,000 lines per include
constexpr int MainBodies = 750;               // 6,000 lines
// (4 * 125 + 750) * 8 = 10,000; the four include lines of the main source are not counted.
constexpr int Lines = (Includes * IncludeBodies + MainBodies) * 8;

// Returns count functions of eight lines each, named f<first> onwards. Callers pass ranges that do
// not overlap, so no function name occurs twice in the whole program.
std::string bodies(int first, int count)
{
    std::string text;
    // One function with its number filled in takes roughly half of this; a longer template must
    // still fit, as snprintf would cut it off silently.
    char body[640];
    for (int i = first; i < first + count; ++i) {
        std::snprintf(body, sizeof body,
                      "f%d(a(X,10), *b(B,4)) {\n"
                      "    var x(B,4), y(X,8);\n"
                      "    x = a + b * 2 - c.d[1];\n"
                      "    if (x > 1 && y <> \"abc\") { y = x /+ \"z\"; }\n"
                      "    for (i, 1, 10) { g(i, x); }\n"
                      "    while (x < 10) { switch (x) { case 1, 2: { break; } default: { x = x + 1; } } }\n"
                      "    return x;\n"
                      "}\n",
                      i);
        text += body;
    }
    return text;
}

// The include lines name the files that writeIncludes creates, so both must keep the same name
// pattern and count.
std::string mainSource()
{
    std::string text;
    for (int i = 0; i < Includes; ++i)
        text += "include \"teil" + std::to_string(i) + ".vli\";\n";
    return text + bodies(0, MainBodies);
}

// The include files in a folder of their own; its path, empty when it cannot be made.
std::string writeIncludes()
{
    // The static runs the lambda once per process: every later call returns the same path and
    // writes nothing, even after the folder has been removed.
    static const std::string folder = [] {
        // An array and not a pointer to a literal, because mkdtemp writes the final name over the
        // X characters.
        char name[] = "/tmp/krs-bench-velt-XXXXXX";
        if (::mkdtemp(name) == nullptr)
            return std::string();
        for (int i = 0; i < Includes; ++i) {
            const std::string path = std::string(name) + "/teil" + std::to_string(i) + ".vli";
            // Continues the numbering after the main source's 0 to 749: file 0 holds f750 to f874,
            // file 3 holds f1125 to f1249.
            const std::string text = bodies(MainBodies + i * IncludeBodies, IncludeBodies);
            FILE *file = std::fopen(path.c_str(), "w");
            // A short write counts as a failure too, so a truncated include is never compiled.
            if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
                if (file != nullptr)
                    std::fclose(file);
                return std::string();
            }
            std::fclose(file);
        }
        return std::string(name);
    }();
    return folder;
}

std::string cSource()
{
    // The bodies use c.d and g, so both are declared first; otherwise gcc would report errors and
    // exit with a failure.
    std::string text = "struct C { int d[4]; } c;\nvoid g(int, int);\n";
    char body[640];
    // 10,000 / 8 = 1,250 functions, as many as the Velt program has in all its files together.
    for (int i = 0; i < Lines / 8; ++i) {
        std::snprintf(body, sizeof body,
                      "int f%d(int a, int *b) {\n"
                      "    int x, y = 0;\n"
                      "    x = a + *b * 2 - c.d[1];\n"
                      "    if (x > 1 && y != 3) { y = x + 7; }\n"
                      "    for (int i = 1; i < 10; i++) { g(i, x); }\n"
                      "    while (x < 10) { switch (x) { case 1: case 2: break; default: x = x + 1; } }\n"
                      "    return x;\n"
                      "}\n",
                      i);
        text += body;
    }
    return text;
}

// Callback for the type table: finds the entry of that name or adds a zeroed one, so a lookup
// always succeeds with length 0.
int lookupRecordDesignator(TypeTable *table, void **result, const char *name, pANTLR3_BASE_TREE, int32_t *length)
{
    *length = 0;
    void *entry = table->recordDesignators->get(table->recordDesignators, const_cast<char *>(name));
    if (!entry) {
        // The entry starts with its name and serves as both key and value. Copying at most 23
        // characters into zeroed memory keeps the name terminated. The table frees the entry
        // through the std::free passed along.
        entry = std::calloc(1, 36);
        std::strncpy(static_cast<char *>(entry), name, 23);
        table->recordDesignators->put(table->recordDesignators, entry, entry, std::free);
    }
    *result = entry;
    return 0;
}

// Callback for the type table that describes everything as a single element: three dimensions of
// 1, then three pairs of element length and step. It writes indexes 0 to 9 (the last pair goes to
// 8 and 9), so the caller's array needs room for ten values.
int oneElement(void *, int32_t *dimensions, int32_t *kind, int32_t *second, int32_t elementLength, int32_t step,
               pANTLR3_BASE_TREE, pANTLR3_BASE_TREE, int32_t)
{
    *kind = 0;
    if (second)
        *second = 0;
    dimensions[0] = dimensions[1] = dimensions[2] = 1;
    dimensions[3] = 0;
    for (int i = 0; i < 3; ++i) {
        dimensions[4 + 2 * i] = elementLength;
        dimensions[5 + 2 * i] = step;
    }
    return 0;
}

// Compiles the program with its includes; 0, or the compile's failure.
int compileVelt(const std::string &source, const std::string &folder)
{
    VeltBenchMessages run;
    if (!run.ready())
        return -1;
    // Everything starts null or zeroed so that the clean-up below can tell what was created, and
    // outcome stays -1 if a step of the set-up fails.
    int32_t abortCode = 0;
    SourceFileTable *table = nullptr;
    ConstantTable constants {};
    TypeTable *types = nullptr;
    SourceFileRecord *current = nullptr;
    int outcome = -1;
    // The chain stops at the first failure. The order matters: the type table takes the address of
    // the constant table's valueAccess, so the constants are initialised before it.
    if (createSourceFileTable(&table, run.messages(), run.compilerMessages(), &abortCode, VELT_KIND_SOURCE) == 0
        && sourceFileTableSetIncludeFolder(table, folder.c_str()) == 0
        && initConstantTable(&constants, nullptr, nullptr, run.messages()) == 0
        && createTypeTable(&types, &current, &constants.valueAccess, run.messages(), run.compilerMessages(),
                           lookupRecordDesignator, oneElement, nullptr, nullptr)
               == 0) {
        if (SourceFileRecord *record = VeltBenchMessages::addSource(table, source)) {
            // The type table was given the address of current, so the record is stored there
            // before compile starts.
            current = record;
            outcome = record->compile(record, &constants, types, nullptr);
        }
    }
    // After a failed set-up the later parts are still null and are skipped.
    if (constants.release != nullptr)
        constants.release(&constants);
    if (table != nullptr)
        table->release(table);
    if (types != nullptr)
        types->release(types);
    return outcome;
}

std::string writeCSource()
{
    // Written once per process, so the memory measurement and the benchmark use the same file.
    static const std::string path = [] {
        char name[] = "/tmp/krs-bench-XXXXXX.c";
        // The 2 is the length of the ".c" suffix, which mkstemps leaves alone and by which gcc
        // recognises the language.
        const int fd = ::mkstemps(name, 2);
        const std::string text = cSource();
        if (fd >= 0) {
            // An incomplete file is reported as an empty path.
            if (::write(fd, text.data(), text.size()) != ssize_t(text.size()))
                name[0] = '\0';
            ::close(fd);
        }
        return std::string(name);
    }();
    return path;
}

// Returns gcc's exit code, 127 if it could not be started, or -1 if it was ended by a signal. The
// child leaves through _exit, so it neither flushes the parent's copied stdio buffers nor runs its
// exit handlers.
int runGcc(const std::string &path)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::execlp("gcc", "gcc", "-fsyntax-only", "-w", path.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_VeltCompile(benchmark::State &state)
{
    const std::string source = mainSource();
    const std::string folder = writeIncludes();
    // Sources and files are prepared before the loop. Each round builds and releases its own
    // tables, so that work is part of the time.
    for (auto _ : state) {
        if (compileVelt(source, folder) != 0)
            state.SkipWithError("the generated program did not compile");
    }
}
BENCHMARK(BM_VeltCompile)->Unit(benchmark::kMillisecond);

void BM_GccSyntaxOnly(benchmark::State &state)
{
    const std::string path = writeCSource();
    // Each round includes the fork and the start of gcc as a new process, which the Velt side does
    // not have.
    for (auto _ : state) {
        if (runGcc(path) != 0)
            state.SkipWithError("gcc failed");
    }
}
BENCHMARK(BM_GccSyntaxOnly)->Unit(benchmark::kMillisecond);

// Peak resident memory in KiB of a child process (with the children it waited for).
long peakKiB(pid_t child)
{
    // wait4 reports the usage of just this child, so the two measurements do not mix. ru_maxrss is
    // the largest single process and not a sum, which matters for gcc, whose driver runs the
    // compiler proper as a child. A failed fork, a signal or a nonzero exit gives -1, so a failed
    // compile never passes for a small figure.
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

constexpr const char *CompileOnce = "--compile-once";

long veltPeakKiB()
{
    // The exec replaces the forked copy with a fresh image of this same program; with the flag as
    // its only argument, main takes the branch that compiles once.
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/proc/self/exe", "bench_veltcompiler", CompileOnce, static_cast<char *>(nullptr));
        ::_exit(127);
    }
    return peakKiB(child);
}

long gccPeakKiB(const std::string &path)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::execlp("gcc", "gcc", "-fsyntax-only", "-w", path.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    return peakKiB(child);
}

void removeIncludes(const std::string &folder)
{
    // Without this check the paths below would point into the root directory.
    if (folder.empty())
        return;
    // rmdir removes only an empty folder, so every file that writeIncludes makes must be unlinked
    // here first.
    for (int i = 0; i < Includes; ++i)
        ::unlink((folder + "/teil" + std::to_string(i) + ".vli").c_str());
    ::rmdir(folder.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    // Child mode for veltPeakKiB: it ends before the benchmark library is started, and its exit
    // code tells peakKiB whether the figure counts.
    if (argc == 2 && std::string(argv[1]) == CompileOnce) {
        // A new process has its own static, so this folder is separate from the parent's and must
        // be removed here.
        const std::string folder = writeIncludes();
        const int outcome = compileVelt(mainSource(), folder);
        removeIncludes(folder);
        return outcome == 0 ? 0 : 1;
    }
    const std::string path = writeCSource();
    const long ours = veltPeakKiB();
    const long gcc = gccPeakKiB(path);
    const int result = KrsBench::runWithRatios(argc, argv,
                                               { { "BM_VeltCompile", "BM_GccSyntaxOnly",
                                                   "10,000 lines with includes: Velt compile vs gcc -fsyntax-only" } });
    // The ratio is printed as 0.00 when gcc's peak could not be measured.
    std::printf("\npeak memory: Velt lexer + parser + compiler %ld KiB, gcc -fsyntax-only %ld KiB, ratio %.2f\n", ours,
                gcc, gcc > 0 ? double(ours) / double(gcc) : 0.0);
    std::printf("%d lines each\n", Lines);
    ::unlink(path.c_str());
    // Normally returns the folder the benchmark already used; if a filter skipped that benchmark,
    // the folder is made here and removed at once.
    removeIncludes(writeIncludes());
    return result;
}
