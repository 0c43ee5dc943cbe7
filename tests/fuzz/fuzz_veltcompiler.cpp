// Random sources through lexer, parser and tree compiler with constant and type tables, each
// with an include text that an import of "inc.vli" compiles nested: no input may crash, read
// outside its text, free a node twice or leak. The input is the source kind, the main text, a
// byte 0xFF and the include text.
#pragma push_macro("emit")
#undef emit
#include "meldungen.h"
#include "quelldateien.h"
#include "veltg_compiler_meldungen.h"
#include "veltgkonstantenverwaltung.h"
#include "veltgtypenverwaltung.h"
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

// Hands out one entry per name: a name met again gets the entry already in the table, a new one is
// allocated and put there. Returns 0 with the entry in result, or a non-zero code with result left
// untouched.
int lookupRecordDesignator(TypeTable *table, void **result, const char *name, pANTLR3_BASE_TREE, int32_t *length)
{
    *length = 0;
    void *entry = table->recordDesignators->get(table->recordDesignators, const_cast<char *>(name));
    if (!entry) {
        // The 36 bytes start zeroed and at most 23 are copied, so a longer name is cut and still
        // ends in a NUL.
        entry = std::calloc(1, 36);
        if (entry == nullptr)
            return 44;
        std::strncpy(static_cast<char *>(entry), name, 23);
        // A successful put hands the entry to the table, which frees it through std::free; after a
        // failed one it still belongs to this function.
        if (table->recordDesignators->put(table->recordDesignators, entry, entry, std::free) != ANTLR3_SUCCESS) {
            std::free(entry);
            return 94;
        }
    }
    *result = entry;
    return 0;
}

int oneElement(void *, int32_t *dimensions, int32_t *kind, int32_t *second, int32_t elementLength, int32_t step,
               pANTLR3_BASE_TREE, pANTLR3_BASE_TREE, int32_t)
{
    *kind = 0;
    if (second)
        *second = 0;
    dimensions[0] = dimensions[1] = dimensions[2] = 1;
    dimensions[3] = 0;
    // Fills three pairs of length and step: i = 0 writes slots 4 and 5, i = 2 writes slots 8 and
    // 9, so the caller's array needs ten slots.
    for (int i = 0; i < 3; ++i) {
        dimensions[4 + 2 * i] = elementLength;
        dimensions[5 + 2 * i] = step;
    }
    return 0;
}

char *copyText(const uint8_t *data, size_t size)
{
    char *text = static_cast<char *>(std::malloc(size + 1));
    std::memcpy(text, data, size);
    text[size] = '\0';
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int32_t kind = data[0] % 3;
    ++data;
    --size;
    // Splits at the first 0xFF: after the kind byte, 61 FF 62 gives the main text "a" and the
    // include text "b". Without a separator the include is empty and starts at the end of the
    // data.
    const auto *separator = static_cast<const uint8_t *>(std::memchr(data, 0xFF, size));
    const size_t mainSize = separator != nullptr ? size_t(separator - data) : size;
    const uint8_t *includeData = separator != nullptr ? separator + 1 : data + size;
    const size_t includeSize = size_t(data + size - includeData);

    static char out[VELT_OUT_SIZE];
    MessageContext messages {};
    initMessages(&messages, 1, out, nullptr, noTexts);
    CompilerMessages *compilerMessages = nullptr;
    if (createCompilerMessages(&compilerMessages, &messages, acceptMessage, nullptr) != 0)
        return 0;
    int32_t abortCode = 0;
    SourceFileTable *table = nullptr;
    // Zeroed so that release stays null if the chain below stops before the constant table is set
    // up; the cleanup tests for that.
    ConstantTable constants {};
    TypeTable *types = nullptr;
    // The type table is given the address of this pointer, so it has to point to the record before
    // compile runs.
    SourceFileRecord *current = nullptr;
    if (createSourceFileTable(&table, &messages, compilerMessages, &abortCode, kind) == 0
        && initConstantTable(&constants, nullptr, nullptr, &messages) == 0
        && createTypeTable(&types, &current, &constants.valueAccess, &messages, compilerMessages,
                           lookupRecordDesignator, oneElement, nullptr, nullptr)
               == 0) {
        char *includeText = copyText(includeData, includeSize);
        SourceFileRecord *include = nullptr;
        // Registered before the main text is compiled, so that an import of this name can find it.
        // Only a refused text is freed here.
        if (table->addIncludeText(table, nullptr, nullptr, &include, includeText, uint32_t(includeSize), "inc.vli",
                                  "inc.vli", nullptr)
            != 0)
            std::free(includeText);
        char *text = copyText(data, mainSize);
        SourceFileRecord *record = nullptr;
        if (table->addText(table, nullptr, nullptr, &record, text, uint32_t(mainSize), "fuzz.vlt", "fuzz.vlt", nullptr)
            == 0) {
            current = record;
            record->compile(record, &constants, types, nullptr);
        } else {
            std::free(text);
        }
    }
    if (constants.release != nullptr)
        constants.release(&constants);
    if (table != nullptr)
        table->release(table);
    if (types != nullptr)
        types->release(types);
    // Goes last, since the source and type tables were created with it.
    compilerMessages->release(compilerMessages);
    return 0;
}
