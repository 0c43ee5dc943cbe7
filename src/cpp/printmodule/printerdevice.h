#pragma once

#include <QList>
#include <QPageLayout>
#include <QRectF>
#include <QString>

class QPagedPaintDevice;

/// A printer as the print module makes it. The program reaches the toolkit's printer only
/// through this, so that the print support library is mapped when the first run prints, not
/// at every start. Header only: the module implements it without the program's code.
class PrinterDevice
{
public:
    virtual ~PrinterDevice() = default;

    /// What a run paints on and turns the pages of.
    virtual QPagedPaintDevice *device() = 0;
    virtual void setDocName(const QString &name) = 0;
    virtual void setResolution(int dotsPerInch) = 0;
    /// Prints on the system's default printer; false when there is none.
    virtual bool selectDefaultPrinter() = 0;
    /// Lets the person choose and set up the printer; true when accepted.
    virtual bool execDialog(const QString &title) = 0;
    virtual bool isValid() const = 0;
    virtual QList<int> supportedResolutions() const = 0;
    virtual QPageLayout pageLayout() const = 0;
    virtual QRectF pageRectMillimetres() const = 0;
    virtual QRectF paperRectMillimetres() const = 0;
    virtual QRectF pageRectPixels() const = 0;
    virtual bool printsInColour() const = 0;
    virtual QString printerName() const = 0;
};
