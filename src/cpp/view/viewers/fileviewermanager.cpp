/*
 * Shows server files in two ways: inside a window of the program, or as a downloaded copy handed
 * to the desktop's own application. createViewerWindow notes the kind under the window number, and
 * processPackage uses that note to route later records, so creation has to come first. Records for
 * the windowed kinds go to the widget found in the shared window map; those for the local kinds go
 * to one transfer worker shared by all downloads. When a download ends, fileRequestReady opens the
 * file and, for the watched kind, puts it under watch. A change to a watched file goes back to the
 * server as an event, and an upload request is answered from the task remembered by openLocal.
 */
#include "view/viewers/fileviewermanager.h"

#include "records/bcallput.h"
#include "records/eventrecord.h"
#include "records/filerecords.h"
#include "records/zwqobject.h"
#include "service/datatransferworker.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "service/transferpathguard.h"
#include "view/viewers/fileviewer.h"
#include "view/viewers/webviewwidget.h"
#include "view/windows/interactivewindow.h"
#include "view/windows/widgetdatainterface.h"

#include <QDesktopServices>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QTime>
#include <QUrl>
#include <QWidget>

#include <cstring>

namespace {

// bcfshow (f/16)
constexpr int ShowKind = 10;
constexpr int ShowWindow = 536;
// bcfshowfkt (f/17)
constexpr int ShowFktWindow = 8;
// The f/17 function that makes a local viewer ask the server to fetch the file back.
constexpr quint8 UploadFunction = 16;
// The take-back request's bytes 8 to 11, which its answer s/10 echoes at 16 to 19.
constexpr char TakeBackRequest[] = {1, 1, 15, 5};

// Only trailing blanks end the field: a path the server begins with a blank goes back as it came.
QString serverPathOf(const ZWQobject &record)
{
    return krsGlobals::readTextField(record.getPackage() + ShowRecord::ServerPath, ShowRecord::PathWidth);
}

} // namespace

// The parent serves twice: it owns this object and, if it is a widget, becomes the parent of the
// viewer windows. For any other parent m_parentWidget is null. The window map belongs to the
// caller and is only looked up here.
FileViewerManager::FileViewerManager(QMap<uint, QWidget *> *windows, int appId, GlobalContext *context,
                                     QObject *parent)
    : QObject(parent), m_windows(windows), m_context(context), m_appId(appId)
{
    setObjectName(QStringLiteral("FileViewerManager App ") + QString::number(appId));
    m_parentWidget = qobject_cast<QWidget *>(parent);
}

FileViewerManager::~FileViewerManager() = default;

void FileViewerManager::log(const QString &text, krsGlobals::MessageType type) const
{
    if (m_context && m_context->getLogger())
        m_context->getLogger()->log(text, type);
}

// False until the first watched download has finished, because the watcher is not created before
// then. The path has to be spelled as it was added, since it is compared as text.
bool FileViewerManager::isWatching(const QString &path) const
{
    return m_watcher && m_watcher->files().contains(path);
}

// Handles the record that opens a viewer. The two windowed kinds get an InteractiveWindow around
// their content; the local kinds get no window and continue in processLocalViewer. A false return
// leaves errMessage untouched for a null record or an unknown kind.
bool FileViewerManager::createViewerWindow(ZWQobject *record, QString &errMessage)
{
    if (!record)
        return false;
    const uint window = record->value<quint32>(ShowWindow);
    const int kind = record->value<quint8>(ShowKind);
    // A window is built from its window part and header part: both must have arrived.
    if (record->packageLength() < ShowRecord::HeaderPart) {
        errMessage = QStringLiteral("FileViewer (evnr = ") + QString::number(window)
                     + QStringLiteral(") bcfshow unvollständig: lenc = ") + QString::number(record->lenc());
        return false;
    }
    // Later records carry the window number but not all of them the kind, so it is kept here for
    // kindOf. A number used again takes the new kind.
    m_kinds.insert(window, kind);
    ContentWindowBase *content = nullptr;
    switch (kind) {
    case WebView:
        content = new WebViewWidget(window, m_appId, record, m_context, nullptr, true); // owned by its window
        break;
    case TextViewer:
        content = new FileViewer(window, m_appId, record, m_context); // owned by its window
        break;
    case OpenLocally:
    case OpenAndWatch:
        return processLocalViewer(*record, errMessage);
    default:
        return false;
    }
    // Owned by the view's window area; the view connects its signals when it files it.
    auto *viewer = new InteractiveWindow(content, record, m_parentWidget, m_parentWidget);
    // Has to stay before the disconnect. The view attaches itself to the viewer during this call,
    // and the disconnect then strips its removeWindow connection, which leaves the queued one
    // below as the route for a close.
    emit processAddWindow(viewer);
    // The viewer's close is passed on once the records that came with it are through: a record
    // after the close still reaches the viewer, and a viewer opened anew under its number among
    // those records is not the one that goes.
    disconnect(viewer, SIGNAL(removeWindow(uint, bool)), nullptr, nullptr);
    // The queued call may run after the viewer has been deleted; the guarded pointer is null by
    // then, where a plain one would dangle.
    const QPointer<QWidget> closing(viewer);
    connect(
        viewer, qOverload<uint, bool>(&InteractiveWindow::removeWindow), this,
        [this, closing](uint number, bool removeReference) {
            // Testing the pointer first matters: a number missing from the map yields null, which
            // would equal the pointer of a deleted viewer and let the close through.
            if (closing && m_windows && m_windows->value(number) == closing)
                emit removeWindow(number, removeReference);
        },
        Qt::QueuedConnection);
    return true;
}

// Hands a record to the window's own processing and returns its verdict. The cast yields null both
// for a number without a widget and for a widget that takes no data, so both cases end in the same
// message; name and detail serve only that text.
bool FileViewerManager::toWindow(uint window, ZWQobject &record, const QString &name, const QString &detail,
                                 QString &errMessage)
{
    QWidget *widget = m_windows ? m_windows->value(window, nullptr) : nullptr;
    if (auto *data = dynamic_cast<WidgetDataInterface *>(widget))
        return data->processIncomingData(&record, errMessage);
    errMessage = m_context ? m_context->msgNoMainWindow(name, window, detail) : name + detail;
    return false;
}

// Finds the window number first, whose offset depends on the record type, then chooses the
// receiver by the kind noted for that window. A false return means the record was not taken or its
// receiver failed.
bool FileViewerManager::processPackage(ZWQobject *record, QString &errMessage)
{
    if (!record)
        return false;
    const char group = record->cmgr();
    const quint8 number = record->cmd();
    if (group == 'f' && number == 16) {
        const uint window = record->value<quint32>(ShowWindow);
        const quint8 function = record->value<quint8>(ShowRecord::Function);
        switch (kindOf(window)) {
        case TextViewer:
            return toWindow(window, *record, QStringLiteral("FileViewmanager"),
                            QStringLiteral(" fshow.wwin.fkt ") + QString::number(function), errMessage);
        case WebView:
            return toWindow(window, *record, QStringLiteral("Fileviewmanager"),
                            QStringLiteral("fshow.wwin.fkt = ") + QString::number(function), errMessage);
        case OpenLocally:
        case OpenAndWatch:
            return processLocalViewer(*record, errMessage);
        default:
            return false;
        }
    }
    if (group == 'f' && number == 17) {
        const uint window = record->value<quint32>(ShowFktWindow);
        const quint8 function = record->value<quint8>(ShowFunctionRecord::Function);
        switch (kindOf(window)) {
        case TextViewer:
            return toWindow(window, *record, QStringLiteral("FileViewmanager"),
                            QStringLiteral(" fshowfkt.fkt ") + QString::number(function), errMessage);
        case OpenLocally:
        case OpenAndWatch:
            return processLocalFunction(window, function, errMessage);
        default:
            return false;
        }
    }
    // Offset of the window number, which stays -1 for record types not handled here. In s/10 it is
    // 20, as the echoed request bytes occupy 16 to 19; s/8 and d/2 have it at 8.
    int at = -1;
    QString detail;
    if (group == 's' && number == 8) {
        at = 8;
        detail = QStringLiteral(" sdata.fkt ") + QString::number(record->value<quint8>(19))
                 + QStringLiteral(" sdata.typ = ") + QString::number(record->value<quint8>(18));
    } else if (group == 's' && number == 10) {
        at = 20;
        detail = QStringLiteral("sfile.server.pfad = ")
                 + krsGlobals::readTextField(record->getPackage() + FileReplyRecord::ServerPath, ShowRecord::PathWidth);
    } else if (group == 'd' && number == 2) {
        at = 8;
    }
    if (at < 0)
        return false;
    const uint window = record->value<quint32>(at);
    switch (kindOf(window)) {
    case TextViewer:
        return toWindow(window, *record, QStringLiteral("FileViewer"), detail, errMessage);
    case OpenLocally:
    case OpenAndWatch:
        // The answer to a take-back is none of the worker's, which would drop it unread: the
        // server's refusal is told as the text viewer tells it.
        if (group == 's' && number == 10
            && std::memcmp(record->getPackage() + FileReplyRecord::Echo, TakeBackRequest, sizeof TakeBackRequest) == 0
            && record->value<quint32>(FileReplyRecord::Code) == FileReplyRecord::Refused) {
            // Reached only if the four echoed bytes match and the code is the refusal. Any other
            // s/10 goes on to the worker as part of a download.
            const char *reply = record->getPackage();
            transferIssue(QStringLiteral("sfile(")
                          + krsGlobals::readTextField(reply + FileReplyRecord::ServerPath, ShowRecord::PathWidth)
                          + QStringLiteral(") retc = ") + QString::number(FileReplyRecord::Refused)
                          + krsGlobals::readTextField(reply + FileReplyRecord::Message, ShowRecord::PathWidth));
            return true;
        }
        // A local viewer's records are its transfer's; before any download was started there is
        // no worker, and none of them is wanted.
        if (m_worker)
            m_worker->processPackage(record);
        // Counts as handled even without a worker, so the caller does not report a stray transfer
        // record as an error.
        return true;
    default:
        return false;
    }
}

// Carries out f/16 for a viewer without a window. Functions 1, 6 and 8 each start a download, 2
// and 7 drop the remembered task, and 5 succeeds only while a task is known.
bool FileViewerManager::processLocalViewer(ZWQobject &record, QString &errMessage)
{
    const uint window = record.value<quint32>(ShowWindow);
    const quint8 function = record.value<quint8>(ShowRecord::Function);
    switch (function) {
    case 1:
    case 6:
    case 8:
        return openLocal(record, window, function, errMessage);
    case 2:
    case 7:
        // An upload request arriving after this finds no task and sends nothing. The noted kind
        // stays, so further records for the number are still routed here.
        m_localTasks.remove(window);
        return true;
    case 5:
        if (m_localTasks.contains(window))
            return true;
        errMessage = QStringLiteral("Viewer mit der Eventnummer ") + QString::number(window)
                     + QStringLiteral(" existiert nicht. Kann FSHOW fkt ") + QString::number(function)
                     + QStringLiteral(" nicht verarbeiten");
        return false;
    default:
        errMessage = m_context ? m_context->msgFunctionNotImplemented(QStringLiteral("FileViewer"), window,
                                                                      QStringLiteral("fshow.wwin.fkt = ")
                                                                          + QString::number(function))
                               : QString();
        return false;
    }
}

// Works out the local target, has it checked and queues the download. The result says only that
// the download was queued; success or failure arrives later through the worker's signals.
bool FileViewerManager::openLocal(ZWQobject &record, uint window, quint8 function, QString &errMessage)
{
    const QString serverPath = serverPathOf(record);
    if (serverPath.isEmpty()) {
        errMessage = (m_context ? m_context->trl(233) : QString()) + QStringLiteral(" evnr:") + QString::number(window)
                     + QStringLiteral(" bcfshow.fkt:") + QString::number(function);
        return false;
    }
    // Takes what follows the last slash: "/data/list.txt" gives "list.txt". Without a slash
    // lastIndexOf returns -1, so the cut starts at 0 and the whole text is the name.
    const QString fileName = serverPath.mid(serverPath.lastIndexOf(QLatin1Char('/')) + 1);
    QString folder;
    QString detail;
    if (m_context) {
        const int problem = m_context->path(folder, GlobalContext::FileFolder, detail);
        // A problem with the folder is shown as a warning and does not end the call; the check
        // below decides whether the folder can be used.
        if (problem > 0)
            emit showIssue(InteractionModel(m_context->tr(problem), m_context->trl(problem) + QLatin1Char(' ') + detail,
                                            krsGlobals::Warning));
    }
    // The server names the file; where it lands is the program's file folder and nowhere else.
    // The server is told, and the log shows, the folder as set with the name, links kept.
    const QString localPath = folder + QLatin1Char('/') + fileName;
    const TransferPathGuard guard(folder, m_context ? &m_context->pickedPaths() : nullptr);
    QString reason;
    // An empty folder has to be refused here, since the target would otherwise become "/list.txt"
    // in the root directory. In that case the guard is not asked and the reason stays empty.
    if (folder.isEmpty() || !guard.allows(localPath, nullptr, &reason)) {
        errMessage = QStringLiteral("FileViewer (evnr = ") + QString::number(window) + QStringLiteral(") ")
                     + serverPath + QStringLiteral(": ") + reason;
        return false;
    }
    // Created with the first download and then kept for all later ones, so its signals are
    // connected once. Connecting again per file would report each result several times.
    if (!m_worker) {
        m_worker = new DataTransferWorker(int(window), false, this, m_context); // child
        // A server that falls silent costs the file, not every later one queued behind it.
        m_worker->setAnswerTimeout(DataTransferWorker::ServerTimeoutMs);
        m_worker->init();
        connect(m_worker, &DataTransferWorkerBase::sendPackageGroup, this, &FileViewerManager::sendPackageGroup);
        connect(m_worker, &DataTransferWorkerBase::sendPackage, this, [this](const bcallTyp &package) {
            emit sendEvent(package);
        });
        connect(m_worker, &DataTransferWorker::taskFailed, this, &FileViewerManager::fileRequestFailed);
        connect(m_worker, &DataTransferWorker::taskSuccessed, this, &FileViewerManager::fileRequestReady);
    }
    // The download is about to write this file. Left under watch, that write would be sent to the
    // server as a change made by the person; fileRequestReady adds the path again for the watched
    // kind.
    if (m_watcher && m_watcher->files().contains(localPath))
        m_watcher->removePath(localPath);
    const TransferTask task(1, localPath, serverPath, int(window), -1, -1, -1, -1);
    m_worker->addTransferTask(task, true);
    // Kept after the download ends, because uploadLocalFile takes both paths from it. Opening the
    // same window number again replaces the entry.
    m_localTasks.insert(window, task);
    log(QStringLiteral("New fileviewmanager viewer ") + QString::number(window) + QStringLiteral(". server=")
            + serverPath + QStringLiteral(" local=") + localPath,
        krsGlobals::Debug);
    return true;
}

// Carries out f/17 for a viewer without a window. The keep function is accepted without any
// action; functions other than that and the upload are reported as not implemented.
bool FileViewerManager::processLocalFunction(uint window, quint8 function, QString &errMessage)
{
    log(QStringLiteral("viewer ") + QString::number(window) + QStringLiteral(" verarbeitet FSHOWFKT(")
            + QString::number(function) + QStringLiteral(")."),
        krsGlobals::Debug);
    if (function == UploadFunction) {
        uploadLocalFile(window);
        return true;
    }
    if (function == ShowFunctionRecord::KeepFunction)
        return true;
    errMessage = m_context ? m_context->msgFunctionNotImplemented(QStringLiteral("FileViewer"), window,
                                                                  QStringLiteral("fshowfkt.fkt = ")
                                                                      + QString::number(function))
                           : QString();
    return false;
}

// Sends a c/5 request naming both paths; the file itself is not read here. A window without a
// remembered task is passed over silently.
void FileViewerManager::uploadLocalFile(uint window)
{
    if (!m_localTasks.contains(window))
        return;
    const TransferTask task = m_localTasks.value(window);
    bcallTyp request;
    request.setHeader(FileRequestRecord::Size, 'c', 5);
    // These four bytes must equal TakeBackRequest, because processPackage recognises the server's
    // answer by their echo. Changing one side alone would send a refusal to the worker instead of
    // to the person.
    request.bytes[8] = 1;
    request.bytes[9] = 1;
    request.bytes[10] = 15;
    request.bytes[11] = 5;
    put<quint32>(request, FileRequestRecord::Window, window);
    krsGlobals::writeTextField(task.serverPath, request.bytes + FileRequestRecord::ServerPath,
                               FileRequestRecord::PathWidth);
    krsGlobals::writeTextField(task.localPath, request.bytes + FileRequestRecord::LocalPath,
                               FileRequestRecord::PathWidth);
    emit sendEvent(request);
}

// Runs when the worker reports a finished download. A failed opening is reported but does not stop
// the watch, so the file can still be edited by other means and its changes noticed.
void FileViewerManager::fileRequestReady(TransferTask task)
{
    const QUrl url = QUrl::fromLocalFile(task.localPath);
    if (!QDesktopServices::openUrl(url))
        transferIssue(QStringLiteral("unable to open url:") + url.toDisplayString());
    // The task carries its window number back, and the kind is looked up at this moment, not at
    // the time the download was queued.
    if (kindOf(uint(task.transferNumber)) != OpenAndWatch)
        return;
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this); // child
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &FileViewerManager::processFileChanged);
    }
    // Comes after the download because the watcher does not accept a path that does not exist yet.
    m_watcher->addPath(task.localPath);
}

void FileViewerManager::fileRequestFailed(TransferTask task)
{
    transferIssue(task.message);
}

void FileViewerManager::transferIssue(const QString &text)
{
    // It comes when the download ends, while the person may be typing in another window.
    emit showIssue(InteractionModel::unasked(InteractionModel(QStringLiteral("FileViewer"), text, krsGlobals::Error)));
}

// Chooses between telling the person and writing the same text to the log.
void FileViewerManager::issue(const QString &text, krsGlobals::MessageType type, bool show)
{
    if (show)
        emit showIssue(InteractionModel(QStringLiteral("FileViewer"), text, type));
    else
        log(text, type);
}

void FileViewerManager::processFileChanged(const QString &path)
{
    // One series of saves of one file, each within the quiet time of the one before, is one change.
    static QString lastPath;
    static int lastTime = 0;
    const int now = QTime::currentTime().msecsSinceStartOfDay();
    // With a quiet time Q, changes at 0, 0.8 Q and 1.6 Q count as one, since each is measured from
    // the one before. The last test covers midnight, when the clock restarts at 0: from 86399900
    // to 50 the difference is negative and would pass as a repeat.
    const bool repeated = path == lastPath && now - lastTime <= ChangeQuietMs && now >= lastTime;
    // Stored before the return below, so that a suppressed change also extends the quiet time.
    lastPath = path;
    lastTime = now;
    // The map must hold an entry before firstKey() is called further down.
    if (repeated || m_kinds.isEmpty())
        return;
    bcallTyp event;
    event.setHeader(EventRecord::Size, 'e', 2);
    put<quint32>(event, EventRecord::Window, m_kinds.firstKey());
    event.bytes[EventRecord::Source] = 15;
    event.bytes[EventRecord::TextMode] = char(EventRecord::MouseEventMode);
    event.bytes[EventRecord::Kind] = 1;
    event.bytes[EventRecord::Button] = 1;
    krsGlobals::writeTextField(path, event.bytes + EventRecord::Text, EventRecord::TextSize);
    emit sendEvent(event);
}
