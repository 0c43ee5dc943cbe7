#pragma once

#include "view/viewers/printrunframe.h"

#include <memory>

class PrinterDevice;

/// A printer run: the server's form drawn page by page on a printer the person chooses, or on
/// the system's default printer when the run asks for no dialog. The printer comes from the
/// print module; without it the run does not start.
class PrintFrameWidget : public PrintRunFrame
{
    Q_OBJECT

public:
    /// Sets the printer up. *ok false means an error (reason in *errMessage); *ok true with
    /// isPainting() false means the person cancelled or the printer is not usable.
    PrintFrameWidget(int appId, ZWQobject *record, GlobalContext *context, bool *ok, QString *errMessage,
                     bool flag);
    ~PrintFrameWidget() override;

    /// The resolution to drive a printer at from the resolutions it reports.
    static int chooseResolution(const QList<int> &supported);

protected:
    QString pageLogText() const override { return QStringLiteral("Printframe:Druck Seite"); }
    QString endLogText() const override { return QStringLiteral("Drucken beendet"); }
    bool stopsRepaintOnEveryCommand() const override { return true; }
    bool newPage() override;
    bool finishRun(QString &errMessage) override;

private:
    bool setUp(const GlobalContext *source, QString *errMessage);

    std::unique_ptr<PrinterDevice> m_printer; // from the print module, see PrintModule
};
