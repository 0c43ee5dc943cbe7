#pragma once

#include <QString>

#include <memory>

class PrinterDevice;

/// The print module (libkrs_print beside the program): the only part that links the toolkit's
/// print support, loaded when the first printer run starts. GUI thread only.
class PrintModule
{
public:
    /// A new printer; null when the module cannot be loaded, with the reason in error.
    static std::unique_ptr<PrinterDevice> createPrinter(QString &error);
    /// Where the module is looked for; empty: beside the program. A new path is loaded anew
    /// on the next printer; printers made before keep working.
    static void setPath(const QString &path);
};
