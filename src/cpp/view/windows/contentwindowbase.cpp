#include "view/windows/contentwindowbase.h"

#include "model/colormodel.h"
#include "model/designmodel.h"
#include "records/eventrecord.h"
#include "records/shaperecords.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "view/windows/customheaderbarinterface.h"
#include "view/windows/focusmanager.h"

#include <QMetaObject>
#include <QPalette>
#include <QWidget>

#include <cmath>
#include <cstring>

namespace {

// b/5 window-size request and its r/6 reply.
constexpr int SizeRequestWindow = 8;
constexpr int SizeRequestLayout = 12;
constexpr int ReplySize = 96;
constexpr int ReplyWidth = 16;
constexpr int ReplyHeight = 24;
constexpr int ReplyFrameWidth = 32;
constexpr int ReplyHeaderHeight = 40;

// The kind of a close request (e/2).
constexpr quint8 CloseRequestKind = 10;

constexpr double DefaultLengthMm = 5.0;

template <typename T>
T readValue(const QByteArray &bytes, int offset)
{
    T value{};
    if (offset >= 0 && offset + int(sizeof(T)) <= bytes.size())
        std::memcpy(&value, bytes.constData() + offset, sizeof(T));
    return value;
}

template <typename T>
void writeValue(bcallTyp &buffer, int offset, T value)
{
    std::memcpy(buffer.bytes + offset, &value, sizeof(T));
}

} // namespace

ContentWindowBase::ContentWindowBase(uint windowNumber, int appId, GlobalContext *context,
                                     int kind)
    : m_appId(appId), m_windowNumber(windowNumber), m_windowKind(kind),
      m_wwin(WwinKeptSize, '\0'), m_context(context)
{
    const double length = DefaultLengthMm;
    std::memcpy(m_wwin.data() + WwinWidth, &length, sizeof length);
    std::memcpy(m_wwin.data() + WwinHeight, &length, sizeof length);
}

ContentWindowBase::~ContentWindowBase() = default;

QWidget *ContentWindowBase::contentWidget() const
{
    return const_cast<ContentWindowBase *>(this)->widget();
}

int ContentWindowBase::contentFontIndex(int kind)
{
    switch (kind) {
    case 1:
    case 5:
        return -1;
    case 2:
        return -7;
    case 4:
        return -15;
    default:
        return -12;
    }
}

int ContentWindowBase::titleFontIndex(int kind)
{
    switch (kind) {
    case 1:
    case 5:
        return -2;
    case 3:
        return -11;
    case 4:
        return -16;
    default:
        return -8;
    }
}

int ContentWindowBase::paletteKind(int kind)
{
    return kind;
}

double ContentWindowBase::frameWidth() const
{
    if (!m_hasFrame || !m_context || m_context->designModel().lenc() == 0)
        return 0.0;
    // Window kinds without a design entry of their own take the default window entry.
    const int kind = m_windowKind >= 1 && m_windowKind <= 5 ? m_windowKind : 0;
    ZWQbcgrahm frame;
    m_context->designModel().setFrameDesign(kind, frame);
    if (frame.value<quint8>(FrameRecord::Style) == 0)
        return 0.0;
    const double width = frame.value<double>(FrameRecord::LineWidth);
    return std::isfinite(width) && width > 0.0 ? width : 0.0;
}

QSize ContentWindowBase::minimumSizeHint() const
{
    if (isUsable(storedMinimumSizeHint()))
        return storedMinimumSizeHint();
    const QWidget *content = contentWidget();
    return content ? content->size() : QSize();
}

QSize ContentWindowBase::sizeHint() const
{
    if (isUsable(storedSizeHint()))
        return storedSizeHint();
    const QWidget *content = contentWidget();
    return content ? content->size() : QSize();
}

void ContentWindowBase::setHeaderBar(CustomHeaderBarInterface *header)
{
    m_header = header;
    if (!header)
        return;
    FocusManager *headerManager = header->focusManager();
    if (!headerManager)
        return;
    headerManager->setObjectName(QStringLiteral("headerManager window") + QString::number(m_windowNumber));
    if (m_focusManager) {
        headerManager->setChildManager(m_focusManager);
        m_focusManager->setObjectName(QStringLiteral("FocusManager window")
                                      + QString::number(m_windowNumber));
    } else {
        m_focusManager = headerManager;
    }
}

void ContentWindowBase::setWindowRecord(const char *wwin)
{
    if (!wwin)
        return;
    m_wwin = QByteArray(wwin, WwinKeptSize);
    m_sourceType = readValue<quint8>(m_wwin, WwinSourceType);
    m_windowKind = readValue<qint8>(m_wwin, WwinKind);
    const quint8 controlFlags = readValue<quint8>(m_wwin, WwinControlFlags);
    const quint8 frameFlags = readValue<quint8>(m_wwin, WwinFrameFlags);
    m_isDialog = readValue<quint8>(m_wwin, WwinDialogFlags) & 0x20;
    m_isClosable = controlFlags & 0x04;
    m_hasFrame = frameFlags & 0x02;
    m_hasFrameWhenEmbedded = frameFlags & 0x08;
    m_centredOnParent = readValue<quint8>(m_wwin, WwinPositionFlags) & 0x10;
    m_hasTabIcon = !(frameFlags & 0x10);
    const QString title = krsGlobals::readTextField(m_wwin.constData() + WwinTitle, 128);
    if (QWidget *content = contentWidget())
        content->setWindowTitle(title);
    if (m_header) {
        m_header->setEventSourceType(uchar(m_sourceType));
        m_header->setTitelTexts(title, QString());
        m_header->setWindowIcon(krsGlobals::readTextField(m_wwin.constData() + WwinIconName, 32));
    }
}

void ContentWindowBase::setContentAlignment(Qt::Alignment alignment)
{
    Q_UNUSED(alignment)
}

QString ContentWindowBase::headerTabName() const
{
    return m_header ? m_header->tabName(tabName()) : tabName();
}

bool ContentWindowBase::showContent()
{
    m_shownOnce = true;
    updateFont();
    if (QWidget *content = contentWidget())
        content->setVisible(true);
    if (isDialog()) {
        const bool taken = m_focusManager && m_focusManager->setFocus(FocusInterface::SearchRestore);
        if (!taken && m_header && m_header->focusManager())
            m_header->focusManager()->setFocus(FocusInterface::SearchRestore);
    }
    return true;
}

QSize ContentWindowBase::preferredSize() const
{
    double width = readValue<double>(m_wwin, WwinWidth);
    double height = readValue<double>(m_wwin, WwinHeight);
    if (width == 0.0)
        width = DefaultLengthMm;
    if (height == 0.0)
        height = DefaultLengthMm;
    if (!m_context)
        return QSize();
    return m_context->mmToPixelSize(width, height);
}

uchar ContentWindowBase::placementFlags() const
{
    return readValue<quint8>(m_wwin, WwinPlacementFlags);
}

void ContentWindowBase::setOrientation(Qt::Orientation orientation)
{
    Q_UNUSED(orientation)
}

void ContentWindowBase::setToolSize(const QSize &size)
{
    Q_UNUSED(size)
}

bcallTyp ContentWindowBase::closeRequest(uint windowNumber, uchar sourceType)
{
    bcallTyp event;
    event.setHeader(EventRecord::Size, 'e', 2);
    writeValue<quint32>(event, EventRecord::Window, windowNumber);
    writeValue<quint8>(event, EventRecord::Source, sourceType);
    writeValue<quint8>(event, EventRecord::TextMode, 3);
    writeValue<quint8>(event, EventRecord::Kind, CloseRequestKind);
    writeValue<quint8>(event, EventRecord::Button, 1);
    return event;
}

void ContentWindowBase::sendCloseRequest()
{
    emitSendEvent(closeRequest(m_windowNumber, uchar(m_sourceType)));
}

void ContentWindowBase::emitSendEvent(const bcallTyp &event)
{
    QMetaObject::invokeMethod(object(), "sendEvent", Qt::DirectConnection,
                              Q_ARG(bcallTyp, event));
}

void ContentWindowBase::setContentFocus()
{
    if (QWidget *content = contentWidget())
        content->setFocus(Qt::OtherFocusReason);
}

void ContentWindowBase::setLayoutId(int layoutId, krsGlobals::LayoutType layoutType)
{
    Q_UNUSED(layoutId)
    Q_UNUSED(layoutType)
}

void ContentWindowBase::repaintContent(QList<QObject *> *objects)
{
    Q_UNUSED(objects)
    if (QWidget *content = contentWidget())
        content->repaint();
    m_needsRepaint = false;
}

void ContentWindowBase::reorderContent(QObject *object)
{
    Q_UNUSED(object)
}

bool ContentWindowBase::focusInside(FocusInterface::SearchParameters params)
{
    if (m_header && m_header->focusManager() && m_header->focusManager()->setFocus(params))
        return true;
    return m_focusManager && m_focusManager->setFocus(params);
}

FocusManager *ContentWindowBase::focusManager() const
{
    if (m_header && m_header->focusManager())
        return m_header->focusManager();
    return m_focusManager;
}

QFont ContentWindowBase::windowFont() const
{
    return m_context ? m_context->font(titleFontIndex(m_windowKind), -1) : QFont();
}

void ContentWindowBase::setFocusSuspended(bool suspended)
{
    if (m_focusManager)
        m_focusManager->setSuspended(suspended);
    m_focusSuspended = suspended;
}

void ContentWindowBase::setContentCursor(Qt::CursorShape shape)
{
    Q_UNUSED(shape)
}

void ContentWindowBase::unsetContentCursor()
{
}

void ContentWindowBase::relayoutContent()
{
}

bcallTyp ContentWindowBase::processWindowSize(const ZWQobject &request, bool *ok,
                                              QString *errorText)
{
    bcallTyp reply;
    reply.setHeader(ReplySize, 'r', 6);
    const QByteArray bytes(request.getPackage(), request.recordSize());
    writeValue<quint32>(reply, SizeRequestWindow, readValue<quint32>(bytes, SizeRequestWindow));
    const quint8 layout = readValue<quint8>(bytes, SizeRequestLayout);
    writeValue<quint8>(reply, SizeRequestLayout, layout);
    const QSize size = sizeHint();
    double headerHeight = 0.0;
    if (m_context) {
        writeValue<double>(reply, ReplyWidth, m_context->pixelToMmX(size.width()));
        writeValue<double>(reply, ReplyHeight, m_context->pixelToMmY(size.height()));
        if (m_header)
            headerHeight = m_context->pixelToMmY(m_header->sizeHint().height());
    }
    writeValue<double>(reply, ReplyFrameWidth, frameWidth());
    writeValue<double>(reply, ReplyHeaderHeight, headerHeight);
    if (layout != 0) {
        if (ok)
            *ok = false;
        if (errorText) {
            const QString text = m_context ? m_context->trl(219) : QString();
            *errorText = text + QStringLiteral(" bwsize.laynr = ") + QString::number(layout)
                + QStringLiteral(", wwin.evnr = ") + QString::number(m_windowNumber);
        }
        return reply;
    }
    if (ok)
        *ok = true;
    emitSendEvent(reply);
    return reply;
}

void ContentWindowBase::updateFont()
{
    QWidget *content = contentWidget();
    if (m_context && content)
        content->setFont(m_context->font(contentFontIndex(m_windowKind), -1));
    if (m_header)
        m_header->setTitleFont(titleFontIndex(m_windowKind));
    relayoutContent();
}

void ContentWindowBase::updateSizes()
{
    if (m_header)
        m_header->recalculateElements();
    relayoutContent();
}

void ContentWindowBase::updatePalette()
{
    QWidget *content = contentWidget();
    if (content && m_context) {
        content->setAutoFillBackground(true);
        QPalette palette = content->palette();
        m_context->getColorModel().setPalette(paletteKind(m_windowKind), palette);
        content->setPalette(palette);
    }
    if (m_header)
        m_header->updateElementColors();
}
