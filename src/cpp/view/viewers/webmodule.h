#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;
class WebEngineLog;
class WebEngineSurface;

/// The web module (libkrs_web beside the program): the only part that links the toolkit's web
/// engine, loaded when the first web view shows something. GUI thread only.
class WebModule
{
public:
    /// A new engine view, a child of parent; null when the module cannot be loaded or the
    /// engine cannot run here, with the reason in error.
    static std::unique_ptr<WebEngineSurface> createSurface(QWidget *parent, WebEngineLog *log, QString &error);
    /// Where the module is looked for; empty: beside the program. A new path is loaded anew
    /// on the next view; views made before keep working.
    static void setPath(const QString &path);
    /// Why the engine would end the whole program instead of starting, for a process of that
    /// effective user, with or without the engine's sandbox variable, with its flags variable
    /// and the program's arguments; empty when it can start. Its sandbox refuses root, and
    /// switching that protection off is the person's choice, not the program's.
    static QString startRefusal(unsigned effectiveUser, bool sandboxVariableSet, const QByteArray &engineFlags,
                                const QStringList &arguments);
};
