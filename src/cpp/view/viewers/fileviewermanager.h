#pragma once

#include "records/bcalltyp.h"
#include "service/network/networkpackagegroupe.h"
#include "service/transfertask.h"
#include "utilitys/interactionmodel.h"
#include "utilitys/krsglobals.h"

#include <QMap>
#include <QObject>
#include <QString>

class DataTransferWorker;
class GlobalContext;
class QFileSystemWatcher;
class QWidget;
class WindowBaseInterface;
class ZWQobject;

/// The file and web viewers of one application view: it creates the viewer window a file-show
/// record (f/16) asks for, remembers the kind of every viewer by window number and routes the
/// records that belong to them. Files of the local kinds are downloaded into the program's file
/// folder and opened with the desktop's handler; the watched kind reports changes to the server.
class FileViewerManager : public QObject
{
    Q_OBJECT

public:
    enum Kind { TextViewer = 1, WebView = 2, OpenLocally = 3, OpenAndWatch = 4 };
    static constexpr int ChangeQuietMs = 5000;

    FileViewerManager(QMap<uint, QWidget *> *windows, int appId, GlobalContext *context, QObject *parent);
    ~FileViewerManager() override;

    /// An f/16 record with window function 1 or 6: the viewer of its kind.
    bool createViewerWindow(ZWQobject *record, QString &errMessage);
    /// f/16, f/17, s/8, s/10 and d/2 records of the viewers it knows; false when not taken.
    bool processPackage(ZWQobject *record, QString &errMessage);

    int kindOf(uint windowNumber) const { return m_kinds.value(windowNumber, 0); }
    bool hasLocalViewer(uint windowNumber) const { return m_localTasks.contains(windowNumber); }
    TransferTask localTask(uint windowNumber) const { return m_localTasks.value(windowNumber); }
    bool isWatching(const QString &path) const;
    /// Downloads the files of the local viewers; made with the first of them.
    DataTransferWorker *transferWorker() const { return m_worker; }

signals:
    void sendPackageGroup(NetworkPackageGroupe packages);
    void sendEvent(const bcallTyp &event);
    void showIssue(const InteractionModel &issue);
    void removeWindow(uint windowId, bool removeReference);
    void processAddWindow(WindowBaseInterface *window);

public slots:
    void fileRequestReady(TransferTask task);
    void fileRequestFailed(TransferTask task);
    void issue(const QString &text, krsGlobals::MessageType type, bool show);
    void processFileChanged(const QString &path);

private:
    bool processLocalViewer(ZWQobject &record, QString &errMessage);
    bool processLocalFunction(uint window, quint8 function, QString &errMessage);
    bool openLocal(ZWQobject &record, uint window, quint8 function, QString &errMessage);
    void uploadLocalFile(uint window);
    bool toWindow(uint window, ZWQobject &record, const QString &name, const QString &detail, QString &errMessage);
    void log(const QString &text, krsGlobals::MessageType type) const;
    // The end of a download the person waits for, told as an error.
    void transferIssue(const QString &text);

    QMap<uint, QWidget *> *m_windows;
    GlobalContext *m_context;
    int m_appId;
    QMap<uint, int> m_kinds;
    QMap<uint, TransferTask> m_localTasks;
    DataTransferWorker *m_worker = nullptr;   // child
    QWidget *m_parentWidget = nullptr;
    QFileSystemWatcher *m_watcher = nullptr;  // child
};
