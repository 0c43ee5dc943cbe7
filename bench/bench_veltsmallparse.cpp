// The fixed cost of lexing and parsing a small Velt source, repeated as an editor does on every
// pause in typing: a 1-line and a 20-line source through our lexer, token stream and parser with
// their pools and memo, as the source-file record sets them up. The baseline is the same source
// lexed and parsed by the same generated lexer and parser on the ANTLR 3 C runtime's own
// defaults: its token factory, token stream, tree adaptor (set to build our nodes, as the
// generated rewrites need) and rule memo, each made and released per parse. That does the same necessary work (every token, every tree node) the plain way,
// with nothing of ours added; a process start (gcc) would measure the loader, not the set-up of
// a parse. The tree compiler is not run on either side. Both sides allocate and release the
// runtime's pools of hundreds of kilobytes per parse, so whether the C library hands the memory
// back to the system between parses (and the next parse faults it in again) can change a
// side's time several times over from one process to the next: run with repetitions. Beside
// the times each side reports its page faults per parse ("faults"): the fresh memory it
// touched, which is what such a slow process pays for.
#include "benchratio.h"
#include "veltbenchmessages.h"

#pragma push_macro("emit")
#undef emit
#include "VeltLexer.h"
#include "VeltParser.h"
#include "meldungen.h"
#include "quelldateien.h"
#include "veltg_compiler_meldungen.h"
#include "veltstages.h"
#include "velttree.h"
#pragma pop_macro("emit")

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/resource.h>

namespace {

// A 20-line source of ordinary statements; its first line alone is the 1-line source.
const char *const SourceLines[] = {
    "var total(A,10);\n",
    "f0(a(A,10), *b(B,4)) {\n",
    "    var x(B,4), y(A,8);\n",
    "    x = a + b * 2 - c.d[1];\n",
    "    if (x > 1 && y <> \"abc\") { y = x /+ \"z\"; }\n",
    "    for (i, 1, 10) { g(i, x); }\n",
    "    while (x < 10) { x = x + 1; }\n",
    "    return x;\n",
    "}\n",
    "f1(a(A,10)) {\n",
    "    var n(B,4);\n",
    "    n = 0;\n",
    "    while (n < 5) {\n",
    "        if (n == 2) { total = total /+ a; } else { total = a; }\n",
    "        n = n + 1;\n",
    "    }\n",
    "    switch (n) { case 1: { n = 2; } default: { n = 3; } }\n",
    "    return n;\n",
    "}\n",
    "var last(B,4);\n",
};
constexpr int MaxLines = int(sizeof SourceLines / sizeof *SourceLines);

const std::string &sourceOf(int lines)
{
    static std::map<int, std::string> sources;
    std::string &source = sources[lines];
    if (source.empty()) {
        for (int i = 0; i < lines && i < MaxLines; ++i)
            source += SourceLines[i];
    }
    return source;
}

// Ours, as the editors parse: 0 when the source parsed without errors.
int parseOurs(const std::string &source)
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
        }
        table->release(table);
    }
    return outcome;
}

// The runtime's defaults: the generated lexer and parser with the runtime's token factory, token
// stream, adaptor (building our nodes, which the generated rewrites need) and memo, and only the
// fields our grammar's actions read set.
int parsePlain(const std::string &source)
{
    pANTLR3_INPUT_STREAM input =
        antlr3StringStreamNew(reinterpret_cast<pANTLR3_UINT8>(const_cast<char *>(source.data())), ANTLR3_ENC_8BIT,
                              ANTLR3_UINT32(source.size()), reinterpret_cast<pANTLR3_UINT8>(const_cast<char *>("b")));
    if (input == nullptr)
        return -1;
    int outcome = -1;
    pVeltLexer lexer = VeltLexerNew(input);
    if (lexer != nullptr) {
        // the generated lexer starts with our pooled tokens; the runtime's factory replaces them
        pANTLR3_TOKEN_FACTORY &factory = lexer->pLexer->rec->state->tokFactory;
        factory->close(factory);
        factory = antlr3TokenFactoryNew(input);
    }
    pANTLR3_COMMON_TOKEN_STREAM tokens =
        lexer != nullptr ? antlr3CommonTokenStreamSourceNew(ANTLR3_SIZE_HINT, TOKENSOURCE(lexer)) : nullptr;
    pVeltParser parser = tokens != nullptr ? VeltParserNew(tokens) : nullptr;
    if (parser != nullptr && parser->adaptor != nullptr) {
        // the generated parser starts with our adaptor; the runtime's replaces it, building the
        // nodes the generated rewrites expect
        pANTLR3_BASE_TREE_ADAPTOR runtime = ANTLR3_TREE_ADAPTORNew(tokens->tstream->tokenSource->strFactory);
        if (runtime != nullptr && veltUseOwnNodes(runtime) == 0) {
            parser->adaptor->free(parser->adaptor);
            parser->adaptor = runtime;
        } else {
            if (runtime != nullptr)
                runtime->free(runtime);
            parser->free(parser);
            parser = nullptr;
        }
    }
    if (parser != nullptr) {
        parser->pParser->super = parser;
        parser->tokenStream = tokens;
        parser->mainDefined = reinterpret_cast<ANTLR3_UINT8 *>(&parser->ownMainDefined);
        pANTLR3_BASE_TREE tree = parser->vp_quelle(parser).tree;
        outcome = tree != nullptr && parser->pParser->rec->state->errorCount == 0
                          && lexer->pLexer->rec->state->errorCount == 0
                      ? 0
                      : 1;
        parser->free(parser);
    }
    if (tokens != nullptr)
        tokens->free(tokens);
    if (lexer != nullptr)
        lexer->free(lexer);
    input->close(input);
    return outcome;
}

long minorFaults()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Fresh memory touched per parse: pages the system had to map in (and clear) for it.
void reportFaults(benchmark::State &state, long before)
{
    state.counters["faults"] = benchmark::Counter(double(minorFaults() - before), benchmark::Counter::kAvgIterations);
}

void BM_OurSmallParse(benchmark::State &state)
{
    const std::string &source = sourceOf(int(state.range(0)));
    const long faults = minorFaults();
    for (auto _ : state) {
        if (parseOurs(source) != 0)
            state.SkipWithError("the source did not parse");
    }
    reportFaults(state, faults);
}
BENCHMARK(BM_OurSmallParse)->Arg(1)->Arg(MaxLines)->Unit(benchmark::kMicrosecond);

void BM_RuntimeDefaultsSmallParse(benchmark::State &state)
{
    const std::string &source = sourceOf(int(state.range(0)));
    const long faults = minorFaults();
    for (auto _ : state) {
        if (parsePlain(source) != 0)
            state.SkipWithError("the source did not parse");
    }
    reportFaults(state, faults);
}
BENCHMARK(BM_RuntimeDefaultsSmallParse)->Arg(1)->Arg(MaxLines)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    std::vector<KrsBench::Pair> pairs;
    for (int lines : { 1, MaxLines }) {
        const std::string arg = "/" + std::to_string(lines);
        pairs.push_back({ "BM_OurSmallParse" + arg, "BM_RuntimeDefaultsSmallParse" + arg,
                          std::to_string(lines) + "-line parse vs the runtime's defaults" });
    }
    return KrsBench::runWithRatios(argc, argv, pairs);
}
