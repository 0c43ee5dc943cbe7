/*
 * Resets a font index outside the allowed range and adds a warning for it; the change goes through
 * the reference, so a caller that passes a copy of the field must write it back to the record.
 */
#include "records/selfcheckingpackageinterface.h"

#include "utilitys/krsglobals.h"

namespace {

constexpr int ProgramFonts = 10;
constexpr int StandardFonts = 20;
constexpr int TextIndexTooBig = 228;
constexpr int TextIndexTooSmall = 229;

} // namespace

SelfCheckingPackageInterface::~SelfCheckingPackageInterface() = default;

void SelfCheckingPackageInterface::checkCounter(QList<InteractionModel> &issues, qint8 &index)
{
    // Values from -20 to 10 pass unchanged, 0 included.
    if (index > ProgramFonts) {
        // The text is built before the reset and so keeps the rejected value: 12 is reported as
        // 12/10/ plus the description, then becomes 1.
        issues.append(InteractionModel(TextIndexTooBig, krsGlobals::Warning,
                                       QString::number(index) + QLatin1Char('/')
                                           + QString::number(ProgramFonts) + QLatin1Char('/')
                                           + packageDescription()));
        index = 1;
    } else if (index < -StandardFonts) {
        issues.append(InteractionModel(TextIndexTooSmall, krsGlobals::Warning,
                                       QString::number(index) + QLatin1Char('/')
                                           + QString::number(-StandardFonts) + QLatin1Char('/')
                                           + packageDescription()));
        index = -1;
    }
}
