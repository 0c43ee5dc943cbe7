/*
 * Maps an error code to fixed text through one switch, so implementations share one wording; code
 * 0 falls to the default too.
 */
#include "service/crypterinterface.h"

QString CrypterInterface::errorText(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("Can't set Key");
    case 2:
        return QStringLiteral("No date to encrypt");
    case 3:
        return QStringLiteral("No date to decrypt");
    case 4:
        return QStringLiteral("Key not set");
    case 5:
        return QStringLiteral("S-Boxen not ready");
    default:
        return QString();
    }
}
