// Lexing and parsing generated Velt sources of 1,000, 10,000 and 100,000 lines, beside gcc
// -fsyntax-only on C sources of the same size and shape. Besides the times per run it prints,
// for each size, the peak resident memory of each and the time of a first parse in a fresh
// process (gcc always runs in one), measured in child processes of their own before the timed
// runs: its wall time and, since that mostly shows how busy the machine is, its processor time
// (user and system); the time and memory ratios stand side by side. Last it counts the token
// records, the tokens made of them (the ANTLR 3 C runtime's, of a fixed size), tree nodes (our
// own) and child lists a parse holds at its end and the nodes it made, nil nodes made again
// counted once: they set a floor under our peak memory.
#include "benchratio.h"
#include "veltbenchmessages.h"

#pragma push_macro("emit")
#undef emit
#include "meldungen.h"
#include "quelldateien.h"
#include "veltg_compiler_meldungen.h"
#include "veltstages.h"
#include "velttokenstream.h"
#include "velttree.h"
#pragma pop_macro("emit")

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int LinesPerBody = 8;
const int Lines[] = { 1000, 10000, 100000 };

std::string veltSource(int lines)
{
    std::string text;
    char body[512];
    for (int i = 0; i < lines / LinesPerBody; ++i) {
        std::snprintf(body, sizeof body,
                      "f%d(a(A,10), *b(B,4)) {\n"
                      "    var x(B,4), y(A,8);\n"
                      "    x = a + b * 2 - c.d[1];\n"
                      "    if (x > 1 && y <> \"abc\") { y = x /+ \"z\"; }\n"
                      "    for (i, 1, 10) { g(i, x); }\n"
                      "    while (x < 10) { x = x + 1; }\n"
                      "    return x;\n"
                      "}\n",
                      i);
        text += body;
    }
    return text;
}

std::string cSource(int lines)
{
    std::string text = "struct C { int d[4]; } c;\nvoid g(int, int);\n";
    char body[512];
    for (int i = 0; i < lines / LinesPerBody; ++i) {
        std::snprintf(body, sizeof body,
                      "int f%d(int a, int *b) {\n"
                      "    int x, y = 0;\n"
                      "    x = a + *b * 2 - c.d[1];\n"
                      "    if (x > 1 && y != 3) { y = x + 7; }\n"
                      "    for (int i = 1; i < 10; i++) { g(i, x); }\n"
                      "    while (x < 10) { x = x + 1; }\n"
                      "    return x;\n"
                      "}\n",
                      i);
        text += body;
    }
    return text;
}

// What a parse holds at its end.
struct Shape
{
    long records = 0; // the token stream's, one per token
    long recordBytes = 0;
    long tokens = 0; // runtime tokens made from records and still held
    long nodes = 0;
    long childLists = 0; // nodes with children
    long made = 0; // nodes the parse made
};

void countTree(VeltNode *root, Shape &shape)
{
    std::vector<VeltNode *> open { root };
    while (!open.empty()) {
        VeltNode *node = open.back();
        open.pop_back();
        ++shape.nodes;
        const ANTLR3_UINT32 children = veltNodeChildCount(node);
        shape.childLists += children > 0;
        for (ANTLR3_UINT32 i = 0; i < children; ++i)
            open.push_back(veltNodeChild(node, i));
    }
}

// Lexes and parses the text (the tree compiler is not run): 0 without syntax errors, else 1;
// -1 when the run could not start. With shape, counts what the parse holds.
int parseVelt(const std::string &source, Shape *shape = nullptr)
{
    VeltBenchMessages run;
    if (!run.ready())
        return -1;
    int32_t abortCode = 0;
    SourceFileTable *table = nullptr;
    int outcome = -1;
    if (createSourceFileTable(&table, run.messages(), run.compilerMessages(), &abortCode, VELT_KIND_SOURCE) == 0) {
        if (SourceFileRecord *record = VeltBenchMessages::addSource(table, source)) {
            VeltNode *tree = sourceFileSetupParser(record) == 0 ? veltRunParserStage(record) : nullptr;
            outcome = tree != nullptr && veltCountedErrors(record) == 0 ? 0 : 1;
            if (outcome == 0 && shape != nullptr) {
                size_t records = 0;
                size_t recordBytes = 0;
                size_t tokens = 0;
                veltTokenStreamHeld(record->tokenStream, &records, &recordBytes, &tokens);
                shape->records = long(records);
                shape->recordBytes = long(recordBytes);
                shape->tokens = long(tokens);
                shape->made = long(veltOwnNodeCount(veltTreeAdaptor(record)));
                countTree(tree, *shape);
            }
        }
        table->release(table);
    }
    return outcome;
}

const std::string &veltSourceOf(int lines)
{
    static std::map<int, std::string> sources;
    std::string &source = sources[lines];
    if (source.empty())
        source = veltSource(lines);
    return source;
}

// The C source of that many lines in a file of its own, written once.
const std::string &cSourcePath(int lines)
{
    static std::map<int, std::string> paths;
    std::string &path = paths[lines];
    if (path.empty()) {
        char name[] = "/tmp/krs-bench-XXXXXX.c";
        const int fd = ::mkstemps(name, 2);
        const std::string text = cSource(lines);
        if (fd >= 0) {
            if (::write(fd, text.data(), text.size()) != ssize_t(text.size()))
                name[0] = '\0';
            ::close(fd);
        }
        path = name;
    }
    return path;
}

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

void BM_VeltParse(benchmark::State &state)
{
    const std::string &source = veltSourceOf(int(state.range(0)));
    for (auto _ : state) {
        if (parseVelt(source) != 0)
            state.SkipWithError("the generated source did not parse");
    }
}
BENCHMARK(BM_VeltParse)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_GccSyntaxOnly(benchmark::State &state)
{
    const std::string &path = cSourcePath(int(state.range(0)));
    for (auto _ : state) {
        if (runGcc(path) != 0)
            state.SkipWithError("gcc failed");
    }
}
BENCHMARK(BM_GccSyntaxOnly)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

struct ChildRun
{
    long peakKiB = -1; // with the children it waited for
    double ms = -1;    // from its start to its end
    double cpuMs = -1; // user and system time, with the children it waited for
};

using Clock = std::chrono::steady_clock;

ChildRun finish(pid_t child, Clock::time_point started)
{
    int status = 0;
    struct rusage usage {};
    ChildRun run;
    if (child < 0 || ::wait4(child, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    run.ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    run.peakKiB = usage.ru_maxrss;
    run.cpuMs = (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1000.0
              + (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1000.0;
    return run;
}

// The first parse of a process, which touches only fresh memory.
ChildRun veltFirstParse(const std::string &source)
{
    const Clock::time_point started = Clock::now();
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(parseVelt(source) == 0 ? 0 : 1);
    return finish(child, started);
}

ChildRun gccRun(const std::string &path)
{
    const Clock::time_point started = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execlp("gcc", "gcc", "-fsyntax-only", "-w", path.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    return finish(child, started);
}

double ratio(double ours, double baseline)
{
    return baseline > 0 ? ours / baseline : 0.0;
}

constexpr int FreshRuns = 5;

// The medians of the fresh runs; a failed run counts as -1 and shows as such when it is one of
// the many.
ChildRun median(std::vector<ChildRun> runs)
{
    const size_t middle = runs.size() / 2;
    std::nth_element(runs.begin(), runs.begin() + long(middle), runs.end(),
                     [](const ChildRun &a, const ChildRun &b) { return a.ms < b.ms; });
    ChildRun result;
    result.ms = runs[middle].ms;
    std::nth_element(runs.begin(), runs.begin() + long(middle), runs.end(),
                     [](const ChildRun &a, const ChildRun &b) { return a.peakKiB < b.peakKiB; });
    result.peakKiB = runs[middle].peakKiB;
    std::nth_element(runs.begin(), runs.begin() + long(middle), runs.end(),
                     [](const ChildRun &a, const ChildRun &b) { return a.cpuMs < b.cpuMs; });
    result.cpuMs = runs[middle].cpuMs;
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    struct Fresh
    {
        int lines;
        ChildRun ours;
        ChildRun gcc;
    };
    std::vector<Fresh> fresh;
    std::vector<KrsBench::Pair> pairs;
    // A child's peak includes the pages it shares with this program when it starts (gcc's too:
    // the kernel keeps the high-water mark across exec), so both are measured first, while the
    // program holds nothing but the sources and no freed memory of the timed runs.
    for (int lines : Lines) {
        const std::string &source = veltSourceOf(lines);
        const std::string &path = cSourcePath(lines);
        std::vector<ChildRun> ourRuns;
        std::vector<ChildRun> gccRuns;
        for (int i = 0; i < FreshRuns; ++i) {
            ourRuns.push_back(veltFirstParse(source));
            gccRuns.push_back(gccRun(path));
        }
        fresh.push_back({ lines, median(ourRuns), median(gccRuns) });
        const std::string arg = "/" + std::to_string(lines);
        pairs.push_back({ "BM_VeltParse" + arg, "BM_GccSyntaxOnly" + arg,
                          std::to_string(lines) + " lines: Velt parse vs gcc -fsyntax-only" });
    }
    const int result = KrsBench::runWithRatios(argc, argv, pairs);
    std::printf("\nfirst parse in a fresh process, medians of %d processes each; ratios Velt / gcc\n", FreshRuns);
    std::printf("%8s %10s %10s %7s %10s %10s %7s %12s %12s %7s\n", "lines", "Velt ms", "gcc ms", "time", "Velt cpu",
                "gcc cpu", "cpu", "Velt KiB", "gcc KiB", "memory");
    for (const Fresh &run : fresh) {
        std::printf("%8d %10.1f %10.1f %7.2f %10.1f %10.1f %7.2f %12ld %12ld %7.2f\n", run.lines, run.ours.ms,
                    run.gcc.ms, ratio(run.ours.ms, run.gcc.ms), run.ours.cpuMs, run.gcc.cpuMs,
                    ratio(run.ours.cpuMs, run.gcc.cpuMs), run.ours.peakKiB, run.gcc.peakKiB,
                    ratio(double(run.ours.peakKiB), double(run.gcc.peakKiB)));
        ::unlink(cSourcePath(run.lines).c_str());
    }
    std::printf("\nheld at the end of the parse: the token stream's records, the runtime's tokens made of them "
                "(%zu bytes each) and our tree nodes (%zu bytes each, made: all the parse made) beside twice gcc's "
                "peak\n",
                sizeof(ANTLR3_COMMON_TOKEN), sizeof(VeltNode));
    std::printf("%8s %10s %12s %10s %10s %10s %12s %12s %12s %12s\n", "lines", "records", "records KiB", "tokens",
                "nodes", "made", "child lists", "tokens KiB", "made KiB", "2 x gcc KiB");
    for (const Fresh &run : fresh) {
        Shape shape;
        if (parseVelt(veltSourceOf(run.lines), &shape) != 0)
            continue;
        std::printf("%8d %10ld %12ld %10ld %10ld %10ld %12ld %12ld %12ld %12ld\n", run.lines, shape.records,
                    shape.records * shape.recordBytes / 1024, shape.tokens, shape.nodes, shape.made,
                    shape.childLists, long(shape.tokens * sizeof(ANTLR3_COMMON_TOKEN) / 1024),
                    long(shape.made * sizeof(VeltNode) / 1024), 2 * run.gcc.peakKiB);
    }
    return result;
}
