#pragma once

#include "records/bcalltyp.h"
#include "service/network/networkpackagegroupe.h"
#include "service/transfertask.h"
#include "utilitys/interactionmodel.h"
#include "view/windows/widgetdatainterface.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>

#include <memory>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtGlobal>

class Communicator;
class DataTransferService;
class DataTransferWorker;
class DispatcherInterface;
class EmitDispatcher;
class GlobalContext;
class ProcessServices;
class SmartWindowStack;
class ZWQobject;

/// The self-update: takes over the login connection when the server holds a newer client,
/// offers the update, asks the server's delivery program for it, downloads the description and
/// then the new executable, checks what arrived and starts it; every failure restarts the old
/// version. Lives in the GUI thread; the download worker runs in a thread of its own.
class UpdateService : public QObject, public WidgetDataInterface
{
    Q_OBJECT

public:
    // Answer values of the offer.
    enum Answer { StartUpdate = 84, NotNow = 85, Never = 86 };
    static constexpr int CloseDelayMs = 1500;
    // The folder of this build's files on the server.
    static const char *const serverVersion;
    static const char *const platformFolder;

    UpdateService(Communicator *connection, GlobalContext *context, SmartWindowStack *windowStack,
                  QObject *parent = nullptr);
    ~UpdateService() override;

    /// True when serverTimestamp (a minute count of the library calendar) is more than one
    /// minute later than the modification time of the running executable; text then reads
    /// "Zeitstempel krs lokal:<local> Server:<server>". When the executable cannot be examined
    /// the answer is false and text stays as it was.
    static bool isUpdateRequired(quint32 serverTimestamp, QString &text);
    /// The same check against a given executable.
    static bool isUpdateRequired(const QString &executable, quint32 serverTimestamp, QString &text);
    /// Whether the executable and its folder may be written: probed with a uniquely named file
    /// that is removed again, so no file of the user is ever touched.
    static bool isInstallDirWritable(const QString &executable);
    /// The server path of an update file of this build.
    static QString serverFilePath(const QString &name, bool withExtension = false);
    /// The build type the update description is compared with.
    static QString clientBuildType();
    /// "." and the last dot-separated part of name (a name without a dot gives "." and the
    /// whole name); empty when name is empty or made of dots only.
    static QString fileExtension(const QString &name);
    /// Whether a downloaded program may be started: this platform's executable type (an ELF
    /// file, named without extension).
    static bool isAllowedProgram(const QString &serverName, const QString &localPath,
                                 QString *reason);

    /// The executable whose update this is; the running one unless a test sets another.
    void setExecutablePath(const QString &path) { m_executable = path; }
    QString executablePath() const { return m_executable; }
    /// The process layer that starts programs (not owned); a Linux one unless set.
    void setProcessServices(ProcessServices *services) { m_processServices = services; }
    /// Named in the offer so that the person sees which server offers the program.
    void setServerText(const QString &text) { m_serverText = text; }
    /// Puts the connection's previous dispatcher back; called before the service goes away
    /// while the connection lives on.
    void releaseConnection();

    bool isClosing() const { return m_closing; }
    bool isFileDownloadPhase() const { return m_fileDownloadPhase; }
    bool isUpgrade() const { return m_upgrade; }
    TransferTask transferTask() const { return m_transferTask; }

public slots:
    bool processIncomingData(ZWQobject *packagePtr, QString &errMessage) override;
    void receivePackage(std::shared_ptr<ZWQobject> record);
    void processFileReceiveSuccess();
    void updateReceiveSuccess();
    void updateReceiveFailed(int workerError, bool force = false);
    void updateCanceled();
    void processTransferUpdateFile();
    void processConnectionError(QAbstractSocket::SocketError error, QString errMsg);
    void processShowMessageBox(InteractionModel issue);
    void processCloseConnection(bool success);
    void processConnectionClosed();

signals:
    void updateSuccess(bool success);
    void sendPackage(bcallTyp package, int option = -1);
    void sendEvent(bcallTyp package);
    void sendData(NetworkPackageGroupe group);
    void showIssue(InteractionModel issue);
    void closeConnectionToServer();
    void beginFileTransfer();
    void addFileTransferTask(TransferTask task, bool startNow);
    void abortFileTransfer();
    void errorOccured(int code);
    void notifyUpdateFailed(int workerError, bool force);

private:
    bool offer(const ZWQobject &login);
    void startPropertiesDownload();
    void handleReply(const ZWQobject &reply);
    // Ends a failed update: shows the issue, restarts the old version and closes.
    void failUpdate(const InteractionModel &issue, bool force);
    bool restartOldVersion();
    bool startProgram(const QString &program, const QStringList &arguments, bool withSession, QString *reason);
    int runIssueDialog(const InteractionModel &issue, bool runWhenNotBuilt);
    void log(const QString &text, int type = 12) const;
    QString text(int number, bool longText = false) const;
    // The long text as the table holds it, leading blank included.
    QString storedLongText(int number) const;
    QString folder() const;
    // The bound of an update download in bytes, from SYSTEM/UpdateSizeLimitMB.
    qint64 updateSizeLimit() const;
    QString hashText() const;
    ProcessServices &processServices();

    bool m_closeSuccess = false;
    bool m_fileDownloadPhase = false;
    bool m_upgrade = false;
    bool m_closing = false;
    // The update has reached its end (started, failed or cancelled); later reports are ignored.
    bool m_finished = false;
    // The connection's thread deletes it when it ends.
    QPointer<Communicator> m_connection;
    TransferTask m_transferTask;
    GlobalContext *m_context;
    QByteArray m_session;
    DataTransferService *m_dataTransferService = nullptr;
    QPointer<DataTransferWorker> m_worker;
    // Lives in the connection's thread: deleted there, never while it dispatches.
    EmitDispatcher *m_dispatcher;
    DispatcherInterface *m_previousDispatcher = nullptr;
    QTimer m_closeTimer;
    SmartWindowStack *m_windowStack;
    QString m_executable;
    QString m_serverText;
    ProcessServices *m_processServices = nullptr;
    // The size a/4 announced; 0 when none was.
    quint32 m_announcedSize = 0;
    bool m_released = false;
    bool m_ended = false;
};
