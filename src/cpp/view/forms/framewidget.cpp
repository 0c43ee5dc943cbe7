/*
 * Builds a form from the server's window records inside a scroll area and sends the form's events
 * back. processIncomingData picks a handler by group and number; the handlers keep the raw records
 * in m_layouts and m_buttons together with the drawn objects, which those entries own while the
 * drawn layouts hold plain pointers. An element therefore has to leave its layout before its entry
 * goes. Placing marks the form for a repaint, and repaintContent or a timer later fits and shows
 * it. Cleared content moves to m_cleared and is freed in short slices.
 */
#include "view/forms/framewidget.h"

#include "model/iconcontainer.h"
#include "records/bcgpos.h"
#include "records/bchcmd.h"
#include "records/buttonstaterecord.h"
#include "records/eventrecord.h"
#include "records/fieldtextrecord.h"
#include "records/zwqfvlist.h"
#include "records/zwqrecords.h"
#include "service/datatransferworker.h"
#include "service/logger.h"
#include "service/network/recordfactory.h"
#include "utilitys/krsglobals.h"
#include "view/elements/feldmanager.h"
#include "view/elements/gbild.h"
#include "view/elements/gchart.h"
#include "view/elements/gfeld.h"
#include "view/elements/gicon.h"
#include "view/elements/gknopf.h"
#include "view/elements/graf.h"
#include "view/elements/gregler.h"
#include "view/elements/gstfeld.h"
#include "view/elements/gsvg.h"
#include "view/forms/formpicture.h"
#include "view/forms/glayout.h"
#include "view/forms/innerlayoutbase.h"
#include "view/forms/innertablayout.h"
#include "view/windows/customheaderbarinterface.h"
#include "view/windows/framefocusmanager.h"
#include "view/windows/layoutrecord.h"
#include "view/windows/zwqeevent.h"

#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QHideEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Offsets of the records the form reads (header included).
constexpr int WindowBlock = 48;        // w/1: the window block bc_wwin
// Bytes 48 to 3127 of the record, replaced in one piece by setWindowRecord.
constexpr int WindowBlockSize = 3080;
constexpr int WindowNumber = 48;       // w/1: evnr of the window block
constexpr int WindowFunction = 53;     // w/1
constexpr int ViewportWidth = 32;      // w/1, f64 mm
constexpr int ViewportHeight = 40;     // w/1, f64 mm
constexpr int WindowOptions = 63;      // w/1
constexpr int WindowPlacement = 62;    // w/1: placement flags of the window block
constexpr int FunctionByte = 8;
constexpr int GposReplace = 6;         // position block: 1 replaces the element of its evsub
constexpr quint8 TabHostKind = 9;     // horizontal tabs
constexpr quint8 TabBesideKind = 10;  // vertical tabs
constexpr quint8 TabPageKind = 11;
constexpr quint8 TabEndKind = 12;
constexpr quint8 AbsoluteGridKind = 14;
constexpr quint8 SizeFitParent = 1;
constexpr quint8 SizeWrapContent = 2;
constexpr int FieldHeaderFlags = 15;   // g/11, bit 0: a field of the window header
constexpr int ImageNameField = 0;      // g/15 decoded texts: the server's file name
constexpr int ReductionLayout = 12;    // g/16
constexpr int ChartLayout = 12;        // g/18, g/20
constexpr int ChartNumber = 16;
constexpr int ChartValueFunction = 28; // g/18
constexpr int ChartTextFunction = 20;  // g/20
constexpr int ScrollParent = 56;       // g/24 position block parlayevnr
constexpr int GraphPartId = 12;        // g/28
constexpr int CommandLayout = 16;      // g/1, g/25
constexpr int CommandArgument = 24;    // g/1, g/25
constexpr int SearchTypeFilter = 9;    // g/25
constexpr int ListKind = 8;            // f/12
constexpr int ListLayout = 16;
constexpr int ListField = 20;
constexpr int ListContent = 24;
constexpr int SvgNumber = 12;          // s/8
constexpr int SvgKind = 18;
constexpr int SvgFunction = 19;
constexpr int CursorLayout = 12;       // w/3
constexpr int CursorNumber = 8;
constexpr int CursorFunction = 16;
constexpr int SelectFunction = 19;
constexpr quint8 ChangeElement = 2;    // g/11 and g/15 function byte: changes a shown element
constexpr quint8 ReplaceButton = 2;    // g/2 function byte: a new button instead of the shown one
constexpr quint8 ChangeLayout = 0x04;  // g/9 function bits
constexpr quint8 MainLayoutBit = 0x02;

// The error record e/1 of an unreadable picture.
constexpr int ErrorSize = 528;
constexpr int ErrorText = 16;
constexpr int ErrorTextWidth = 512;

// The size reply r/6 to b/5.
constexpr int ReplyLayoutWidth = 64;
constexpr int ReplyLayoutHeight = 72;
constexpr int ReplyReserved = 80;
constexpr int ReplyEnd = 96;
constexpr int RequestLayout = 12;

// The model notification that the texts changed their language; no model type of its own.
constexpr int TranslationsModel = 9;

// In milliseconds: how long a form whose painting a g/1 switched off waits for repaintContent
// before it turns painting on by itself.
constexpr int ReactiveRepaintInterval = 1000;
// In milliseconds: each resize event restarts the wait, so a window being dragged is laid out
// again when it pauses, not at every step.
constexpr int DelayedReorderInterval = 15;
// In pixels, kept free around a point that is scrolled into view.
constexpr int EnsureVisibleMargin = 50;
// The longest the window releases the elements of a cleared form before it answers again,
// besides the merging of the blocks freed meanwhile.
constexpr int ReleaseSliceMs = 12;
// A block large enough that the allocator merges the small blocks freed so far to serve it.
constexpr size_t MergingBlock = 4096;
// How far beyond the window's content a layout of a cleared form waits to be released.
constexpr int PutAsideDistance = 10000;

// The allocator sets small freed blocks aside and merges them all at its next large
// allocation; after the widgets of a large form that took ten times a slice, at a moment no one
// chose. A large block taken and given back at the end of each slice merges what the slice
// freed while it is little.
void mergeFreedBlocks()
{
    // Through a volatile pointer: the compiler may drop a block nothing uses.
    void *volatile block = std::malloc(MergingBlock);
    std::free(block);
}

// Transfer task values of a picture download.
constexpr int Download = 1;
constexpr int ServerStatusEnd = 2;

// A deep copy: the form's entries outlive the record object they came from.
QByteArray recordBytes(const ZWQobject &record)
{
    return QByteArray(record.getPackage(), record.recordSize());
}

// Copies the bytes instead of casting the pointer, as a block inside a record need not be aligned
// for T. The caller answers for offset + sizeof(T) lying within the buffer; nothing is checked
// here.
template <typename T>
T readAt(const char *bytes, int offset)
{
    T value{};
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

// A button or field the layout took hidden and that a later record shows is clicked like the others.
void joinShownElement(GLayout *layout, GElement *element)
{
    // Other kinds of inner layout, such as a tab host's, are left alone.
    if (auto *inner = dynamic_cast<InnerLayoutBase *>(layout->innerLayout()))
        inner->joinFocusElements(element);
}

// In their focus order, as a focus manager takes them out from the last.
void sortByFocusIndex(QList<FrameFocusInterface *> &members)
{
    std::sort(members.begin(), members.end(), [](const FrameFocusInterface *a, const FrameFocusInterface *b) {
        return a->focusIndex() < b->focusIndex();
    });
}

} // namespace

// Spells the command bits for messages: hide and refresh together read "BCG_CMD_FKT_LHI |
// BCG_CMD_FKT_REF". Bits the table does not know are left out, and 0 gives an empty text.
QString FrameWidget::commandNames(quint64 function)
{
    static const QList<QPair<quint64, const char *>> names = {
        {WindowSelect, "BCG_CMD_FKT_WSE"},  {WindowHide, "BCG_CMD_FKT_WHI"},
        {WindowShow, "BCG_CMD_FKT_WSH"},    {WindowDelete, "BCG_CMD_FKT_WDL"},
        {LayoutSelect, "BCG_CMD_FKT_LSE"},  {LayoutHide, "BCG_CMD_FKT_LHI"},
        {LayoutShow, "BCG_CMD_FKT_LSH"},    {LayoutDeleteElements, "BCG_CMD_FKT_DLE"},
        {LayoutDeleteElement, "BCG_CMD_FKT_DEE"}, {LayoutDelete, "BCG_CMD_FKT_DLA"},
        {LayoutDeleteFrom, "BCG_CMD_FKT_DZF"}, {LayoutDeleteTo, "BCG_CMD_FKT_DZL"},
        {Refresh, "BCG_CMD_FKT_REF"},
    };
    QStringList parts;
    for (const auto &name : names) {
        if (function & name.first)
            parts.append(QLatin1String(name.second));
    }
    return parts.join(QStringLiteral(" | "));
}

// Sets up the fixed parts of the form; the layouts come later with the records. The focus
// managers, the field manager, the picture worker and the timers are children of this widget, so
// Qt deletes them after the destructor body has emptied the form.
FrameWidget::FrameWidget(uint windowId, int appId, GlobalContext *context, int flag,
                         QWidget *parent)
    : QScrollArea(parent)
    , ContentWindowBase(windowId, appId, context, flag)
    , m_windowId(windowId)
    , m_appId(appId)
    , m_context(context)
    , m_flag(flag)
{
    setObjectName(QStringLiteral("FrameWidget %1").arg(windowId));
    m_windowRecord.setValue<quint32>(WindowNumber, windowId);
    m_contentFrame = new QFrame(this); // owned by the scroll area once set as its widget
    m_contentFrame->setFrameShape(QFrame::NoFrame);
    m_contentFrame->setFocusPolicy(Qt::NoFocus);
    setWidget(m_contentFrame);
    setWidgetResizable(true);
    m_contentFrame->show();
    if (m_context) {
        connect(m_context, &GlobalContext::notifyModelReceived, this,
                &FrameWidget::processModelUpdate, Qt::UniqueConnection);
        connect(m_context, &GlobalContext::notifyIconReceived, this,
                &FrameWidget::processIconUpdate, Qt::UniqueConnection);
    }
    updatePalette();
    setFocusPolicy(Qt::ClickFocus);
    // The layouts read their window number from the shared context, so setWindowId has to renew it
    // there as well.
    m_form.windowNumber = qint32(windowId);

    m_headerFocus = new FrameFocusManager(m_context, this); // child
    m_headerFocus->setObjectName(
        QStringLiteral("glayout-headerknöpfe-Manager (frame%1)").arg(windowId));
    m_elementFocus = new FrameFocusManager(m_context, this); // child
    m_elementFocus->setObjectName(QStringLiteral("gelemente FocusManager (frame%1)").arg(windowId));
    // The window answers with the header's focus manager; the one for the elements hangs behind it
    // as its child, so that keyboard movement can pass from header buttons to the form.
    setOwnFocusManager(m_headerFocus);
    m_headerFocus->setChildManager(m_elementFocus);
    m_form.headerFocusManager = m_headerFocus;
    m_form.elementFocusManager = m_elementFocus;

    m_feldManager = new FeldManager(this); // child
    // Connected by signature because sendEvent has two forms: the plain one, and one that also
    // says whether the text may be logged and under which name.
    connect(m_feldManager, SIGNAL(sendEvent(bcallTyp)), this, SLOT(processFeldEvent(bcallTyp)));
    connect(m_feldManager, SIGNAL(sendEvent(bcallTyp, bool, QString)), this,
            SLOT(processFeldEvent(bcallTyp, bool, QString)));
    connect(m_feldManager, &FeldManager::feldChangedError, this,
            &FrameWidget::processFeldChangedError);
    connect(m_feldManager, &FeldManager::focusNext, m_elementFocus,
            [focus = m_elementFocus](FocusInterface::SearchParameters params) {
                // A full field moves on once its key has been handled to the end, will-update
                // included: the server hears of the change before the value.
                QMetaObject::invokeMethod(
                    focus, [focus, params] { focus->focusNext(params); }, Qt::QueuedConnection);
            });
    connect(m_feldManager, &FeldManager::sendCompleterEvent, m_elementFocus,
            &FrameFocusManager::processCompleterEvent, Qt::QueuedConnection);
    if (m_context && m_context->getLogger())
        connect(m_feldManager, &FeldManager::log, m_context->getLogger(),
                qOverload<const InteractionModel &>(&Logger::log));
    setFrameShape(QFrame::NoFrame);

    m_pictureWorker = new DataTransferWorker(int(windowId), false, this); // child
    m_pictureWorker->setAnswerTimeout(PictureAnswerTimeoutMs);
    connect(m_pictureWorker, &DataTransferWorkerBase::sendPackage, this, &FrameWidget::sendEvent);
    connect(m_pictureWorker, &DataTransferWorker::taskSuccessed, this,
            &FrameWidget::pictureRequestFinished);
    connect(m_pictureWorker, &DataTransferWorker::taskFailed, this,
            &FrameWidget::pictureRequestFailed);
    connect(m_pictureWorker,
            qOverload<QString, krsGlobals::MessageType>(&DataTransferWorkerBase::sendMessage), this,
            &FrameWidget::handleWorkerMessage);

    // Keeps ticking after its first timeout; reactiveRepaint does nothing while updates are on,
    // and repaintContent stops it when it turns them on itself.
    m_reactiveRepaintTimer = new QTimer(this);
    m_reactiveRepaintTimer->setInterval(ReactiveRepaintInterval);
    connect(m_reactiveRepaintTimer, &QTimer::timeout, this, &FrameWidget::reactiveRepaint);
    // Without an interval it fires once per turn of the event loop, so input and painting are
    // served between two slices of a release.
    m_releaseTimer = new QTimer(this);
    connect(m_releaseTimer, &QTimer::timeout, this, &FrameWidget::releaseSome);
    m_delayedReorderTimer = new QTimer(this);
    m_delayedReorderTimer->setInterval(DelayedReorderInterval);
    m_delayedReorderTimer->setSingleShot(true);
    connect(m_delayedReorderTimer, &QTimer::timeout, this, &FrameWidget::processDelayedReorder);

    // A changed range is the sign that the form has its content again, and the moment a saved
    // scroll position can be put back.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &FrameWidget::verticalScrollbarChanged);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            &FrameWidget::horizontalScrollbarChanged);
    // Clicking a scroll bar must not take the keyboard away from the form's element.
    verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    horizontalScrollBar()->setFocusPolicy(Qt::NoFocus);
}

FrameWidget::~FrameWidget()
{
    // Everything drawn is freed here, while the focus managers, the field manager and the timers
    // still exist. They are child objects and are deleted later, by the base class.
    clearFormNow();
}

void FrameWidget::clearFormNow()
{
    // clearForm merely queues what was drawn and starts the timer; the loop then does at once what
    // the slices would have done, and with an empty queue the timer has nothing left to do.
    clearForm();
    while (releaseNext()) {
    }
    m_releaseTimer->stop();
}

void FrameWidget::setWindowRecord(const char *wwin)
{
    if (!wwin)
        return;
    // Just the window block is replaced. The viewport size in front of it, at bytes 32 and 40,
    // stays as the last w/1 left it. The source has to hold the full 3080 bytes.
    std::memcpy(m_windowRecord.getPackage() + WindowBlock, wwin, WindowBlockSize);
    ContentWindowBase::setWindowRecord(wwin);
}

// The number is kept in four places: here, in the form context, in the base class and in the
// window record. They change together, or events would go out under the old number.
void FrameWidget::setWindowId(uint windowId)
{
    m_windowId = windowId;
    m_form.windowNumber = qint32(windowId);
    ContentWindowBase::setWindowId(windowId);
    m_windowRecord.setValue<quint32>(WindowNumber, windowId);
}

bool FrameWidget::isFixedSize(Qt::Orientation orientation) const
{
    // Two bits of the placement byte: 0x10 fixes the height, 0x08 the width, so 0x18 fixes both.
    const quint8 flags = m_windowRecord.value<quint8>(WindowPlacement);
    return flags & (orientation == Qt::Vertical ? 0x10 : 0x08);
}

// ---------------------------------------------------------------------------------------------
// Texts

QString FrameWidget::longText(int number) const
{
    // Without a context there is no text table, and the bare number stands in, "254" for example;
    // shortText does the same.
    return m_context ? m_context->trl(number) : QString::number(number);
}

QString FrameWidget::shortText(int number) const
{
    return m_context ? m_context->tr(number) : QString::number(number);
}

QString FrameWidget::noLayoutText(const QString &window, qint32 layevnr, const QString &subject,
                                  qint32 evsub) const
{
    if (m_context)
        return m_context->msgNoLayout(window, m_windowId, layevnr, subject, evsub);
    return QStringLiteral("%1 (evnr = %2) parlayevnr = %3 subelement = %4")
        .arg(window)
        .arg(m_windowId)
        .arg(layevnr)
        .arg(subject);
}

QString FrameWidget::unknownElementText(const QString &window, qint32 number,
                                        const QString &subject, qint32 evsub,
                                        const QString &detail) const
{
    if (m_context)
        return m_context->msgUnknownElement(window, uint(number), subject, evsub, detail);
    return QStringLiteral("%1 (evnr = %2) %3 (evsub = %4) %5")
        .arg(window)
        .arg(number)
        .arg(subject)
        .arg(evsub)
        .arg(detail);
}

void FrameWidget::warn(int number, const QString &text)
{
    // A warning is shown and nothing more: the record that caused it is still processed, usually
    // with a corrected value.
    emit showIssue(InteractionModel(shortText(number), longText(number) + text,
                                    krsGlobals::Warning));
}

// ---------------------------------------------------------------------------------------------
// Record dispatch

bool FrameWidget::processIncomingData(ZWQobject *package, QString &errMessage)
{
    // The result says whether the record was taken. The message is independent of it: some
    // handlers refuse without a text, and a record can be taken and still leave one, as when
    // joinColourGroup misses a field.
    if (!package) {
        errMessage = m_context ? m_context->msgGroupNotProcessed(QStringLiteral("WWin"), m_windowId)
                               : QStringLiteral("WWin (evnr = %1)").arg(m_windowId);
        return false;
    }
    ZWQobject &record = *package;
    const char group = record.cmgr();
    const quint8 number = record.cmd();
    // These two record kinds belong to the picture download and go to its worker, not to the form.
    if ((group == 's' && number == 10) || (group == 'd' && number == 2))
        return processTransferRecord(record, errMessage);
    if (group == 'w' && number == 1)
        return processWindowFunction(record, errMessage);
    if (group == 'f')
        return number == 12 && processSuggestionList(record, errMessage);
    if (group == 'g') {
        // A layout command is the usual start of a larger change, so a window that is no dialog
        // stops painting until repaintContent or the timer turns updates on again. A dialog keeps
        // painting.
        if (number == 1 && !isDialog()) {
            setUpdatesEnabled(false);
            m_reactiveRepaintTimer->start();
            setNeedsRepaint(true);
        }
        return processElementRecord(record, errMessage);
    }
    // The reply record is not needed here; the method sends it itself where a layout was asked
    // for.
    if (group == 'b' && number == 5) {
        bool taken = false;
        processWindowSize(record, &taken, &errMessage);
        return taken;
    }
    if (group == 's' && number == 8)
        return processSvgData(record, errMessage);
    if (group == 'w' && number == 3)
        return processCursor(record, errMessage);
    errMessage = m_context ? m_context->msgGroupNotProcessed(QStringLiteral("WWin"), m_windowId)
                           : QStringLiteral("WWin (evnr = %1)").arg(m_windowId);
    return false;
}

bool FrameWidget::processTransferRecord(ZWQobject &record, QString &errMessage)
{
    if (!m_pictureWorker) {
        errMessage = (record.cmgr() == 's' ? QStringLiteral("Kann BCSFILE nicht verarbeiten, ")
                                           : QStringLiteral("Kann BCDFILE nicht verarbeiten, "))
            + QStringLiteral(" es gab einen Fehler im Konstruktor vom WWin ")
            + QString::number(m_windowId);
        return false;
    }
    // The worker reports the outcome later through its signals, so the record counts as taken
    // whatever it contains.
    m_pictureWorker->processPackage(&record);
    return true;
}

bool FrameWidget::processWindowFunction(const ZWQobject &record, QString &errMessage)
{
    // Replaces the form's window record before the function is looked at. isFixedSize and
    // minimumSizeHint read from it from now on, also when the function turns out to be unknown.
    m_windowRecord = ZWQbcwwin(record.getPackage());
    const quint8 function = m_windowRecord.value<quint8>(WindowFunction);
    // Points into the form's own copy, not into the record passed in, and holds as long as
    // m_windowRecord is not assigned again.
    const char *part = m_windowRecord.getPackage() + WindowBlock;
    // The bit is inverted: an option byte of 0x01 gives true, 0x03 gives false.
    const bool windowOption = !(m_windowRecord.value<quint8>(WindowOptions) & 0x02);
    // The steps for the window block, shared by functions 1 and 6. Either can arrive repeatedly,
    // hence the unique connection, which functions 2 and 7 take down again.
    const auto takeWindowPart = [this, part] {
        connect(this, SIGNAL(sendFeldEvent(bcallTyp)), this, SLOT(processFeldEvent(bcallTyp)),
                Qt::UniqueConnection);
        ContentWindowBase::setWindowRecord(part);
        // Until it is shown the form's size is nobody's choice: it is fitted first to the size
        // its window wishes, not to a size the toolkit gave a widget not yet laid out.
        if (!wasShownOnce())
            resize(preferredSize());
        // The header's own events reach the server through the window that holds both; a
        // second route through the form would send each of them twice.
        if (CustomHeaderBarInterface *bar = header())
            bar->setWindowRecord(part, part + ContentWindowBase::WwinButtons);
    };
    // The steps for the viewport, shared by functions 1 and 5. A width or height above 0 fixes
    // that side of the content frame in millimetres; 0 leaves it to follow the window.
    const auto takeViewport = [this, function, windowOption] {
        const double width = m_windowRecord.value<double>(ViewportWidth);
        const double height = m_windowRecord.value<double>(ViewportHeight);
        m_fixedWidth = width > 0.0;
        if (m_fixedWidth && m_context) {
            const int pixels = m_context->mmToPixelX(width);
            Logger *logger = m_context->getLogger();
            if (logger && logger->wants(krsGlobals::Debug))
                logger->log(QStringLiteral("WWin(%1) neue Breite für den Viewport w = %2")
                                .arg(m_windowId)
                                .arg(pixels),
                            krsGlobals::Debug);
            m_contentFrame->setFixedWidth(pixels);
        }
        m_fixedHeight = height > 0.0;
        if (m_fixedHeight && m_context)
            m_contentFrame->setFixedHeight(m_context->mmToPixelY(height));
        if (function == 5) {
            // The title as the record class decoded it: UTF-8, as the server writes it.
            if (CustomHeaderBarInterface *bar = header())
                bar->setTitelTexts(m_windowRecord.text(0), QString());
        }
        // The dialog asks for its new size after the viewport is set and before it is shown, so it
        // does not appear in the old size first.
        resizeWhenDialog();
        m_elementFocus->setWindowOption(windowOption);
        emit showWindow();
        emit makeImportantWindow(m_windowId);
    };
    // Function 1 takes window block and viewport, 6 the block alone, 5 the viewport and the title.
    // 2 and 7 both ask for the window to be closed and differ in the flag they pass on, 3 is
    // accepted without effect, and 8 empties the form but keeps the window and renews its header.
    switch (function) {
    case 1:
        takeWindowPart();
        takeViewport();
        return true;
    case 2:
    case 7:
        disconnect(this, SIGNAL(sendFeldEvent(bcallTyp)), this, SLOT(processFeldEvent(bcallTyp)));
        emit notifyToCloseWindow(m_windowId, function == 7);
        return true;
    case 3:
        return true;
    case 4:
        emit hideWindow();
        return true;
    case 5:
        takeViewport();
        return true;
    case 6:
        takeWindowPart();
        m_elementFocus->setWindowOption(windowOption);
        return true;
    case 8:
        clearForm();
        if (CustomHeaderBarInterface *bar = header())
            bar->setWindowRecord(part, part + ContentWindowBase::WwinButtons);
        m_elementFocus->setWindowOption(windowOption);
        return true;
    default:
        errMessage = m_context ? m_context->msgFunctionNotImplemented(
                                     QStringLiteral("WWin"), m_windowId,
                                     QStringLiteral("wwin.wwin.fkt = ") + QString::number(function))
                               : QStringLiteral("wwin.wwin.fkt = ") + QString::number(function);
        return false;
    }
}

bool FrameWidget::processElementRecord(ZWQobject &record, QString &errMessage)
{
    switch (record.cmd()) {
    case 1:
        return processLayoutCommand(record, errMessage);
    case 2:
        return processButton(record, errMessage);
    case 3:
        return processButtonState(record, errMessage);
    case 9:
        return processLayout(record, errMessage);
    case 11:
        return processField(record, errMessage);
    case 12:
        return processFieldText(record, errMessage);
    case 15:
        return processImage(record, errMessage);
    case 16:
        return processFontReduction(record);
    case 18:
    case 20:
        return processChartRecord(record, errMessage);
    case 24:
        return processScrollBar(record, errMessage);
    case 25:
        return processElementCommand(record, errMessage);
    case 27:
        return processGraph(record, errMessage);
    case 28:
        return processGraphPart(record, errMessage);
    // Each record kind carries its position block at its own offset.
    case 4:
        return placeElement(record, 40, errMessage);
    case 6:
    case 22:
        return placeElement(record, 56, errMessage);
    case 8:
    case 19:
        return placeElement(record, 48, errMessage);
    case 10:
        return placeElement(record, 32, errMessage);
    case 13:
    case 23:
        return placeElement(record, 16, errMessage);
    case 14:
        return placeElement(record, 24, errMessage);
    case 21:
        // The function byte decides here: 3 takes away one overlay, 4 one picture, 5 all the filed
        // pictures; 1 adds a picture, and other values are placed like an ordinary element.
        switch (record.value<quint8>(FunctionByte)) {
        case 3:
            return removeSvgOverlay(record, errMessage);
        case 4:
            return removeSvgElement(record, errMessage);
        case 5:
            return removeSvgElements(record, errMessage);
        case 1: {
            // Only a picture added so takes the picture bytes of s/8.
            const char *block = record.getPackage() + 24;
            const qint32 evsub = readAt<qint32>(block, GposOffset::Evsub);
            // A number already filed keeps its first layout. The layout is stored as the record
            // names it, possibly 0, and is resolved when the picture data arrives.
            if (!m_svgLayouts.contains(evsub))
                m_svgLayouts.insert(evsub, readAt<qint32>(block, GposOffset::Parlayevnr));
            return placeElement(record, 24, errMessage);
        }
        default:
            return placeElement(record, 24, errMessage);
        }
    case 17:
        return placeElement(record, 168, errMessage);
    case 26:
        return placeElement(record, 64, errMessage);
    case 5:
        // A g/5 from the server arrives as a plain record; only a slider element the client
        // made itself is drawn.
        return dynamic_cast<const GRegler *>(&record)
            && placeElement(record, GRegler::PositionBlock, errMessage);
    default:
        // g/7 and unknown numbers are not form records.
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Layouts

FrameWidget::Layout *FrameWidget::findLayout(qint32 *layevnr)
{
    // 0 and the main layout's own number both lead to the main layout, and the caller's number is
    // rewritten: with main layout 7, a record naming 0 is handled as 7 from here on. The pointer
    // returned leads into m_layouts and is to be used before the map changes.
    if ((*layevnr == 0 || (m_mainLayout != 0 && *layevnr == m_mainLayout))
        && m_layouts.contains(m_mainLayout) && m_mainLayout != 0) {
        *layevnr = m_mainLayout;
        return &m_layouts[m_mainLayout];
    }
    auto found = m_layouts.find(*layevnr);
    return found == m_layouts.end() ? nullptr : &found.value();
}

// Lets content name a tab page. A page has no entry of its own, so its host answers for it: for
// page 21 of host 20 the number becomes 20 and redirected is set, which tells the caller that a
// page, not the host, was meant.
FrameWidget::Layout *FrameWidget::findLayoutOrAlias(qint32 *layevnr, bool *redirected)
{
    *redirected = false;
    if (Layout *layout = findLayout(layevnr))
        return layout;
    if (!m_tabPageAliases.contains(*layevnr))
        return nullptr;
    qint32 host = m_tabPageAliases.value(*layevnr);
    Layout *layout = m_layouts.contains(host) ? &m_layouts[host] : nullptr;
    if (layout) {
        *layevnr = host;
        *redirected = true;
    }
    return layout;
}

FrameWidget::Layout *FrameWidget::findCommandLayout(qint32 *layevnr)
{
    const qint32 named = *layevnr;
    // Known layouts, numbers that are no tab page, and 0 with a main layout set need no detour.
    if (m_layouts.contains(named) || !m_tabPageAliases.contains(named)
        || (named == 0 && m_mainLayout != 0 && m_layouts.contains(m_mainLayout)))
        return findLayout(layevnr);
    // A command for a tab page acts on what the page shows, not on the host of all pages.
    GLayout *host = layoutElement(m_tabPageAliases.value(named));
    const auto *tabs = host ? dynamic_cast<const InnerTabLayout *>(host->innerLayout()) : nullptr;
    // For page 21 of a host, this is the number of the layout shown in that page, 30 say, and the
    // command then acts on 30. A page that shows nothing yields a negative number and no layout.
    const qint32 content = tabs ? tabs->tabContentNumber(named) : -1;
    if (content < 0)
        return nullptr;
    *layevnr = content;
    return findLayout(layevnr);
}

// Adds a tab page to its host, or brings it to the front if the host already has it. A page is not
// stored in m_layouts; just its alias is kept, by which later records find the host.
bool FrameWidget::processTabPage(const ZWQobject &record, qint32 host, QString &errMessage)
{
    const qint32 layevnr = record.value<qint32>(LayoutRecord::Layevnr);
    GLayout *hostLayout = layoutElement(host);
    auto *tabs = hostLayout ? dynamic_cast<InnerTabLayout *>(hostLayout->innerLayout()) : nullptr;
    if (tabs) {
        if (tabs->hasTabPage(layevnr)) {
            tabs->selectTabPage(layevnr);
            return true;
        }
        // The host becomes the main layout, so records that name layout 0 go to the host from now
        // on.
        m_mainLayout = host;
        if (hostLayout->addTabPage(ZWQglayout(record.getPackage()))) {
            m_tabPageAliases.insert(layevnr, host);
            setNeedsRepaint(true);
            return true;
        }
    }
    // A page that could not be added is passed over in silence, unless the record meant to change
    // one; then the server hears that there is none.
    if (!(record.value<quint8>(FunctionByte) & ChangeLayout))
        return true;
    errMessage = longText(257) + QStringLiteral(" glayout.layevnr = %1, glayout.gpos.parlayevnr = %2, wwin.evnr = %3.")
                                     .arg(layevnr)
                                     .arg(host)
                                     .arg(m_windowId);
    return false;
}

// Settles the special cases one after the other: number 0, a tab page, a change of a known layout,
// a number already in use, the end of a tab host. What is left is a new layout, which needs a
// parent and has to stay below the limits for depth and number before it is stored and drawn.
bool FrameWidget::processLayout(const ZWQobject &record, QString &errMessage)
{
    const qint32 layevnr = record.value<qint32>(LayoutRecord::Layevnr);
    qint32 parent = record.value<qint32>(LayoutRecord::Gpos + GposOffset::Parlayevnr);
    const quint8 function = record.value<quint8>(FunctionByte);
    const quint8 kind = record.value<quint8>(LayoutRecord::Typ);
    // Kept apart because parent is rewritten below by the lookups; the warnings quote the number
    // the server wrote.
    const qint32 namedParent = parent;
    // 0 names the main layout, and a top-level layout's parent: a layout of that number would
    // become its own ancestor's child.
    if (layevnr == 0 && kind != TabEndKind) {
        errMessage = longText(334) + QStringLiteral(" glayout.layevnr = %1, glayout.gpos.parlayevnr = %2, wwin.evnr = %3.")
                                         .arg(layevnr)
                                         .arg(parent)
                                         .arg(m_windowId);
        return false;
    }
    if (kind == TabPageKind && !m_layouts.contains(layevnr)) {
        qint32 host = parent;
        // The lookup also turns a host named 0 into the main layout's number, and that real number
        // is then written into the page's record.
        if (const Layout *hostEntry = findLayout(&host)) {
            QByteArray page = recordBytes(record);
            checkLayoutRecord(page);
            // A page that fills its host cannot do so in a host that wraps its content.
            setParlayevnr(page, host);
            checkParentSizeModes(page, hostEntry->record);
            return processTabPage(record, host, errMessage);
        }
        if (function & ChangeLayout)
            return processTabPage(record, 0, errMessage);
        // A page without its host is a layout of its own, at the top of the form.
    }
    if (function & ChangeLayout) {
        QByteArray changed = recordBytes(record);
        checkLayoutRecord(changed);
        // Only the root layout, or a layout its named parent holds, is changed in place.
        auto existing = m_layouts.find(layevnr);
        if (existing == m_layouts.end())
            return false;
        // The root is recognised by its number alone, as it has no parent to compare. Other
        // layouts have to be found under the parent the record names, or the change is refused.
        const bool isRoot = m_hasRootLayout && layevnr == m_rootLayout;
        qint32 named = parent;
        bool viaPage = false;
        if (!isRoot && (!findLayoutOrAlias(&named, &viaPage) || existing->parent != named))
            return false;
        existing->record = changed;
        if (existing->drawn && m_context) {
            // A short-lived layout made from the new bytes serves as the source of the change. The
            // drawn one stays in place with its elements and takes over the differences.
            GLayout newer(std::make_unique<ZWQglayout>(existing->record.constData()), m_context,
                          m_appId);
            QString log;
            existing->drawn->updateFromElement(&newer, &log);
            existing->drawn->processNotifyGeometryUpdated();
        }
        layOutAgain();
        setNeedsRepaint(true);
        return true;
    }
    // A number can be used once: replacing the entry would leave the elements of the first layout
    // without an owner.
    if (m_layouts.contains(layevnr)) {
        errMessage = longText(251) + QStringLiteral(" bcglayout.layevnr = %1, bcglayout.gpos.parlayevnr = %2, wwin.evnr = %3.")
                                         .arg(layevnr)
                                         .arg(parent)
                                         .arg(m_windowId);
        return false;
    }
    bool redirected = false;
    Layout *parentLayout = findLayoutOrAlias(&parent, &redirected);
    // Copied, because parentLayout points into m_layouts and must not be used once the new entry
    // is inserted.
    const QByteArray parentRecord = parentLayout ? parentLayout->record : QByteArray();
    const qint32 foundParent = parent;
    bool orphan = false;
    // The first layout without a known parent becomes the root of the form. A later one is an
    // orphan: it is reported and placed under the root.
    if (!parentLayout) {
        if (m_hasRootLayout) {
            orphan = true;
            // The text names the cause: layout 5 naming itself as parent gives 249, both numbers 0
            // give 250, and a parent that is simply unknown gives 254.
            const int number = (parent == layevnr && parent != 0) ? 249
                : (parent == 0 && layevnr == 0)                  ? 250
                                                                 : 254;
            emit showIssue(InteractionModel(
                shortText(254),
                longText(number)
                    + QStringLiteral(" glayout.layevnr = %1, glayout.gpos.parlayevnr = %2, wwin.evnr = %3.")
                          .arg(layevnr)
                          .arg(parent)
                          .arg(m_windowId),
                krsGlobals::Warning));
            parent = m_rootLayout;
        } else {
            m_hasRootLayout = true;
            m_rootLayout = layevnr;
            parent = 0;
        }
    }
    if (kind == TabEndKind && parentLayout) {
        // The end of a tab host's pages hands layout 0 back to the host; it is no layout of
        // its own.
        const qint32 host = record.value<qint32>(LayoutRecord::Gpos + GposOffset::Parlayevnr);
        // Read from the record again, since the lookup may have replaced the number: an end that
        // names 0 or a page instead of the host itself is refused.
        if (!m_layouts.contains(host)) {
            errMessage = longText(258)
                + QStringLiteral(" glayout.layevnr = %1 glayout.gpos.parlayevnr = %2, wwin.evnr = %3.")
                      .arg(layevnr)
                      .arg(host)
                      .arg(m_windowId);
            return false;
        }
        // The corrected bytes are dropped at the end of this branch; what remains of the check is
        // its warnings.
        QByteArray end = recordBytes(record);
        checkLayoutRecord(end);
        m_mainLayout = host;
        return true;
    }
    // Turns false when the layout cannot go where its record wants it. It is then put into the
    // root layout instead, and the record is reported as refused although the layout exists.
    bool placed = true;
    // A second layout without a parent goes into the root layout, whatever its kind.
    GLayout *hostLayout = orphan ? nullptr : layoutElement(parent);
    if (hostLayout && (hostLayout->kind() == 9 || hostLayout->kind() == 10)) {
        auto *tabs = dynamic_cast<InnerTabLayout *>(hostLayout->innerLayout());
        const qint32 page = record.value<qint32>(LayoutRecord::Gpos + GposOffset::Parlayevnr);
        // Content may enter a tab host by way of a page only. A record that names the host
        // directly is told so, as is one whose page cannot take content.
        if (!redirected) {
            errMessage = longText(266)
                + QStringLiteral(" bcglayout.layevnr = %1, bcglayout.typ = %2, bcglayout.gpos.parlayevnr = %3, wwin.evnr = %4.")
                      .arg(layevnr)
                      .arg(kind)
                      .arg(page)
                      .arg(m_windowId);
            placed = false;
        } else if (!tabs || !tabs->canTakeTabContent(page)) {
            errMessage = longText(267)
                + QStringLiteral(" bcglayout.layevnr = %1, bcglayout.gpos.parlayevnr = %2, wwin.evnr = %3.")
                      .arg(layevnr)
                      .arg(page)
                      .arg(m_windowId);
            placed = false;
        }
        if (!placed)
            parent = m_rootLayout;
    }
    // The parent's depth counts, so a layout placed in it would lie one deeper than the limit
    // allows.
    if (m_layouts.contains(parent) && layoutDepth(parent) >= MaxLayoutDepth) {
        errMessage = longText(335) + QStringLiteral(" %1 glayout.layevnr = %2, glayout.gpos.parlayevnr = %3, wwin.evnr = %4.")
                                         .arg(MaxLayoutDepth)
                                         .arg(layevnr)
                                         .arg(parent)
                                         .arg(m_windowId);
        return false;
    }
    if (isFull()) {
        errMessage = longText(336) + QStringLiteral(" %1 glayout.layevnr = %2, glayout.gpos.parlayevnr = %3, wwin.evnr = %4.")
                                         .arg(MaxFormElements)
                                         .arg(layevnr)
                                         .arg(parent)
                                         .arg(m_windowId);
        return false;
    }
    Layout layout;
    layout.record = recordBytes(record);
    fixCellSize(layout.record);
    // A layout names the layout it is in; content that named a tab page keeps naming the page,
    // as its events do.
    if (orphan)
        setParlayevnr(layout.record, m_rootLayout);
    else if (parentLayout && !redirected)
        setParlayevnr(layout.record, foundParent);
    // Checked against the parent's stored bytes, whose size modes were corrected when it was
    // created; a correction therefore carries on from level to level.
    if (!parentRecord.isEmpty())
        checkParentSizeModes(layout.record, parentRecord);
    layout.parent = parent;
    auto entry = m_layouts.insert(layevnr, layout);
    m_layoutOrder.append(layevnr);
    // A layout that names itself is not listed as its own child. The root's parent is 0, for which
    // there is normally no entry to add to.
    if (parent != layevnr) {
        if (auto parentEntry = m_layouts.find(parent); parentEntry != m_layouts.end())
            parentEntry->children.append(layevnr);
    }
    entry = m_layouts.find(layevnr);
    createLayoutElement(layevnr, entry.value(), namedParent, errMessage);
    constexpr quint8 coupled = LayoutRecord::CoupledWidth | LayoutRecord::CoupledHeight;
    // A layout that scrolls together with a partner waits here, because the partner may arrive in
    // a later record. connectScrollLayouts looks for it once the batch is complete; the guarded
    // pointer turns null if the layout goes before that.
    if (entry->drawn && (entry->drawn->record().value<quint8>(LayoutRecord::Scroll) & coupled))
        m_scrollCoupled.append(QPointer<GLayout>(entry->drawn.get()));
    if (function & MainLayoutBit)
        m_mainLayout = layevnr;
    // A field text that names layout 0 and has no taker in the header goes to the layout addressed
    // last.
    m_lastLayout = layevnr;
    setNeedsRepaint(true);
    return placed;
}

// Counts the layout itself and its ancestors: a layout inside a child of the root has depth 3, an
// unknown number 0. The limit in the loop condition also ends the walk if the parents ever formed
// a ring.
int FrameWidget::layoutDepth(qint32 layevnr) const
{
    int depth = 0;
    for (auto at = m_layouts.constFind(layevnr); at != m_layouts.constEnd() && depth <= MaxLayoutDepth;
         at = m_layouts.constFind(at->parent)) {
        ++depth;
        if (at->parent == at.key())
            break;
    }
    return depth;
}

void FrameWidget::setParlayevnr(QByteArray &layout, qint32 parlayevnr)
{
    // A record too short to hold the parent number is left as it is.
    if (layout.size() >= LayoutRecord::Gpos + GposOffset::Parlayevnr + 4)
        std::memcpy(layout.data() + LayoutRecord::Gpos + GposOffset::Parlayevnr, &parlayevnr,
                    sizeof parlayevnr);
}

// A grid of kind 14 divides its area into cells, and a cell size of 0 is replaced by 1.0: a width
// of 0 with a height of 5 becomes 1 by 5. Both sides are repaired before the single warning is
// given.
void FrameWidget::fixCellSize(QByteArray &layout)
{
    if (layout.size() < LayoutRecord::Gpos + GposOffset::Height + 8
        || quint8(layout.at(LayoutRecord::Typ)) != AbsoluteGridKind)
        return;
    char *block = layout.data() + LayoutRecord::Gpos;
    bool zero = false;
    for (const int offset : {GposOffset::Width, GposOffset::Height}) {
        if (readAt<double>(block, offset) == 0.0) {
            const double one = 1.0;
            std::memcpy(block + offset, &one, sizeof one);
            zero = true;
        }
    }
    if (zero)
        warn(268, QStringLiteral(" glayout.layevnr = %1, wwin.evnr = %2, glayout.gpos.parlayevnr = %3, glayout.typ = %4")
                      .arg(readAt<qint32>(layout.constData(), LayoutRecord::Layevnr))
                      .arg(readAt<qint32>(block, GposOffset::Parevnr))
                      .arg(readAt<qint32>(block, GposOffset::Parlayevnr))
                      .arg(AbsoluteGridKind));
}

void FrameWidget::checkParentSizeModes(QByteArray &child, const QByteArray &parent)
{
    // The parent's mode bytes are read by offset, so short or empty records are left alone.
    if (child.size() <= LayoutRecord::Gpos + GposOffset::Parlayevnr + 4
        || parent.size() <= LayoutRecord::Groy)
        return;
    const char *block = child.constData() + LayoutRecord::Gpos;
    const QString where = QStringLiteral(" glayout.layevnr = %1 glayout.gpos.parlayevnr = %2 glayout.gpos.parevnr = %3")
                              .arg(readAt<qint32>(child.constData(), LayoutRecord::Layevnr))
                              .arg(readAt<qint32>(block, GposOffset::Parlayevnr))
                              .arg(readAt<qint32>(block, GposOffset::Parevnr));
    const quint8 kind = quint8(child.at(LayoutRecord::Typ));
    // A layout that fits its content cannot fill a parent that itself wraps its content.
    const auto check = [&](int offset, quint8 flowKind, int text) {
        if (quint8(child.at(offset)) == SizeFitParent && kind != flowKind
            && quint8(parent.at(offset)) == SizeWrapContent) {
            child[offset] = char(SizeWrapContent);
            warn(text, where);
        }
    };
    // The width is checked for kinds other than 2 and the height for kinds other than 4: those two
    // keep their wish to fill that side even in a parent that wraps its content.
    check(LayoutRecord::Grox, 2, 259);
    check(LayoutRecord::Groy, 4, 260);
}

void FrameWidget::clearLayoutElements(qint32 layevnr)
{
    dropLayouts(layevnr, true);
}

// Lists a layout and all its descendants, parents before children: with 2 and 3 in layout 1 and 4
// in layout 2 the result is 1, 2, 3, 4. The list grows while it is walked. An unknown number is
// returned as the lone entry.
QList<qint32> FrameWidget::layoutTree(qint32 layevnr) const
{
    QList<qint32> tree{layevnr};
    for (int i = 0; i < tree.size(); ++i) {
        const auto layout = m_layouts.constFind(tree.at(i));
        if (layout == m_layouts.constEnd())
            continue;
        for (const qint32 child : layout->children) {
            if (child != tree.at(i))
                tree.append(child);
        }
    }
    return tree;
}

// Takes a layout with everything below it out of the form and hands it to the slices. With
// keepLayout the layout itself stays, emptied; without it the caller has already detached it from
// its parent, as removeLayout does.
void FrameWidget::dropLayouts(qint32 layevnr, bool keepLayout)
{
    const auto top = m_layouts.find(layevnr);
    if (top == m_layouts.end())
        return;
    if (keepLayout && m_hasRootLayout && layevnr == m_rootLayout) {
        emptyRootLayout();
        return;
    }
    const QList<qint32> tree = layoutTree(layevnr);
    // Contains the top layout even when that one is kept, because its buttons and tab pages go in
    // either case.
    const QSet<qint32> emptied(tree.cbegin(), tree.cend());
    auto cleared = std::make_unique<Cleared>();
    cleared->layouts.reserve(tree.size());
    // The layouts that go leave the form first: without its context none of them reaches back
    // into it while it goes, and the drawn layout that stays lets go of them without detaching
    // each from the window, which costs as much as the whole window for every one of them.
    // Their focus members and tab pages leave the focus managers before, all at once.
    QList<FrameFocusInterface *> members;
    QList<FrameFocusInterface *> headerMembers;
    for (const qint32 number : tree) {
        if (keepLayout && number == layevnr)
            continue;
        const auto layout = m_layouts.constFind(number);
        if (layout == m_layouts.constEnd())
            continue;
        for (const Element &element : layout->elements) {
            if (element.drawn && element.drawn->focusIndex() >= 0)
                members.append(element.drawn.get());
        }
        if (layout->drawn) {
            // Without the form context the layout no longer takes its own buttons out of the
            // header's order, which would step onto them once they are deleted.
            for (GKnopf *button : layout->drawn->headerButtons())
                headerMembers.append(button);
            if (dynamic_cast<InnerTabLayout *>(layout->drawn->innerLayout()))
                layout->drawn->clearElements();
        }
    }
    // Buttons are kept apart from the layouts' element lists, so their places in the focus order
    // are collected separately. Those of a kept layout are not collected here: that layout lets go
    // of them itself when it is emptied.
    for (auto button = m_buttons.constBegin(); button != m_buttons.constEnd(); ++button) {
        if (button->drawn && button->drawn->focusIndex() >= 0 && emptied.contains(button->layevnr)
            && (!keepLayout || button->layevnr != layevnr))
            members.append(button->drawn.get());
    }
    sortByFocusIndex(members);
    m_elementFocus->removeElements(members);
    sortByFocusIndex(headerMembers);
    m_headerFocus->removeElements(headerMembers);
    for (const qint32 number : tree) {
        if (keepLayout && number == layevnr)
            continue;
        const auto layout = m_layouts.find(number);
        if (layout == m_layouts.end())
            continue;
        if (layout->drawn)
            layout->drawn->setFormContext(nullptr);
        m_headerFocus->removeLayout(number);
        m_elementFocus->removeLayout(number);
        m_form.layouts.remove(number);
        // A main or last layout that is dropped falls back to 0, so that later records do not
        // address a number that is gone.
        if (m_mainLayout == number)
            m_mainLayout = 0;
        if (m_lastLayout == number)
            m_lastLayout = 0;
        cleared->order.append(number);
        forgetElements(*layout);
        // Moved, not destroyed: the entry owns the drawn layout and its elements, which live on in
        // the cleared set until their slice comes.
        cleared->layouts.insert(number, std::move(*layout));
        m_layouts.erase(layout);
    }
    if (keepLayout)
        emptyKeptLayout(m_layouts[layevnr], *cleared);
    // A tab host's pages go with it, so their numbers no longer lead to it.
    for (auto alias = m_tabPageAliases.begin(); alias != m_tabPageAliases.end();)
        alias = emptied.contains(alias.value()) ? m_tabPageAliases.erase(alias) : std::next(alias);
    for (auto button = m_buttons.begin(); button != m_buttons.end();) {
        if (!emptied.contains(button->layevnr)) {
            ++button;
            continue;
        }
        cleared->buttons.insert(button.key(), *button);
        button = forgetButton(button);
    }
    // The order is thinned in one pass with a set; removing the numbers singly would search the
    // list again for each of them.
    const QSet<qint32> gone(cleared->order.cbegin(), cleared->order.cend());
    m_layoutOrder.erase(std::remove_if(m_layoutOrder.begin(), m_layoutOrder.end(),
                                       [&gone](qint32 number) { return gone.contains(number); }),
                        m_layoutOrder.end());
    release(std::move(cleared));
}

// Empties a layout that stays on the form. Its child layouts are already in the cleared set; its
// own elements follow them there, and the entry is left ready for new content.
void FrameWidget::emptyKeptLayout(Layout &kept, Cleared &cleared)
{
    // The layouts placed in it take no pointer input from now on and leave the window's sight
    // in the first slices, before the window paints again; with their context gone, they no
    // longer keep the keyboard focus either.
    for (const qint32 child : qAsConst(kept.children)) {
        const auto sub = cleared.layouts.constFind(child);
        if (sub != cleared.layouts.constEnd() && sub->drawn)
            sub->drawn->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Walks up from the widget with the keyboard focus to the nearest layout that is going. The
    // number alone proves nothing, as another window can have a layout of the same number, so the
    // drawn object is compared too.
    for (QWidget *focus = QApplication::focusWidget(), *at = focus; at; at = at->parentWidget()) {
        const auto *layout = qobject_cast<GLayout *>(at);
        const auto entry = layout ? cleared.layouts.constFind(layout->layevnr()) : cleared.layouts.constEnd();
        if (entry != cleared.layouts.constEnd() && entry->drawn.get() == layout) {
            focus->clearFocus();
            break;
        }
    }
    cleared.aside = std::move(kept.children);
    // The drawn layout lets go of its elements before their owners move, so it is not left
    // pointing at something a later slice frees.
    if (kept.drawn)
        kept.drawn->clearElements();
    forgetElements(kept);
    // Filled from last to first and later taken from the back, so the elements are freed in the
    // order they were placed.
    for (auto element = kept.elements.rbegin(); element != kept.elements.rend(); ++element) {
        if (element->drawn)
            cleared.elements.push_back(std::move(element->drawn));
    }
    kept.elements.clear();
    kept.index.clear();
    kept.children.clear();
}

void FrameWidget::forgetElements(const Layout &layout)
{
    // Lowers the count and tells the field manager, but leaves the list as it is. It has to run
    // once for each layout that goes, or the form's element limit would drift.
    m_elementCount -= layout.elements.size();
    for (const Element &element : layout.elements) {
        if (element.drawn && element.type == FieldElement)
            m_feldManager->removeFeld(dynamic_cast<GFeld *>(element.drawn.get()));
    }
}

// Clears the form down to its root. It does the work of dropLayouts by moving the registries as a
// whole, so its cost does not grow with a search for each layout.
void FrameWidget::emptyRootLayout()
{
    // Every layout but the root goes, and every element with them: the registries leave as
    // they are, as when the whole form is cleared, and only the root's own entries come back.
    // What they held is freed in the slices, with the rest.
    const qint32 root = m_rootLayout;
    auto cleared = std::make_unique<Cleared>();
    cleared->layouts = std::move(m_layouts);
    // Cleared explicitly, since the state of a container that has been moved from is not something
    // to build on.
    m_layouts.clear();
    // The root's entry comes straight back with its drawn layout; the rest stays behind in the
    // cleared set.
    m_layouts.insert(root, cleared->layouts.take(root));
    cleared->order = std::move(m_layoutOrder);
    m_layoutOrder.clear();
    cleared->order.removeOne(root);
    m_layoutOrder.append(root);
    // Each focus member of the form belongs to one of its layouts, the root's own included.
    m_elementFocus->clearElements();
    QList<FrameFocusInterface *> headerMembers;
    for (auto layout = cleared->layouts.cbegin(); layout != cleared->layouts.cend(); ++layout) {
        forgetElements(*layout);
        if (!layout->drawn)
            continue;
        GLayout &drawn = *layout->drawn;
        // Without the form context the layout no longer takes its own buttons out of the
        // header's order, which would step onto them once they are deleted.
        for (GKnopf *button : drawn.headerButtons())
            headerMembers.append(button);
        // A tab host's pages leave the focus managers while it still has the context; from
        // then on none of them reaches back into the form.
        if (dynamic_cast<InnerTabLayout *>(drawn.innerLayout()))
            drawn.clearElements();
        drawn.setFormContext(nullptr);
    }
    sortByFocusIndex(headerMembers);
    m_headerFocus->removeElements(headerMembers);
    // The focus managers hand over their tables of other layouts whole. They are freed in a slice
    // of their own, like the context's table below.
    cleared->headerLayouts = m_headerFocus->takeLayoutsExcept(root);
    cleared->elementLayouts = m_elementFocus->takeLayoutsExcept(root);
    QHash<qint32, GLayout *> rootOnly;
    if (GLayout *drawn = m_form.layouts.value(root))
        rootOnly.insert(root, drawn);
    m_form.layouts.swap(rootOnly);
    cleared->contextLayouts = std::move(rootOnly);
    if (m_mainLayout != root)
        m_mainLayout = 0;
    if (m_lastLayout != root)
        m_lastLayout = 0;
    // Comes after the loop over the others, so the root's children have already lost the form
    // context when their parent lets them go.
    emptyKeptLayout(m_layouts[root], *cleared);
    // Every button goes, and no tab page leads to a host any longer.
    m_tabPageAliases.clear();
    cleared->buttons = std::move(m_buttons);
    m_buttons.clear();
    m_buttonLayouts.clear();
    m_form.buttons.clear();
    m_buttonIcons.clear();
    release(std::move(cleared));
}

void FrameWidget::putAside(GLayout &layout)
{
    // Hiding a layout hides every widget in it at once, which freezes the window for a large
    // form; out of the window's sight and without the keyboard focus, it takes no input and
    // shows nothing while its widgets go in slices with it.
    QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == &layout || layout.isAncestorOf(focus)))
        focus->clearFocus();
    // Only to the left, at its own height: layouts put aside side by side keep their order, so
    // the region they cover stays one column the toolkit merges, however many they are.
    layout.move(-layout.width() - PutAsideDistance, layout.y());
    // Kept out of the window's painting for good: when the window's updates come on again,
    // they do not come on for every widget waiting here, each of which the window would then
    // look for among its widgets to paint as it goes. Once a g/1 has turned the window's
    // updates off, this touches the layout alone.
    layout.setUpdatesEnabled(false);
}

// Moves one waiting child layout out of sight per call and remembers how far each cleared set has
// got. True means a step was done, even if the child had nothing drawn; false means none is
// waiting.
bool FrameWidget::putNextAside()
{
    for (const auto &cleared : m_cleared) {
        if (cleared->putAside < cleared->aside.size()) {
            const auto layout = cleared->layouts.constFind(cleared->aside.at(cleared->putAside++));
            if (layout != cleared->layouts.constEnd() && layout->drawn)
                putAside(*layout->drawn);
            return true;
        }
    }
    return false;
}

void FrameWidget::putAllAside()
{
    while (putNextAside()) {
    }
}

// Takes over what was cleared. An empty set is simply destroyed on return; anything else joins the
// queue, and the timer frees it piece by piece.
void FrameWidget::release(std::unique_ptr<Cleared> cleared)
{
    if (cleared->layouts.isEmpty() && cleared->buttons.isEmpty() && cleared->elements.empty())
        return;
    m_cleared.push_back(std::move(cleared));
    // A window that paints meanwhile (a dialog) shows nothing of them from the start.
    if (updatesEnabled())
        putAllAside();
    m_releaseTimer->start();
}

int FrameWidget::pendingReleases() const
{
    // Elements still inside a cleared layout are covered by that layout's single count; just the
    // loose ones of a kept layout are counted singly.
    int pending = 0;
    for (const auto &cleared : m_cleared)
        pending += cleared->layouts.size() + cleared->buttons.size() + int(cleared->elements.size());
    return pending;
}

void FrameWidget::releaseSome()
{
    // A large form goes in slices, so that the window keeps answering meanwhile; each step
    // releases one element or layout, so no slice runs much beyond its time.
    QElapsedTimer spent;
    spent.start();
    bool more = true;
    while (more && !spent.hasExpired(ReleaseSliceMs))
        more = releaseNext();
    mergeFreedBlocks();
    // Stops when a slice has emptied the queue; release starts the timer again for the next
    // clearing.
    if (!more)
        m_releaseTimer->stop();
}

// Does one small step and returns true, or false when nothing is left. The order matters: layouts
// leave the window's sight, then each lets go of its elements, and only after that are buttons,
// pointer tables, loose elements and finally the layouts freed. So no layout is left holding an
// element that is already gone.
bool FrameWidget::releaseNext()
{
    if (putNextAside())
        return true;
    while (!m_cleared.empty()) {
        Cleared &cleared = *m_cleared.front();
        const int layouts = cleared.order.size();
        // First round, front to back: each layout is cut off from the form and drops its pointers.
        // An entry without a drawn layout costs no step of its own.
        if (cleared.emptied < layouts) {
            const auto layout = cleared.layouts.constFind(cleared.order.at(cleared.emptied++));
            if (layout == cleared.layouts.constEnd() || !layout->drawn)
                continue;
            // Nothing it still does reaches the server or the window.
            GLayout *drawn = layout->drawn.get();
            disconnect(drawn, nullptr, this, nullptr);
            if (QWidget *inner = drawn->innerLayout() ? drawn->innerLayout()->layoutWidget() : nullptr)
                disconnect(inner, nullptr, this, nullptr);
            drawn->clearElements();
            return true;
        }
        if (!cleared.buttons.isEmpty()) {
            // The entry holds the drawn button, so erasing it gives that button up; one per step
            // keeps the slice short.
            cleared.buttons.erase(cleared.buttons.begin());
            return true;
        }
        // These tables hold pointers to the layouts, so they go before the layouts do.
        if (!cleared.headerLayouts.isEmpty() || !cleared.elementLayouts.isEmpty()
            || !cleared.contextLayouts.isEmpty()) {
            cleared.headerLayouts.clear();
            cleared.elementLayouts.clear();
            cleared.contextLayouts.clear();
            return true;
        }
        if (!cleared.elements.empty()) {
            cleared.elements.pop_back();
            return true;
        }
        if (cleared.released < layouts) {
            // Second round, back to front: of 3 layouts, index 2 goes first, then 1 and 0. Parents
            // stand before their children in a tree's order, so children are freed first.
            const auto layout = cleared.layouts.find(cleared.order.at(layouts - 1 - cleared.released));
            if (layout == cleared.layouts.end()) {
                ++cleared.released;
                continue;
            }
            // The layout's elements one by one, then the layout with its entry.
            QList<Element> &elements = layout->elements;
            // Again from the end: with 4 elements the steps free index 3, 2, 1 and 0. The counter
            // returns to 0 with the next layout.
            if (cleared.elementsReleased < elements.size()) {
                elements[elements.size() - 1 - cleared.elementsReleased++].drawn.reset();
                return true;
            }
            cleared.layouts.erase(layout);
            cleared.elementsReleased = 0;
            ++cleared.released;
            return true;
        }
        if (!cleared.layouts.isEmpty()) {
            // Entries the order did not name go the same way.
            cleared.order = cleared.layouts.keys();
            cleared.emptied = 0;
            cleared.released = 0;
            continue;
        }
        // The set is used up; dropping it counts as a step, and the next call turns to the set
        // behind it.
        m_cleared.pop_front();
        return true;
    }
    return false;
}

// A snapshot of what the drawn layout holds at this moment. Callers take one before an operation
// that may throw elements out, and forgetRemovedElements compares it with the state afterwards. An
// undrawn layout holds nothing.
QSet<const GElement *> FrameWidget::heldElements(qint32 layevnr) const
{
    QSet<const GElement *> held;
    const auto layout = m_layouts.constFind(layevnr);
    if (layout == m_layouts.constEnd() || !layout->drawn)
        return held;
    const GLayout *drawn = layout->drawn.get();
    if (const auto *inner = dynamic_cast<const InnerLayoutBase *>(drawn->innerLayout())) {
        const QList<GElement *> &elements = inner->elements();
        held.reserve(elements.size());
        for (const GElement *element : elements)
            held.insert(element);
        return held;
    }
    // A tab host holds its pages' layouts only, one of each number.
    for (const qint32 child : layout->children) {
        if (const GElement *element = layoutElement(child); element && drawn->findElement(9, child) == element)
            held.insert(element);
    }
    return held;
}

// Brings the form's entries in line with a drawn layout that has dropped elements by itself. What
// was held before and is not held now goes; an element the layout never had is not touched.
void FrameWidget::forgetRemovedElements(qint32 layevnr, const QSet<const GElement *> &held)
{
    auto layout = m_layouts.find(layevnr);
    if (layout == m_layouts.end() || !layout->drawn)
        return;
    const QSet<const GElement *> now = heldElements(layevnr);
    const auto removed = [&held, &now](const GElement *element) {
        return element && held.contains(element) && !now.contains(element);
    };
    auto &elements = layout->elements;
    const int before = elements.size();
    // Walked from the end, so a removal does not shift the entries still to be looked at.
    for (int i = elements.size() - 1; i >= 0; --i) {
        const Element &element = elements.at(i);
        if (!removed(element.drawn.get()))
            continue;
        if (element.type == FieldElement)
            m_feldManager->removeFeld(dynamic_cast<GFeld *>(element.drawn.get()));
        elements.removeAt(i);
    }
    // The positions in the index are wrong after removals, and the element count has to follow.
    reindexElements(*layout, before);
    for (auto button = m_buttons.begin(); button != m_buttons.end();) {
        if (button->layevnr == layevnr && removed(button->drawn.get()))
            button = forgetButton(button);
        else
            ++button;
    }
    // A copy, because removeLayout takes the child out of the very list being walked.
    const QList<qint32> children = layout->children;
    for (const qint32 child : children) {
        if (removed(layoutElement(child)))
            removeLayout(child);
    }
}

// Takes one layout off the form with its whole subtree. The parent's drawn layout lets go first,
// then the layout leaves its parent's list of children, and dropLayouts does the rest; an unknown
// number is ignored.
void FrameWidget::removeLayout(qint32 layevnr)
{
    const auto layout = m_layouts.constFind(layevnr);
    if (layout == m_layouts.constEnd())
        return;
    const qint32 parent = layout->parent;
    if (layout->drawn) {
        if (GLayout *parentElement = layoutElement(parent)) {
            QString log;
            parentElement->removeElement(9, layevnr, &log);
        }
        layout->drawn->setParentWidget(nullptr);
    }
    if (auto parentEntry = m_layouts.find(parent); parent != layevnr && parentEntry != m_layouts.end())
        parentEntry->children.removeOne(layevnr);
    dropLayouts(layevnr, false);
}

void FrameWidget::stopReactiveRepaint()
{
    m_reactiveRepaintTimer->stop();
}

void FrameWidget::stopDelayedReorder()
{
    m_delayedReorderTimer->stop();
}

// Empties the whole form at once and leaves the window ready for a new one. Focus managers and
// registries are emptied as a whole, and what was drawn goes to the slices. Pictures that failed
// to download stay noted, so a new form does not ask for them again.
void FrameWidget::clearForm()
{
    // The next form's first element may again tell the window its least size.
    m_firstElementSized = false;
    m_mainLayout = 0;
    m_scrollCoupled.clear();
    // The focus managers forget the whole form at once: without their form context the layouts
    // take nothing out of them one by one, which would cost as much again for every layout of a
    // large form.
    m_headerFocus->clear();
    m_elementFocus->clear();
    // The form's entries leave it as they are, without a step for each: what they drew goes in
    // slices over the next turns of the event loop.
    auto cleared = std::make_unique<Cleared>();
    cleared->order = std::move(m_layoutOrder);
    cleared->layouts = std::move(m_layouts);
    cleared->buttons = std::move(m_buttons);
    // None of the layouts reaches back into the form while it goes; the top-level ones leave
    // the window's sight with everything in them.
    for (auto layout = cleared->layouts.cbegin(); layout != cleared->layouts.cend(); ++layout) {
        if (!layout->drawn)
            continue;
        layout->drawn->setFormContext(nullptr);
        // A layout counts as top-level if its parent is not among the cleared ones; the root, with
        // parent 0, is the usual case. The others move along inside their parents.
        if (layout->parent == layout.key() || !cleared->layouts.contains(layout->parent))
            putAside(*layout->drawn);
    }
    release(std::move(cleared));
    m_buttonIcons.clear();
    m_feldManager->clear();
    m_form.layouts.clear();
    m_form.buttons.clear();
    m_layouts.clear();
    m_tabPageAliases.clear();
    m_shownLater.clear();
    m_layoutOrder.clear();
    m_buttons.clear();
    m_buttonLayouts.clear();
    m_svgLayouts.clear();
    m_elementCount = 0;
    m_hasRootLayout = false;
    m_rootLayout = 0;
    m_tabBarReserve = 0;
    m_lastLayout = 0;
    m_hasCurrentGraph = false;
    m_focus = Focus();
}

void FrameWidget::saveScrollPositions(SavedBars bars)
{
    if (GLayout *root = bars == SavedBars::Window ? nullptr : rootElement()) {
        if (bars == SavedBars::All)
            root->saveScrollPositions();
        else
            root->saveOwnScrollPositions();
    }
    // The first save holds until it is put back. A second clearing before the new content arrives
    // would otherwise store the position of an already emptied form over the one to be restored.
    if (!m_verticalScrollSaved) {
        m_verticalScrollSaved = true;
        m_verticalScrollValue = verticalScrollBar()->value();
    }
    if (!m_horizontalScrollSaved) {
        m_horizontalScrollSaved = true;
        m_horizontalScrollValue = horizontalScrollBar()->value();
    }
}

// Carries out a mask of command bits in a fixed order, whatever their combination: window show and
// hide, select, hide and show a layout, the deletions, and at the end clearing the window or
// refreshing it.
bool FrameWidget::processLayoutCommand(const ZWQobject &record, QString &errMessage)
{
    const quint64 function = record.value<quint64>(FunctionByte);
    qint32 layevnr = record.value<qint32>(CommandLayout);
    const qint32 argument = record.value<qint32>(CommandArgument);
    bool taken = false;
    if (function & WindowBits) {
        if (function & WindowHide)
            emit hideWindow();
        if (function & WindowShow) {
            resizeWhenDialog();
            adjustSize();
            emit showWindow();
        }
        taken = true;
    }
    if (function & LayoutBits) {
        // The number is replaced by that of the layout found, so the messages read it from the
        // record again.
        Layout *layout = findCommandLayout(&layevnr);
        const QString missing = longText(270)
            + QStringLiteral(" gcmd.layevnr = %1, gcmd.winevnr = %2, gcmd.fkt = %3")
                  .arg(record.value<qint32>(CommandLayout))
                  .arg(m_windowId)
                  .arg(commandNames(function));
        if (!layout)
            errMessage = missing;
        const auto logMissing = [this, &missing] {
            if (m_context && m_context->getLogger())
                m_context->getLogger()->log(
                    InteractionModel(shortText(270), missing, krsGlobals::Warning));
        };
        // Selecting layout 0 is no selection, since 0 already stands for the main layout.
        if (function & LayoutSelect && record.value<qint32>(CommandLayout) != 0) {
            if (!layout)
                return false;
            m_mainLayout = layevnr;
            taken = true;
        }
        if (function & LayoutHide) {
            if (!layout)
                return false;
            layout->hidden = true;
            if (layout->drawn)
                layout->drawn->hide();
            layOutAgain();
            taken = true;
        }
        if (function & LayoutShow) {
            if (!layout)
                return false;
            resizeWhenDialog();
            // A layout that is already visible needs no new layout run, but it is still scrolled
            // into view below.
            if (layout->hidden) {
                layout->hidden = false;
                if (layout->drawn)
                    layout->drawn->show();
                layOutAgain();
            }
            if (layout->drawn)
                emit layout->drawn->makeEnsureVisible(QPoint(0, 0), layevnr);
            taken = true;
        }
        const quint64 deleting = LayoutDeleteElements | LayoutDeleteElement | LayoutDelete
            | LayoutDeleteFrom | LayoutDeleteTo;
        // Deleting something that is not there is logged and counts as done.
        if ((function & deleting) && !layout) {
            logMissing();
            return true;
        }
        if (function & LayoutDeleteElements) {
            // Clearing the root, every layout but the root goes.
            saveScrollPositions(m_hasRootLayout && layevnr == m_rootLayout ? SavedBars::WindowAndRoot
                                                                           : SavedBars::All);
            clearLayoutElements(layevnr);
            setNeedsRepaint(true);
            taken = true;
        }
        // Removes whatever bears the number in this layout, regardless of type. The drawn layout
        // goes first, then the entries with their fields, and last the buttons, which are kept
        // elsewhere.
        if (function & LayoutDeleteElement) {
            saveScrollPositions();
            Layout &target = m_layouts[layevnr];
            if (target.drawn)
                target.drawn->removeEvsub(argument);
            auto &elements = target.elements;
            const int before = elements.size();
            for (int i = elements.size() - 1; i >= 0; --i) {
                if (elements.at(i).evsub == argument) {
                    if (elements.at(i).drawn && elements.at(i).type == FieldElement)
                        m_feldManager->removeFeld(dynamic_cast<GFeld *>(elements.at(i).drawn.get()));
                    elements.removeAt(i);
                }
            }
            reindexElements(target, before);
            // Buttons are keyed by number and arrival, and arrivals count from 1; a lower bound of
            // (number, 0) therefore finds the first button of that number.
            for (auto button = m_buttons.lowerBound(ButtonKey(argument, 0));
                 button != m_buttons.end() && button.key().first == argument;) {
                if (button->layevnr == layevnr)
                    button = forgetButton(button);
                else
                    ++button;
            }
            setNeedsRepaint(true);
            taken = true;
        }
        if (function & LayoutDelete) {
            // Deleting the root is the same as clearing the form, as nothing can remain without
            // it.
            if (m_hasRootLayout && layevnr == m_rootLayout) {
                saveScrollPositions(SavedBars::Window);
                clearForm();
            } else {
                saveScrollPositions();
                removeLayout(layevnr);
            }
            setNeedsRepaint(true);
            taken = true;
        }
        if (function & (LayoutDeleteFrom | LayoutDeleteTo)) {
            // Looked up again, because an earlier bit of the same record may have deleted the
            // layout.
            if (Layout *target = m_layouts.contains(layevnr) ? &m_layouts[layevnr] : nullptr) {
                if (target->drawn) {
                    // The drawn layout alone knows which elements lie in the range, so it deletes
                    // them itself, and the comparison before and after tells the form which
                    // entries to drop.
                    const QSet<const GElement *> held = heldElements(layevnr);
                    target->drawn->processDeleteCommand(record);
                    forgetRemovedElements(layevnr, held);
                }
            }
            if (function & LayoutDeleteTo)
                setNeedsRepaint(true);
            taken = true;
        } else if (!taken) {
            // Reached when a layout bit led to nothing, for example a select that names layout 0
            // on its own. The message is left, and the record still counts as taken.
            errMessage = longText(278)
                + QStringLiteral(" gcmd.layevnr = %1, gcmd.winevnr = %2, gcmd.fkt = %3")
                      .arg(record.value<qint32>(CommandLayout))
                      .arg(m_windowId)
                      .arg(commandNames(function));
        }
    }
    if (function & WindowDelete) {
        saveScrollPositions(SavedBars::Window);
        clearForm();
        setNeedsRepaint(true);
        return true;
    }
    if (function & Refresh) {
        // A refresh rereads fonts and colours before the sizes are worked out, since both can have
        // changed since the form was placed.
        applyFontChange();
        applyColourChange();
        resizeWhenDialog();
        adjustSize();
        return true;
    }
    Q_UNUSED(taken)
    return true;
}

bool FrameWidget::processElementCommand(const ZWQobject &record, QString &errMessage)
{
    static const char *const names[] = {"BCG_CME_FKT_HSO", "BCG_CME_FKT_VSO", "BCG_CME_FKT_HSA",
                                        "BCG_CME_FKT_VSA", "BCG_CME_FKT_SUC", "BCG_CME_FKT_SUG",
                                        "BCG_CME_FKT_TIM", "BCG_CME_FKT_MEA"};
    const quint8 function = record.value<quint8>(FunctionByte);
    qint32 layevnr = record.value<qint32>(CommandLayout);
    if (!findCommandLayout(&layevnr)) {
        // The table has names for 1 to 8; function 9 is valid but unnamed and appears as its
        // number.
        const QString name = function >= 1 && function <= 8 ? QLatin1String(names[function - 1])
                                                            : QString::number(function);
        errMessage = longText(270)
            + QStringLiteral(" gcmdelem.layevnr = %1, gcmdelem.winevnr = %2, gcmdelem.fkt = %3")
                  .arg(record.value<qint32>(CommandLayout))
                  .arg(m_windowId)
                  .arg(name);
        return false;
    }
    if (function < 1 || function > 9) {
        errMessage = m_context ? m_context->msgFunctionNotImplemented(
                                     QStringLiteral("WWin"), m_windowId,
                                     QStringLiteral("bcgcmdelem.fkt = ") + QString::number(function))
                               : QStringLiteral("bcgcmdelem.fkt = ") + QString::number(function);
        return false;
    }
    // A layout that exists without being drawn has nothing to scroll or search, and the command is
    // accepted.
    GLayout *target = layoutElement(layevnr);
    if (!target)
        return true;
    // 1 to 4 scroll, 5 and 6 search and differ in the flag passed on, 7 sets the layout's timer
    // and 9 repeats a search. 8 passes the range check and does nothing here.
    switch (function) {
    case 1:
    case 2:
    case 3:
    case 4:
        target->scrollByCommand(record);
        break;
    case 5:
    case 6: {
        // A plain record object has no decoded texts, and the search text is then empty.
        const auto *command = dynamic_cast<const ZWQrecordBase *>(&record);
        target->findText(record.value<quint8>(SearchTypeFilter), function == 6 ? 1 : 0,
                         command ? command->text(0) : QString());
        break;
    }
    case 7:
        target->setLayoutTimer(record.value<qint32>(CommandArgument));
        break;
    case 9:
        target->findAgain(record.value<qint32>(CommandArgument));
        break;
    default:
        break;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Elements

namespace {

// Packs type and number into one key. The number goes through an unsigned type so that a negative
// one does not spill into the type: type 11 with -1 gives 0x0000000BFFFFFFFF.
quint64 frameElementKey(quint8 type, qint32 evsub)
{
    return quint64(type) << 32 | quint32(evsub);
}

} // namespace

// Answers with the first entry of that type and number. The pointer leads into the layout's list
// and does not outlast an append or a removal there.
FrameWidget::Element *FrameWidget::findElement(qint32 layevnr, quint8 type, qint32 evsub)
{
    auto layout = m_layouts.find(layevnr);
    if (layout == m_layouts.end())
        return nullptr;
    const auto at = layout->index.constFind(frameElementKey(type, evsub));
    return at == layout->index.constEnd() ? nullptr : &layout->elements[at.value()];
}

const FrameWidget::Element *FrameWidget::findElement(const Layout &layout, quint8 type, qint32 evsub) const
{
    const auto at = layout.index.constFind(frameElementKey(type, evsub));
    return at == layout.index.constEnd() ? nullptr : &layout.elements.at(at.value());
}

// Adds an empty entry for the caller to fill. Null means the form is full, with the reason in
// errMessage. The pointer is good until the list changes again.
FrameWidget::Element *FrameWidget::appendElement(Layout &layout, qint32 layevnr, quint8 type, qint32 evsub,
                                                 QString &errMessage)
{
    if (isFull()) {
        errMessage = longText(336)
            + QStringLiteral(" %1 %2 gpos.evsub = %3, gpos.parlayevnr = %4, wwin.evnr = %5.")
                  .arg(MaxFormElements)
                  .arg(krsGlobals::commandName(uchar('g'), type))
                  .arg(evsub)
                  .arg(layevnr)
                  .arg(m_windowId);
        return nullptr;
    }
    Element element;
    element.type = type;
    element.evsub = evsub;
    layout.elements.append(element);
    ++m_elementCount;
    // An earlier entry of the same kind and number keeps answering, as a search from the front
    // would find it.
    if (!layout.index.contains(frameElementKey(type, evsub)))
        layout.index.insert(frameElementKey(type, evsub), layout.elements.size() - 1);
    return &layout.elements.last();
}

bool FrameWidget::isFull() const
{
    // Elements, layouts and buttons share one limit; the element count does not include the other
    // two.
    return m_elementCount + m_layouts.size() + m_buttons.size() >= MaxFormElements;
}

// To be called after entries were removed, with the size from before: 10 before and 7 now lowers
// the form's count by 3. The index is filled from the back, so of two equal entries at 2 and 5 the
// one at 2 is written last and answers.
void FrameWidget::reindexElements(Layout &layout, int sizeBefore)
{
    m_elementCount -= sizeBefore - layout.elements.size();
    layout.index.clear();
    for (int i = layout.elements.size() - 1; i >= 0; --i) {
        const Element &element = layout.elements.at(i);
        layout.index.insert(frameElementKey(element.type, element.evsub), i);
    }
}

// The common way for elements without special handling. The caller names the offset of the
// position block, from which number and layout are read; the rest is finding out whether the
// record changes an element or adds one.
bool FrameWidget::placeElement(const ZWQobject &record, int positionBlock, QString &errMessage)
{
    const char *block = record.getPackage() + positionBlock;
    const qint32 evsub = readAt<qint32>(block, GposOffset::Evsub);
    qint32 layevnr = readAt<qint32>(block, GposOffset::Parlayevnr);
    Layout *layout = findLayout(&layevnr);
    if (!layout) {
        errMessage = noLayoutText(QStringLiteral("wwin"), layevnr, describe(record), evsub);
        return false;
    }
    Element *existing = findElement(layevnr, record.cmd(), evsub);
    // Null without a context or for a record that is no element: the form then keeps the record
    // without drawing it.
    std::shared_ptr<GElement> drawn = drawnCopy(record);
    if (drawn && isChangeOfExisting(record, *drawn)) {
        if (!existing || !existing->drawn) {
            errMessage = notFoundText(*drawn, layevnr);
            return false;
        }
        if (!updateExistingElement(layevnr, existing->drawn.get(), drawn.get(), errMessage))
            return false;
        // Stored after the update succeeded, so that a refused change leaves the old record
        // standing.
        existing->record = recordBytes(record);
        m_lastLayout = layevnr;
        return true;
    }
    const int sizeBefore = layout->elements.size();
    // A new record of a number the layout holds is one more element; an SVG picture added
    // again updates the one there. Only the replace flag of the position block makes the
    // layout give up what it holds of that number.
    const bool svgAddedAgain = record.cmd() == SvgElement && record.value<quint8>(FunctionByte) == 1;
    if (!existing || !svgAddedAgain) {
        existing = appendElement(*layout, layevnr, record.cmd(), evsub, errMessage);
        if (!existing)
            return false;
    }
    // The snapshot has to be taken before drawing, because the layout throws out the replaced
    // elements while it adds the new one.
    const bool replacing = quint8(block[GposReplace]) == 1;
    const QSet<const GElement *> held = replacing ? heldElements(layevnr) : QSet<const GElement *>();
    existing->record = recordBytes(record);
    bool notAdded = false;
    if (!drawElement(layevnr, existing->drawn, std::move(drawn), errMessage, &notAdded))
        return false;
    // The layout would not take the element: its entry is taken back, and the record still counts
    // as processed, with the reason in the message.
    if (notAdded)
        forgetUndrawn(*layout, sizeBefore);
    else if (replacing)
        forgetRemovedElements(layevnr, held);
    m_lastLayout = layevnr;
    setNeedsRepaint(true);
    return true;
}

bool FrameWidget::isChangeOfExisting(const ZWQobject &record, const GElement &drawn) const
{
    // An SVG picture's add function counts as a change too; it adds a picture the form does
    // not show yet.
    if (record.cmd() == 21 && record.value<quint8>(FunctionByte) == 1)
        return false;
    return drawn.isChangeRecord();
}

QString FrameWidget::notFoundText(const GElement &element, qint32 layevnr) const
{
    // A layout is reported by its own number with text 253, other elements with their description
    // and text 244. The position block may be missing and then shows as 0.
    const bc_gpos *block = element.gpos();
    if (element.recordType() == 9)
        return longText(253)
            + QStringLiteral(" glayout.layevnr = %1, glayout.gpos.parlayevnr = %2, glayout.gpos.parevnr = %3")
                  .arg(block ? block->evsub : 0)
                  .arg(layevnr)
                  .arg(block ? block->parevnr : 0);
    // The layout it was looked for in: the main layout's number for a record that named 0.
    return longText(244) + QLatin1Char(' ') + element.describe()
        + QStringLiteral(", gpos.parlayevnr = %1, gpos.parevnr = %2")
              .arg(layevnr)
              .arg(block ? block->parevnr : 0);
}

// Carries the values of a new record over to the drawn element, which stays the same object, so
// pointers held by the layout and the focus manager remain good. The newer one is just a source
// and is dropped by the caller.
bool FrameWidget::updateExistingElement(qint32 layevnr, GElement *old, GElement *newer,
                                        QString &errMessage)
{
    GLayout *layout = layoutElement(layevnr);
    if (!layout)
        return false;
    // If the element with the focus is about to appear or disappear, the focus moves on first,
    // while the element's old state still holds.
    if (old->isHidden() != newer->isHidden() && m_elementFocus->currentElement() == old)
        m_elementFocus->focusNext(FocusInterface::SearchForward);
    QString log;
    if (!old->updateFromElement(newer, &log)) {
        errMessage = log;
        return false;
    }
    joinShownElement(layout, old);
    // An element attached to another one changes its parent's size: the walk goes up the
    // chain of attached parents as far as the layout holds them.
    const GElement *child = old;
    // The limit of 1000 steps ends the walk if elements were attached to one another in a ring.
    for (int steps = 0; child->isChild() && child->gpos() && steps < 1000; ++steps) {
        GElement *parent = layout->findElement(child->gpos()->cmd, child->gpos()->parevsub);
        if (!parent || parent == child)
            break;
        parent->updateGeometry();
        child = parent;
    }
    layout->processNotifyGeometryUpdated();
    setNeedsRepaint(true);
    return true;
}

bool FrameWidget::processField(const ZWQobject &record, QString &errMessage)
{
    const qint32 evsub = record.value<qint32>(GFeld::PositionBlock + GposOffset::Evsub);
    // A field of the window header belongs to the header bar; without one the record is refused.
    if (record.value<quint8>(FieldHeaderFlags) & 0x01) {
        if (CustomHeaderBarInterface *bar = header())
            return bar->processHeaderElement(const_cast<ZWQobject *>(&record), errMessage);
        errMessage = longText(283) + QStringLiteral(" wwin.wwin.evnr = %1 ").arg(m_windowId)
            + describe(record);
        return false;
    }
    qint32 layevnr = record.value<qint32>(GFeld::PositionBlock + GposOffset::Parlayevnr);
    Layout *layout = findLayout(&layevnr);
    if (!layout) {
        errMessage = noLayoutText(QStringLiteral("wwin"), layevnr, describe(record), evsub);
        return false;
    }
    // A change reaches the first field of the number the layout holds; any other record is a
    // further field.
    const bool change = record.value<quint8>(FunctionByte) == ChangeElement;
    Element *field = change ? findElement(layevnr, FieldElement, evsub) : nullptr;
    if (change && !field) {
        // Without a context no copy can be made, and the change is stored as a new field instead
        // of being refused.
        if (const std::shared_ptr<GElement> drawn = drawnCopy(record)) {
            errMessage = notFoundText(*drawn, layevnr);
            return false;
        }
    }
    // Read before the record is overwritten below, since a change between hidden and shown calls
    // for a new layout run.
    const bool wasHidden = field && field->record.at(GFeld::HiddenByte) == 1;
    const bool placedNow = !field;
    const bool replacing = !change
        && record.value<quint8>(GFeld::PositionBlock + GposReplace) == 1;
    const QSet<const GElement *> held = replacing ? heldElements(layevnr) : QSet<const GElement *>();
    const int sizeBefore = layout->elements.size();
    if (!field) {
        field = appendElement(*layout, layevnr, FieldElement, evsub, errMessage);
        if (!field)
            return false;
    }
    field->record = recordBytes(record);
    // Caption and tool tip are taken from a record that arrives as a field object; a plain record
    // leaves the entry's texts as they are.
    if (const auto *element = dynamic_cast<const GFeld *>(&record)) {
        field->caption = element->caption();
        field->toolTip = element->toolTip();
    }
    bool notAdded = false;
    if (!drawElement(layevnr, field->drawn, drawnCopy(record), errMessage, &notAdded))
        return false;
    if (notAdded) {
        forgetUndrawn(*layout, sizeBefore);
    } else {
        // Holds the drawn field by itself: forgetting removed elements changes the list that the
        // field pointer leads into, and that pointer must not be used afterwards.
        const std::shared_ptr<GElement> shown = field->drawn;
        if (replacing)
            forgetRemovedElements(layevnr, held);
        // The blue field completes a colour group whose red and green fields have to be on the
        // form before it.
        if (placedNow && record.value<quint8>(GFeld::KindByte) == GFeld::BlueKind)
            joinColourGroup(layevnr, dynamic_cast<GFeld *>(shown.get()), errMessage);
    }
    const bool hidden = record.value<quint8>(GFeld::HiddenByte) == 1;
    if (change && hidden != wasHidden)
        layOutAgain();
    m_lastLayout = layevnr;
    return true;
}

void FrameWidget::joinColourGroup(qint32 layevnr, GFeld *blue, QString &errMessage)
{
    if (!blue || !blue->colorGroup() || !blue->gpos())
        return;
    const qint32 evsub = blue->gpos()->evsub;
    const struct
    {
        qint32 evsub;
        quint8 kind;
        // The group's numbers are consecutive: a blue field 12 looks for red at 10 and green at 11
        // in the same layout.
        const char *name;
    } parts[] = {{evsub - 2, GFeld::RedKind, "FA1"}, {evsub - 1, GFeld::GreenKind, "FA2"}};
    for (const auto &part : parts) {
        Element *element = findElement(layevnr, FieldElement, part.evsub);
        auto *member = element ? dynamic_cast<GFeld *>(element->drawn.get()) : nullptr;
        // The blue field is placed all the same; the server hears what its group lacks.
        if (!member) {
            errMessage = longText(281)
                + QStringLiteral("gfeld.gpos.evsub(FA3) = %1, gfeld.gpos.evsub (%2) = %3")
                      .arg(evsub)
                      .arg(QLatin1String(part.name))
                      .arg(part.evsub);
        } else if (member->kind() != part.kind) {
            // A field is there, but of the wrong kind. As with a missing one, the loop goes on to
            // the other part, and a second complaint replaces the first.
            errMessage = longText(280)
                + QStringLiteral("gfeld.gpos.evsub(FA3) = %1, gfeld.gpos.evsub = %2 typ %3 erwartet, %4 erhalten.")
                      .arg(evsub)
                      .arg(part.evsub)
                      .arg(part.kind)
                      .arg(member->kind());
        } else if (member->colorGroup() != blue->colorGroup()) {
            member->setColorGroup(blue->colorGroup());
        }
    }
}

// Puts text, marks and focus from the server into a field. The form's entry is updated first, so
// questions such as fieldText are answered even without a drawn field.
bool FrameWidget::processFieldText(const ZWQobject &record, QString &errMessage)
{
    const auto *text = dynamic_cast<const ZWQbcgfeldtx *>(&record);
    if (!text)
        return false;
    qint32 layevnr = record.value<qint32>(FieldTextRecord::Layout);
    // Layout 0 is offered to the window header first. Its refusal text is dropped, because the
    // record then simply goes to the form.
    if (layevnr == 0) {
        if (CustomHeaderBarInterface *bar = header()) {
            QString headerMessage;
            if (bar->processHeaderElement(const_cast<ZWQobject *>(&record), headerMessage))
                return true;
        }
        // The login page names the layout it addressed last.
        layevnr = m_lastLayout;
    }
    if (!m_layouts.contains(layevnr)) {
        errMessage = noLayoutText(QStringLiteral("wwin"), layevnr, QStringLiteral("gfeld"), -1);
        return false;
    }
    const qint32 evsub = record.value<qint32>(FieldTextRecord::Element);
    Element *field = findElement(layevnr, FieldElement, evsub);
    // Refused without a message of its own.
    if (!field)
        return false;
    const quint8 function = record.value<quint8>(FunctionByte);
    // A record that only moves the focus carries no content.
    if (function != FocusAndSelect) {
        field->content = text->text(FieldTextRecord::Content);
        field->key = text->text(FieldTextRecord::ShortText);
    }
    if (function & MarkChanged)
        field->changed = true;
    if (function & FocusAndSelect) {
        m_focus = Focus{FieldElement, evsub, true};
        // A widget that is not visible cannot take the keyboard, so the wish is noted and
        // takePendingFocus fulfils it on showing.
        if (!isVisible())
            m_focusPending = true;
    }
    if (auto *drawn = dynamic_cast<GFeld *>(field->drawn.get())) {
        bool focusIt = false;
        if (GLayout *layout = layoutElement(layevnr)) {
            // A true result means the field's size changed, and the whole layout has to be worked
            // out again.
            if (drawn->applyFeldtx(record, &focusIt))
                layout->processNotifyGeometryUpdated();
            else if (layout->innerLayout())
                // The size stayed: only the field's own rectangle shows the new text.
                layout->innerLayout()->updateElementRect(drawn->pixelRect());
        } else {
            drawn->applyFeldtx(record, &focusIt);
        }
        if (focusIt || (function & FocusAndSelect)) {
            // Noted for a later showing; the form does not keep the element alive through it, so
            // it can be gone by then.
            m_focusElement = field->drawn;
            m_elementFocus->setCurrentElement(drawn, 1, true);
            if (!isVisible())
                m_focusPending = true;
        }
        // The text is the server's echo; the field manager counts it towards the end of a
        // will-update.
        m_feldManager->trackFieldEcho(evsub);
    }
    m_lastLayout = layevnr;
    return true;
}

// Places, changes or replaces a button. Buttons live in m_buttons instead of the layouts' lists,
// keyed by number and arrival, so several with one number can stand side by side. An entry made
// for a record that is then refused is taken back before returning.
bool FrameWidget::processButton(const ZWQobject &record, QString &errMessage)
{
    const qint32 evsub = record.value<qint32>(GKnopf::PositionBlock + GposOffset::Evsub);
    qint32 layevnr = record.value<qint32>(GKnopf::PositionBlock + GposOffset::Parlayevnr);
    const auto *element = dynamic_cast<const GKnopf *>(&record);
    // The header bar may claim a button of layout 0; if it does not, the button goes to the main
    // layout.
    if (layevnr == 0 && header()) {
        if (header()->processHeaderElement(const_cast<ZWQobject *>(&record), errMessage))
            return true;
    }
    const quint8 display = record.value<quint8>(GKnopf::DisplayFlagsByte);
    // The record asks for a symbol but names none. That is worth a warning, and the button is
    // placed all the same.
    if ((display & GKnopf::SymbolImage) && record.value<quint8>(GKnopf::SymbolFlagsByte) == 0)
        warn(183, QStringLiteral(" bcgknopf.gpos.evsub = %1, bcgknopf.sym = %2, '%3'")
                      .arg(evsub)
                      .arg(record.value<quint8>(GKnopf::SymbolNumberByte))
                      .arg(element ? element->caption() : QString()));
    const bool replacing = record.value<quint8>(FunctionByte) == ReplaceButton;
    const bool change = !replacing && element && element->isChangeRecord();
    Layout *layout = findLayout(&layevnr);
    if (!layout) {
        errMessage = replacing ? noLayoutText(QStringLiteral("WWin"), layevnr, QStringLiteral("gknopf"), evsub)
                               : noLayoutText(QStringLiteral("wwin"), layevnr, describe(record), evsub);
        return false;
    }
    // The search is made just for a replacement or a change. Any other record adds a further
    // button, even under a number already in use.
    auto shown = replacing || change ? findButton(evsub, layevnr) : m_buttons.end();
    if (replacing) {
        // The layout lets go of the button it finds under this number, and the new one takes
        // its place as a new element; a layout that holds none refuses the replacement.
        if (shown == m_buttons.end())
            return false;
        GLayout *drawnLayout = layoutElement(layevnr);
        QString log;
        if (drawnLayout && shown->drawn && !drawnLayout->removeElement(ButtonElement, evsub, &log))
            return false;
        forgetButton(shown);
        shown = m_buttons.end();
        layOutAgain();
    } else if (change && shown == m_buttons.end()) {
        errMessage = notFoundText(*element, layevnr);
        return false;
    }
    // Counts for new buttons; changing a button does not need room.
    if (shown == m_buttons.end() && isFull()) {
        errMessage = longText(336) + QStringLiteral(" %1 gknopf gpos.evsub = %2, gpos.parlayevnr = %3, wwin.evnr = %4.")
                                         .arg(MaxFormElements)
                                         .arg(evsub)
                                         .arg(layevnr)
                                         .arg(m_windowId);
        return false;
    }
    // Only the replace flag of the position block makes the layout give up what it holds of
    // the number before it adds a further button.
    const bool replaceFlag = !change
        && record.value<quint8>(GKnopf::PositionBlock + GposReplace) == 1;
    const QSet<const GElement *> held = replaceFlag ? heldElements(layevnr) : QSet<const GElement *>();
    const bool placedNow = shown == m_buttons.end();
    // The arrival number goes up with each new button and is not given out again, so keys stay
    // unique and sort by age within one number.
    if (placedNow)
        shown = m_buttons.insert(ButtonKey(evsub, ++m_buttonsArrived), Button());
    // State records name no layout; they reach the button in the layout where this number was
    // placed last.
    m_buttonLayouts.insert(evsub, layevnr);
    m_form.buttons.insert(evsub, layevnr);
    Button &button = *shown;
    // The drawn button takes the state its record carries, new or changed; so does the form's
    // copy, by which a later state record decides whether the layout places its elements again.
    const quint8 state = record.value<quint8>(GKnopf::StateByte);
    // Remembered before the entry is reset, so that icons the button no longer shows can be struck
    // from the icon list at the end.
    const QStringList iconsBefore = button.iconNames;
    std::shared_ptr<GElement> drawn = button.drawn;
    // The entry starts afresh but keeps its drawn button: with that in place drawElement changes
    // it, without it a new one is added.
    button = Button();
    button.drawn = drawn;
    button.layevnr = layevnr;
    bool notAdded = false;
    if (!drawElement(layevnr, button.drawn, drawnCopy(record), errMessage, &notAdded)) {
        if (placedNow)
            forgetButton(shown);
        return false;
    }
    if (notAdded) {
        // The layout would not take it: the form holds no such button.
        forgetButton(shown);
        m_lastLayout = layevnr;
        return true;
    }
    button.record = recordBytes(record);
    button.state = state;
    if (element) {
        button.caption = element->caption();
        button.toolTip = element->recordToolTip();
        button.image = element->image();
        // A picture the client gave its own button (the login page's) is no part of the record's
        // bytes: the drawn copy made from them would leave its room empty.
        auto *drawnButton = dynamic_cast<GKnopf *>(button.drawn.get());
        if (drawnButton && !button.image.isNull())
            drawnButton->setImage(button.image);
        button.fontIndex = element->fontIndex();
        // Whether it shows icons is known once its record is applied, as the drawn copy is.
        if (drawnButton && drawnButton->usesIcon(QString()))
            requestButtonIcons(*drawnButton, evsub, button);
    }
    // Runs after the new icons are filed, because a name that both versions share must stay.
    unfileButtonIcons(evsub, iconsBefore);
    if (replaceFlag)
        forgetRemovedElements(layevnr, held);
    m_lastLayout = layevnr;
    return true;
}

FrameWidget::Buttons::iterator FrameWidget::findButton(qint32 evsub, qint32 layevnr)
{
    const auto found = static_cast<const FrameWidget *>(this)->findButton(evsub, layevnr);
    // The search is written once, in the const version; its key turns the result into an iterator
    // that can be changed.
    return found == m_buttons.constEnd() ? m_buttons.end() : m_buttons.find(found.key());
}

// With several buttons of one number in a layout, the one the drawn layout answers with decides,
// so that form and layout speak of the same button.
FrameWidget::Buttons::const_iterator FrameWidget::findButton(qint32 evsub, qint32 layevnr) const
{
    // The layout finds the first of its buttons of the number.
    const auto layout = m_layouts.constFind(layevnr);
    const GElement *first = layout != m_layouts.constEnd() && layout->drawn
        ? layout->drawn->findElement(ButtonElement, evsub)
        : nullptr;
    auto firstArrived = m_buttons.constEnd();
    for (auto button = m_buttons.lowerBound(ButtonKey(evsub, 0));
         button != m_buttons.constEnd() && button.key().first == evsub; ++button) {
        if (button->layevnr != layevnr)
            continue;
        if (first && button->drawn.get() == first)
            return button;
        if (firstArrived == m_buttons.constEnd())
            firstArrived = button;
    }
    // If the layout names a button for which the form has no entry, nothing is found; the oldest
    // entry is the answer just when the layout has none to name.
    return first ? m_buttons.constEnd() : firstArrived;
}

const FrameWidget::Button *FrameWidget::stateButton(qint32 evsub) const
{
    const qint32 layevnr = m_buttonLayouts.value(evsub, -1);
    const auto button = layevnr == -1 ? m_buttons.constEnd() : findButton(evsub, layevnr);
    return button == m_buttons.constEnd() ? nullptr : &button.value();
}

// Removes one button entry and returns the next, so loops can go on from there. The drawn layout
// has to have let go of the button before, as the entry may be its last owner.
FrameWidget::Buttons::iterator FrameWidget::forgetButton(Buttons::iterator button)
{
    const qint32 evsub = button.key().first;
    const QStringList names = button->iconNames;
    // The names were copied above, because the entry is gone after this line.
    auto next = m_buttons.erase(button);
    unfileButtonIcons(evsub, names);
    qint32 lastLayout = -1;
    // If others of the number remain, the one that arrived last takes over: after buttons in
    // layouts 3 and 5, forgetting the one in 5 leads the number back to 3.
    for (auto left = m_buttons.lowerBound(ButtonKey(evsub, 0));
         left != m_buttons.end() && left.key().first == evsub; ++left)
        lastLayout = left->layevnr;
    if (lastLayout == -1) {
        m_buttonLayouts.remove(evsub);
        m_form.buttons.remove(evsub);
    } else {
        m_buttonLayouts.insert(evsub, lastLayout);
        m_form.buttons.insert(evsub, lastLayout);
    }
    return next;
}

// An icon name is filed once per button number, not per button. It is therefore struck off only
// when no other button of the number still shows it.
void FrameWidget::unfileButtonIcons(qint32 evsub, const QStringList &names)
{
    if (names.isEmpty())
        return;
    QSet<QString> stillShown;
    for (auto button = m_buttons.lowerBound(ButtonKey(evsub, 0));
         button != m_buttons.end() && button.key().first == evsub; ++button) {
        for (const QString &name : qAsConst(button->iconNames))
            stillShown.insert(name);
    }
    for (const QString &name : names) {
        if (!stillShown.contains(name))
            m_buttonIcons.remove(name, evsub);
    }
}

// Files the button under each of its up to four icon names and asks for the icons. When one
// arrives, processIconUpdate finds the buttons by that name.
void FrameWidget::requestButtonIcons(const GKnopf &drawn, qint32 evsub, Button &button)
{
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    const QString requester = krsGlobals::commandName(uchar('g'), ButtonElement)
        + QStringLiteral(", evnr = ") + QString::number(m_windowId);
    for (int i = 0; i < 4; ++i) {
        const QString name = drawn.iconName(i);
        if (name.isEmpty())
            continue;
        // The container asks the server only for a name it has neither nor awaits.
        if (icons)
            icons->requestIcon(name, requester, QSize(0, 0));
        button.iconNames.append(name);
        if (!m_buttonIcons.contains(name, evsub))
            m_buttonIcons.insert(name, evsub);
    }
}

QString FrameWidget::describe(const ZWQobject &record) const
{
    if (const auto *element = dynamic_cast<const GElement *>(&record))
        return element->describe();
    return krsGlobals::commandName(uchar(record.cmgr()), record.cmd());
}

namespace {

// The inner layout paints the elements: a change to one shows only once its widget paints again.
void repaintElements(GLayout *layout)
{
    layout->update();
    if (auto *inner = dynamic_cast<QWidget *>(layout->innerLayout()))
        inner->update();
}

} // namespace

bool FrameWidget::processButtonState(const ZWQobject &record, QString &errMessage)
{
    const quint8 kind = record.value<quint8>(ButtonStateRecord::Kind);
    const quint8 state = record.value<quint8>(ButtonStateRecord::State);
    const qint32 evsub = record.value<qint32>(ButtonStateRecord::Button);
    // Buttons outside the form belong to the window header, which answers for them or has the
    // record refused.
    if (kind != ButtonStateRecord::FormButton) {
        CustomHeaderBarInterface *bar = header();
        if (!bar)
            return false;
        if (bar->processButtonState(record.getPackage()))
            return true;
        errMessage = unknownElementText(QStringLiteral("wwin"), qint32(m_windowId),
                                        QStringLiteral("headerknopf"), evsub,
                                        QStringLiteral(" gknopfsta.sta = %1").arg(state));
        return false;
    }
    const qint32 layevnr = m_buttonLayouts.value(evsub, -1);
    auto button = layevnr == -1 ? m_buttons.end() : findButton(evsub, layevnr);
    if (button == m_buttons.end()) {
        errMessage = unknownElementText(QStringLiteral("wwin"), qint32(m_windowId),
                                        QStringLiteral("gknopf"), evsub,
                                        QStringLiteral(" gknopfsta.typ = %1 gknopfsta.sta = %2")
                                            .arg(kind)
                                            .arg(state));
        return false;
    }
    if (!m_layouts.contains(layevnr)) {
        errMessage = noLayoutText(QStringLiteral("wwin"), layevnr, QStringLiteral("gknopfsta"), -1);
        return false;
    }
    // Not a lasting state but a request for the focus: the button keeps the state it had.
    if (state == TakeFocus) {
        m_focus = Focus{ButtonElement, evsub, false};
        if (auto *drawn = dynamic_cast<GKnopf *>(button->drawn.get()))
            m_elementFocus->setCurrentElement(drawn, 1, true);
        return true;
    }
    // Other elements move only when the button appears or disappears. Going from hidden to another
    // state or back needs a new layout run; a change between two visible states needs a repaint.
    const bool relayout = (button->state == Hidden || state == Hidden) && button->state != state;
    button->state = state;
    if (auto *drawn = dynamic_cast<GKnopf *>(button->drawn.get())) {
        drawn->setState(state);
        drawn->applyStateStyle();
        if (GLayout *layout = layoutElement(layevnr)) {
            joinShownElement(layout, drawn);
            // A login button that became usable was still drawn greyed.
            repaintElements(layout);
            if (relayout)
                layout->processNotifyGeometryUpdated();
        }
    }
    if (relayout) {
        layOutAgain();
        setNeedsRepaint(true);
    } else {
        update();
    }
    return true;
}

namespace {

// Hands the picture to the drawn picture element and lets its layout place it again.
void showPicture(GLayout *layout, const std::shared_ptr<GElement> &drawn, const QImage &picture)
{
    auto *element = dynamic_cast<GBild *>(drawn.get());
    if (!element)
        return;
    element->setImage(picture);
    element->updateGeometry();
    if (layout) {
        layout->processNotifyGeometryUpdated();
        // A picture that arrives after the form was painted.
        repaintElements(layout);
    }
}

} // namespace

// Places or changes a picture element, then supplies its image: from the record itself, from the
// local copy, or later from a download.
bool FrameWidget::processImage(const ZWQobject &record, QString &errMessage)
{
    const qint32 evsub = record.value<qint32>(GBild::PositionBlock + GposOffset::Evsub);
    qint32 layevnr = record.value<qint32>(GBild::PositionBlock + GposOffset::Parlayevnr);
    Layout *layout = findLayout(&layevnr);
    if (!layout) {
        errMessage = noLayoutText(QStringLiteral("wwin"), layevnr, describe(record), evsub);
        return false;
    }
    // A change reaches the first picture of the number the layout holds; any other record is a
    // further picture.
    const bool change = record.value<quint8>(FunctionByte) == ChangeElement;
    Element *image = change ? findElement(layevnr, ImageElement, evsub) : nullptr;
    if (change && !image) {
        if (const std::shared_ptr<GElement> drawn = drawnCopy(record)) {
            errMessage = notFoundText(*drawn, layevnr);
            return false;
        }
    }
    const bool replacing = !change
        && record.value<quint8>(GBild::PositionBlock + GposReplace) == 1;
    const QSet<const GElement *> held = replacing ? heldElements(layevnr) : QSet<const GElement *>();
    const int sizeBefore = layout->elements.size();
    if (!image) {
        image = appendElement(*layout, layevnr, ImageElement, evsub, errMessage);
        if (!image)
            return false;
    }
    // The entry is filled before drawing, so the picture request further down finds the server's
    // name in it.
    image->record = recordBytes(record);
    if (const auto *element = dynamic_cast<const GBild *>(&record)) {
        image->image = element->image();
        image->serverName = element->text(ImageNameField);
    }
    m_lastLayout = layevnr;
    setNeedsRepaint(true);
    bool notAdded = false;
    if (!drawElement(layevnr, image->drawn, drawnCopy(record), errMessage, &notAdded))
        return false;
    if (notAdded) {
        forgetUndrawn(*layout, sizeBefore);
        return true;
    }
    // The local copy, even an old one, is loaded first and shown in the next line; a download that
    // may follow replaces it when it arrives.
    processPictureRequest(layevnr, *image);
    showPicture(layoutElement(layevnr), image->drawn, image->image);
    // Comes last, because it can remove entries from the list that image points into.
    if (replacing)
        forgetRemovedElements(layevnr, held);
    return true;
}

bool FrameWidget::processFontReduction(const ZWQobject &record)
{
    qint32 layevnr = record.value<qint32>(ReductionLayout);
    if (!findLayout(&layevnr)) {
        // A reduction can arrive ahead of its layout. It is copied and waits for
        // applyPendingFontReductions at the next repaintContent.
        m_pendingFontReductions.push_back(std::make_unique<ZWQbcglaybr>(record.getPackage()));
        return true;
    }
    if (GLayout *layout = layoutElement(layevnr))
        layout->processLaybr(record);
    return true;
}

// The layouts of the batch are on the form by now. A reduction that still finds none is reported
// and dropped, so each waits for one repaint at most.
void FrameWidget::applyPendingFontReductions()
{
    for (const auto &reduction : m_pendingFontReductions) {
        qint32 layevnr = reduction->value<qint32>(ReductionLayout);
        if (findLayout(&layevnr)) {
            if (GLayout *layout = layoutElement(layevnr))
                layout->processLaybr(*reduction);
        } else {
            warn(255, QStringLiteral(" glaybr.layevnr = %1, glaybr.evnr = %2.")
                          .arg(reduction->value<qint32>(ReductionLayout))
                          .arg(m_windowId));
        }
    }
    m_pendingFontReductions.clear();
}

// Values (g/18) and texts (g/20) have no place of their own; they are handed to the chart that a
// g/17 placed before, and are refused without one.
bool FrameWidget::processChartRecord(const ZWQobject &record, QString &errMessage)
{
    const bool values = record.cmd() == 18;
    qint32 layevnr = record.value<qint32>(ChartLayout);
    const qint32 chart = record.value<qint32>(ChartNumber);
    if (!findLayout(&layevnr)) {
        errMessage = noLayoutText(QStringLiteral("wwin"), layevnr,
                                  values ? QStringLiteral("gchartw") : QStringLiteral("gchartt"), -1);
        return false;
    }
    if (Element *element = findElement(layevnr, 17, chart)) {
        if (auto *drawn = dynamic_cast<GChart *>(element->drawn.get())) {
            if (values)
                drawn->addChartw(record);
            else
                drawn->addChartt(record);
            if (GLayout *layout = layoutElement(layevnr))
                layout->update();
        }
        return true;
    }
    const quint8 function = record.value<quint8>(values ? ChartValueFunction : ChartTextFunction);
    errMessage = unknownElementText(QStringLiteral("glayout"), layevnr, QStringLiteral("gchart"),
                                    chart,
                                    (values ? QStringLiteral("gchartw.fkt = ")
                                            : QStringLiteral("gchartt.fkt = "))
                                        + QString::number(function));
    return false;
}

bool FrameWidget::processScrollBar(const ZWQobject &record, QString &errMessage)
{
    qint32 layevnr = record.value<qint32>(ScrollParent);
    if (!findLayout(&layevnr)) {
        errMessage = noLayoutText(QStringLiteral("wwin"), layevnr, QStringLiteral("bcgscroll"), -1);
        return false;
    }
    GLayout *layout = layoutElement(layevnr);
    // A layout that is not drawn cannot take the scroll bar, and the record is refused.
    return layout && layout->createScrollBar(ZWQbcgscroll(record.getPackage()));
}

// Makes a graphic the current one, to which the following g/28 parts belong. Functions 1 and 2 go
// back to a graphic on the form, 1 also taking over the new record; otherwise a new graphic is
// placed.
bool FrameWidget::processGraph(const ZWQobject &record, QString &errMessage)
{
    const char *block = record.getPackage() + Graf::PositionBlock;
    const qint32 evsub = readAt<qint32>(block, GposOffset::Evsub);
    qint32 layevnr = readAt<qint32>(block, GposOffset::Parlayevnr);
    const quint8 function = record.value<quint8>(FunctionByte);
    if (function == 1 || function == 2) {
        if (Element *graph = findLayout(&layevnr) ? findElement(layevnr, 27, evsub) : nullptr) {
            if (function == 1) {
                graph->record = recordBytes(record);
                QString log;
                drawElement(layevnr, graph->drawn, drawnCopy(record), log);
            }
            m_hasCurrentGraph = true;
            m_currentGraphPlaced = true;
            m_currentGraphLayout = layevnr;
            m_currentGraph = evsub;
            return true;
        }
        // Not the end of it: the graphic is now tried as a new one, and this message stays unless
        // placing it fails with one of its own.
        errMessage = longText(297)
            + QStringLiteral("graf.gpos.evsub = %1graf.gpos.parlayevnr = %2graf.gpos.parevnr = %3")
                  .arg(evsub)
                  .arg(readAt<qint32>(block, GposOffset::Parlayevnr))
                  .arg(readAt<qint32>(block, GposOffset::Parevnr));
    }
    QString placeMessage;
    const bool taken = placeElement(record, Graf::PositionBlock, placeMessage);
    // A refused graphic is the current one all the same: its parts go with it, into no
    // graphic the form shows.
    m_hasCurrentGraph = true;
    m_currentGraphPlaced = taken;
    m_currentGraphLayout = layevnr;
    m_currentGraph = evsub;
    if (!taken)
        errMessage = placeMessage;
    return taken;
}

bool FrameWidget::processGraphPart(const ZWQobject &record, QString &errMessage)
{
    // The parts of a refused graphic are swallowed; the server has already been told once.
    if (m_hasCurrentGraph && !m_currentGraphPlaced)
        return true;
    if (Element *graph = m_hasCurrentGraph ? findElement(m_currentGraphLayout, 27, m_currentGraph)
                                           : nullptr) {
        if (auto *drawn = dynamic_cast<Graf *>(graph->drawn.get())) {
            // The graphic becomes the owner of this copy of the part.
            drawn->addGrafel(std::make_unique<ZWQbcgrafel>(record.getPackage()));
            if (GLayout *layout = layoutElement(m_currentGraphLayout))
                layout->update();
        }
        return true;
    }
    errMessage = noLayoutText(QStringLiteral("wwin"), 0,
                              QStringLiteral("grafel.fkt:%1 id:%2")
                                  .arg(record.value<quint8>(FunctionByte), 0, 16)
                                  .arg(record.value<qint32>(GraphPartId)),
                              -1);
    return false;
}

// Shows the server's suggestions under the field that asked for them. A field known to the form
// but not drawn accepts the list without showing it.
bool FrameWidget::processSuggestionList(const ZWQobject &record, QString &errMessage)
{
    qint32 layevnr = record.value<qint32>(ListLayout);
    const qint32 evsub = record.value<qint32>(ListField);
    if (!findLayout(&layevnr)) {
        errMessage = noLayoutText(QStringLiteral("wwin"), layevnr, QStringLiteral("fvlist"), -1);
        return false;
    }
    if (Element *field = findElement(layevnr, FieldElement, evsub)) {
        if (auto *drawn = dynamic_cast<GFeld *>(field->drawn.get())) {
            const auto *list = dynamic_cast<const ZWQfvlist *>(&record);
            drawn->showCompleter(list ? list->columnTexts() : QStringList());
        }
        return true;
    }
    errMessage = unknownElementText(
        QStringLiteral("glayout"), layevnr, QStringLiteral("fvlist"), evsub,
        QStringLiteral(" fvlist.typ = %1 fvlist.inh = '%2'")
            .arg(record.value<quint8>(ListKind))
            .arg(krsGlobals::readTextField(record.getPackage() + ListContent, 20)));
    return false;
}

bool FrameWidget::processSvgData(const ZWQobject &record, QString &errMessage)
{
    const quint8 kind = record.value<quint8>(SvgKind);
    if (kind != 8)
        return false;
    const qint32 evsub = record.value<qint32>(SvgNumber);
    const QString unknown = unknownElementText(QStringLiteral("wwin"), qint32(m_windowId),
                                               QStringLiteral("gsvg"), evsub,
                                               QStringLiteral(" sdata.typ = %1 sdata.fkt = %2")
                                                   .arg(kind)
                                                   .arg(record.value<quint8>(SvgFunction)));
    // Just pictures placed by g/21 with function 1 are filed here; data for others is refused as
    // unknown.
    const auto mapped = m_svgLayouts.constFind(evsub);
    if (mapped == m_svgLayouts.constEnd()) {
        errMessage = unknown;
        return false;
    }
    // Resolved now, not when it was filed: a stored 0 leads to whatever is the main layout at this
    // moment.
    qint32 layevnr = mapped.value();
    if (!findLayout(&layevnr)) {
        errMessage = noLayoutText(QStringLiteral("wwin"), layevnr, QStringLiteral("sdata"), -1);
        return false;
    }
    Element *element = findElement(layevnr, SvgElement, evsub);
    auto *drawn = element ? dynamic_cast<GSvg *>(element->drawn.get()) : nullptr;
    if (!drawn) {
        errMessage = unknown;
        return false;
    }
    const bool taken = drawn->processSdata(record, &errMessage);
    // The layout is worked out again even if the data was refused, since part of it may already
    // have been applied.
    if (GLayout *layout = layoutElement(layevnr)) {
        layout->processNotifyGeometryUpdated();
        layout->update();
    }
    return taken;
}

bool FrameWidget::removeSvgOverlay(const ZWQobject &record, QString &errMessage)
{
    const char *block = record.getPackage() + 24;
    const qint32 evsub = readAt<qint32>(block, GposOffset::Evsub);
    qint32 layevnr = readAt<qint32>(block, GposOffset::Parlayevnr);
    const quint8 overlay = record.value<quint8>(12);
    if (!findLayout(&layevnr)) {
        errMessage = noLayoutText(QStringLiteral("WWin"), layevnr, QStringLiteral("gsvg"), evsub);
        return false;
    }
    Element *element = findElement(layevnr, 21, evsub);
    auto *svg = element ? dynamic_cast<GSvg *>(element->drawn.get()) : nullptr;
    if (!svg) {
        errMessage = unknownElementText(QStringLiteral("WWin"), qint32(m_windowId), QStringLiteral("gsvg"), evsub,
                                        QStringLiteral("gsvg.fkt = %1, gsvg.ovlnr = %2")
                                            .arg(record.value<quint8>(FunctionByte))
                                            .arg(overlay));
        return false;
    }
    // The picture stays; one numbered overlay goes. A number the picture does not have is refused.
    if (!svg->removeOverlay(overlay)) {
        errMessage = longText(274)
            + QStringLiteral("gsvg.gpos.evsub = %1gsvg.ovlnr = %2gsvg.gpos.parlayevnr = %3gsvg.gpos.parevnr = %4")
                  .arg(evsub)
                  .arg(overlay)
                  .arg(readAt<qint32>(block, GposOffset::Parlayevnr))
                  .arg(readAt<qint32>(block, GposOffset::Parevnr));
        return false;
    }
    if (GLayout *layout = layoutElement(layevnr)) {
        svg->updateGeometry();
        layout->processNotifyGeometryUpdated();
        layout->update();
    }
    return true;
}

bool FrameWidget::removeSvgElement(const ZWQobject &record, QString &errMessage)
{
    const char *block = record.getPackage() + 24;
    const qint32 evsub = readAt<qint32>(block, GposOffset::Evsub);
    qint32 layevnr = readAt<qint32>(block, GposOffset::Parlayevnr);
    if (!findLayout(&layevnr)) {
        errMessage = noLayoutText(QStringLiteral("WWin"), layevnr, QStringLiteral("gsvg"), evsub);
        return false;
    }
    // Struck off before the picture is dropped, so no further data reaches this number whatever
    // the outcome.
    m_svgLayouts.remove(evsub);
    return dropSvg(layevnr, evsub);
}

bool FrameWidget::removeSvgElements(const ZWQobject &record, QString &errMessage)
{
    if (m_svgLayouts.isEmpty()) {
        const char *block = record.getPackage() + 24;
        errMessage = longText(275)
            + QStringLiteral("gsvg.gpos.evsub = %1gsvg.gpos.parlayevnr = %2gsvg.gpos.parevnr = %3")
                  .arg(readAt<qint32>(block, GposOffset::Evsub))
                  .arg(readAt<qint32>(block, GposOffset::Parlayevnr))
                  .arg(readAt<qint32>(block, GposOffset::Parevnr));
        return false;
    }
    bool taken = true;
    // The list is copied and emptied first; the loop works on the copy. A picture whose layout is
    // gone makes the result false, but the others are still removed.
    const QMap<qint32, qint32> pictures = m_svgLayouts;
    m_svgLayouts.clear();
    for (auto picture = pictures.cbegin(); picture != pictures.cend(); ++picture) {
        qint32 layevnr = picture.value();
        if (!findLayout(&layevnr)) {
            errMessage = noLayoutText(QStringLiteral("WWin"), layevnr, QStringLiteral("gsvg"),
                                      picture.key());
            taken = false;
            continue;
        }
        dropSvg(layevnr, picture.key());
    }
    return taken;
}

// Takes the SVG picture out of its layout and out of the form's element list.
bool FrameWidget::dropSvg(qint32 layevnr, qint32 evsub)
{
    // The caller has checked that the layout exists; for an unknown number this access would
    // create an empty one.
    Layout &layout = m_layouts[layevnr];
    // The layout lets go of the element before the entry that owns it goes.
    QString log;
    const bool removed = layout.drawn && layout.drawn->removeElement(SvgElement, evsub, &log);
    const int before = layout.elements.size();
    for (int i = layout.elements.size() - 1; i >= 0; --i) {
        if (layout.elements.at(i).type == SvgElement && layout.elements.at(i).evsub == evsub)
            layout.elements.removeAt(i);
    }
    reindexElements(layout, before);
    if (removed) {
        layout.drawn->processNotifyGeometryUpdated();
        setNeedsRepaint(true);
    }
    return removed;
}

bool FrameWidget::processCursor(const ZWQobject &record, QString &errMessage)
{
    qint32 layevnr = record.value<qint32>(CursorLayout);
    // Unlike most records, a cursor record may not use 0 for the main layout.
    if (layevnr == 0) {
        errMessage = longText(289)
            + QStringLiteral(" wwin.wwin.evnr = %1, wcur.curfkt = %2, wcur.selfkt = %3.")
                  .arg(m_windowId)
                  .arg(record.value<quint8>(CursorFunction))
                  .arg(record.value<quint8>(SelectFunction));
        return false;
    }
    if (!findLayout(&layevnr)) {
        errMessage = noLayoutText(QStringLiteral("wwin"), layevnr, QStringLiteral("bcwcur"), -1);
        return false;
    }
    GLayout *target = layoutElement(layevnr);
    QString log;
    // The layout's own explanation is put in front of the message if it refuses.
    if (target && target->processCursor(record, &log))
        return true;
    errMessage = log
        + QStringLiteral(" wcur.evnr = %1, wcur.layevnr = %2.")
              .arg(record.value<qint32>(CursorNumber))
              .arg(record.value<qint32>(CursorLayout));
    return false;
}

// ---------------------------------------------------------------------------------------------
// Sizing and painting

bcallTyp FrameWidget::processWindowSize(const ZWQobject &request, bool *ok, QString *errorText)
{
    const quint8 number = request.value<quint8>(RequestLayout);
    bool taken = false;
    QString message;
    // The base class fills the window's part of the reply; the layout's size is added below if one
    // was asked for.
    bcallTyp reply = ContentWindowBase::processWindowSize(request, &taken, &message);
    if (number != 0) {
        // The server waits for the answer whatever the form knows of the layout.
        if (const GLayout *layout = layoutElement(qint32(number)); layout && m_context) {
            // The size reported is the layout's size hint, turned from pixels into millimetres,
            // and the 16 bytes from 80 to 95 behind it are set to zero.
            const QSize hint = layout->sizeHint();
            const double width = m_context->pixelToMmX(hint.width());
            const double height = m_context->pixelToMmY(hint.height());
            std::memcpy(reply.bytes + ReplyLayoutWidth, &width, sizeof width);
            std::memcpy(reply.bytes + ReplyLayoutHeight, &height, sizeof height);
            std::memset(reply.bytes + ReplyReserved, 0, ReplyEnd - ReplyReserved);
            message = QStringLiteral("Die Größen des Layouts werden noch nicht richtig berechnet. bwsize.laynr = %1, wwin.evnr = %2")
                          .arg(number)
                          .arg(m_windowId);
        }
        emit sendEvent(reply);
    }
    if (ok)
        *ok = taken;
    if (errorText)
        *errorText = message;
    return reply;
}

void FrameWidget::processFeldChangedError(GFeld *feld, bool hasError, bool setFocus)
{
    if (!feld)
        return;
    // The information area comes and goes with the error: the field's size may change.
    qint32 layevnr = feld->gpos()->parlayevnr;
    if (Layout *layout = findLayout(&layevnr); layout && layout->drawn)
        layout->drawn->processNotifyGeometryUpdated();
    m_elementFocus->setElementError(feld, hasError, setFocus);
    resizeWhenDialog();
}

void FrameWidget::resizeWhenDialog()
{
    if (isDialog())
        emit resizeWindow(true);
}

// Does the work that changes since the last refresh have left over: fitting the form again,
// repainting it, and scrolling to a layout that asked to be seen. Before the first showing the
// wishes just stay noted.
void FrameWidget::refreshAfterChange()
{
    if (!wasShownOnce())
        return;
    if (m_geometryUpdatePending && rootElement()) {
        // Reset before fitting, so that a change reported while the form is being fitted leads to
        // another round.
        m_geometryUpdatePending = false;
        if (checkContentFits(size(), false) && isDialog())
            emit resizeWindow(true);
    }
    update();
    if (m_ensureVisibleLayout != 0) {
        qint32 layevnr = m_ensureVisibleLayout;
        const Layout *layout = findLayout(&layevnr);
        if (layout && layout->drawn) {
            // The point is the layout's own: the layout shows it and passes it up mapped.
            const QPoint point = m_ensureVisiblePoint;
            // Given free before the call: saveMakeEnsureVisible ignores requests while one is
            // noted, and the call itself may raise a new one.
            m_ensureVisibleLayout = 0;
            layout->drawn->processMakeEnsureVisible(point, layevnr);
        }
    }
}

void FrameWidget::collectUpdateGeometry()
{
    // Reached through a queued connection from the root layout. Before the first showing the flag
    // alone remains and is served by a later refresh.
    m_geometryUpdatePending = true;
    refreshAfterChange();
}

// Shows the form by itself when no repaintContent has followed a g/1 in time, so a window is not
// frozen for good.
void FrameWidget::reactiveRepaint()
{
    if (updatesEnabled())
        return;
    // Before painting comes on again, or the layouts of the old form would be seen once more.
    putAllAside();
    setUpdatesEnabled(true);
    if (!rootElement())
        return;
    checkContentFits(viewport()->size(), false);
    showLayoutsShownLater();
}

void FrameWidget::showLayoutsShownLater()
{
    while (!m_shownLater.isEmpty()) {
        const QPointer<GLayout> layout = m_shownLater.takeFirst();
        // Skips a layout that has gone or whose number now belongs to another one, and one that
        // was shown or hidden on purpose meanwhile, such as by a hide command.
        if (layout && m_form.layouts.value(layout->layevnr()) == layout.data()
            && !layout->testAttribute(Qt::WA_WState_ExplicitShowHide))
            layout->setVisible(true);
    }
    takePendingFocus();
}

GLayout *FrameWidget::layoutElement(qint32 layevnr) const
{
    // Null for an unknown number as well as for a layout that is not drawn; callers need not tell
    // the two apart.
    const auto layout = m_layouts.constFind(layevnr);
    return layout == m_layouts.constEnd() ? nullptr : layout->drawn.get();
}

GLayout *FrameWidget::rootElement() const
{
    return m_hasRootLayout ? layoutElement(m_rootLayout) : nullptr;
}

void FrameWidget::reportSizeModes(GLayout &layout, qint32 layevnr, qint32 namedParent)
{
    QString sizeMessage;
    // The check corrects the size modes inside the layout and returns the number of the text that
    // fits, 0 if there is nothing to say. Callers copy the corrected modes back into their own
    // bytes.
    const int sizeComplaint = layout.checkSizeModes(&sizeMessage);
    if (sizeComplaint == GLayout::TextSizeModes) {
        sizeMessage += QStringLiteral(". glayout.layevnr = %1, wwin.evnr = %2, glayout.gpos.parlayevnr = %3. ")
                           .arg(layevnr)
                           .arg(layout.gpos()->parevnr)
                           .arg(namedParent)
            + longText(265)
            + QStringLiteral(" grox = %1 , groy = %2.")
                  .arg(krsGlobals::layoutGrowModeName(
                           layout.record().value<quint8>(LayoutRecord::Grox)),
                       krsGlobals::layoutGrowModeName(
                           layout.record().value<quint8>(LayoutRecord::Groy)));
    }
    if (sizeComplaint != 0)
        warn(sizeComplaint, sizeMessage);
}

void FrameWidget::checkLayoutRecord(QByteArray &bytes)
{
    fixCellSize(bytes);
    if (!m_context || bytes.size() < LayoutRecord::Groy + 1)
        return;
    // A layout made for this check alone, never placed. It finds the faulty size modes, and the
    // two mode bytes are copied back into the caller's record.
    GLayout probe(std::make_unique<ZWQglayout>(bytes.constData()), m_context, m_appId);
    reportSizeModes(probe, probe.layevnr(),
                    readAt<qint32>(bytes.constData(), LayoutRecord::Gpos + GposOffset::Parlayevnr));
    std::memcpy(bytes.data() + LayoutRecord::Grox, probe.record().getPackage() + LayoutRecord::Grox, 2);
}

// Draws a stored layout and links it with the form: shared context, focus managers, signals, and
// its place in the content frame or in its parent. Without a context the entry stays undrawn, and
// the other methods cope with that.
void FrameWidget::createLayoutElement(qint32 layevnr, Layout &layout, qint32 namedParent,
                                      QString &errMessage)
{
    if (!m_context)
        return;
    auto drawn = std::make_shared<GLayout>(std::make_unique<ZWQglayout>(layout.record.constData()),
                                           m_context, m_appId);
    const qint32 parent = layout.parent;
    const quint8 kind = quint8(layout.record.at(LayoutRecord::Typ));
    reportSizeModes(*drawn, layevnr, namedParent);
    // The record kept by the form carries the corrected size modes too.
    std::memcpy(layout.record.data() + LayoutRecord::Grox,
                drawn->record().getPackage() + LayoutRecord::Grox, 2);
    const int kindComplaint = drawn->applyLayoutPosition();
    if (kindComplaint != 0)
        warn(kindComplaint, QStringLiteral(" glayout.layevnr = %1, wwin.evnr = %2, glayout.gpos.parlayevnr = %3, glayout.typ = %4")
                                .arg(layevnr)
                                .arg(drawn->gpos()->parevnr)
                                .arg(namedParent)
                                .arg(kind));
    // Set before the layout is handed to the focus managers and its parent, as from here on it can
    // reach the form's shared state.
    drawn->setFormContext(&m_form);
    m_headerFocus->addLayout(layevnr, drawn.get());
    drawn->installFocusFilter(m_headerFocus);
    if (FrameFocusResponsibleInterface *inner = drawn->innerFocusResponsible()) {
        inner->installFocusFilter(m_elementFocus);
        // The root's inner part alone is entered directly in the element manager.
        if (layevnr == m_rootLayout)
            m_elementFocus->addLayout(layevnr, inner);
    }
    connect(drawn.get(), SIGNAL(sendEvent(bcallTyp)), this, SLOT(processFeldEvent(bcallTyp)));
    connect(drawn.get(), &GLayout::sendZwqObject, this,
            qOverload<ZWQobject *>(&FrameWidget::processFeldEvent));
    // What the inner layout finds wrong in the elements it is given, and the picture of a
    // search that wrapped, show in the window like the form's own.
    if (QWidget *inner = drawn->innerLayout() ? drawn->innerLayout()->layoutWidget() : nullptr) {
        connect(inner, SIGNAL(showIssue(InteractionModel)), this, SIGNAL(showIssue(InteractionModel)));
        connect(inner, SIGNAL(notifyShowOverlayPicture(QString, bool, uint)), this,
                SIGNAL(notifyShowOverlayPicture(QString, bool, uint)));
    }
    // A collapsed layout opens first; what it was asked to show is shown at the next refresh.
    connect(drawn.get(), &GLayout::saveMakeEnsureVisible, this,
            &FrameWidget::saveMakeEnsureVisible);
    m_form.layouts.insert(layevnr, drawn.get());
    if (layevnr == m_rootLayout) {
        if (isDialog())
            drawn->setFixed(true);
        drawn->setParentWidget(m_contentFrame);
        // Queued, so that the notices raised while records are processed are served afterwards,
        // from the event loop.
        connect(drawn.get(), &GLayout::notifyGeometryUpdated, this,
                &FrameWidget::collectUpdateGeometry,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        connect(drawn.get(), &GLayout::makeEnsureVisible, this,
                &FrameWidget::processMakeEnsureVisible);
        drawn->show();
        if (isVisible())
            m_shownLater.append(drawn.get());
    } else if (GLayout *parentElement = layoutElement(parent)) {
        // A layout placed in another is not shown at once; showLayoutsShownLater does it when the
        // batch is complete and fitted.
        m_shownLater.append(drawn.get());
        drawn->setParlayevnr(readAt<qint32>(layout.record.constData(),
                                            LayoutRecord::Gpos + GposOffset::Parlayevnr));
        // A refusal leaves the layout on the form's list without a place in the window, and the
        // message tells the server.
        if (!parentElement->addElement(drawn.get())) {
            errMessage = longText(261) + QLatin1Char(' ') + drawn->describe()
                + QStringLiteral(", glayout.layevnr = %1, wwin.evnr = %2").arg(parent).arg(m_windowId);
            drawn->setParentWidget(nullptr);
        } else {
            if (parentElement->kind() == TabHostKind || parentElement->kind() == TabBesideKind)
                parentElement->registerTabItem(layevnr);
            if (drawn->kind() == TabHostKind) {
                // A horizontal tab host's bar stands above its pages; the form's minimum
                // height keeps room for it.
                m_tabBarReserve += drawn->minimumSizeHint().height();
            }
        }
    }
    layout.drawn = drawn;
}

// Makes the object that is drawn, separate from the record passed in. Fields and sliders are
// copied as objects, which keeps what they hold beyond their bytes; other kinds are built anew
// from the bytes.
std::shared_ptr<GElement> FrameWidget::drawnCopy(const ZWQobject &record) const
{
    if (!m_context)
        return nullptr;
    std::unique_ptr<ZWQobject> copy;
    if (const auto *field = dynamic_cast<const GFeld *>(&record)) {
        copy = std::make_unique<GFeld>(*field);
    } else if (const auto *slider = dynamic_cast<const GRegler *>(&record)) {
        copy = std::make_unique<GRegler>(*slider);
    } else {
        RecordFactory factory(m_context, m_appId);
        int error = 0;
        copy.reset(factory.createPackage(record.getPackage(), &error));
    }
    auto *element = dynamic_cast<GElement *>(copy.get());
    if (!element)
        return nullptr;
    // The owner changes from the record pointer to the element pointer; released without the line
    // after it, the copy would have no owner.
    copy.release();
    return std::shared_ptr<GElement>(element);
}

// Adds an element to its layout, or changes the one already in the slot. True also covers having
// nothing to draw and a layout that declines the element; the caller learns of the latter through
// notAdded.
bool FrameWidget::drawElement(qint32 layevnr, std::shared_ptr<GElement> &slot,
                              std::shared_ptr<GElement> drawn, QString &errMessage, bool *notAdded)
{
    GLayout *layout = layoutElement(layevnr);
    if (!layout || !drawn)
        return true;
    if (slot)
        return updateExistingElement(layevnr, slot.get(), drawn.get(), errMessage);
    // The element carries the number of the layout found, so its events name the real layout even
    // if the record said 0.
    drawn->setParlayevnr(layevnr);
    // A line or path whose function byte is set is placed as the server sent it, unapplied.
    const quint8 type = drawn->recordType();
    const auto *record = dynamic_cast<const ZWQobject *>(drawn.get());
    if ((type != 22 && type != 26) || !record || record->value<quint8>(FunctionByte) == 0) {
        drawn->applyRecord();
        drawn->applyPosition();
    }
    if (!layout->addElement(drawn.get())) {
        errMessage = longText(261) + QLatin1Char(' ') + drawn->describe()
            + QStringLiteral(", glayout.layevnr = %1, wwin.evnr = %2").arg(layevnr).arg(m_windowId);
        if (notAdded)
            *notAdded = true;
        return true;
    }
    takeFirstElementSize(*layout, *drawn);
    // Filled after the layout has accepted the element. Until then a refusal leaves the slot
    // empty, and the element is freed on return.
    slot = drawn;
    if (auto *field = dynamic_cast<GFeld *>(drawn.get()))
        m_feldManager->addFeld(field);
    setNeedsRepaint(true);
    return true;
}

void FrameWidget::forgetUndrawn(Layout &layout, int sizeBefore)
{
    // Nothing was appended when an existing entry was reused, and then nothing is taken back.
    if (layout.elements.size() <= sizeBefore)
        return;
    layout.elements.removeLast();
    // With 4 entries before, the list held 5 and holds 4 again; passing 5 lowers the form's count
    // by the one removed.
    reindexElements(layout, sizeBefore + 1);
}

// Lays the root out in the space available and sizes the content frame to match. The result tells
// whether the root layout's size changed, not whether everything fits.
bool FrameWidget::checkContentFits(QSize available, bool force)
{
    GLayout *root = rootElement();
    if (!root)
        return false;
    // A side fixed by the window record keeps the frame's own measure instead of the window's.
    if (m_fixedWidth)
        available.setWidth(m_contentFrame->width());
    if (m_fixedHeight)
        available.setHeight(m_contentFrame->height());
    const bool lead = isDialog() || (hasFrame() && ContentWindowBase::frameWidth() > 0.0);
    const QSize old = root->pixelRect().size();
    root->reorderElements(available, lead ? 0x0101 : 0, force);
    const QSize now = root->pixelRect().size();
    const quint8 grox = root->record().value<quint8>(12);
    const quint8 groy = root->record().value<quint8>(13);
    if (!m_fixedWidth) {
        // In a dialog the frame follows a layout whose width mode is 2 or 3: offered 800 pixels, a
        // layout that takes 500 gives a frame of 500. The height below goes by the same rule.
        if ((grox == 2 || grox == 3) && isDialog())
            available.setWidth(now.width());
    } else if (now.width() > 0 && available.width() < now.width()) {
        qDebug() << "// irgendwas passt in der breite nicht. server bescheidsagen";
    }
    if (!m_fixedHeight) {
        if ((groy == 2 || groy == 3) && isDialog())
            available.setHeight(now.height());
    } else if (now.height() > 0 && available.height() < now.height()) {
        qDebug() << "// irgendwas passt in der höhe nicht. server bescheidsagen";
        quint8 type = 0;
        qint32 evsub = 0;
        qint32 parlayevnr = 0;
        if (m_context
            && root->findLastVisibleElement(0.0, m_context->pixelToMmY(available.height()), &type,
                                            &evsub, &parlayevnr))
            qDebug().noquote() << QStringLiteral(" letztes sichtbares element: cmd = %1 evsub = %2 parlayevnr = %3")
                                      .arg(type)
                                      .arg(evsub)
                                      .arg(parlayevnr);
    }
    // The scroll area shows its bars when this fixed size exceeds its viewport.
    m_contentFrame->setFixedSize(available);
    return old != now;
}

QSize FrameWidget::sizeHint() const
{
    GLayout *root = rootElement();
    // The viewport of a form not yet shown keeps an old size until its resize event arrives;
    // the size it will have follows from the form's own.
    if (!root)
        return maximumViewportSize();
    // With changes outstanding the root's hint would still describe the old content, so the form
    // is fitted first, although the method is const.
    if (needsRepaint())
        const_cast<FrameWidget *>(this)->checkContentFits(size(), true);
    return root->sizeHint();
}

QSize FrameWidget::minimumSizeHint() const
{
    QSize minimum = preferredSize();
    const QSize stored = storedSizeHint();
    if (!isUsable(stored))
        return minimum;
    // What the current window record wishes; a local frame's empty record wishes nothing.
    if (m_windowRecord.value<double>(WindowBlock + WwinWidth) == 0.0)
        minimum.setWidth(stored.width());
    if (m_windowRecord.value<double>(WindowBlock + WwinHeight) == 0.0)
        minimum.setHeight(stored.height() + m_tabBarReserve);
    return minimum;
}

// Adds the layout's margins, its header and 2 pixels on each axis. The four distances lie as
// doubles: +0 and +16 count for the width, +8 and +24 for the height. With distances of 0, 100 x
// 40 becomes 102 x 42 plus the header. Needs a context.
QSize FrameWidget::withElementDistances(QSize size, const GLayout &layout) const
{
    const ZWQobject &record = layout.record();
    const double horizontal =
        record.value<double>(LayoutRecord::Abst) + record.value<double>(LayoutRecord::Abst + 16);
    const double vertical =
        record.value<double>(LayoutRecord::Abst + 8) + record.value<double>(LayoutRecord::Abst + 24);
    size.rwidth() += m_context->mmToPixelX(horizontal) + 2;
    size.rheight() += m_context->mmToPixelY(vertical) + 2 + layout.headerHeight();
    return size;
}

// Until the form is fitted, the first element placed tells the window how large it should be
// at least; a window record that wishes no size of its own takes it.
void FrameWidget::takeFirstElementSize(const GLayout &parent, const GElement &element)
{
    if (m_firstElementSized || !m_context)
        return;
    const QSize size = element.pixelSize();
    if (!size.isValid())
        return;
    setStoredSizeHint(withElementDistances(size, parent));
    m_firstElementSized = true;
}

void FrameWidget::processDelayedReorder()
{
    const bool changed = checkContentFits(size(), false);
    const bool vertical = verticalScrollBar()->isVisible();
    const bool horizontal = horizontalScrollBar()->isVisible();
    setNeedsRepaint(false);
    // 3 stands for both scroll bars, 2 for the vertical, 1 for the horizontal one and 0 for none.
    const int state = vertical && horizontal ? 3 : vertical ? 2 : horizontal ? 1 : 0;
    const int previous = m_scrollBarState;
    m_scrollBarState = state;
    setVisibleScrollBars(state);
    // An ordinary window asks to be resized when its scroll bars come or go, a dialog already
    // shown when its content changed size.
    if ((state != previous && !isDialog()) || (wasShownOnce() && isDialog() && changed))
        emit resizeWindow(true);
}

void FrameWidget::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    if (!isDialog()) {
        const QSize size = event->size();
        // The frame follows the window at once, so no gap shows; the costlier arranging of the
        // elements waits for the timer.
        m_contentFrame->setFixedSize(m_fixedWidth ? m_contentFrame->width() : size.width(),
                                     m_fixedHeight ? m_contentFrame->height() : size.height());
    }
    m_delayedReorderTimer->start();
}

// Only a position saved before a clearing is put back: any other range change (a resize, a
// growing form) leaves the position the person scrolled to.
void FrameWidget::verticalScrollbarChanged(int min, int max)
{
    Q_UNUSED(min)
    Q_UNUSED(max)
    if (!m_verticalScrollSaved)
        return;
    // Put back once and then forgotten; the scroll bar itself limits the value to its new range.
    verticalScrollBar()->setValue(m_verticalScrollValue);
    m_verticalScrollSaved = false;
}

void FrameWidget::horizontalScrollbarChanged(int min, int max)
{
    Q_UNUSED(min)
    Q_UNUSED(max)
    if (!m_horizontalScrollSaved)
        return;
    horizontalScrollBar()->setValue(m_horizontalScrollValue);
    m_horizontalScrollSaved = false;
}

void FrameWidget::saveMakeEnsureVisible(const QPoint &pos, int layevnr)
{
    // The first request stands until refreshAfterChange has served it; later ones are dropped
    // meanwhile.
    if (m_ensureVisibleLayout != 0)
        return;
    m_ensureVisiblePoint = pos;
    m_ensureVisibleLayout = layevnr;
}

void FrameWidget::processMakeEnsureVisible(const QPoint &pos, int layevnr)
{
    Q_UNUSED(layevnr)
    ensureVisible(pos.x(), pos.y(), EnsureVisibleMargin, EnsureVisibleMargin);
    emit makeImportantWindow(m_windowId);
}

bool FrameWidget::showContent()
{
    // Fitted and with its focus chosen before it becomes visible, so the form does not rearrange
    // itself in front of the person.
    checkContentFits(size(), false);
    m_elementFocus->activateCurrentElement(1, true);
    ContentWindowBase::showContent();
    setVisible(true);
    return true;
}

void FrameWidget::setBlocked(bool blocked)
{
    ContentWindowBase::setBlocked(blocked);
    if (GLayout *root = rootElement())
        root->setBlocked(blocked);
}

void FrameWidget::setFocusSuspended(bool suspended)
{
    ContentWindowBase::setFocusSuspended(suspended);
    m_elementFocus->setSuspended(suspended);
    if (GLayout *root = rootElement())
        root->setFocusSuspended(suspended);
}

void FrameWidget::setVisible(bool visible)
{
    QScrollArea::setVisible(visible);
    // The root layout follows this widget, and only once it is visible can a waiting focus be
    // given.
    if (GLayout *root = rootElement())
        root->setVisible(visible);
    if (visible)
        takePendingFocus();
}

// The window is shown by its layout, not through this widget's own setVisible.
void FrameWidget::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    takePendingFocus();
}

// A window goes out of sight before it is put into another layout, and the toolkit then hands
// the keyboard elsewhere and forgets it at the re-parenting: the form that held it takes it
// back when it is shown again. One that did not hold it takes nothing.
void FrameWidget::hideEvent(QHideEvent *event)
{
    // A spontaneous hide comes from the window system, as on minimising, and leaves the focus to
    // it. A hide by the program makes the form note that it had the keyboard.
    if (!event->spontaneous()) {
        const QWidget *focused = window()->focusWidget();
        if (focused && isAncestorOf(focused)) {
            m_focusPending = true;
            // The person may have moved on from the element the server focused.
            m_focusElement.reset();
        }
    }
    QScrollArea::hideEvent(event);
}

void FrameWidget::takePendingFocus()
{
    if (!m_focusPending || !isVisible())
        return;
    GLayout *root = rootElement();
    // Showing this widget shows its root layout right after.
    if (root && !root->isVisible())
        return;
    // Given up before the focus is set, so the events that follow do not come back here. The
    // element the server chose comes first, then the current one, and without either the form
    // itself takes the keyboard.
    m_focusPending = false;
    const std::shared_ptr<GElement> element = m_focusElement.lock();
    if (element && element.get() != m_elementFocus->currentElement())
        m_elementFocus->setCurrentElement(element.get(), 1, true);
    else if (m_elementFocus->currentElement())
        m_elementFocus->activateCurrentElement(1, true);
    else
        setFocus(Qt::OtherFocusReason);
}

// Links layouts that scroll together once the batch of records is complete. Each waiting layout
// gets one attempt here; one whose partner lies in another window is handed to the caller through
// others.
void FrameWidget::connectScrollLayouts(QList<QObject *> *others)
{
    const QList<QPointer<GLayout>> pending = m_scrollCoupled;
    m_scrollCoupled.clear();
    for (const QPointer<GLayout> &layout : pending) {
        if (!layout)
            continue;
        const qint32 window = layout->partnerWindow();
        // A partner window of 0 means this one.
        if (window != 0 && quint32(window) != m_windowId) {
            if (others)
                others->append(layout.data());
            continue;
        }
        const qint32 number = layout->partnerLayevnr();
        // As elsewhere, a partner number of 0 stands for the main layout.
        GLayout *partner = layoutElement(number == 0 || number == m_mainLayout ? m_mainLayout : number);
        if (partner) {
            layout->coupleScrolling(partner);
            continue;
        }
        warn(277, QStringLiteral(" targetLayevnr  = %1, glayout.layevnr = %2, wwin.evnr = %3.")
                      .arg(number)
                      .arg(layout->layevnr())
                      .arg(m_windowId));
    }
}

// Links a layout that may belong to another window with its partner on this form; reorderContent
// passes in what other windows handed on.
void FrameWidget::connectScrollLayout(GLayout *layout)
{
    if (!layout)
        return;
    qint32 number = layout->partnerLayevnr();
    if (GLayout *partner = findLayout(&number) ? layoutElement(number) : nullptr) {
        layout->coupleScrolling(partner);
        return;
    }
    const bc_gpos *block = layout->gpos();
    warn(277, QStringLiteral(" targetLayevnr  = %1, glayout.layevnr = %2, glayout.gpos.parevsub = %3, glayout.gpos.parevnr = %4.")
                  .arg(layout->partnerLayevnr())
                  .arg(layout->layevnr())
                  .arg(block->parevsub)
                  .arg(block->parevnr));
}

void FrameWidget::reorderContent(QObject *object)
{
    if (auto *layout = qobject_cast<GLayout *>(object))
        connectScrollLayout(layout);
}

// The end of a batch of records: painting comes on again, waiting font reductions and scroll
// couplings are applied, and the form is fitted and shown. The order counts, since reductions
// change the sizes the fitting works with, and both need the batch's layouts in place.
void FrameWidget::repaintContent(QList<QObject *> *objects)
{
    if (!updatesEnabled()) {
        m_reactiveRepaintTimer->stop();
        putAllAside();
        setUpdatesEnabled(true);
    }
    applyPendingFontReductions();
    connectScrollLayouts(objects);
    // A form not yet shown keeps its mark for repainting, so sizeHint still fits it before
    // answering.
    if (!wasShownOnce())
        return;
    setNeedsRepaint(false);
    if (rootElement()) {
        checkContentFits(size(), true);
        showLayoutsShownLater();
    }
    ContentWindowBase::repaintContent(objects);
    emit resizeWindow(false);
}

void FrameWidget::layOutAgain()
{
    ++m_layoutRuns;
    updateGeometry();
    update();
}

// The elements already on the form take a new design as the new ones do.
void FrameWidget::applyDesignChange()
{
    if (GLayout *root = rootElement()) {
        root->updateDesign();
        checkContentFits(size(), true);
    }
}

void FrameWidget::applyFontChange()
{
    // The layouts take the new fonts first and are then fitted with force, because the space
    // available is the same and would not by itself call for a new arrangement.
    if (GLayout *root = rootElement()) {
        root->updateFonts();
        checkContentFits(size(), true);
    }
    updateFont();
    refreshAfterChange();
}

void FrameWidget::applySizeChange()
{
    if (GLayout *root = rootElement()) {
        root->updateFrameStyle();
        checkContentFits(size(), true);
    }
    updateSizes();
    refreshAfterChange();
}

void FrameWidget::applyColourChange()
{
    updatePalette();
    if (GLayout *root = rootElement())
        root->updateColors();
    refreshAfterChange();
}

void FrameWidget::processModelUpdate(GlobalContext::ContextModelType type,
                                     GlobalContext::ContextChangeType change,
                                     const QString &dataName)
{
    Q_UNUSED(change)
    Q_UNUSED(dataName)
    GLayout *root = rootElement();
    // Switched over as int because the translations notice has a number outside the enumeration. A
    // new client configuration brings both design and fonts with it.
    switch (int(type)) {
    case GlobalContext::ClientConfiguration:
        applyDesignChange();
        applyFontChange();
        break;
    case GlobalContext::Fonts:
        applyFontChange();
        break;
    case GlobalContext::Buttons:
        applyDesignChange();
        break;
    case GlobalContext::ElementDesign:
        applySizeChange();
        break;
    case GlobalContext::Colors:
        applyColourChange();
        break;
    case TranslationsModel:
        if (root)
            root->updateTranslations();
        break;
    default:
        break;
    }
    // Passed on even while the form is empty; what follows concerns a form with a root.
    emit modelChanged(type);
    if (!root)
        return;
    update();
    // These kinds can alter the size of elements. The window then gets a new least size; colours
    // and translations leave it as it was.
    const bool resized = type == GlobalContext::ClientConfiguration || type == GlobalContext::ElementDesign
        || type == GlobalContext::Fonts || type == GlobalContext::Buttons;
    const QSize minimum = root->minimumSizeHint();
    if (!resized || !minimum.isValid())
        return;
    setStoredSizeHint(withElementDistances(minimum, *root));
    emit sizeChanged();
}

// ---------------------------------------------------------------------------------------------
// Pictures and icons

void FrameWidget::processPictureRequest(qint32 layevnr, Element &element)
{
    Element *image = &element;
    const qint32 evsub = element.evsub;
    // A picture without a server name has nothing to fetch and keeps the image its record brought.
    if (image->serverName.isEmpty() || !m_context)
        return;
    QString folder;
    QString detail;
    if (m_context->path(folder, GlobalContext::FileFolder, detail) != GlobalContext::PathOk) {
        emit showIssue(InteractionModel(shortText(174),
                                        longText(174) + QLatin1Char(' ') + image->serverName
                                            + QStringLiteral(". ") + detail,
                                        krsGlobals::Error));
        // Without the folder there is no safe place to read from or download to.
        return;
    }
    QString reason;
    const QString local = FormPicture::localFile(folder, image->serverName, &reason);
    // The name was refused: it goes to the log with the reason, the picture stays empty, and no
    // download starts.
    if (local.isEmpty()) {
        if (Logger *logger = m_context->getLogger())
            logger->log(m_context->logPrefix(m_appId) + reason, krsGlobals::Warning);
        image->image = QImage();
        return;
    }
    image->image = FormPicture::read(local, &reason);
    // A name whose download failed is not asked for again until a late answer clears it, so a form
    // placed repeatedly does not keep waiting for it.
    if (m_failedPictures.contains(image->serverName))
        return;
    // A copy from before the client's start may be outdated and is fetched again, though it is
    // shown meanwhile; a younger one is used as it is.
    if (!QFileInfo::exists(local) || m_context->isOlderThanStart(local)) {
        ++m_picturesIssued;
        // Number and layout travel with the task, as the form can have changed by the time the
        // answer comes; picturesOf uses them to find the picture again.
        m_pictureWorker->addTransferTask(TransferTask(Download, local, image->serverName,
                                                      int(m_windowId), PictureSource, -1, evsub,
                                                      layevnr),
                                         true);
    }
}

// Finds the pictures a finished task was meant for, by layout, number and server name. The list is
// empty if the form has moved on, and may hold several, as a number can be placed more than once.
QList<FrameWidget::Element *> FrameWidget::picturesOf(const TransferTask &task)
{
    QList<Element *> images;
    const auto layout = m_layouts.find(task.option16);
    if (layout == m_layouts.end())
        return images;
    for (Element &element : layout->elements) {
        if (element.type == ImageElement && element.evsub == task.option20
            && element.serverName == task.serverPath)
            images.append(&element);
    }
    return images;
}

void FrameWidget::pictureRequestFinished(TransferTask task)
{
    // A late answer to a request given up as failed: counted and its picture cleared back then.
    if (!task.givenUp)
        ++m_picturesFinished;
    if (task.serverStatus == ServerStatusEnd && !task.givenUp)
        return;
    const QList<Element *> images = picturesOf(task);
    if (images.isEmpty())
        return;
    QString reason;
    const QImage picture = FormPicture::read(task.localPath, &reason);
    // The file arrived but cannot be shown. The server is told in an e/1 record of 528 bytes, 16
    // in front and 512 of text, and the log gets the same text.
    if (picture.isNull()) {
        const QString text = longText(176) + QLatin1Char(' ') + task.localPath
            + QStringLiteral(": ") + reason;
        bcallTyp error;
        error.setHeader(ErrorSize, 'e', 1);
        const qint32 one = 1;
        std::memcpy(error.bytes + 8, &one, sizeof one);
        error.bytes[12] = 6;
        krsGlobals::writeTextField(text, error.bytes + ErrorText, ErrorTextWidth);
        emit sendEvent(error);
        if (m_context && m_context->getLogger())
            m_context->getLogger()->log(text, krsGlobals::Error);
        return;
    }
    // The answer came after all, so the name may be requested again.
    if (task.givenUp)
        m_failedPictures.removeAll(task.serverPath);
    for (Element *image : images) {
        image->image = picture;
        showPicture(layoutElement(task.option16), image->drawn, picture);
    }
    // The form is fitted again when the last outstanding picture is settled, not after each one,
    // which would make it jump repeatedly.
    if (m_picturesFinished == m_picturesIssued) {
        m_geometryUpdatePending = true;
        refreshAfterChange();
    }
}

void FrameWidget::pictureRequestFailed(TransferTask task)
{
    ++m_picturesFinished;
    // The worker halts after a failure; told to resume, it goes on with the pictures still
    // waiting.
    m_pictureWorker->resumeAfterStop();
    const QList<Element *> images = picturesOf(task);
    if (images.isEmpty())
        return;
    for (Element *image : images) {
        image->image = QImage();
        showPicture(layoutElement(task.option16), image->drawn, QImage());
    }
    if (!m_failedPictures.contains(task.serverPath))
        m_failedPictures.append(task.serverPath);
    if (m_picturesFinished == m_picturesIssued) {
        m_geometryUpdatePending = true;
        refreshAfterChange();
    }
}

void FrameWidget::handleWorkerMessage(const QString &message, krsGlobals::MessageType type)
{
    if (m_context && m_context->getLogger())
        m_context->getLogger()->log(message, type);
}

// An icon has arrived: buttons are found through the icon list, while icon and status elements are
// looked for in all the layouts.
void FrameWidget::processIconUpdate(const QString &iconName)
{
    const QList<qint32> buttons = m_buttonIcons.values(iconName);
    for (const qint32 evsub : buttons) {
        for (auto button = m_buttons.lowerBound(ButtonKey(evsub, 0));
             button != m_buttons.end() && button.key().first == evsub; ++button) {
            auto *drawn = dynamic_cast<GKnopf *>(button->drawn.get());
            // The list is kept by button number, and not each button of that number shows this
            // icon.
            if (!drawn || !button->iconNames.contains(iconName) || !m_layouts.contains(button->layevnr))
                continue;
            drawn->loadIconImage();
            // A button may keep its symbol as an icon instead of an image; the form's copy is then
            // rendered at 32 pixels.
            button->image = drawn->image().isNull() ? drawn->imageIcon().pixmap(32).toImage()
                                                    : drawn->image();
            if (GLayout *layout = layoutElement(button->layevnr); layout && layout->innerLayout())
                layout->innerLayout()->updateElementRect(drawn->pixelRect());
        }
    }
    for (auto layout = m_layouts.begin(); layout != m_layouts.end(); ++layout) {
        bool changed = false;
        for (const Element &element : qAsConst(layout->elements)) {
            if (auto *icon = dynamic_cast<GIcon *>(element.drawn.get())) {
                if (icon->iconName() == iconName) {
                    icon->loadImage();
                    changed = true;
                }
            } else if (auto *status = dynamic_cast<GStfeld *>(element.drawn.get())) {
                if (status->usesIcon(iconName)) {
                    status->loadIconImage();
                    changed = true;
                }
            }
        }
        if (changed && layout->drawn)
            layout->drawn->update();
    }
    update();
}

// ---------------------------------------------------------------------------------------------
// Mouse

void FrameWidget::mousePressEvent(QMouseEvent *event)
{
    if (!isBlocked() && !isFocusSuspended())
        QScrollArea::mousePressEvent(event);
    // Left unaccepted whether handled or not, so the press also reaches the widget around the
    // form.
    event->ignore();
}

void FrameWidget::mouseReleaseEvent(QMouseEvent *event)
{
    QScrollArea::mouseReleaseEvent(event);
    GLayout *root = rootElement();
    // A release is reported only while an element of the form counts as active.
    if (!root || !root->isElementActive())
        return;
    GElement *hit = nullptr;
    // Other results of the hit test end here: the release is used up without an event for the
    // server.
    if (root->hitTest(event->x(), event->y(), &hit) != 1) {
        event->accept();
        return;
    }
    auto *release = new ZWQeevent; // handed on with sendZwqObject
    release->setMouseRelease(qint32(m_windowId), event);
    bceeventTyp &fields = release->fields();
    // The root layout knows which of its elements is the source and fills in number, type,
    // function and layout.
    root->eventSource(&fields.evsub, &fields.evtyp, &fields.evfkt, &fields.parlayevnr);
    logEvent(release->getPackage(), true, root->describe());
    if (m_context) {
        // The server works in millimetres, so the position in pixels is converted; without a
        // context the fields stay as setMouseRelease left them.
        fields.x1 = m_context->pixelToMmX(event->x());
        fields.y1 = m_context->pixelToMmY(event->y());
    }
    // Logged above with the root layout's description: handed on without a second line.
    handOn(release);
    event->accept();
}

void FrameWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_cursorUnset && event->buttons() == Qt::NoButton) {
        // Done once: a cursor shape left over on the window is given up at the first move without
        // a button, or on entering.
        m_cursorUnset = true;
        window()->unsetCursor();
    }
    if (!isBlocked() && !isFocusSuspended())
        QScrollArea::mouseMoveEvent(event);
    event->ignore();
}

void FrameWidget::enterEvent(QEvent *event)
{
    if (!m_cursorUnset) {
        m_cursorUnset = true;
        window()->unsetCursor();
    }
    QScrollArea::enterEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Outgoing events

void FrameWidget::logEvent(const char *record, bool logText, const QString &id) const
{
    // Checked before the line is put together, as this runs for every event sent and the work
    // would be wasted with debug logging off.
    if (!m_context || !m_context->getLogger() || !m_context->getLogger()->wants(krsGlobals::Debug))
        return;
    QString line = m_context->logPrefix(m_appId)
        + QStringLiteral("gelement send eevent: evnr = %1, evsub = %2")
              .arg(readAt<qint32>(record, EventRecord::Window))
              .arg(readAt<qint32>(record, EventRecord::Element));
    switch (quint8(record[EventRecord::MouseState])) {
    case 1:
        line += QStringLiteral(" mstat = Press");
        break;
    case 5:
        line += QStringLiteral(" mstat = Release More");
        break;
    case 0:
        line += QStringLiteral(" mstat = Release");
        break;
    default:
        break;
    }
    if (!id.isEmpty())
        line += QStringLiteral(" (") + id + QStringLiteral(") ");
    line += QStringLiteral(", parlayevnr = %1, evtyp = %2, evfkt = %3")
                .arg(readAt<qint32>(record, EventRecord::Layout))
                .arg(quint8(record[EventRecord::Source]))
                .arg(quint8(record[EventRecord::Kind]));
    // An event carries its text in the encoding its header names, as the server reads it.
    const char *field = record + EventRecord::Text;
    const QString text = bchcmd::fromBytes(record).cms == 1
        ? krsGlobals::readTextFieldUtf8(field, EventRecord::TextSize)
        : krsGlobals::readTextField(field, EventRecord::TextSize);
    // Callers switch this off for texts that do not belong in a log, such as a password field's.
    if (logText && !text.isEmpty())
        line += QStringLiteral(", text = '") + text + QLatin1Char('\'');
    m_context->getLogger()->log(line, krsGlobals::Debug);
}

void FrameWidget::processFeldEvent(ZWQobject *event)
{
    if (event)
        logEvent(event->getPackage(), true, QString());
    handOn(event);
}

void FrameWidget::handOn(ZWQobject *event)
{
    // The receiver owns the event; without one nobody else would release it.
    if (isSignalConnected(QMetaMethod::fromSignal(&FrameWidget::sendZwqObject)))
        emit sendZwqObject(event);
    else
        delete event;
}

void FrameWidget::processFeldEvent(const bcallTyp &event, bool logText, const QString &idString)
{
    // Records with another command number have a different layout, so the event offsets used for
    // the log line do not apply to them; they are sent on without a line.
    if (event.header().cmd == 2)
        logEvent(event.bytes, logText, idString);
    emit sendEvent(event);
}

// Builds a field event directly from its parts, without a drawn field. The record is filled by
// offset and then copied into the transport buffer that the signal carries by value.
void FrameWidget::sendFieldEvent(qint32 evsub, FieldEventKind kind, const QString &text)
{
    ZWQbceevent event;
    event.setValue<quint32>(EventRecord::Window, m_windowId);
    event.setValue<qint32>(EventRecord::Element, evsub);
    event.setValue<quint8>(EventRecord::Source, FieldSource);
    event.setValue<quint8>(EventRecord::Kind, quint8(kind));
    krsGlobals::writeTextField(text, event.getPackage() + EventRecord::Text, EventRecord::TextSize);
    bcallTyp buffer;
    std::memcpy(buffer.bytes, event.getPackage(), size_t(event.recordSize()));
    emit sendEvent(buffer);
}

void FrameWidget::sendButtonEvent(qint32 evsub)
{
    ZWQbceevent event;
    event.setValue<quint32>(EventRecord::Window, m_windowId);
    event.setValue<qint32>(EventRecord::Element, evsub);
    // The source byte is what tells the server a button from a field; the rest of the record keeps
    // its initial values.
    event.setValue<quint8>(EventRecord::Source, ButtonSource);
    bcallTyp buffer;
    std::memcpy(buffer.bytes, event.getPackage(), size_t(event.recordSize()));
    emit sendEvent(buffer);
}

// ---------------------------------------------------------------------------------------------
// Questions

const FrameWidget::Element *FrameWidget::findField(qint32 evsub, qint32 layevnr) const
{
    // Layout 0 stands here for the layout addressed last, not for the main layout as in the
    // records.
    const auto layout = m_layouts.constFind(layevnr == 0 ? m_lastLayout : layevnr);
    return layout == m_layouts.constEnd() ? nullptr : findElement(*layout, FieldElement, evsub);
}

bool FrameWidget::hasField(qint32 evsub, qint32 layevnr) const
{
    return findField(evsub, layevnr) != nullptr;
}

QString FrameWidget::fieldText(qint32 evsub, qint32 layevnr) const
{
    const Element *field = findField(evsub, layevnr);
    return field ? field->content : QString();
}

bool FrameWidget::isFieldHidden(qint32 evsub, qint32 layevnr) const
{
    const Element *field = findField(evsub, layevnr);
    // The record can be empty while a field is being placed, hence the check of its size.
    return field && field->record.size() > GFeld::HiddenByte
        && field->record.at(GFeld::HiddenByte) == 1;
}

bool FrameWidget::isFieldChanged(qint32 evsub, qint32 layevnr) const
{
    const Element *field = findField(evsub, layevnr);
    return field && field->changed;
}

QString FrameWidget::fieldCaption(qint32 evsub, qint32 layevnr) const
{
    const Element *field = findField(evsub, layevnr);
    return field ? field->caption : QString();
}

bool FrameWidget::hasButton(qint32 evsub) const
{
    return stateButton(evsub) != nullptr;
}

int FrameWidget::buttonState(qint32 evsub) const
{
    const Button *button = stateButton(evsub);
    // -1 tells a missing button from one in state 0.
    return button ? int(button->state) : -1;
}

QString FrameWidget::buttonCaption(qint32 evsub) const
{
    const Button *button = stateButton(evsub);
    return button ? button->caption : QString();
}

QImage FrameWidget::buttonImage(qint32 evsub) const
{
    const Button *button = stateButton(evsub);
    return button ? button->image : QImage();
}

bool FrameWidget::isLayoutHidden(qint32 layevnr) const
{
    // Reports the layout's own mark, set and cleared by the layout commands; a layout inside a
    // hidden one is not reported as hidden.
    const auto layout = m_layouts.constFind(layevnr);
    return layout != m_layouts.constEnd() && layout->hidden;
}

bool FrameWidget::hasElement(qint32 layevnr, quint8 type, qint32 evsub) const
{
    const auto layout = m_layouts.constFind(layevnr);
    return layout != m_layouts.constEnd() && findElement(*layout, type, evsub);
}

QImage FrameWidget::picture(qint32 layevnr, qint32 evsub) const
{
    const auto layout = m_layouts.constFind(layevnr);
    // Of several pictures with one number the first placed answers; a null image stands for an
    // unknown picture as well as for one not loaded yet.
    const Element *image = layout == m_layouts.constEnd() ? nullptr : findElement(*layout, ImageElement, evsub);
    return image ? image->image : QImage();
}
