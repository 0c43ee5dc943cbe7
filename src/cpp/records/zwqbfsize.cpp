/*
 * Corrects the font index of a font size request in the record itself and describes the record for
 * issue texts.
 */
#include "records/zwqbfsize.h"

namespace {

constexpr int FontIndex = 9;
constexpr int RequestedSize = 16;

} // namespace

ZWQbfsize::ZWQbfsize(const char *command)
    : ZWQbcbfsize(command), m_receivedFontIndex(value<qint8>(FontIndex))
{
}

QList<InteractionModel> ZWQbfsize::checkPackage(GlobalContext *)
{
    QList<InteractionModel> issues;
    qint8 index = value<qint8>(FontIndex);
    // A positive index with a nonzero size becomes 1 without an issue, even 12; zero and negative
    // ones are range-checked whatever the size.
    if (index > 0 && value<double>(RequestedSize) != 0.0)
        index = 1;
    else
        checkCounter(issues, index);
    // Written after the check, so issue texts still describe the uncorrected index.
    setValue<qint8>(FontIndex, index);
    return issues;
}

QString ZWQbfsize::packageDescription() const
{
    QString description = QStringLiteral("bfsize(find =") + QString::number(value<qint8>(FontIndex))
        + QLatin1Char(')');
    const QString name = text(0);
    if (!name.isEmpty())
        description += QStringLiteral(" '") + name + QLatin1Char('\'');
    return description;
}
