// Lexing a generated Velt source of 10,000 lines with the library's lexer and token stream,
// beside gcc -E on a C file of the same size: both read, split and classify every character of
// a program text into tokens and go no further. gcc -E is the fair side because its
// preprocessor lexes and stops there; -fsyntax-only would also parse and check types, work our
// lexer does not do. Throughput comes from the timings. Peak memory comes from a fresh process
// per side started before any timing: gcc on one side, this program on the other, started
// again to lex once and exit, so that each figure is that side's work alone and not what the
// timed runs left behind.
#include "benchratio.h"

#pragma push_macro("emit")
#undef emit
#include "VeltLexer.h"
#include "veltlexertools.h"
#pragma pop_macro("emit")

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int Lines = 10000;

std::string veltSource()
{
    std::string text;
    for (int i = 0; i < Lines; ++i) {
        switch (i % 8) {
        case 0: text += "def Satz" + std::to_string(i) + " = (name = X 20, betrag = P 8 2, menge = B 4);\n"; break;
        case 1: text += "var (summe" + std::to_string(i) + " = P 8 2, text = X 40);\n"; break;
        case 2: text += "summe = summe + betrag * menge - 12.5; // Zwischensumme TODO runden\n"; break;
        case 3: text += "text = 'Rechnung ' /+ name /& \"Nr. \" /- '1.234,50';\n"; break;
        case 4: text += "if (menge >= 10 && x.sin != h'0A0B') { y = sqrt(betrag); }\n"; break;
        case 5: text += "/* Block mit /* verschachteltem */ Kommentar und Größe */\n"; break;
        case 6: text += "for (i, 1, 100, 1) { feld[i] = G'12,50-' % 3; }\n"; break;
        default: text += "/// Dokumentation der Zeile " + std::to_string(i) + "\n"; break;
        }
    }
    return text;
}

// The C file says the same things in C and is padded with a comment to the same size.
std::string cSource(size_t size)
{
    std::string text = "struct Satz { char name[20]; long betrag; int menge; };\n"
                       "static double sqrt_(double v) { return v; }\n"
                       "int main(void) {\n  double summe = 0; int menge = 1, i; double feld[101];\n"
                       "  const char *text = 0; struct Satz s = {0};\n";
    for (int i = 5; i < Lines - 2; ++i) {
        switch (i % 8) {
        case 0: text += "  { struct Satz satz" + std::to_string(i) + " = { \"\", 0, 4 }; (void)satz" + std::to_string(i) + "; }\n"; break;
        case 1: text += "  { double summe" + std::to_string(i) + " = 0.0; char t[40] = {0}; (void)t; (void)summe" + std::to_string(i) + "; }\n"; break;
        case 2: text += "  summe = summe + s.betrag * menge - 12.5; // Zwischensumme TODO runden\n"; break;
        case 3: text += "  text = \"Rechnung \" \"Nr. \" \"1.234,50\";\n"; break;
        case 4: text += "  if (menge >= 10 && s.menge != 0x0A0B) { summe = sqrt_(s.betrag); }\n"; break;
        case 5: text += "  /* Block mit verschachteltem Kommentar und Groesse */\n"; break;
        case 6: text += "  for (i = 1; i <= 100; ++i) { feld[i] = 1250 % 3; }\n"; break;
        default: text += "  /// Dokumentation der Zeile " + std::to_string(i) + "\n"; break;
        }
    }
    text += "  return (int)summe + (text != 0) + (int)feld[1];\n}\n";
    if (text.size() + 6 < size)
        text += "/*" + std::string(size - text.size() - 5, ' ') + "*/\n";
    return text;
}

const std::string &velt()
{
    static const std::string text = veltSource();
    return text;
}

const std::string &cFile()
{
    static const std::string path = [] {
        char name[] = "/tmp/bench_veltlexerXXXXXX.c";
        const int fd = mkstemps(name, 2);
        const std::string text = cSource(velt().size());
        if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size()))
            std::abort();
        close(fd);
        return std::string(name);
    }();
    return path;
}

// Lexes the whole source into a token stream, as a compile does; the number of tokens.
ANTLR3_UINT32 lexVelt()
{
    const std::string &text = velt();
    pANTLR3_INPUT_STREAM input = antlr3StringStreamNew(reinterpret_cast<pANTLR3_UINT8>(const_cast<char *>(text.data())),
                                                       ANTLR3_ENC_8BIT, ANTLR3_UINT32(text.size()),
                                                       reinterpret_cast<pANTLR3_UINT8>(const_cast<char *>("bench")));
    pVeltLexer lexer = createLexerWithVectors(input);
    pANTLR3_COMMON_TOKEN_STREAM tokens = antlr3CommonTokenStreamSourceNew(1025, TOKENSOURCE(lexer));
    tokens->tstream->_LT(tokens->tstream, 1);
    const ANTLR3_UINT32 count = tokens->tstream->istream->size(tokens->tstream->istream);
    const ANTLR3_UINT32 errors = lexer->pLexer->rec->state->errorCount;
    tokens->free(tokens);
    lexer->free(lexer);
    return errors == 0 ? count : 0;
}

int runGcc()
{
    const pid_t child = fork();
    if (child == 0) {
        execlp("gcc", "gcc", "-E", "-w", "-o", "/dev/null", cFile().c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_VeltLexer(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(lexVelt());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(velt().size()));
}

void BM_GccPreprocess(benchmark::State &state)
{
    for (auto _ : state) {
        if (runGcc() != 0) {
            state.SkipWithError("gcc -E failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(velt().size()));
}

constexpr const char *LexOnce = "--lex-once";

// Peak resident memory in KiB of a fresh process that does the work once: this program
// started again with LexOnce, or gcc.
long peakOf(bool lexer)
{
    const pid_t child = fork();
    if (child == 0) {
        if (lexer)
            execl("/proc/self/exe", "bench_veltlexer", LexOnce, static_cast<char *>(nullptr));
        else
            execlp("gcc", "gcc", "-E", "-w", "-o", "/dev/null", cFile().c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

} // namespace

BENCHMARK(BM_VeltLexer)->Unit(benchmark::kMillisecond)->UseRealTime();
// gcc works in a child process: only the wall time tells its cost.
BENCHMARK(BM_GccPreprocess)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (argc == 2 && std::string(argv[1]) == LexOnce)
        return lexVelt() == 0 ? 1 : 0;
    if (lexVelt() == 0) {
        std::fprintf(stderr, "the generated Velt source does not lex cleanly\n");
        return 1;
    }
    if (runGcc() != 0) {
        std::fprintf(stderr, "gcc -E rejects the generated C file %s\n", cFile().c_str());
        return 1;
    }
    std::printf("Velt source: %d lines, %zu bytes; C file: %s\n", Lines, velt().size(), cFile().c_str());
    const long lexerPeak = peakOf(true);
    const long gccPeak = peakOf(false);
    const int result = KrsBench::runWithRatios(argc, argv, { { "BM_VeltLexer/real_time", "BM_GccPreprocess/real_time",
                                                               "Velt lexer vs gcc -E" } });
    std::printf("peak resident memory: Velt lexer %.1f MiB, gcc -E %.1f MiB, ratio %.2f\n",
                double(lexerPeak) / 1024.0, double(gccPeak) / 1024.0, double(lexerPeak) / double(gccPeak));
    std::remove(cFile().c_str());
    return result;
}
