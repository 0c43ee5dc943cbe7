#pragma once

#include "records/selfcheckingpackageinterface.h"
#include "records/zwqrecords.h"

// A window cursor record (w/3).
class ZWQwcur : public ZWQbcwcur, public SelfCheckingPackageInterface
{
public:
    ZWQwcur() = default;
    explicit ZWQwcur(const char *command);

    // A cursor without any function, or without the event number its functions report to,
    // cannot be processed: the record declares itself invalid.
    QList<InteractionModel> checkPackage(GlobalContext *context) override;
    QString packageDescription() const override;
};
