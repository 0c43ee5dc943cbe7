#pragma once

#include <QObject>
#include <QString>

/// A window with a header: title and tooltip go to the header.
class WindowWithHeaderBarInterface
{
public:
    virtual ~WindowWithHeaderBarInterface();
    virtual void updateTitelTexts(QString text, QString tooltip) = 0;
    virtual QString titelText() const = 0;
    virtual QString titelTooltip() const = 0;
};

Q_DECLARE_INTERFACE(WindowWithHeaderBarInterface, "krs.WindowWithHeaderBarInterface")
