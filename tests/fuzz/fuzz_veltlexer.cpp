// Random Velt sources through the lexer with its side lists and through a source-file
// compile, whose lexer errors go through the recognition error reports. The first byte
// picks the encoding (8-bit as the compiler reads, UTF-8 as the editor highlights).
#include "VeltLexer.h"
#include "quelldateien.h"
#include "veltlexertools.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int lookup(void *, const char **texts, unsigned, char *)
{
    for (int i = 0; i < VELT_TEXT_COUNT; ++i)
        texts[i] = "Text";
    return 0;
}

int sink(CompilerMessages *, const char *text, const char *, char, int, int, char)
{
    // The whole text must be readable and bounded.
    if (std::strlen(text) >= VELT_OUT_SIZE)
        std::abort();
    return 0;
}

void checkSideList(pANTLR3_VECTOR list)
{
    for (ANTLR3_UINT32 i = 0; i < list->count; ++i) {
        const auto *position = static_cast<const SourcePosition *>(list->get(list, i));
        if (position->line < 0)
            std::abort();
    }
}

// Runs the lexer alone to the end of the input and checks that each token lies within the data,
// then that the side lists hold no negative line. Gives up quietly when the stream or the lexer
// cannot be made.
void lexAll(const uint8_t *data, size_t size, ANTLR3_UINT32 encoding)
{
    pANTLR3_INPUT_STREAM input = antlr3StringStreamNew(const_cast<pANTLR3_UINT8>(data), encoding,
                                                       static_cast<ANTLR3_UINT32>(size),
                                                       reinterpret_cast<pANTLR3_UINT8>(const_cast<char *>("fuzz")));
    if (!input)
        return;
    pVeltLexer lexer = createLexerWithVectors(input);
    if (!lexer)
        return;
    // Errors are expected on random input, so the display hook does nothing instead of printing
    // each one.
    lexer->pLexer->rec->displayRecognitionError = [](pANTLR3_BASE_RECOGNIZER, pANTLR3_UINT8 *) {};
    pANTLR3_TOKEN_SOURCE tokens = TOKENSOURCE(lexer);
    for (;;) {
        pANTLR3_COMMON_TOKEN token = tokens->nextToken(tokens);
        // ANTLR's end-of-file type is the largest unsigned value, which reads as -1 once cast to a
        // signed one.
        if (static_cast<ANTLR3_INT32>(token->getType(token)) == -1)
            break;
        const auto *start = reinterpret_cast<const uint8_t *>(token->getStartIndex(token));
        const auto *stop = reinterpret_cast<const uint8_t *>(token->getStopIndex(token));
        // The stop index points at the last byte of the token, not past it: with five bytes of
        // data it may be at most data + 4. A stop one before the start is let through as an empty
        // token.
        if (start < data || stop >= data + size || stop + 1 < start)
            std::abort();
    }
    // The lexer fills these lists while it produces tokens, so they are complete only after the
    // loop, and they must be read before the lexer is freed.
    const pANTLR3_VECTOR lists[] = { lexer->openBraces, lexer->closeBraces, lexer->semicolons, lexer->openParens,
                                     lexer->closeParens, lexer->todoMarks, lexer->commentStarts, lexer->commentEnds,
                                     lexer->defKeywords, lexer->varKeywords, lexer->varparamKeywords,
                                     lexer->constKeywords, lexer->openBrackets, lexer->closeBrackets,
                                     lexer->lineComments };
    for (pANTLR3_VECTOR list : lists)
        checkSideList(list);
    lexer->free(lexer);
}

// Compiles the text without constant or type tables; the errors are formatted on the way and end
// in sink.
void compile(const uint8_t *data, size_t size)
{
    MessageContext messages {};
    char out[VELT_OUT_SIZE];
    if (initMessages(&messages, 1, out, nullptr, lookup) != 0)
        return;
    CompilerMessages *compilerMessages = nullptr;
    if (createCompilerMessages(&compilerMessages, &messages, sink, nullptr) != 0)
        return;
    int32_t abortCode = 0;
    SourceFileTable *table = nullptr;
    if (createSourceFileTable(&table, &messages, compilerMessages, &abortCode, VELT_KIND_SOURCE) == 0) {
        char *text = static_cast<char *>(std::malloc(size + 1));
        std::memcpy(text, data, size);
        text[size] = '\0';
        SourceFileRecord *record = nullptr;
        // On success the table takes over the malloc'd text; a refused text is freed here.
        if (table->addText(table, nullptr, nullptr, &record, text, static_cast<uint32_t>(size), "fuzz.vlt", "",
                           nullptr)
            == 0)
            record->compile(record, nullptr, nullptr, nullptr);
        else
            std::free(text);
        table->release(table);
    }
    compilerMessages->release(compilerMessages);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The lowest bit of the first byte decides, and the byte is then dropped from the source.
    const bool utf8 = data[0] & 1;
    ++data;
    --size;
    // Up to 65536 bytes of source are taken; a longer input is passed over.
    if (size > 1 << 16)
        return 0;
    lexAll(data, size, utf8 ? ANTLR3_ENC_UTF8 : ANTLR3_ENC_8BIT);
    if (!utf8)
        compile(data, size);
    return 0;
}
