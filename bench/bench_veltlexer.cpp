// Lexing a generated Velt source of 10,000 lines with the library's lexer and token stream,
// beside gcc -fsyntax-only on a C file of the same size: both read, split and classify every
// character of a program text. Throughput comes from the timings, peak memory from a child
// process per side, so that each figure is that side's alone.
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
        execlp("gcc", "gcc", "-fsyntax-only", "-w", cFile().c_str(), static_cast<char *>(nullptr));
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

void BM_GccSyntaxOnly(benchmark::State &state)
{
    for (auto _ : state) {
        if (runGcc() != 0) {
            state.SkipWithError("gcc -fsyntax-only failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(velt().size()));
}

// Peak resident memory in KiB of a child that does the work once.
long peakOf(bool lexer)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        rusage usage {};
        if (lexer) {
            lexVelt();
            getrusage(RUSAGE_SELF, &usage);
        } else {
            runGcc();
            getrusage(RUSAGE_CHILDREN, &usage);
        }
        const long peak = usage.ru_maxrss;
        if (write(pipeEnds[1], &peak, sizeof peak) != sizeof peak)
            _exit(1);
        _exit(0);
    }
    close(pipeEnds[1]);
    long peak = -1;
    if (read(pipeEnds[0], &peak, sizeof peak) != sizeof peak)
        peak = -1;
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    return peak;
}

} // namespace

BENCHMARK(BM_VeltLexer)->Unit(benchmark::kMillisecond)->UseRealTime();
// gcc works in a child process: only the wall time tells its cost.
BENCHMARK(BM_GccSyntaxOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (lexVelt() == 0) {
        std::fprintf(stderr, "the generated Velt source does not lex cleanly\n");
        return 1;
    }
    if (runGcc() != 0) {
        std::fprintf(stderr, "gcc -fsyntax-only rejects the generated C file %s\n", cFile().c_str());
        return 1;
    }
    std::printf("Velt source: %d lines, %zu bytes; C file: %s\n", Lines, velt().size(), cFile().c_str());
    const int result = KrsBench::runWithRatios(argc, argv, { { "BM_VeltLexer/real_time", "BM_GccSyntaxOnly/real_time",
                                                               "Velt lexer vs gcc -fsyntax-only" } });
    const long lexerPeak = peakOf(true);
    const long gccPeak = peakOf(false);
    std::printf("peak resident memory: Velt lexer %.1f MiB, gcc -fsyntax-only %.1f MiB, ratio %.2f\n",
                double(lexerPeak) / 1024.0, double(gccPeak) / 1024.0, double(lexerPeak) / double(gccPeak));
    std::remove(cFile().c_str());
    return result;
}
