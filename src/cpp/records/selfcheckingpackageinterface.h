#pragma once

#include "utilitys/interactionmodel.h"

#include <QList>
#include <QString>

class GlobalContext;

// A received record that can check itself before it is handled: it corrects font indexes in
// place and declares itself invalid when it cannot be used. The receiver calls checkPackage,
// shows the issues it returns in order and drops the record when isPackageValid is false.
class SelfCheckingPackageInterface
{
public:
    SelfCheckingPackageInterface() = default;
    virtual ~SelfCheckingPackageInterface();

    virtual bool isPackageValid() const { return m_valid; }
    // The issues found; empty when all is well. context may be null.
    virtual QList<InteractionModel> checkPackage(GlobalContext *context) = 0;
    // A short text naming the record, appended to issue texts.
    virtual QString packageDescription() const = 0;
    // Brings a font index into the ranges of the font models (1..10 of a program model, -1..-20
    // of the standard model), adding an issue to issues when it corrects.
    virtual void checkCounter(QList<InteractionModel> &issues, qint8 &index);

protected:
    void setPackageValid(bool valid) { m_valid = valid; }

private:
    bool m_valid = true;
};
