/*
 * Keeps a copy of a result row and cuts the file name and the line number out of it on each
 * request.
 */
#include "service/velteditor/searchlistproxy.h"

#include "utilitys/krsglobals.h"

namespace {

constexpr int SearchFileOffset = 1;
constexpr int SearchFileWidth = 255;
constexpr int SearchLineOffset = 256;
constexpr int SearchLineWidth = 6;

} // namespace

SearchListProxy::SearchListProxy(const QByteArray &row) : m_row(row.left(RowSize))
{
    // Padding to RowSize lets the getters read at fixed offsets, up to byte 261, without checking
    // the length.
    if (m_row.size() < RowSize)
        m_row.append(RowSize - m_row.size(), '\0');
}

QString SearchListProxy::getFileName() const
{
    return krsGlobals::readTextField(m_row.constData() + SearchFileOffset, SearchFileWidth);
}

int SearchListProxy::getLine() const
{
    bool ok = false;
    const int line = krsGlobals::readTextField(m_row.constData() + SearchLineOffset,
                                               SearchLineWidth)
                         .trimmed()
                         .toInt(&ok);
    return ok ? line : 0;
}
