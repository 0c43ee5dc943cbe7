// One real compile of a Velt source through the support library, with include files in a
// folder of its own, the field texts registered as the editing services register them, and
// the tables kept until the run is destroyed.
#pragma once

#include "libveltgqtkrs/veltmessagefixture.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <memory>

// After construction, compile() adds a source and type() looks up what it defined. The C tables
// call back into the static functions at the end, which get this object as their data pointer
// where they need it. Pointers returned by type() are good only as long as the run exists.
class VeltCompileRun
{
public:
    VeltCompileRun()
    {
        createSourceFileTable(&table, &fixture.messages, fixture.compilerMessages, &abortCode,
                              VELT_KIND_SOURCE);
        sourceFileTableSetIncludeFolder(table, folder.path().toLocal8Bit().constData());
        initConstantTable(&constants, nullptr, nullptr, &fixture.messages);
        // The type table gets the address of current, not its value, because compile() sets
        // current only later.
        createTypeTable(&types, &current, &constants.valueAccess, &fixture.messages,
                        fixture.compilerMessages, lookupRecordDesignator, oneElement, this,
                        registerText);
    }
    ~VeltCompileRun()
    {
        constants.release(&constants);
        table->release(table);
        types->release(types);
    }
    // A copy would hold the same raw table pointers, and both destructors would release them.
    VeltCompileRun(const VeltCompileRun &) = delete;
    VeltCompileRun &operator=(const VeltCompileRun &) = delete;

    void writeInclude(const QString &name, const QByteArray &content)
    {
        QFile file(folder.filePath(name));
        // A file that cannot be opened is skipped without a report; it then shows only as an
        // include missing from the folder.
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }
    // 0 when the source compiled without errors.
    int compile(const QByteArray &source, const char *name = "main.vlt")
    {
        table->defaultKind = VELT_KIND_SOURCE;
        // The table gets a heap copy, so it does not depend on the caller's byte array. strdup
        // stops at the first zero byte while the size counts them all, so the source must not
        // contain one. A result of -2 means the text could not be added and nothing was compiled.
        if (table->addText(table, this, registerText, &record, strdup(source.constData()),
                           uint32_t(source.size()), name, name, nullptr)
            != 0)
            return -2;
        // Must come before the compile, since the type table reaches the record being compiled
        // through this variable.
        current = record;
        return record->compile(record, &constants, types, nullptr);
    }
    const VeltType *type(const char *name) const
    {
        return static_cast<const VeltType *>(
            types->typesByName->get(types->typesByName, const_cast<char *>(name)));
    }

    VeltMessageFixture fixture;
    QTemporaryDir folder;
    int32_t abortCode = -1;
    SourceFileTable *table = nullptr;
    ConstantTable constants{};
    TypeTable *types = nullptr;
    SourceFileRecord *current = nullptr;
    SourceFileRecord *record = nullptr;
    QStringList fieldTexts;

private:
    // The index is the text's place in fieldTexts: the first gets 0, the second 1. A null text
    // also yields 0 but appends nothing.
    static int registerText(void *data, int32_t *index, const char *text, const char *)
    {
        *index = 0;
        if (data == nullptr || text == nullptr)
            return 0;
        auto *run = static_cast<VeltCompileRun *>(data);
        run->fieldTexts.append(QString::fromLatin1(text));
        *index = run->fieldTexts.size() - 1;
        return 0;
    }
    static int lookupRecordDesignator(TypeTable *table, void **result, const char *name,
                                      pANTLR3_BASE_TREE, int32_t *length)
    {
        *length = 0;
        void *entry =
            table->recordDesignators->get(table->recordDesignators, const_cast<char *>(name));
        // An unknown name gets an entry on the spot, so an undeclared type in a source becomes a
        // record designator instead of an error.
        if (!entry) {
            entry = std::calloc(1, 36);
            // calloc has zeroed the 36 bytes and at most 23 are copied, so the name stays
            // terminated even when it is cut.
            std::strncpy(static_cast<char *>(entry), name, 23);
            // The entry starts with its name and so serves as its own key; std::free goes along
            // for the table to release it.
            table->recordDesignators->put(table->recordDesignators, entry, entry, std::free);
        }
        *result = entry;
        return 0;
    }
    // Answers as if the member were no array: three dimensions of one element each. The pairs of
    // element length and step go to places 4 and 5, 6 and 7, 8 and 9, so the caller's array needs
    // at least ten places.
    static int oneElement(void *, int32_t *dimensions, int32_t *kind, int32_t *second,
                          int32_t elementLength, int32_t step, pANTLR3_BASE_TREE,
                          pANTLR3_BASE_TREE, int32_t)
    {
        *kind = 0;
        if (second)
            *second = 0;
        dimensions[0] = dimensions[1] = dimensions[2] = 1;
        dimensions[3] = 0;
        for (int i = 0; i < 3; ++i) {
            dimensions[4 + 2 * i] = elementLength;
            dimensions[5 + 2 * i] = step;
        }
        return 0;
    }
};
