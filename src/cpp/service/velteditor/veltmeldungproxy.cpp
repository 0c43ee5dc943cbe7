/*
 * Cuts the type, line number, file name and text out of a fixed-layout message row. The
 * constructor brings the row to exactly RowSize bytes, so the getters read at fixed offsets
 * without a size check: the last field ends at 274 + 253 = 527 of 528.
 */
#include "service/velteditor/veltmeldungproxy.h"

#include "utilitys/krsglobals.h"

namespace {

constexpr int TypeOffset = 1;
constexpr int LineOffset = 2;
constexpr int LineWidth = 6;
constexpr int FileNameOffset = 14;
constexpr int FileNameWidth = 260;
constexpr int TextOffset = 274;
constexpr int TextWidth = 253;

} // namespace

VeltMeldungProxy::VeltMeldungProxy(const QByteArray &row) : m_row(row.left(RowSize))
{
    if (m_row.size() < RowSize)
        m_row.append(RowSize - m_row.size(), '\0');
}

QChar VeltMeldungProxy::getType() const
{
    return QChar::fromLatin1(m_row.at(TypeOffset));
}

int VeltMeldungProxy::getLine() const
{
    // Blanks around the digits are trimmed first; an empty field fails the conversion and gives 0.
    bool ok = false;
    const int line = krsGlobals::readTextField(m_row.constData() + LineOffset, LineWidth)
                         .trimmed()
                         .toInt(&ok);
    return ok ? line : 0;
}

QString VeltMeldungProxy::getFileName() const
{
    return krsGlobals::readTextField(m_row.constData() + FileNameOffset, FileNameWidth);
}

QString VeltMeldungProxy::getText() const
{
    return krsGlobals::readTextField(m_row.constData() + TextOffset, TextWidth);
}
