/*
 * Shows a page or a document sent by the server in one window. Records enter through
 * processIncomingData, which picks a handler by group letter and number: f/6 and f/16 prepare
 * window, name and buffer, and s/8 chunks collect in m_document until the last one calls
 * showDocument. A page load and a finished document both go through ensureSurface, which creates
 * the engine's view on first need and remembers a failure. The zoom lives in m_zoom, so it can
 * change before that view exists. An event filter gives the engine's widgets the same wheel,
 * blocking and cursor rules as this widget's own handlers.
 */
#include "view/viewers/webviewwidget.h"

#include "engine/dynamiczwstyle.h"
#include "model/krscon.h"
#include "records/bcallput.h"
#include "records/eventrecord.h"
#include "records/filerecords.h"
#include "records/zwqobject.h"
#include "service/logger.h"
#include "utilitys/krsglobals.h"
#include "view/elements/gelement.h"
#include "view/viewers/webmodule.h"
#include "view/windows/customheaderbarinterface.h"

#include <QLabel>
#include <QTextCodec>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

// bcfwebv (f/6)
constexpr int ContentKind = 8;
// Only the value 1 counts as a request to load the address in Url.
constexpr int LoadUrl = 9;
// A float; 0 leaves the present zoom unchanged.
constexpr int ZoomFactor = 12;
// Read as a signed number, so reserve() raises a negative length to 0.
constexpr int ExpectedLength = 16;
constexpr int Url = 24;
constexpr int UrlWidth = 1024;
constexpr int ShowPathWidth = 256;
// bcsdata (s/8)
constexpr int DataType = 18;
// A set of bits, not a number: a document that fits into one chunk carries first and last
// together, 0x01 | 0x04 = 0x05.
constexpr int WebDataFunction = 19;
// Where the payload starts. The bytes before it count in lenc, so a chunk with lenc 1020 announces
// 1000 bytes of document.
constexpr int WebDataBytes = 20;
// The one data type accepted in s/8 records; others are refused before their payload is looked at.
constexpr quint8 DocumentChunk = 1;
constexpr quint8 WebFirstChunk = 0x01;
constexpr quint8 WebLastChunk = 0x04;
// bcgfeld (g/11): the field belongs to the window header.
constexpr int FieldFlags = 15;
// bceevent (e/2) of a zoom change
constexpr quint8 WebViewSource = 10;
constexpr quint8 ZoomKind = 11;
// The new factor is written here as a double, whereas the f/6 record brings it as a float.
constexpr int EventZoom = 56;
// The server names the document's length; more than this is not reserved ahead.
constexpr int LargestReservation = 16 * 1024 * 1024;

// Decodes only to read the converter's state; the text itself is thrown away. invalidChars counts
// broken sequences, and remainingChars is not 0 when the bytes stop inside a character, as with a
// lone 0xC3 at the end. An empty document passes as valid.
bool isUtf8(const QByteArray &bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

} // namespace

// The engine is not started here: applyZoom only stores the factor, and ensureSurface hands it on
// later. Record and context may both be null; without a context the zoom starts at 1.0 and no
// model or icon updates arrive.
WebViewWidget::WebViewWidget(uint windowNumber, int appId, ZWQobject *record, GlobalContext *context,
                             QWidget *parent, bool flag)
    : QWidget(parent), ContentWindowBase(windowNumber, appId, context, flag ? 1 : 0), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("WebView ") + QString::number(windowNumber));
    m_layout->setContentsMargins(0, 0, 0, 0);
    setAutoFillBackground(true);
    setAcceptDrops(true);
    setMouseTracking(true);
    if (record) {
        // Given a length, QByteArray makes its own copy, so m_record stays valid after the package
        // is gone.
        m_record = QByteArray(record->getPackage(), record->recordSize());
        // A record of another kind, or one too short for its window block, gives -1 and leaves the
        // window part unset.
        if (blockOffset() > 0)
            takeWindowPart(m_record.constData() + blockOffset());
    }
    if (context && context->getStyle())
        setStyle(context->getStyle());
    updatePalette();
    update();
    updateFont();
    const double configured = context ? context->krsCon().fontScaleFactor() : 1.0;
    // A configured factor of 0 or less would make the page invisible, so 1.0 takes its place.
    applyZoom(configured > 0.0 ? configured : 1.0);
    if (context) {
        connect(context, &GlobalContext::notifyModelReceived, this, &WebViewWidget::processModelUpdate,
                Qt::UniqueConnection);
        connect(context, &GlobalContext::notifyIconReceived, this, &WebViewWidget::processIconUpdate);
    }
}

// The engine's view goes before the widget's children: its page and profile are the module's.
WebViewWidget::~WebViewWidget() = default;

// Finds the window block inside m_record from the group letter at byte 4 and the number at byte 5.
// A block is reported only if all its WwinSize bytes are there, so callers may read any field in
// it without a further length check; they must test for -1 first.
int WebViewWidget::blockOffset() const
{
    if (m_record.size() < 8)
        return -1;
    const char group = m_record.at(4);
    const quint8 number = quint8(m_record.at(5));
    if (group == 'f' && number == 6 && m_record.size() >= WebViewBlock + WwinSize)
        return WebViewBlock;
    if (group == 'f' && number == 16 && m_record.size() >= FileShowBlock + WwinSize)
        return FileShowBlock;
    return -1;
}

bool WebViewWidget::isFixedSize(Qt::Orientation orientation) const
{
    const int block = blockOffset();
    if (block < 0)
        return false;
    // Taken as unsigned before the bits are tested: 0x10 fixes the height and 0x08 the width, so
    // 0x18 fixes both.
    const quint8 flags = quint8(m_record.at(block + WwinPlacementFlags));
    return flags & (orientation == Qt::Vertical ? 0x10 : 0x08);
}

// Takes the larger value for each direction separately: a preferred 200 x 100 and a stored 150 x
// 300 give 200 x 300. An invalid or 0 x 0 stored size is left out.
QSize WebViewWidget::minimumSizeHint() const
{
    QSize hint = preferredSize();
    const QSize stored = storedSizeHint();
    if (stored.isValid() && !stored.isNull())
        hint = hint.expandedTo(stored);
    return hint;
}

// Answers with the present size, so a caller that fits a window to this hint keeps the content as
// large as it is.
QSize WebViewWidget::sizeHint() const
{
    return size();
}

// Without a context or logger the message is dropped, so callers need no check of their own.
void WebViewWidget::log(const QString &text, krsGlobals::MessageType type) const
{
    if (GlobalContext *ctx = context(); ctx && ctx->getLogger())
        ctx->getLogger()->log(text, type);
}

void WebViewWidget::takeWindowPart(const char *wwin)
{
    ContentWindowBase::setWindowRecord(wwin);
}

void WebViewWidget::takeHeader(const char *wwin)
{
    // The header's buttons reach the server through the window that holds header and content.
    if (CustomHeaderBarInterface *bar = header())
        bar->setWindowRecord(wwin, wwin + WwinButtons);
}

// Keeps the full announced length but reserves at most LargestReservation: 40 MB announced
// reserves 16 MB, and append grows the rest as the bytes really arrive. The announcement is thus a
// hint only; processChunk enforces the actual limit.
void WebViewWidget::reserve(const ZWQobject &record)
{
    m_expectedLength = std::max(0, record.value<qint32>(ExpectedLength));
    m_document.reserve(std::min(m_expectedLength, LargestReservation));
}

// Returns true when the record was handled; a false result may come with a text in errMessage. The
// context can be missing, and the texts it would supply are then left empty.
bool WebViewWidget::processIncomingData(ZWQobject *package, QString &errMessage)
{
    GlobalContext *ctx = context();
    if (!package) {
        errMessage = ctx ? ctx->msgGroupNotProcessed(QStringLiteral("Webview"), widgetId()) : QString();
        return false;
    }
    const char group = package->cmgr();
    const quint8 number = package->cmd();
    if (group == 'g' && number == 3) {
        // A missing header and a button the header does not know end in the same error.
        if (header() && header()->processButtonState(package->getPackage()))
            return true;
        errMessage = ctx ? ctx->msgUnknownElement(QStringLiteral("Webview"), widgetId(), QStringLiteral("headerButton"),
                                                  package->value<qint32>(20), QString())
                         : QString();
        return false;
    }
    if (group == 'g' && number == 11) {
        // Only fields marked as belonging to the header are taken; this content has no fields of
        // its own.
        if (package->value<quint8>(FieldFlags) & 0x01) {
            if (header())
                return header()->processHeaderElement(package, errMessage);
            // The package need not be a GElement; when it is not, the message goes out without a
            // description.
            const auto *element = dynamic_cast<const GElement *>(package);
            errMessage = (ctx ? ctx->trl(283) : QString()) + QStringLiteral(" wwin.wwin.evnr = ")
                         + QString::number(widgetId()) + QLatin1Char(' ') + (element ? element->describe() : QString());
            return false;
        }
        errMessage = ctx ? ctx->msgGroupNotProcessed(QStringLiteral("WebView"), widgetId()) : QString();
        return false;
    }
    if (group == 'f' && number == 6)
        return processWebViewRecord(*package, errMessage);
    if (group == 'f' && number == 16)
        return processFileShowRecord(*package, errMessage);
    if (group == 's' && number == 8)
        return package->value<quint8>(DataType) == DocumentChunk && processChunk(*package);
    if (group == 'b' && number == 5) {
        // processWindowSize answers through its out parameters; starting at false, a call that
        // leaves taken untouched counts as not handled.
        bool taken = false;
        processWindowSize(*package, &taken, &errMessage);
        return taken;
    }
    errMessage = ctx ? ctx->msgGroupNotProcessed(QStringLiteral("Webview"), widgetId()) : QString();
    return false;
}

// Replaces m_record first, whatever the function, so pointers that windowRecord() gave out earlier
// must not be used afterwards. wwin points into the new copy and stays good only while m_record is
// not changed.
bool WebViewWidget::processWebViewRecord(const ZWQobject &record, QString &errMessage)
{
    m_record = QByteArray(record.getPackage(), record.recordSize());
    const char *wwin = m_record.constData() + WebViewBlock;
    const quint8 function = quint8(wwin[WwinFunction]);
    const float zoom = record.value<float>(ZoomFactor);
    switch (function) {
    case 1:
    case 5: {
        // Function 1 takes over the window part; function 5 keeps the earlier one and instead
        // shows the window and brings it forward at the end.
        if (function == 1)
            takeWindowPart(wwin);
        takeHeader(wwin);
        if (zoom != 0.0f)
            applyZoom(zoom);
        reserve(record);
        const quint8 kind = record.value<quint8>(ContentKind);
        const bool load = record.value<quint8>(LoadUrl) == 1;
        if (kind == 1)
            m_mimeType = QStringLiteral("text/html");
        else if (kind == 2)
            m_mimeType = QStringLiteral("application/pdf");
        else if (kind == 3)
            m_mimeType = QStringLiteral("text/plain");
        else if (!load)
            m_mimeType.clear();
        // Only the last part of the path counts, without query or fragment:
        // /docs/report.pdf?page=2 gives report.pdf, and a path ending in a slash gives an empty
        // name.
        const QString url = krsGlobals::readTextFieldUtf8(record.getPackage() + Url, UrlWidth).trimmed();
        // A document the server sends is named by the last part of the address it gives.
        m_documentName = QUrl(url, QUrl::TolerantMode).path().section(QLatin1Char('/'), -1);
        // An address is loaded only for HTML. Otherwise the record just prepares the type, name
        // and buffer that following chunks use.
        if (load && kind == 1 && !url.isEmpty()) {
            GlobalContext *ctx = context();
            log((ctx ? ctx->getAppName(appId()) : QString()) + QStringLiteral(" [") + QString::number(appId())
                    + QStringLiteral("]: WebView[") + QString::number(widgetId()) + QStringLiteral("]: Lade URL:")
                    + url,
                krsGlobals::Information);
            // Set before the engine is asked for, so announcedUrl() names the page even where the
            // engine cannot run.
            m_url = url;
            if (ensureSurface())
                m_surface->load(QUrl(url, QUrl::TolerantMode));
        }
        if (function == 5) {
            emit showWindow();
            emit makeImportantWindow(widgetId());
        }
        return true;
    }
    case 2:
    case 7:
        // Both functions close the window; 7 also passes true for removeReferance.
        emit notifyToCloseWindow(widgetId(), function == 7);
        return true;
    case 4:
        emit hideWindow();
        return true;
    case 6:
    case 8:
        // Changes the window part and the zoom alone: header, type, name and buffer stay as they
        // are.
        takeWindowPart(wwin);
        if (zoom != 0.0f)
            applyZoom(zoom);
        return true;
    default:
        break;
    }
    errMessage = context() ? context()->msgFunctionNotImplemented(QStringLiteral("Webview"), widgetId(),
                                                                  QStringLiteral("fwebv.wwin.fkt = ")
                                                                      + QString::number(function))
                           : QStringLiteral("fwebv.wwin.fkt = ") + QString::number(function);
    return false;
}

// Works on the package directly instead of copying it to m_record, so wwin ends with this call.
// The record sets neither zoom nor type: unless an f/6 record has named a type, showDocument falls
// back to plain text.
bool WebViewWidget::processFileShowRecord(const ZWQobject &record, QString &errMessage)
{
    const char *wwin = record.getPackage() + FileShowBlock;
    const quint8 function = record.value<quint8>(ShowRecord::Function);
    switch (function) {
    case 1:
    case 5:
        if (function == 1)
            takeWindowPart(wwin);
        takeHeader(wwin);
        reserve(record);
        m_documentName = krsGlobals::readTextFieldUtf8(record.getPackage() + ShowRecord::ServerPath, ShowPathWidth)
                             .trimmed()
                             .section(QLatin1Char('/'), -1);
        emit showWindow();
        return false;
    case 2:
    case 7:
        emit notifyToCloseWindow(widgetId(), function == 7);
        return true;
    case 4:
        emit hideWindow();
        return true;
    case 6:
    case 8:
        takeWindowPart(wwin);
        return false;
    default:
        break;
    }
    errMessage = context() ? context()->msgFunctionNotImplemented(QStringLiteral("Webview"), widgetId(),
                                                                  QStringLiteral("fshow.wwin.fkt = ")
                                                                      + QString::number(function))
                           : QStringLiteral("fshow.wwin.fkt = ") + QString::number(function);
    return false;
}

// Collects one document over many calls. A first chunk discards what was collected before, even if
// that never got its last chunk; a last chunk shows the whole.
bool WebViewWidget::processChunk(const ZWQobject &record)
{
    const quint8 function = record.value<quint8>(WebDataFunction);
    if (function & WebFirstChunk) {
        m_document.clear();
        m_documentDropped = false;
    }
    // Further chunks of a dropped document count as handled, so the warning appears once and the
    // last chunk does not show a partial document.
    if (m_documentDropped)
        return true;
    // The chunk holds what arrived after its header: bytes past lenc were never received.
    const int available = record.recordSize() - WebDataBytes;
    // With lenc 1020 but only 520 bytes in the record, 1000 are announced, 500 are available and
    // 500 are taken. The inner max keeps the upper bound from falling below 0, which clamp does
    // not allow.
    const int length = std::clamp(int(record.lenc()) - WebDataBytes, 0, std::max(0, available));
    // The length is subtracted from the limit rather than added to the size, so the sum cannot
    // overflow an int.
    if (m_document.size() > DocumentLimit - length) {
        m_document.clear();
        // clear() may keep reserved memory; squeeze() gives it back.
        m_document.squeeze();
        m_documentDropped = true;
        const QString text = QStringLiteral("WebView[") + QString::number(widgetId())
            + QStringLiteral("]: Das Dokument ist größer als ") + QString::number(DocumentLimit / (1024 * 1024))
            + QStringLiteral(" MB und wird nicht angezeigt.");
        log(text, krsGlobals::Warning);
        emit showIssue(InteractionModel(QStringLiteral("WebView"), text, krsGlobals::Warning));
        return true;
    }
    m_document.append(record.getPackage() + WebDataBytes, length);
    if (function & WebLastChunk)
        showDocument();
    return true;
}

// Forgets the address first, so announcedUrl() is empty once a document has taken the page's
// place. The document is counted even if the engine cannot run.
void WebViewWidget::showDocument()
{
    m_url.clear();
    ++m_documentsShown;
    if (!ensureSurface())
        return;
    // A document of no named type is taken as plain text. The engine shows a text only in
    // UTF-8: one that is not valid UTF-8 came in the server code page.
    QString type = m_mimeType.isEmpty() ? QStringLiteral("text/plain") : m_mimeType;
    // PDF bytes must reach the engine untouched; the recoding below is for text only.
    if (!type.startsWith(QLatin1String("text/"))) {
        m_surface->setContent(m_document, type, m_documentName);
        return;
    }
    type += QStringLiteral(";charset=UTF-8");
    m_surface->setContent(isUtf8(m_document) ? m_document : krsGlobals::fromServerByteArray(m_document).toUtf8(),
                          type, m_documentName);
}

// Returns true when m_surface can be used. A failure is final for this window: m_engineError is
// remembered, so later content neither tries the engine again nor adds a second label.
bool WebViewWidget::ensureSurface()
{
    if (m_surface)
        return true;
    if (!m_engineError.isEmpty())
        return false;
    QString error;
    m_surface = WebModule::createSurface(this, this, error);
    if (!m_surface) {
        // The stored text must not be empty, since emptiness is what marks the engine as not yet
        // tried.
        m_engineError = error.isEmpty() ? QStringLiteral("Web-Engine nicht verfügbar") : error;
        log(QStringLiteral("WebView[") + QString::number(widgetId()) + QStringLiteral("]: ") + m_engineError,
            krsGlobals::Warning);
        m_message = new QLabel(m_engineError, this); // child
        m_message->setWordWrap(true);
        m_message->setAlignment(Qt::AlignCenter);
        m_layout->addWidget(m_message);
        return false;
    }
    QWidget *view = m_surface->widget();
    m_layout->addWidget(view);
    watch(view);
    // Brings the new view up to the zoom set while there was none.
    m_surface->setZoomFactor(m_zoom);
    return true;
}

// Covers the whole tree of widgets below the object. Installing the same filter again moves it to
// the front instead of adding a second one, so watching a widget twice does no harm.
void WebViewWidget::watch(QObject *object)
{
    object->installEventFilter(this);
    for (QObject *child : object->children()) {
        if (child->isWidgetType())
            watch(child);
    }
}

void WebViewWidget::webEngineMessage(const QString &text, bool warning)
{
    log(text, warning ? krsGlobals::Warning : krsGlobals::Information);
}

void WebViewWidget::applyZoom(double zoom)
{
    m_zoom = zoom;
    // The engine takes only the factors it can show and keeps its own otherwise.
    if (m_surface)
        m_surface->setZoomFactor(zoom);
}

bool WebViewWidget::zoomByWheel(QWheelEvent *event)
{
    // Ctrl must be the only modifier; Ctrl with Shift scrolls as usual.
    if (event->modifiers() != Qt::ControlModifier)
        return false;
    // A usual wheel step has an angle of 120, so it changes the zoom by 0.125: from 1.0 to 1.125,
    // or down to 0.875.
    applyZoom(m_zoom + event->angleDelta().y() / 960.0);
    bcallTyp record;
    record.setHeader(EventRecord::Size, 'e', 2);
    put<qint32>(record, EventRecord::Window, qint32(widgetId()));
    record.bytes[EventRecord::Source] = char(WebViewSource);
    record.bytes[EventRecord::Kind] = char(ZoomKind);
    put<double>(record, EventZoom, m_zoom);
    emit sendEvent(record);
    // Returning true also makes eventFilter hold the event back, so the engine does not act on the
    // same wheel step.
    event->accept();
    return true;
}

void WebViewWidget::wheelEvent(QWheelEvent *event)
{
    if (!zoomByWheel(event))
        QWidget::wheelEvent(event);
}

// Returns true if the event must go no further. Releases, wheel and key events are outside the
// list and pass even while the window is blocked.
bool WebViewWidget::ignoredWhileBlocked(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        break;
    default:
        return false;
    }
    // The first move without a pressed button clears the window's cursor, blocked or not.
    // m_cursorUnset keeps this to once per visit, until the pointer leaves.
    if (event->type() == QEvent::MouseMove && !m_cursorUnset
        && static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton) {
        m_cursorUnset = true;
        window()->unsetCursor();
    }
    if (!isBlocked())
        return false;
    // Left unaccepted, a mouse event can still be offered to the parent widget.
    event->ignore();
    return true;
}

// The engine's view and the widgets it makes for its pages get the window's zoom, blocking
// and cursor rules; everything else is the engine's.
bool WebViewWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The child may still be under construction at this moment, so nothing beyond its QObject part
    // is relied on. The event itself always passes on.
    if (event->type() == QEvent::ChildAdded) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            watch(child);
        return false;
    }
    if (event->type() == QEvent::Wheel)
        return zoomByWheel(static_cast<QWheelEvent *>(event));
    // Only leaving the engine's outermost view ends the visit; moving between widgets inside it
    // does not.
    if (event->type() == QEvent::Leave && watched == (m_surface ? m_surface->widget() : nullptr))
        m_cursorUnset = false;
    return ignoredWhileBlocked(event);
}

void WebViewWidget::mousePressEvent(QMouseEvent *event)
{
    if (!ignoredWhileBlocked(event))
        QWidget::mousePressEvent(event);
}

void WebViewWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!ignoredWhileBlocked(event))
        QWidget::mouseMoveEvent(event);
}

void WebViewWidget::leaveEvent(QEvent *event)
{
    // Lets the next move over the widget clear the cursor again.
    m_cursorUnset = false;
    QWidget::leaveEvent(event);
}

void WebViewWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (!ignoredWhileBlocked(event))
        QWidget::dragEnterEvent(event);
}

void WebViewWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (!ignoredWhileBlocked(event))
        QWidget::dragMoveEvent(event);
}

void WebViewWidget::dragLeaveEvent(QDragLeaveEvent *event)
{
    if (!ignoredWhileBlocked(event))
        QWidget::dragLeaveEvent(event);
}

void WebViewWidget::dropEvent(QDropEvent *event)
{
    if (!ignoredWhileBlocked(event))
        QWidget::dropEvent(event);
}

void WebViewWidget::processIconUpdate(const QString &iconName)
{
    Q_UNUSED(iconName)
}

// Every model type is passed on through modelChanged, including those that change nothing here.
void WebViewWidget::processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change,
                                       const QString &dataName)
{
    Q_UNUSED(change)
    Q_UNUSED(dataName)
    if (type == GlobalContext::ElementDesign)
        updateSizes();
    if (type == GlobalContext::Colors) {
        updatePalette();
        update();
    }
    emit modelChanged(type);
    update();
}
