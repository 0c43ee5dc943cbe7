// Random sources through the Velt lexer and parser of each source kind, with every syntax
// error formatted and reported: no input may crash, read outside its text or leak.
#pragma push_macro("emit")
#undef emit
#include "meldungen.h"
#include "quelldateien.h"
#include "veltg_compiler_meldungen.h"
#pragma pop_macro("emit")

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

int noTexts(void *, const char **texts, unsigned, char *)
{
    for (int i = 0; i < VELT_TEXT_COUNT; ++i)
        texts[i] = "Text";
    return 0;
}

int acceptMessage(CompilerMessages *, const char *, const char *, char, int, int, char)
{
    return 0;
}

} // namespace

// The first byte picks the source kind by its remainder (5 gives kind 2) and the rest is the
// source text. No constant or type table is handed to compile.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int32_t kind = data[0] % 3;
    ++data;
    --size;
    static char out[VELT_OUT_SIZE];
    MessageContext messages {};
    initMessages(&messages, 1, out, nullptr, noTexts);
    CompilerMessages *compilerMessages = nullptr;
    if (createCompilerMessages(&compilerMessages, &messages, acceptMessage, nullptr) != 0)
        return 0;
    int32_t abortCode = 0;
    SourceFileTable *table = nullptr;
    if (createSourceFileTable(&table, &messages, compilerMessages, &abortCode, kind) == 0) {
        // One byte more than the source, for the ending NUL; the length passed to addText leaves
        // it out.
        char *text = static_cast<char *>(std::malloc(size + 1));
        std::memcpy(text, data, size);
        text[size] = '\0';
        SourceFileRecord *record = nullptr;
        // An accepted text belongs to the table from here on, so only a refused one is freed.
        if (table->addText(table, nullptr, nullptr, &record, text, uint32_t(size), "fuzz.vlt", "fuzz.vlt", nullptr)
            == 0)
            record->compile(record, nullptr, nullptr, nullptr);
        else
            std::free(text);
        table->release(table);
    }
    // Released after the table, which was created with these messages.
    compilerMessages->release(compilerMessages);
    return 0;
}
