#include "printmodule/moduleprinter.h"

#include <QPrintDialog>
#include <QPrinterInfo>

ModulePrinter::ModulePrinter() : m_printer(QPrinter::HighResolution) {}

QPagedPaintDevice *ModulePrinter::device()
{
    return &m_printer;
}

void ModulePrinter::setDocName(const QString &name)
{
    m_printer.setDocName(name);
}

void ModulePrinter::setResolution(int dotsPerInch)
{
    m_printer.setResolution(dotsPerInch);
}

bool ModulePrinter::selectDefaultPrinter()
{
    const QPrinterInfo standard = QPrinterInfo::defaultPrinter();
    if (standard.isNull())
        return false;
    m_printer.setPrinterName(standard.printerName());
    return true;
}

bool ModulePrinter::execDialog(const QString &title)
{
    QPrintDialog dialog(&m_printer);
    dialog.setWindowTitle(title);
    return dialog.exec() == QDialog::Accepted;
}

bool ModulePrinter::isValid() const
{
    return m_printer.isValid();
}

QList<int> ModulePrinter::supportedResolutions() const
{
    return m_printer.supportedResolutions();
}

QPageLayout ModulePrinter::pageLayout() const
{
    return m_printer.pageLayout();
}

QRectF ModulePrinter::pageRectMillimetres() const
{
    return m_printer.pageRect(QPrinter::Millimeter);
}

QRectF ModulePrinter::paperRectMillimetres() const
{
    return m_printer.paperRect(QPrinter::Millimeter);
}

QRectF ModulePrinter::pageRectPixels() const
{
    return m_printer.pageRect(QPrinter::DevicePixel);
}

bool ModulePrinter::printsInColour() const
{
    return m_printer.colorMode() == QPrinter::Color;
}

QString ModulePrinter::printerName() const
{
    return m_printer.printerName();
}

// The module's one entry point, resolved by name; the printer is deleted by its owner through
// its virtual destructor, which lives in this module like the rest of its code.
extern "C" Q_DECL_EXPORT PrinterDevice *krsPrinterCreate()
{
    return new ModulePrinter;
}
