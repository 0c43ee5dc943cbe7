#pragma once

#include "records/selfcheckingpackageinterface.h"
#include "records/zwqrecords.h"

// A font size request (b/4). Keeps the font index as received, before a check corrects it.
class ZWQbfsize : public ZWQbcbfsize, public SelfCheckingPackageInterface
{
public:
    ZWQbfsize() = default;
    explicit ZWQbfsize(const char *command);

    qint8 receivedFontIndex() const { return m_receivedFontIndex; }

    // A request with a size (the double at offset 16) always asks for font 1 of the program.
    QList<InteractionModel> checkPackage(GlobalContext *context) override;
    QString packageDescription() const override;

private:
    qint8 m_receivedFontIndex = 0;
};
