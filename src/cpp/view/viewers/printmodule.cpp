/*
 * Loads the printer library on the first request and keeps the outcome, good or bad, in one record
 * for the whole process. Later requests reuse it without another attempt until setPath() names a
 * different path.
 */
#include "view/viewers/printmodule.h"

#include "printmodule/printerdevice.h"

#include <QCoreApplication>
#include <QLibrary>

namespace {

struct LoadedModule
{
    using Create = PrinterDevice *(*)();
    bool tried = false;
    Create create = nullptr;
    QString path;
    QString error;
};

LoadedModule &loaded()
{
    static LoadedModule module;
    return module;
}

} // namespace

std::unique_ptr<PrinterDevice> PrintModule::createPrinter(QString &error)
{
    LoadedModule &module = loaded();
    if (!module.tried) {
        module.tried = true;
        const QString path = module.path.isEmpty()
            ? QCoreApplication::applicationDirPath() + QStringLiteral("/libkrs_print.so")
            : module.path;
        // Never unloaded: the code of the printers it made stays in it.
        QLibrary library(path);
        library.setLoadHints(QLibrary::PreventUnloadHint);
        // A library that loads but lacks the symbol leaves create null and counts as not loaded.
        if (library.load())
            module.create = reinterpret_cast<LoadedModule::Create>(library.resolve("krsPrinterCreate"));
        module.error = module.create ? QString()
                                     : QStringLiteral("Druck-Modul nicht geladen: ") + path + QStringLiteral(" (")
                + library.errorString() + QStringLiteral(")");
    }
    if (!module.create) {
        error = module.error;
        return nullptr;
    }
    // The caller owns the new printer.
    return std::unique_ptr<PrinterDevice>(module.create());
}

void PrintModule::setPath(const QString &path)
{
    LoadedModule &module = loaded();
    // The same path keeps the record, including a failed attempt.
    if (module.path == path)
        return;
    // Clearing the whole record also clears tried, which makes the next createPrinter() load
    // again.
    module = LoadedModule();
    module.path = path;
}
