#pragma once

#include "printmodule/printerdevice.h"

#include <QPrinter>

/// The toolkit's printer behind the program's printer interface. Lives in the print module.
class ModulePrinter : public PrinterDevice
{
public:
    ModulePrinter();

    QPagedPaintDevice *device() override;
    void setDocName(const QString &name) override;
    void setResolution(int dotsPerInch) override;
    bool selectDefaultPrinter() override;
    bool execDialog(const QString &title) override;
    bool isValid() const override;
    QList<int> supportedResolutions() const override;
    QPageLayout pageLayout() const override;
    QRectF pageRectMillimetres() const override;
    QRectF paperRectMillimetres() const override;
    QRectF pageRectPixels() const override;
    bool printsInColour() const override;
    QString printerName() const override;

private:
    QPrinter m_printer;
};
