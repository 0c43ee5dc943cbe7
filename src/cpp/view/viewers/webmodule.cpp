/*
 * Loads the web engine's library at run time and creates surfaces through the factory function it
 * exports. The outcome of the load is kept in one record shared by all calls, so createSurface()
 * loads once and afterwards only repeats the start check and the factory call. A failure at any
 * stage returns null with a text in error.
 */
#include "view/viewers/webmodule.h"

#include "webmodule/webenginesurface.h"

#include <QCoreApplication>
#include <QLibrary>

#include <unistd.h>

namespace {

struct LoadedWebModule
{
    using Create = WebEngineSurface *(*)(QWidget *, WebEngineLog *, QString *);
    // Remembers a failed attempt too, so a missing library is not searched for on every call.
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
        // Has to be set before load(); later it would have no effect.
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
    // Evaluated on each call and not stored in the record, so a refusal here does not block later
    // attempts.
    const QString notHere = startRefusal(geteuid(), qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"),
                                         qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QCoreApplication::arguments());
    if (!notHere.isEmpty()) {
        error = notHere;
        return nullptr;
    }
    QString refused;
    // The unique_ptr takes ownership of the raw pointer; on null, the reason comes from refused.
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
    // Replacing the record clears tried, so the next createSurface() loads again; the path must be
    // set after this. An unchanged path keeps the earlier result, even a failed one.
    module = LoadedWebModule();
    module.path = path;
}

QString WebModule::startRefusal(unsigned effectiveUser, bool sandboxVariableSet, const QByteArray &engineFlags,
                                const QStringList &arguments)
{
    if (effectiveUser != 0 || sandboxVariableSet)
        return QString();
    // The engine reads its switches from the program's arguments and from its flags variable.
    const QList<QByteArray> flags = engineFlags.split(' ');
    // Only an exact, space-separated entry counts. An empty return value means the engine may
    // start.
    if (flags.contains("--no-sandbox") || arguments.contains(QStringLiteral("--no-sandbox")))
        return QString();
    return QStringLiteral("Die Web-Engine startet nicht unter dem Benutzer root: ihre Sandbox lässt das nicht zu "
                          "(ohne Sandbox nur mit QTWEBENGINE_DISABLE_SANDBOX=1).");
}
