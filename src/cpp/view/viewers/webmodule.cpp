#include "view/viewers/webmodule.h"

#include "webmodule/webenginesurface.h"

#include <QCoreApplication>
#include <QLibrary>

namespace {

struct LoadedWebModule
{
    using Create = WebEngineSurface *(*)(QWidget *, WebEngineLog *, QString *);
    bool tried = false;
    Create create = nullptr;
    QString path;
    QString error;
};

LoadedWebModule &loadedWebModule()
{
    static LoadedWebModule module;
    return module;
}

} // namespace

std::unique_ptr<WebEngineSurface> WebModule::createSurface(QWidget *parent, WebEngineLog *log, QString &error)
{
    LoadedWebModule &module = loadedWebModule();
    if (!module.tried) {
        module.tried = true;
        const QString path = module.path.isEmpty()
            ? QCoreApplication::applicationDirPath() + QStringLiteral("/libkrs_web.so")
            : module.path;
        // Never unloaded: the engine keeps threads and helper processes for the program's life.
        QLibrary library(path);
        library.setLoadHints(QLibrary::PreventUnloadHint);
        if (library.load())
            module.create = reinterpret_cast<LoadedWebModule::Create>(library.resolve("krsWebViewCreate"));
        module.error = module.create ? QString()
                                     : QStringLiteral("Web-Modul nicht geladen: ") + path + QStringLiteral(" (")
                + library.errorString() + QStringLiteral(")");
    }
    if (!module.create) {
        error = module.error;
        return nullptr;
    }
    QString refused;
    std::unique_ptr<WebEngineSurface> surface(module.create(parent, log, &refused));
    if (!surface)
        error = refused;
    return surface;
}

void WebModule::setPath(const QString &path)
{
    LoadedWebModule &module = loadedWebModule();
    if (module.path == path)
        return;
    module = LoadedWebModule();
    module.path = path;
}
