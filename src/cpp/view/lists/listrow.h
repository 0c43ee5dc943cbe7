#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <memory>

class FlistfktColumn;
class ZWQbcflistfktItem;

// One row of a list model as it is kept: the fields of its list function record (f/9) that a
// row answers for and its 2,048-byte data area, packed into one block with the object. The data
// area drops its trailing NULs and folds runs of blanks and NULs, so a row of a few dozen bytes
// of text takes about as much, not the 2 KB of the record. The cells are built from it when the
// row is shown, into a ZWQbcflistfktItem that the list model keeps for the rows in use.
class ListRow
{
public:
    static constexpr int DataSize = 2048;

    // A row from a whole list function record (2,076 bytes).
    static std::unique_ptr<ListRow> fromRecord(const char *record);

    // Builds the packed data area of one row field by field.
    class Packer
    {
    public:
        // Field bytes as they stand; a NUL among them is kept.
        void append(const char *bytes, int count);
        void appendBlanks(int count);
        // The row, with the record fields of `record` (a list function record's first 28 bytes).
        std::unique_ptr<ListRow> finish(const char *record);

    private:
        void flushRuns();
        void putRun(int count, bool blanks);

        char m_packed[DataSize * 2];
        int m_size = 0;
        int m_area = 0;
        int m_blanks = 0;
        int m_nuls = 0;
    };

    ListRow(const ListRow &) = delete;
    ListRow &operator=(const ListRow &) = delete;
    ~ListRow();

    static void operator delete(void *block);

    qint32 ind() const { return m_ind; }
    bool isMarked() const { return m_fields[RowMarked] == 1; }
    void setMarked(bool marked);
    void setMarkedByte(quint8 marked);
    // A byte of the list function record between offsets 20 and 26 (colours, marked, level,
    // option, icon index, pattern kind).
    quint8 recordByte(int offset) const;
    bool isUtf8() const { return m_cms & 0x01; }

    // The data area bytes [offset, offset + count), zeros beyond what the row holds.
    void readArea(int offset, int count, char *out) const;
    // The whole 2,048-byte data area.
    QByteArray data() const;
    // The list function record the row was made from (function 1, append), in the window.
    QByteArray record(qint32 window) const;
    // Bytes the packed data area takes.
    int packedSize() const { return m_packedSize; }

    // The row's cells, while the list model keeps them built.
    bool needsCells() const { return !m_built; }
    ZWQbcflistfktItem *built() const;
    FlistfktColumn *cell(int column) const;
    void setBuilt(std::unique_ptr<ZWQbcflistfktItem> item);
    void dropBuilt();
    // When the built cells were last asked for, in the model's count of uses; 0 unbuilt.
    quint64 lastUse() const;
    void setLastUse(quint64 use);
    // Whether the icons the cells wait for were handed to the model once.
    bool awaitsKnown() const { return m_awaitsKnown; }
    void setAwaitsKnown() { m_awaitsKnown = true; }

private:
    enum : int { FirstField = 20, RowMarked = 2, FieldCount = 7 };
    struct Extra
    {
        std::size_t bytes;
    };

    ListRow() = default;
    static void *operator new(std::size_t size, Extra extra);
    static void operator delete(void *block, Extra extra);
    const char *packed() const { return reinterpret_cast<const char *>(this + 1); }
    char *packed() { return reinterpret_cast<char *>(this + 1); }

    struct Built;

    std::unique_ptr<Built> m_built;
    qint32 m_ind = 0;
    quint8 m_fields[FieldCount] = {};
    quint8 m_cms = 0;
    bool m_awaitsKnown = false;
    quint16 m_packedSize = 0;
};
