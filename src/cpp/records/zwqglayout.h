#pragma once

#include "records/selfcheckingpackageinterface.h"
#include "records/zwqrecords.h"

// A form layout record (g/9); the login page builds its own with the default constructor.
class ZWQglayout : public ZWQbcglayout, public SelfCheckingPackageInterface
{
public:
    ZWQglayout() = default;
    explicit ZWQglayout(const char *command);

    // Corrects the font index; a flag1 without the art bit BCG_LAY_ART_FGL is reported only.
    QList<InteractionModel> checkPackage(GlobalContext *context) override;
    QString packageDescription() const override;
};
