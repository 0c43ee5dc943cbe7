// Building the syntax tree of a generated Velt source of 10,000 lines (classes, constants,
// structures, documented functions, comments and TODO marks) through the parser wrapper -
// lexer, parser, tree compiler, extraction and the tree's take-over of the result - beside the
// bare lexer and parser on the same text, the least any editor's parse has to do. The tree
// compiler alone is measured too, so that the cost of the tree itself (wrapper minus compile)
// can be set against the parse. Times are medians of the iterations; the peak memory of one
// run of each is measured in a child process.
#include "benchratio.h"
#include "veltbenchmessages.h"

#include "service/velteditor/parserwrapper.h"
#include "service/velteditor/structurestore.h"
#include "service/velteditor/syntaxbaum.h"

#pragma push_macro("emit")
#undef emit
#include "meldungen.h"
#include "quelldateien.h"
#include "veltg_compiler_meldungen.h"
#include "veltgkonstantenverwaltung.h"
#include "veltgtypenverwaltung.h"
#include "veltstages.h"
#pragma pop_macro("emit")

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Times three routes over one generated Velt text and prints them as ratios. treeSource() makes
// the text; runLibrary() sends it straight through the library, stopping after the parser or going
// on through the compile, with designator() and oneElement() as the callbacks its type table
// needs. BM_SyntaxTree takes the longer route through ParserWrapper and SyntaxBaum. main() first
// forks a child for each memory figure, then runs the registered benchmarks and fetches their
// medians from the reporter by function name to compute the ratios.
constexpr int Classes = 25;
constexpr int BodiesPerClass = 20; // twenty lines each: 25 * (20 * 20 + 8) = 10,200 lines

// Pure function of the two constants: each call gives the same text, so the benchmarks and the
// memory children work on identical input though each builds or receives its own copy.
std::string treeSource()
{
    std::string text;
    char part[2048];
    for (int c = 0; c < Classes; ++c) {
        // The class number fills all ten placeholders, so file-level names never collide: c = 3
        // gives K3 = 3, S3, g3, s3 of type S3 and class C3 [3]. A placeholder added here needs
        // another argument.
        std::snprintf(part, sizeof part,
                      "const K%d = %d; ///< Grenze %d\n"
                      "def S%d = (name(X,40), nummer(9,6), adr = (ort(X,20), plz(9,5)));\n"
                      "var g%d(9,4), s%d = S%d;\n"
                      "class C%d [%d] (\"C%d\")\n"
                      "{\n",
                      c, c, c, c, c, c, c, c, c, c);
        text += part;
        for (int b = 0; b < BodiesPerClass; ++b) {
            // Exactly twenty line ends, the blank last line included; the line count noted at
            // BodiesPerClass depends on it. The names f0 to f19 come back in every class, told
            // apart only by the class around them.
            std::snprintf(part, sizeof part,
                          "    /**\n"
                          "     * @brief Rumpf %d\n"
                          "     */\n"
                          "    f%d(a(X,10), *b(9,4))\n"
                          "    {\n"
                          "        var x(9,4), y(X,8); ///< Zwischenwerte\n"
                          "        x = a + b * 2;\n"
                          "        if (x > 1 && y <> \"abc\") {\n"
                          "            y = x /+ \"z\";\n"
                          "        }\n"
                          "        for (i, 1, 10) {\n"
                          "            g(i, x);\n"
                          "        }\n"
                          "        while (x < 10) {\n"
                          "            x = x + 1; // TODO pruefen\n"
                          "        }\n"
                          "        /* ein Kommentar */\n"
                          "        return x;\n"
                          "    }\n"
                          "\n",
                          b, b);
            text += part;
        }
        text += "}\n\n\n";
    }
    return text;
}

// Callback for the type table: finds the record designator of that name or creates it on first
// use, so that a repeated name yields the same entry. It reports a length of 0 and success whether
// or not the entry was there.
int designator(TypeTable *table, void **result, const char *name, pANTLR3_BASE_TREE, int32_t *length)
{
    *length = 0;
    void *entry = table->recordDesignators->get(table->recordDesignators, const_cast<char *>(name));
    if (entry == nullptr) {
        // calloc zeroes the block and at most 23 bytes are copied, so the name stays terminated.
        // As the name stands at the very start, the same pointer serves as key and as value;
        // std::free is handed over to release the block along with the table entry.
        entry = std::calloc(1, 36);
        std::strncpy(static_cast<char *>(entry), name, 23);
        table->recordDesignators->put(table->recordDesignators, entry, entry, std::free);
    }
    *result = entry;
    return 0;
}

// Callback for the type table that answers every dimension query with a single element, without
// looking at the tree nodes. It writes dimensions[0] to [9], so the caller's array needs room for
// ten values.
int oneElement(void *, int32_t *dimensions, int32_t *kind, int32_t *second, int32_t elementLength, int32_t step,
               pANTLR3_BASE_TREE, pANTLR3_BASE_TREE, int32_t)
{
    *kind = 0;
    // Only this output may be null; kind and dimensions are written unconditionally.
    if (second != nullptr)
        *second = 0;
    dimensions[0] = dimensions[1] = dimensions[2] = 1;
    dimensions[3] = 0;
    // Fills three pairs of length and step behind the four leading values: i = 0 writes indexes 4
    // and 5, i = 1 writes 6 and 7, i = 2 writes 8 and 9.
    for (int i = 0; i < 3; ++i) {
        dimensions[4 + 2 * i] = elementLength;
        dimensions[5 + 2 * i] = step;
    }
    return 0;
}

// The bare lexer and parser (compile false), or the whole compile without extraction: 0 when
// the text went through without errors.
int runLibrary(const std::string &source, bool compile)
{
    // Declared before the tables because they are given its message objects, which must outlive
    // them.
    VeltBenchMessages run;
    if (!run.ready())
        return -1;
    int32_t abortCode = 0;
    SourceFileTable *table = nullptr;
    // Value-initialised so that release is null until initConstantTable() sets it; the clean-up
    // below relies on that when an earlier step fails.
    ConstantTable constants{};
    TypeTable *types = nullptr;
    SourceFileRecord *current = nullptr;
    int outcome = -1;
    // The chain stops at the first step that fails, leaving outcome at -1 and the later tables
    // unset. The type table gets the address of current, not its value: the pointer is still null
    // here and is filled in once the source has been added.
    if (createSourceFileTable(&table, run.messages(), run.compilerMessages(), &abortCode, VELT_KIND_SOURCE) == 0
        && initConstantTable(&constants, nullptr, nullptr, run.messages()) == 0
        && createTypeTable(&types, &current, &constants.valueAccess, run.messages(), run.compilerMessages(), designator,
                           oneElement, nullptr, nullptr)
               == 0) {
        if (SourceFileRecord *record = VeltBenchMessages::addSource(table, source)) {
            // Has to happen before compile, since the type table sees the current source only
            // through this variable.
            current = record;
            if (compile)
                outcome = record->compile(record, &constants, types, nullptr);
            else
                outcome = sourceFileSetupParser(record) == 0 && veltRunParserStage(record) != nullptr
                                  && veltCountedErrors(record) == 0
                              ? 0
                              : 1;
        }
    }
    // Reached on success and failure alike, so each table is released only if its creation got far
    // enough to set it.
    if (constants.release != nullptr)
        constants.release(&constants);
    if (table != nullptr)
        table->release(table);
    if (types != nullptr)
        types->release(types);
    return outcome;
}

void BM_SyntaxTree(benchmark::State &state)
{
    const QByteArray source = QByteArray::fromStdString(treeSource());
    QTemporaryDir folder;
    // Wrapper and folder live across all iterations, so their set-up stays out of the times; the
    // tree is new in each one.
    ParserWrapper wrapper(folder.path());
    int result = 0;
    // The result is read right after startParse() returns, without an event loop, so this slot has
    // to run within that call.
    QObject::connect(&wrapper, &ParserWrapper::finished, [&result](int r) { result = r; });
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        SyntaxBaum tree(7, 2, 43, "bench.vlt", QSharedPointer<StructureStore>::create(), nullptr, false);
        wrapper.startParse(&tree, source, 2, "bench.vlt");
        tree.takeParseResult(wrapper.result(), &wrapper.lock());
        // Taken before the check and before the tree is destroyed at the end of the loop body, so
        // the reported median holds neither.
        times.add(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Guards against timing a parse that gave up early: the tree must hold at least 25 * (20 +
        // 1) = 525 method entries, that is the twenty bodies and one more for each class.
        if (result != 0 || tree.getMethodEntries().size() < Classes * (BodiesPerClass + 1))
            state.SkipWithError("the generated source did not build its tree");
    }
    times.report(state);
}
BENCHMARK(BM_SyntaxTree)->Unit(benchmark::kMillisecond);

// Creating and releasing the library's tables falls within the measured time, as it does in
// BM_VeltLexerParser, so both rows carry the same set-up cost.
void BM_VeltCompileOnly(benchmark::State &state)
{
    const std::string source = treeSource();
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int result = runLibrary(source, true);
        times.add(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (result != 0)
            state.SkipWithError("the generated source did not compile");
    }
    times.report(state);
}
BENCHMARK(BM_VeltCompileOnly)->Unit(benchmark::kMillisecond);

void BM_VeltLexerParser(benchmark::State &state)
{
    const std::string source = treeSource();
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int result = runLibrary(source, false);
        times.add(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (result != 0)
            state.SkipWithError("the generated source did not parse");
    }
    times.report(state);
}
BENCHMARK(BM_VeltLexerParser)->Unit(benchmark::kMillisecond);

// Peak resident memory in KiB of one run in a child process of its own: the tree through the
// wrapper (tree true) or the bare lexer and parser.
long childPeakKiB(const QByteArray &source, bool tree)
{
    // A fresh process is needed because the peak never falls again: a second run in the same
    // process would report the higher of the two.
    const pid_t child = ::fork();
    if (child == 0) {
        int result = 0;
        // The inner scope destroys the wrapper and removes the temporary folder before _exit(),
        // which runs no destructors.
        if (tree) {
            QTemporaryDir folder;
            ParserWrapper wrapper(folder.path());
            SyntaxBaum syntaxTree(7, 2, 43, "bench.vlt", QSharedPointer<StructureStore>::create(), nullptr,
                                  false);
            wrapper.startParse(&syntaxTree, source, 2, "bench.vlt");
            syntaxTree.takeParseResult(&wrapper);
        } else {
            result = runLibrary(source.toStdString(), false);
        }
        ::_exit(result == 0 ? 0 : 1);
    }
    int status = 0;
    // wait4() delivers the usage of this one child, where getrusage() for children would give the
    // largest of all those waited for. A failed fork or wait returns -1.
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) < 0)
        return -1;
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const std::string source = treeSource();
    // Counted from the text itself, so the printed heading stays right when the constants change.
    const long lines = std::count(source.begin(), source.end(), '\n');
    // Measured first, while this process holds nothing but the source.
    const long treePeak = childPeakKiB(QByteArray::fromStdString(source), true);
    const long parsePeak = childPeakKiB(QByteArray::fromStdString(source), false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    KrsBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The names must match the functions given to BENCHMARK, as that is what they are registered
    // under.
    const double tree = reporter.seconds("BM_SyntaxTree");
    const double compile = reporter.seconds("BM_VeltCompileOnly");
    const double parse = reporter.seconds("BM_VeltLexerParser");
    // The table needs all three medians and divides by parse, so a missing one ends the program
    // with 1 before anything is printed.
    if (tree <= 0 || compile <= 0 || parse <= 0)
        return 1;
    std::printf("\n%ld lines, median ms per run\n", lines);
    std::printf("bare lexer + parser (baseline)            %10.2f\n", parse * 1e3);
    std::printf("lexer + parser + tree compiler            %10.2f  %.2fx the baseline\n", compile * 1e3,
                compile / parse);
    std::printf("syntax tree through the parser wrapper    %10.2f  %.2fx the baseline\n", tree * 1e3, tree / parse);
    // With medians of 30 ms for the wrapper, 22 ms for the compile and 10 ms for the parse, the
    // share is 8 ms, or 0.80x.
    std::printf("the tree's own share (wrapper - compile)  %10.2f  %.2fx the baseline (goal: at most 1)\n",
                (tree - compile) * 1e3, (tree - compile) / parse);
    // The ratio prints as 0.00 when the parser's child gave no peak, which avoids dividing by zero
    // or by the -1 of a failure.
    std::printf("peak memory of one run: syntax tree %ld KiB, bare lexer + parser %ld KiB, ratio %.2f\n", treePeak,
                parsePeak, parsePeak > 0 ? double(treePeak) / double(parsePeak) : 0.0);
    return 0;
}
