// Lexing and parsing a generated Velt source of 10,000 lines, beside gcc -fsyntax-only on a C
// source of the same size and shape. Besides the times per run it prints the peak resident
// memory of each, measured in a child process of its own before the timed runs.
#include "benchratio.h"

#pragma push_macro("emit")
#undef emit
#include "meldungen.h"
#include "quelldateien.h"
#include "veltg_compiler_meldungen.h"
#include "veltstages.h"
#pragma pop_macro("emit")

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int Bodies = 1250;  // eight lines each

std::string veltSource()
{
    std::string text;
    char body[512];
    for (int i = 0; i < Bodies; ++i) {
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

std::string cSource()
{
    std::string text = "struct C { int d[4]; } c;\nvoid g(int, int);\n";
    char body[512];
    for (int i = 0; i < Bodies; ++i) {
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

int texts(void *, const char **table, unsigned, char *)
{
    for (int i = 0; i < VELT_TEXT_COUNT; ++i)
        table[i] = "";
    return 0;
}

int countMessage(CompilerMessages *, const char *, const char *, char, int, int, char)
{
    return 0;
}

// Lexes and parses the text (the tree compiler is not run): 0 without syntax errors, else 1;
// -1 when the run could not start.
int parseVelt(const std::string &source)
{
    static char out[VELT_OUT_SIZE];
    MessageContext messages {};
    initMessages(&messages, 1, out, nullptr, texts);
    CompilerMessages *compilerMessages = nullptr;
    if (createCompilerMessages(&compilerMessages, &messages, countMessage, nullptr) != 0)
        return -1;
    int32_t abortCode = 0;
    SourceFileTable *table = nullptr;
    int outcome = -1;
    if (createSourceFileTable(&table, &messages, compilerMessages, &abortCode, VELT_KIND_SOURCE) == 0) {
        char *text = strdup(source.c_str());
        SourceFileRecord *record = nullptr;
        if (table->addText(table, nullptr, nullptr, &record, text, uint32_t(source.size()), "bench.vlt", "bench.vlt",
                           nullptr)
            == 0)
            outcome = sourceFileSetupParser(record) == 0 && veltRunParserStage(record) != nullptr
                    && veltCountedErrors(record) == 0
                ? 0
                : 1;
        else
            std::free(text);
        table->release(table);
    }
    compilerMessages->release(compilerMessages);
    return outcome;
}

std::string writeCSource()
{
    static const std::string path = [] {
        char name[] = "/tmp/krs-bench-XXXXXX.c";
        const int fd = ::mkstemps(name, 2);
        const std::string text = cSource();
        if (fd >= 0) {
            if (::write(fd, text.data(), text.size()) != ssize_t(text.size()))
                name[0] = '\0';
            ::close(fd);
        }
        return std::string(name);
    }();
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
    const std::string source = veltSource();
    for (auto _ : state) {
        if (parseVelt(source) != 0)
            state.SkipWithError("the generated source did not parse");
    }
}
BENCHMARK(BM_VeltParse)->Unit(benchmark::kMillisecond);

void BM_GccSyntaxOnly(benchmark::State &state)
{
    const std::string path = writeCSource();
    for (auto _ : state) {
        if (runGcc(path) != 0)
            state.SkipWithError("gcc failed");
    }
}
BENCHMARK(BM_GccSyntaxOnly)->Unit(benchmark::kMillisecond);

// Peak resident memory in KiB of a child process (with the children it waited for).
long peakKiB(pid_t child)
{
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) < 0)
        return -1;
    return usage.ru_maxrss;
}

long veltPeakKiB(const std::string &source)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(parseVelt(source) == 0 ? 0 : 1);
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

} // namespace

int main(int argc, char **argv)
{
    const std::string source = veltSource();
    const std::string path = writeCSource();
    // A child's peak includes the pages it shares with this program when it starts (gcc's too:
    // the kernel keeps the high-water mark across exec), so both are measured first, while the
    // program holds nothing but the two sources and no freed memory of the timed runs.
    const long ours = veltPeakKiB(source);
    const long gcc = gccPeakKiB(path);
    const int result = KrsBench::runWithRatios(argc, argv,
                                               { { "BM_VeltParse", "BM_GccSyntaxOnly",
                                                   "10,000 lines: Velt parse vs gcc -fsyntax-only" } });
    std::printf("\npeak memory: Velt lexer + parser %ld KiB, gcc -fsyntax-only %ld KiB, ratio %.2f\n", ours, gcc,
                gcc > 0 ? double(ours) / double(gcc) : 0.0);
    std::printf("%d lines each\n", Bodies * 8);
    ::unlink(path.c_str());
    return result;
}
