/*
 * Runs the icon editor window from the server's records, which processIncomingData() sorts by
 * group letter and number. An f/14 record opens, shows or closes the window, s/8 records bring the
 * icon in chunks that are joined, decoded and put on the canvas, and f/15 records ask for saving,
 * undoing or the check. Tool area, canvas and undo view work on one undo stack and one set of
 * paint settings, and the stack's index decides whether the icon counts as modified. open() has to
 * run before a save can reach the server, since it makes the transfer worker.
 */
#include "view/viewers/iconedit.h"

#include "engine/dynamiczwstyle.h"
#include "model/iconimagereader.h"
#include "model/krscon.h"
#include "records/bcallput.h"
#include "records/eventrecord.h"
#include "records/zwqobject.h"
#include "service/datatransferworker.h"
#include "service/logger.h"
#include "service/transferpathguard.h"
#include "service/transfertask.h"
#include "utilitys/krsglobals.h"
#include "view/viewers/drawwidget.h"
#include "view/viewers/iconundoview.h"
#include "view/viewers/paintsettings.h"
#include "view/viewers/toolarea.h"
#include "view/viewers/zoompanel.h"
#include "view/windows/customheaderbarinterface.h"
#include "zwzeit.h"

#include <QHBoxLayout>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

// bcficoedit (f/14)
constexpr int FileName = 32;
constexpr int FileNameWidth = 32;
constexpr int ServerPath = 64;
// The path field covers bytes 64 to 319, so it ends right where the window block starts at 320.
constexpr int ServerPathWidth = 256;
// bcficoeditfkt (f/15)
constexpr int EditFunction = 12;
constexpr int NewServerPath = 16;
enum EditFunctions : quint8 { Save = 16, DiscardChanges = 17, SendCheck = 18, SaveAs = 19 };
// bcsdata (s/8)
constexpr int IconDataFunction = 19;
constexpr int DataBytes = 20;
// The two marks are separate bits, so one record can carry both: 0x05 is a whole icon in a single
// chunk.
constexpr quint8 IconFirstChunk = 0x01;
constexpr quint8 IconLastChunk = 0x04;
// e/2 of the modified state and c/7 of the check
constexpr quint8 IconEditSource = 14;
// In the 32 bytes of the check the name fills bytes 8 to 23 and the time bytes 24 to 27.
constexpr int CheckSize = 32;
constexpr int CheckName = 8;
constexpr int CheckNameWidth = 16;
constexpr int CheckTime = 24;
constexpr int ConfigurationName = 64;
// Editor texts
constexpr int EditorTexts = 3;
constexpr int IconSizeText = 208;
constexpr int RatioText = 209;
constexpr int PositionText = 210;
constexpr int SaveFailedText = 174;
// The model kind of a text refresh.
constexpr int TextsModel = 9;
// The transfer task stored on open takes the byte at 324 of the window part.
constexpr int OpenTaskByte = 324;

// Without a slash lastIndexOf() gives -1, so the cut starts at 0 and the whole text comes back.
// "a/b/icon.png" gives "icon.png", and a path ending in a slash gives an empty name.
QString lastPart(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

IconEdit::IconEdit(uint windowNumber, int appId, ZWQobject *record, GlobalContext *context, QWidget *parent,
                   bool flag)
    : QWidget(parent), ContentWindowBase(windowNumber, appId, context, flag ? 1 : 0), m_record(RecordSize, '\0')
{
    setObjectName(QStringLiteral("IconEdit ") + QString::number(windowNumber));
    // The smaller of the two sizes limits the copy: a short record leaves the rest of the buffer
    // zero, a longer one is cut. The buffer keeps RecordSize bytes, so the fixed offsets used
    // later stay in range.
    if (record)
        std::memcpy(m_record.data(), record->getPackage(), size_t(std::min(record->recordSize(), RecordSize)));
    ContentWindowBase::setWindowRecord(m_record.constData() + WindowBlock);
    // A child hidden explicitly does not appear together with its parent; it needs a show of its
    // own.
    setVisible(false);
    setAutoFillBackground(true);
    if (context && context->getStyle())
        setStyle(context->getStyle());

    QSettings *file = context ? context->getSettings() : nullptr;
    // The destructor writes the paint settings back only to the context's settings. Those read
    // from the default QSettings are not saved.
    if (file) {
        m_settings = new PaintSettings(*file);
    } else {
        QSettings defaults;
        m_settings = new PaintSettings(defaults);
    }
    m_toolArea = new ToolArea(context, m_settings, this);
    // The stack has to exist before the canvas and the undo view, which both take it, just as the
    // canvas has to exist before the zoom panel.
    m_stack = new QUndoStack(this);
    m_canvas = new DrawWidget(context, m_stack, m_settings, this);
    m_zoomPanel = new ZoomPanel(m_canvas, this);
    m_undoView = new IconUndoView(m_stack, this);
    m_positionLabel = new QLabel(this);
    m_sizeLabel = new QLabel(this);
    m_ratioLabel = new QLabel(this);
    // Qt does not hand a widget's style down to its children, so these two get it directly.
    if (context && context->getStyle()) {
        m_zoomPanel->setStyle(context->getStyle());
        m_undoView->setStyle(context->getStyle());
    }

    m_mainLayout = new QHBoxLayout(this);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);
    // This layout has no parent until addLayout() below puts it into the main layout, which then
    // owns it.
    m_leftLayout = new QVBoxLayout;
    m_leftLayout->setContentsMargins(0, 0, 0, 0);
    m_leftLayout->setSpacing(0);
    m_leftLayout->addWidget(m_toolArea);
    m_leftLayout->addWidget(m_sizeLabel);
    m_leftLayout->addWidget(m_ratioLabel);
    m_leftLayout->addWidget(m_positionLabel);
    m_mainLayout->addLayout(m_leftLayout);
    // The stretch of 1 gives the spare width to the zoomed canvas; the columns beside it have no
    // stretch.
    m_mainLayout->addWidget(m_zoomPanel, 1);
    m_mainLayout->addWidget(m_undoView);

    connect(this, &IconEdit::setIconSize, m_toolArea, &ToolArea::setIconSize);
    connect(m_toolArea, &ToolArea::functionTriggered, m_canvas, &DrawWidget::functionTriggered);
    connect(m_toolArea, &ToolArea::rotate, m_canvas, &DrawWidget::rotate);
    connect(m_toolArea, &ToolArea::mirror, m_canvas, &DrawWidget::mirror);
    connect(m_toolArea, &ToolArea::toolChanged, m_canvas, &DrawWidget::toolChanged);
    connect(m_toolArea, &ToolArea::modeChanged, m_canvas, &DrawWidget::modeChanged);
    connect(m_toolArea, &ToolArea::colorChanged, m_canvas, &DrawWidget::colorChanged);
    connect(m_toolArea, &ToolArea::zoom, m_zoomPanel, &ZoomPanel::zoom);
    // Slots run in the order they were connected, so the canvas starts the size change before the
    // label shows the new number.
    connect(m_toolArea, &ToolArea::sizeChanged, m_canvas, &DrawWidget::startChangeSize);
    connect(m_toolArea, &ToolArea::sizeChanged, this, &IconEdit::updateIconSize);
    // Undo takes a detour through this class, unlike redo below, because the modified state is
    // worked out on the way.
    connect(m_stack, &QUndoStack::canUndoChanged, this, &IconEdit::canUndoChanged);
    connect(this, &IconEdit::enableUndo, m_toolArea, &ToolArea::enableUndo);
    connect(m_stack, &QUndoStack::canRedoChanged, m_toolArea, &ToolArea::enableRedo);
    connect(m_canvas, &DrawWidget::selectColor, m_toolArea, &ToolArea::selectColor);
    connect(m_canvas, &DrawWidget::pixelFactorChanged, this, &IconEdit::updatePixelSize);
    connect(m_canvas, &DrawWidget::mouseMoved, this, &IconEdit::updatePosition);
    connect(m_canvas, &DrawWidget::sizeChanged, this, &IconEdit::updateIconSize);
    if (context)
        connect(context, &GlobalContext::notifyModelReceived, this, &IconEdit::processModelUpdate);

    // These calls reach into the labels, the undo view, the canvas and the tool area, so they have
    // to stay after all of those are made.
    retranslateLabels();
    processColorModel();
    processFontModel();
}

IconEdit::~IconEdit()
{
    // The stack empties itself when it goes: nobody here is to hear of it any more.
    m_stack->blockSignals(true);
    // The settings are not a QObject child, so they are saved and then deleted by hand. Qt deletes
    // the child widgets after this body has run, so the destructors of the tool area and the
    // canvas must not use the settings.
    if (context() && context()->getSettings())
        m_settings->save(*context()->getSettings());
    delete m_settings;
}

void IconEdit::setBlocked(bool blocked)
{
    ContentWindowBase::setBlocked(blocked);
    m_canvas->setBlocked(blocked);
}

QImage IconEdit::image() const
{
    return m_canvas->image();
}

// Bit 8 fixes the width and bit 16 the height; a flags byte of 24 fixes both.
bool IconEdit::isFixedSize(Qt::Orientation orientation) const
{
    const quint8 flags = quint8(m_record.at(WindowBlock + WwinPlacementFlags));
    return flags & (orientation == Qt::Vertical ? 16 : 8);
}

// Takes the larger of preferred and stored size for each side, then lets the room on the screen
// win. Preferred 300x200 and stored 400x100 give 400x200; with a room 350 wide that becomes
// 350x200.
QSize IconEdit::minimumSizeHint() const
{
    QSize hint = preferredSize();
    const QSize stored = storedSizeHint();
    if (stored.isValid() && !stored.isEmpty())
        hint = hint.expandedTo(stored);
    return hint.boundedTo(m_room);
}

// Here a usable stored size replaces the layout's own hint instead of widening it.
QSize IconEdit::sizeHint() const
{
    const QSize stored = storedSizeHint();
    return (stored.isValid() && !stored.isEmpty() ? stored : QWidget::sizeHint()).boundedTo(m_room);
}

// The pointer comes in on its first move without a button; a cursor the top-level window kept
// from its border or from a wait goes then, as over every content window.
void IconEdit::enterEvent(QEvent *event)
{
    window()->unsetCursor();
    QWidget::enterEvent(event);
}

void IconEdit::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window settles over a few layout passes after it shows, and may move or grow later.
    QWidget *top = window();
    // The content gets no event when its window is moved, so it listens to the window itself. If
    // the content has come into another window, the filter moves along; the QPointer turns null by
    // itself when the old window is gone.
    if (top != this && top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
    queueKeepOnScreen();
}

void IconEdit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    queueKeepOnScreen();
}

bool IconEdit::eventFilter(QObject *watched, QEvent *event)
{
    // The filter only watches: the event goes on to the window as usual.
    if (watched == m_watchedWindow
        && (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::LayoutRequest))
        queueKeepOnScreen();
    return QWidget::eventFilter(watched, event);
}

// Gathers a burst of resize, move and layout events into one keepOnScreen() call, made once
// control is back in the event loop. With this object as the context, a call still waiting is
// dropped when the editor is destroyed.
void IconEdit::queueKeepOnScreen()
{
    if (m_keepQueued)
        return;
    m_keepQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the work, so that events raised by keepOnScreen() itself can queue a
            // further pass.
            m_keepQueued = false;
            keepOnScreen();
        },
        Qt::QueuedConnection);
}

// A record may ask for more than the screen holds (190 mm on a laptop): the window would reach
// past the screen's edge and hide the status lines. As a dialog sizes itself, the content is
// bounded by the room from the window's corner to the screen's available edge, less what the
// window puts around it; the canvas scrolls inside.
void IconEdit::keepOnScreen()
{
    QWidget *top = window();
    const QScreen *shownOn = top->screen();
    // Without a window around the content, a screen or a visible widget there is nothing to
    // measure; showEvent() queues a new try.
    if (top == this || !shownOn || !isVisible())
        return;
    const QRect available = shownOn->availableGeometry();
    const QRect frame = top->frameGeometry();
    // What the window puts around the content: its frame, title and neighbours. Between layout
    // passes the difference can be negative and then counts as 0.
    const QSize around = (frame.size() - size()).expandedTo(QSize(0, 0));
    // Below this a screen is too small to be worth narrowing the window to.
    const QSize least = context() ? context()->mmToPixelSize(100.0, 60.0) : QSize(400, 240);
    // QRect::right() is the last pixel inside, hence the 1 added. With a screen from 0 to 1919, a
    // frame starting at 100 and 16 pixels around the content, the room is 1920 - 100 - 16 = 1804
    // wide.
    const QSize room = QSize(available.right() + 1 - std::max(frame.left(), available.left()),
                             available.bottom() + 1 - std::max(frame.top(), available.top()))
                       - around;
    // Only ever less: while the window settles, what lies around the content is measured
    // between layout passes, and a window still reaching past the edge takes that much off.
    const QSize over(std::max(0, frame.right() - available.right()), std::max(0, frame.bottom() - available.bottom()));
    // The last boundedTo() keeps m_room from growing, even where the least size is larger. A
    // measured width of 800 with 20 past the edge gives 780, and a later measurement of 900 leaves
    // it at 780.
    const QSize bounded = (room.boundedTo(m_room) - over).expandedTo(least).boundedTo(m_room);
    // An unchanged room raises no new layout, which lets the chain of passes come to rest.
    if (bounded != m_room) {
        m_room = bounded;
        updateGeometry();
        // The window keeps the content's least size until told.
        emit resizeWindow();
    }
    // The shrinking raises a resize event, so eventFilter() queues another pass that measures
    // again.
    if (!over.isNull())
        top->resize(top->size() - over);
}

void IconEdit::issue(const QString &title, const QString &text, krsGlobals::MessageType type)
{
    emit showIssue(InteractionModel(title, text, type));
}

// Returns true when the record was taken. False can come with errMessage untouched, as for a g/3
// record without a header bar, so callers cannot count on a text.
bool IconEdit::processIncomingData(ZWQobject *package, QString &errMessage)
{
    GlobalContext *ctx = context();
    const auto refuse = [&] {
        errMessage = ctx ? ctx->msgGroupNotProcessed(QStringLiteral("fIcoedit"), widgetId()) : QString();
        return false;
    };
    if (!package)
        return refuse();
    const char group = package->cmgr();
    const quint8 number = package->cmd();
    if (group == 'g' && number == 3) {
        if (!header())
            return false;
        if (header()->processButtonState(package->getPackage()))
            return true;
        errMessage = ctx ? ctx->msgUnknownElement(QStringLiteral("fIcoedit"), widgetId(), QStringLiteral("headerButton"),
                                                  package->value<qint32>(20), QString())
                         : QString();
        return false;
    }
    if (group == 'f' && number == 14)
        return processEditRecord(*package, errMessage);
    if (group == 's' && number == 8) {
        takeChunk(*package);
        return true;
    }
    if (group == 'f' && number == 15)
        return processIcoeditFunction(*package);
    // Both kinds are meant for the transfer worker. Before open() has made it they count as taken
    // and are dropped.
    if ((group == 's' && number == 10) || (group == 'd' && number == 2)) {
        if (m_worker)
            m_worker->processPackage(package);
        return true;
    }
    if (group == 'b' && number == 5) {
        bool taken = false;
        processWindowSize(*package, &taken, &errMessage);
        return taken;
    }
    return refuse();
}

// Refreshes name, path and header bar from the buffered record. The two texts are kept apart from
// the buffer, so a SaveAs can change them without touching it; the next record that comes through
// here sets them again.
void IconEdit::readPaths()
{
    const char *bytes = m_record.constData();
    // Only trailing blanks end a field: a name the server begins with a blank goes back as it came.
    m_fileName = krsGlobals::readTextField(bytes + FileName, FileNameWidth);
    m_serverPath = krsGlobals::readTextField(bytes + ServerPath, ServerPathWidth);
    if (CustomHeaderBarInterface *bar = header()) {
        const char *wwin = bytes + WindowBlock;
        bar->setWindowRecord(wwin, wwin + WwinButtons);
        bar->setTitelTooltip(m_serverPath);
    }
}

bool IconEdit::processEditRecord(const ZWQobject &record, QString &errMessage)
{
    // A record shorter than the buffer replaces only its front part; the bytes behind keep their
    // former values. The function is read from the buffer afterwards, so the copy has to come
    // first.
    std::memcpy(m_record.data(), record.getPackage(), size_t(std::min(record.recordSize(), RecordSize)));
    const quint8 function = quint8(m_record.at(WindowBlock + WwinFunction));
    switch (function) {
    case 1:
    case 6:
    case 8:
        // The window block is handed on before readPaths() and open(), which work with the new
        // name and path.
        ContentWindowBase::setWindowRecord(m_record.constData() + WindowBlock);
        readPaths();
        if (CustomHeaderBarInterface *bar = header())
            bar->setTitelTexts(m_serverPath, m_serverPath);
        open();
        return true;
    // Only brings the window forward with fresh texts: neither the icon nor the worker is touched.
    case 5:
        readPaths();
        emit showWindow();
        emit makeImportantWindow(widgetId());
        return true;
    case 2:
    case 7:
        // Functions 2 and 7 differ only in the flag, which is true for 7.
        emit notifyToCloseWindow(widgetId(), function == 7);
        return true;
    case 4:
        emit hideWindow();
        emit notifyToCloseWindow(widgetId(), false);
        return true;
    default:
        break;
    }
    errMessage = context() ? context()->msgFunctionNotImplemented(QStringLiteral("fIcoEdit"), widgetId(),
                                                                  QStringLiteral("ficoedit.wwin.fkt = ")
                                                                      + QString::number(function))
                           : QString();
    return false;
}

// Both out parameters may be null. Without a context the path is empty and the problem 0, so a
// caller has to test the path as well.
QString IconEdit::folder(int *problem, QString *detail) const
{
    QString path;
    QString text;
    const int answer = context() ? context()->path(path, GlobalContext::FileFolder, text) : 0;
    if (problem)
        *problem = answer;
    if (detail)
        *detail = text;
    return path;
}

void IconEdit::open()
{
    int problem = 0;
    QString detail;
    const QString base = folder(&problem, &detail);
    // A positive answer is also the number of the text that explains it. Opening goes on all the
    // same, since the icon comes in s/8 records and not from the folder.
    if (problem > 0 && context())
        issue(context()->tr(problem), context()->trl(problem) + QLatin1Char(' ') + detail, krsGlobals::Warning);
    m_task = TransferTask(0, base + QLatin1Char('/') + m_fileName, m_serverPath, int(widgetId()),
                          quint8(m_record.at(OpenTaskByte)), -1, -1, -1);
    // A window may be opened repeatedly, but the worker is made and connected once. Connecting
    // again would send each package twice.
    if (m_worker)
        return;
    m_worker = new DataTransferWorker(int(widgetId()), false, this, context()); // child
    // A server that falls silent costs the save, not every later one queued behind it.
    m_worker->setAnswerTimeout(DataTransferWorker::ServerTimeoutMs);
    m_worker->init();
    // The worker reaches the server through this window's own signals: package groups leave by
    // sendData, single packages by sendEvent.
    connect(m_worker, &DataTransferWorkerBase::sendPackageGroup, this, &IconEdit::sendData);
    connect(this, &IconEdit::beginFileTransfer, m_worker,
            [worker = m_worker](const TransferTask &task) { worker->addTransferTask(task); });
    connect(m_worker, &DataTransferWorkerBase::sendPackage, this,
            [this](const bcallTyp &package) { emit sendEvent(package); });
    // The worker's own report is a log line: a save that did not reach the server is told.
    connect(m_worker, &DataTransferWorker::taskFailed, this,
            [this](const TransferTask &task) { emit showIssue(DataTransferWorker::failureIssue(task)); });
    // The logger is also the context of the connection, so the connection ends with it and the
    // captured pointer is not used afterwards.
    if (context() && context()->getLogger())
        connect(m_worker, qOverload<QString, krsGlobals::MessageType>(&DataTransferWorkerBase::sendMessage),
                context()->getLogger(), [logger = context()->getLogger()](const QString &text,
                                                                          krsGlobals::MessageType type) {
                    logger->log(text, type);
                });
}

// Collects the icon's bytes from the first chunk to the last and decodes them then. Chunks that
// come without a first one before them are ignored.
void IconEdit::takeChunk(const ZWQobject &record)
{
    const quint8 function = record.value<quint8>(IconDataFunction);
    if (function & IconFirstChunk) {
        m_chunks.clear();
        m_receiving = true;
        // The stack is emptied first, so that setIsModified(false) notes index 0 as the clean
        // state of the new icon.
        m_stack->clear();
        setIsModified(false);
    }
    if (m_receiving) {
        // The length the record states is held to the bytes it really has: a stated 1020 in a
        // record of 520 bytes gives 500, a stated 10 gives 0. The inner max() keeps the upper
        // limit of clamp() from falling below the lower one.
        const int available = record.recordSize() - DataBytes;
        const int length = std::clamp(int(record.lenc()) - DataBytes, 0, std::max(0, available));
        // An icon file larger than the icon cache reads is not kept: its bytes would never
        // make a picture the editor may open.
        if (m_chunks.size() + qint64(length) > IconImageReader::MaxFileBytes) {
            // Ends the reception, so the remaining chunks of this icon are passed over until a new
            // first chunk arrives. The canvas is not given a new image.
            m_chunks.clear();
            m_receiving = false;
            issue(QString(), QStringLiteral("Fehler beim Lesen der Daten für ") + m_fileName, krsGlobals::Warning);
            return;
        }
        m_chunks.append(record.getPackage() + DataBytes, length);
    }
    if (!(function & IconLastChunk) || !m_receiving)
        return;
    m_receiving = false;
    QString reason;
    // The declared size is checked before any pixel is decoded.
    const QImage decoded = IconImageReader::fromData(m_chunks, &reason);
    m_chunks.clear();
    // The exact reason goes to the log, while the person gets a short message with the file name.
    if (decoded.isNull()) {
        if (context() && context()->getLogger())
            context()->getLogger()->log(QStringLiteral("fIcoedit ") + m_fileName + QStringLiteral(": ") + reason,
                                        krsGlobals::Warning);
        issue(QString(), QStringLiteral("Fehler beim Öffnen der Datei ") + m_fileName, krsGlobals::Warning);
        return;
    }
    // Icons with a palette or without transparency are converted too, so canvas and undo view
    // start from the same 32 bit format.
    const QImage icon = decoded.convertToFormat(QImage::Format_ARGB32);
    m_canvas->setImage(icon);
    m_undoView->setInitialImage(icon);
    // Only the width is passed on and the label writes it for both sides, so the editor treats
    // icons as square.
    emit setIconSize(icon.width());
    updateIconSize(icon.width());
    updatePosition(QPoint(0, 0));
}

bool IconEdit::processIcoeditFunction(const ZWQobject &record)
{
    switch (record.value<quint8>(EditFunction)) {
    case Save:
        saveIcon();
        return true;
    case DiscardChanges:
        // Undoing step by step leads back to index 0, the icon as received, and leaves the steps
        // on the stack, so redo can bring them back.
        while (m_stack->canUndo())
            m_stack->undo();
        return true;
    case SendCheck: {
        // Makes the present index the clean one and sends the e/2 record, which therefore goes out
        // before the check.
        setIsModified(false);
        bcallTyp check;
        check.setHeader(CheckSize, 'c', 7);
        if (context())
            std::memcpy(check.bytes + CheckName, context()->krsCon().getPackage() + ConfigurationName, CheckNameWidth);
        put<quint32>(check, CheckTime, quint32(zwzeitNowMinutes(nullptr)));
        emit sendEvent(check);
        return true;
    }
    case SaveAs:
        // The new path replaces the old one for later saves as well, and the local file takes its
        // name from the last part of the path.
        m_serverPath = krsGlobals::readTextField(record.getPackage() + NewServerPath, ServerPathWidth);
        m_fileName = lastPart(m_serverPath);
        saveIcon();
        return true;
    default:
        return false;
    }
}

// Goes through folder, path check, writing and transfer, and ends with a message at the first step
// that fails, so a file is queued for the server only after it was written. Saving does not touch
// the modified state; that is cleared by the SendCheck function.
void IconEdit::saveIcon()
{
    GlobalContext *ctx = context();
    int problem = 0;
    QString detail;
    const QString base = folder(&problem, &detail);
    const QString failed = ctx ? ctx->trl(SaveFailedText) : QString();
    if (problem > 0) {
        issue(ctx ? ctx->tr(SaveFailedText) : QString(),
              failed + QLatin1Char(' ') + m_fileName + QStringLiteral(". ") + detail, krsGlobals::Error);
        return;
    }
    // The server names the file; it is written into the program's file folder and nowhere else.
    const TransferPathGuard guard(base, ctx ? &ctx->pickedPaths() : nullptr);
    QString localPath;
    QString reason;
    // An empty folder is ruled out first, because joining it with the name would give a path at
    // the root, like "/icon.png". From here on the path filled in by the guard is used, not the
    // joined text.
    if (base.isEmpty() || !guard.allows(base + QLatin1Char('/') + m_fileName, &localPath, &reason)) {
        issue(QString(), failed + QLatin1Char(' ') + m_fileName + QStringLiteral(": ") + reason, krsGlobals::Error);
        return;
    }
    // No format is given, so QImageWriter goes by the file's ending; canWrite() fails for an
    // ending it has no writer for.
    QImageWriter writer(localPath);
    const QImage icon = m_canvas->image();
    if (!writer.canWrite() || !writer.write(icon)) {
        // The words in brackets tell a canvas without an image from the other case, where the
        // ending's format is named.
        issue(QString(),
              failed + QLatin1Char(' ') + localPath + QStringLiteral(": ") + writer.errorString() + QLatin1Char(' ')
                  + QString::number(int(writer.error())) + QStringLiteral("(")
                  + (icon.isNull() ? QStringLiteral("kein Bild empfangen") : QStringLiteral("Format der Endung"))
                  + QLatin1Char(')'),
              krsGlobals::Error);
        return;
    }
    TransferTask task(0, localPath, m_serverPath, int(widgetId()), 14, 5, -1, -1);
    task.plainRequest = true;
    // The worker exists from the first open() on; before that the icon is written to the folder
    // but not sent.
    if (m_worker)
        m_worker->addTransferTask(task, true);
}

void IconEdit::setIsModified(bool modified)
{
    // Notes where on the stack the icon is clean, so that undoing or redoing back to this index
    // counts as unmodified again.
    if (!modified)
        m_cleanIndex = m_stack->index();
    m_modified = modified;
    // Each call sends an e/2 record, also when the state stays the same. Kind 1 reports a modified
    // icon, kind 4 a clean one.
    bcallTyp event;
    event.setHeader(EventRecord::Size, 'e', 2);
    put<quint32>(event, EventRecord::Window, widgetId());
    event.bytes[EventRecord::Source] = char(IconEditSource);
    event.bytes[EventRecord::Kind] = modified ? 1 : 4;
    emit sendEvent(event);
}

void IconEdit::canUndoChanged(bool canUndo)
{
    // With the clean index at 0 the first stroke leads to index 1 and reports a change; at index 2
    // canUndo and m_modified are both true and nothing is sent. With the clean index at 1, undoing
    // to 0 leaves both false although the icon differs, and the test for !canUndo catches that
    // case.
    if (m_stack->index() == m_cleanIndex)
        setIsModified(false);
    else if (!canUndo || canUndo != m_modified)
        setIsModified(true);
    // The stack may report the same value again; the tool area hears only of real changes.
    if (canUndo != m_canUndo) {
        m_canUndo = canUndo;
        emit enableUndo(canUndo);
    }
}

void IconEdit::keyPressEvent(QKeyEvent *event)
{
    // The test is for Ctrl alone. Ctrl with Shift matches neither this branch nor the next, so it
    // starts no function and does not reach the canvas.
    if (event->modifiers() == Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_X:
            m_canvas->functionTriggered(PaintSettings::Cut);
            break;
        case Qt::Key_C:
            m_canvas->functionTriggered(PaintSettings::Copy);
            break;
        case Qt::Key_V:
            m_canvas->functionTriggered(PaintSettings::Paste);
            break;
        default:
            break;
        }
    } else if (!(event->modifiers() & Qt::ControlModifier)) {
        m_canvas->takeKey(event);
    }
    // QWidget ignores the key event, so it also travels on to the parent, even after the canvas
    // has used it.
    QWidget::keyPressEvent(event);
}

void IconEdit::updateIconSize(int size)
{
    // The plus signs bind tighter than the question mark, so the condition covers the whole text:
    // 0 gives a blank, 32 gives the label text followed by ": 32x32 px".
    m_sizeLabel->setText(size == 0 ? QStringLiteral(" ")
                                   : (context() ? context()->tr(IconSizeText, EditorTexts) : QString())
                             + QStringLiteral(": ") + QString::number(size) + QLatin1Char('x')
                             + QString::number(size) + QStringLiteral(" px"));
}

void IconEdit::updatePixelSize(int factor)
{
    // A factor of 8 is shown as "1:8" behind the label text, and 0 leaves a blank.
    m_ratioLabel->setText(factor == 0 ? QStringLiteral(" ")
                                      : (context() ? context()->tr(RatioText, EditorTexts) : QString())
                              + QStringLiteral(" 1:") + QString::number(factor));
}

void IconEdit::updatePosition(QPoint pixel)
{
    m_positionLabel->setText(QStringLiteral("x, y = ") + QString::number(pixel.x()) + QLatin1Char(',')
                             + QString::number(pixel.y()));
}

// Sets the tool tips alone. The visible texts hold numbers and are rebuilt by updateIconSize() and
// updatePixelSize(), so a change of language needs all three.
void IconEdit::retranslateLabels()
{
    if (!context())
        return;
    m_sizeLabel->setToolTip(context()->trl(IconSizeText, EditorTexts));
    m_ratioLabel->setToolTip(context()->trl(RatioText, EditorTexts));
    m_positionLabel->setToolTip(context()->trl(PositionText, EditorTexts));
}

void IconEdit::processIconUpdate(const QString &) {}

void IconEdit::processColorModel()
{
    // The window's palette has to be renewed first, because the labels copy it right after.
    updatePalette();
    for (QLabel *label : {m_positionLabel, m_sizeLabel, m_ratioLabel})
        label->setPalette(palette());
    m_undoView->applyDesignColors(context());
    m_canvas->setDesignColors();
    update();
}

void IconEdit::processFontModel()
{
    // The position label gets a font of its own, so it no longer follows the window's font and has
    // to be set again at each font change.
    updateFont();
    if (context())
        m_positionLabel->setFont(context()->font(-3, -1));
    m_toolArea->updateFonts();
    update();
}

void IconEdit::processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change,
                                  const QString &dataName)
{
    Q_UNUSED(change)
    Q_UNUSED(dataName)
    switch (int(type)) {
    case GlobalContext::ClientConfiguration:
    case GlobalContext::Fonts:
        processFontModel();
        break;
    case GlobalContext::ElementDesign:
        updateSizes();
        break;
    case GlobalContext::Colors:
        processColorModel();
        break;
    case TextsModel:
        retranslateLabels();
        // The numbers come from the canvas, so the labels keep their values while the words around
        // them change.
        updatePixelSize(m_canvas->pixelFactor());
        updateIconSize(m_canvas->iconSize());
        m_toolArea->retranslate();
        break;
    default:
        break;
    }
    // Sent last and for kinds not handled above too, so listeners find this window already up to
    // date.
    emit modelChanged(type);
}
