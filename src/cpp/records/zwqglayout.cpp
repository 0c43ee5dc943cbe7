/*
 * Checks a form layout record in place and describes it for the messages that result. The check
 * passes the font index through checkCounter and writes it back, then tests one flag against one
 * art bit.
 */
#include "records/zwqglayout.h"

#include "utilitys/krsglobals.h"

namespace {

constexpr int Art = 11;
constexpr int Flag1 = 16;
constexpr int LayoutFontIndex = 29;
constexpr int Layevnr = 32;
constexpr quint8 BCG_LAY_ART_FGL = 32;
constexpr int TextFlagWithoutArt = 230;

} // namespace

ZWQglayout::ZWQglayout(const char *command) : ZWQbcglayout(command) {}

QList<InteractionModel> ZWQglayout::checkPackage(GlobalContext *)
{
    QList<InteractionModel> issues;
    qint8 index = value<qint8>(LayoutFontIndex);
    checkCounter(issues, index);
    setValue<qint8>(LayoutFontIndex, index);

    const quint8 flag1 = value<quint8>(Flag1);
    const quint8 art = value<quint8>(Art);
    // flag1 2 with art 1 warns with "2/1/" and the description; art 33 holds bit 32 and passes.
    if (flag1 != 0 && !(art & BCG_LAY_ART_FGL))
        issues.append(InteractionModel(TextFlagWithoutArt, krsGlobals::Warning,
                                       QString::number(flag1) + QLatin1Char('/')
                                           + QString::number(art) + QLatin1Char('/')
                                           + packageDescription()));
    return issues;
}

QString ZWQglayout::packageDescription() const
{
    // With layevnr 7 and the name Main this gives glayout(layevnr =7), 'Main'.
    QString description = QStringLiteral("glayout(layevnr =")
        + QString::number(value<quint32>(Layevnr)) + QLatin1Char(')');
    const QString name = text(0);
    if (!name.isEmpty())
        description += QStringLiteral(", '") + name + QLatin1Char('\'');
    return description;
}
