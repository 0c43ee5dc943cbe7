// The message context and compiler messages a Velt benchmark's run needs, every text empty and
// every message dropped: a benchmark measures the work, not the texts. Made before the tables
// that report into it and released after them.
#pragma once

#include "meldungen.h"
#include "quelldateien.h"
#include "veltg_compiler_meldungen.h"

#include <cstdlib>
#include <cstring>
#include <string>

class VeltBenchMessages
{
public:
    VeltBenchMessages()
    {
        initMessages(&m_messages, 1, m_out, nullptr, emptyTexts);
        if (createCompilerMessages(&m_compilerMessages, &m_messages, dropMessage, nullptr) != 0)
            m_compilerMessages = nullptr;
    }
    ~VeltBenchMessages()
    {
        if (m_compilerMessages != nullptr)
            m_compilerMessages->release(m_compilerMessages);
    }
    VeltBenchMessages(const VeltBenchMessages &) = delete;
    VeltBenchMessages &operator=(const VeltBenchMessages &) = delete;

    bool ready() const { return m_compilerMessages != nullptr; }
    MessageContext *messages() { return &m_messages; }
    CompilerMessages *compilerMessages() const { return m_compilerMessages; }

    // The source added to the table as the benchmarks' one file; null when it could not be.
    static SourceFileRecord *addSource(SourceFileTable *table, const std::string &source)
    {
        char *text = strdup(source.c_str());
        SourceFileRecord *record = nullptr;
        if (table->addText(table, nullptr, nullptr, &record, text, uint32_t(source.size()), "bench.vlt", "bench.vlt",
                           nullptr)
            == 0)
            return record;
        std::free(text);
        return nullptr;
    }

private:
    static int emptyTexts(void *, const char **table, unsigned, char *)
    {
        for (int i = 0; i < VELT_TEXT_COUNT; ++i)
            table[i] = "";
        return 0;
    }
    static int dropMessage(CompilerMessages *, const char *, const char *, char, int, int, char) { return 0; }

    char m_out[VELT_OUT_SIZE] = "";
    MessageContext m_messages {};
    CompilerMessages *m_compilerMessages = nullptr;
};
