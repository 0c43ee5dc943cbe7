#include "records/zwqwcur.h"

#include "utilitys/krsglobals.h"

namespace {

constexpr int Evnr = 8;
constexpr int Curfkt = 16;
constexpr int Selfkt = 19;
constexpr int TextNoFunction = 286;
// Its short text is the same as that of 286: both issues carry the same title.
constexpr int TextNoEventNumber = 287;

} // namespace

ZWQwcur::ZWQwcur(const char *command) : ZWQbcwcur(command) {}

QList<InteractionModel> ZWQwcur::checkPackage(GlobalContext *)
{
    QList<InteractionModel> issues;
    int textNumber = 0;
    if (value<quint8>(Curfkt) == 0 && value<quint8>(Selfkt) == 0)
        textNumber = TextNoFunction;
    else if (value<quint32>(Evnr) == 0)
        textNumber = TextNoEventNumber;
    if (textNumber != 0) {
        // Shown after the long text and the one blank the message window puts between them.
        issues.append(InteractionModel(textNumber, krsGlobals::Error,
                                       packageDescription() + QLatin1Char('.')));
        setPackageValid(false);
    }
    return issues;
}

QString ZWQwcur::packageDescription() const
{
    return QStringLiteral("wcur.evnr=") + QString::number(value<quint32>(Evnr));
}
