#pragma once

#include "service/globalcontext.h"

#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class StartArguments;

// A global context on a settings file of its own in a temporary folder, with a logger that
// writes every level into that folder, so a test can read back what the context logged.
// Unless the preparation says otherwise the texts are English. On an X server the context gets
// the record of the screens as the program's start-up installs it.
class ContextFixture
{
public:
    using Preparation = std::function<void(QSettings &)>;

    explicit ContextFixture(const Preparation &prepare = Preparation());
    ~ContextFixture();

    GlobalContext *context() const { return m_context.get(); }
    QSettings *settings() const;
    // The temporary folder; removed with the fixture.
    QString folder() const { return m_folder.path(); }
    // What was logged since the fixture was made (the log file may be continued).
    QString log() const;

    // The preparation that gives the client this base folder (its file cache and autosave copies).
    static Preparation basePath(const QString &folder);
    // Installs a hardware-info record with these millimetres per pixel.
    static void installHardwareInfo(GlobalContext *context, double mmPerPixelX,
                                    double mmPerPixelY, double screenWidthMm = 0.0,
                                    quint8 flags = 3, quint8 screenCount = 1);
    // A 16-pixel picture of one colour arriving for an icon name, as the icon service hands it
    // to the context's icon cache.
    static void iconArrives(GlobalContext *context, const QString &name, const QColor &color);
    // Gives the context the icon set "standard" and its icon cache, as the server's model
    // record does after the login; the cache reads the icons on disk in the icon service.
    static void useIconSet(GlobalContext *context);

private:
    QTemporaryDir m_folder;
    std::unique_ptr<StartArguments> m_arguments;
    std::unique_ptr<GlobalContext> m_context;
    QString m_logFile;
    qint64 m_logStart = 0;
};
