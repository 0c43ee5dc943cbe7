#include "view/framewidget.h"

#include "records/zwqrecords.h"
#include "utilitys/krsglobals.h"
#include "view/customheaderbarinterface.h"
#include "view/gbild.h"
#include "view/gfeld.h"
#include "view/gknopf.h"

#include <QFrame>

#include <cstring>

namespace {

// Offsets of the records the form reads (header included).
constexpr int WindowBlock = 48;        // w/1: the window block bc_wwin
constexpr int WindowBlockSize = 3080;
constexpr int WindowNumber = 48;       // w/1: evnr of the window block
constexpr int FunctionByte = 8;
constexpr int LayoutNumber = 32;       // g/9
constexpr int LayoutParent = 56;       // g/9 position block parlayevnr
constexpr int FieldHeaderFlags = 15;   // g/11, bit 0: a field of the window header
constexpr int FieldHidden = 23;        // g/11
constexpr int FieldNumber = 216;       // g/11
constexpr int FieldParent = 224;       // g/11
constexpr int TextLayout = 16;         // g/12
constexpr int TextField = 20;          // g/12
constexpr int TextKeyField = 0;        // g/12 decoded texts: key, content
constexpr int TextContentField = 1;
constexpr int ButtonNumber = 48;       // g/2
constexpr int ButtonParent = 56;       // g/2
constexpr int StateValue = 8;          // g/3
constexpr int StateKind = 9;           // g/3
constexpr int StateButton = 20;        // g/3
constexpr int ImageNumber = 40;        // g/15
constexpr int ImageParent = 48;        // g/15
constexpr quint8 ChangeElement = 2;    // g/11 and g/2 function byte: replaces a shown element
constexpr quint8 FormButtonKind = 2;   // g/3 kind of a button of the form

// Offsets of the event record e/2.
constexpr int EventWindow = 8;
constexpr int EventSub = 12;
constexpr int EventSource = 16;
constexpr int EventKind = 18;
constexpr int EventText = 112;
constexpr int EventTextWidth = 256;

QByteArray recordBytes(const ZWQobject &record)
{
    return QByteArray(record.getPackage(), record.recordSize());
}

bool isGroup(const ZWQobject &record, char group, quint8 number)
{
    return record.cmgr() == group && record.cmd() == number;
}

} // namespace

FrameWidget::FrameWidget(uint windowId, int appId, GlobalContext *context, int flag,
                         QWidget *parent)
    : QScrollArea(parent), ContentWindowBase(windowId, appId, context, flag), m_windowId(windowId), m_appId(appId), m_context(context), m_flag(flag)
{
    setObjectName(QStringLiteral("FrameWidget %1").arg(windowId));
    m_windowRecord.setValue<quint32>(WindowNumber, windowId);
    m_contentFrame = new QFrame(this); // owned by the scroll area once set as its widget
    m_contentFrame->setFrameShape(QFrame::NoFrame);
    m_contentFrame->setFocusPolicy(Qt::NoFocus);
    setWidget(m_contentFrame);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::ClickFocus);
}

FrameWidget::~FrameWidget() = default;

void FrameWidget::setWindowRecord(const char *wwin)
{
    if (!wwin)
        return;
    std::memcpy(m_windowRecord.getPackage() + WindowBlock, wwin, WindowBlockSize);
    ContentWindowBase::setWindowRecord(wwin);
}

void FrameWidget::setWindowId(uint windowId)
{
    m_windowId = windowId;
    m_windowRecord.setValue<quint32>(WindowNumber, windowId);
}

bool FrameWidget::processIncomingData(ZWQobject *package, QString &errMessage)
{
    if (!package) {
        errMessage = QStringLiteral("wwin %1: no record").arg(m_windowId);
        return false;
    }
    const ZWQobject &record = *package;
    if (isGroup(record, 'w', 1)) {
        m_windowRecord = ZWQbcwwin(record.getPackage());
        const char *part = m_windowRecord.getPackage() + WindowBlock;
        ContentWindowBase::setWindowRecord(part);
        if (CustomHeaderBarInterface *bar = header())
            bar->setWindowRecord(part, part + ContentWindowBase::WwinButtons);
        return true;
    }
    if (record.cmgr() != 'g')
        return false;
    switch (record.cmd()) {
    case 2:
        return takeButton(record, errMessage);
    case 3:
        return takeButtonState(record, errMessage);
    case 9:
        return takeLayout(record, errMessage);
    case 11:
        return takeField(record, errMessage);
    case 12:
        return takeFieldText(record, errMessage);
    case 15:
        return takeImage(record, errMessage);
    default:
        // Other elements are laid out by the form subsystem; nothing here draws them.
        return false;
    }
}

bool FrameWidget::takeLayout(const ZWQobject &record, QString &errMessage)
{
    Q_UNUSED(errMessage)
    const qint32 layevnr = record.value<qint32>(LayoutNumber);
    Layout &layout = m_layouts[layevnr];
    if (!m_layoutOrder.contains(layevnr))
        m_layoutOrder.append(layevnr);
    layout.record = recordBytes(record);
    layout.parent = record.value<qint32>(LayoutParent);
    m_lastLayout = layevnr;
    return true;
}

bool FrameWidget::takeField(const ZWQobject &record, QString &errMessage)
{
    const qint32 evsub = record.value<qint32>(FieldNumber);
    if (record.value<quint8>(FieldHeaderFlags) & 0x01) {
        errMessage = QStringLiteral("wwin %1 has no header line: gfeld %2 not added")
                         .arg(m_windowId)
                         .arg(evsub);
        return false;
    }
    const qint32 layevnr = record.value<qint32>(FieldParent);
    auto layout = m_layouts.find(layevnr);
    if (layout == m_layouts.end()) {
        errMessage = noLayoutText(layevnr, "gfeld", evsub);
        return false;
    }
    const bool wasHidden = layout->fields.contains(evsub)
        && layout->fields.value(evsub).record.at(FieldHidden) == 1;
    Field &field = layout->fields[evsub];
    field.record = recordBytes(record);
    if (isGroup(record, 'g', 11)) {
        if (const auto *element = dynamic_cast<const GFeld *>(&record)) {
            field.caption = element->caption();
            field.toolTip = element->toolTip();
        }
    }
    const bool hidden = record.value<quint8>(FieldHidden) == 1;
    if (record.value<quint8>(FunctionByte) == ChangeElement && hidden != wasHidden)
        layOutAgain();
    m_lastLayout = layevnr;
    return true;
}

bool FrameWidget::takeFieldText(const ZWQobject &record, QString &errMessage)
{
    const auto *text = dynamic_cast<const ZWQbcgfeldtx *>(&record);
    if (!text)
        return false;
    qint32 layevnr = record.value<qint32>(TextLayout);
    if (layevnr == 0)
        layevnr = m_lastLayout;
    auto layout = m_layouts.find(layevnr);
    if (layout == m_layouts.end()) {
        errMessage = noLayoutText(layevnr, "gfeld", -1);
        return false;
    }
    const qint32 evsub = record.value<qint32>(TextField);
    auto field = layout->fields.find(evsub);
    if (field == layout->fields.end())
        return false;
    const quint8 function = record.value<quint8>(FunctionByte);
    // A record that only moves the focus carries no content.
    if (function != FocusAndSelect) {
        field->content = text->text(TextContentField);
        field->key = text->text(TextKeyField);
    }
    if (function & MarkChanged)
        field->changed = true;
    if (function & FocusAndSelect)
        m_focus = Focus{FieldElement, evsub, true};
    m_lastLayout = layevnr;
    return true;
}

bool FrameWidget::takeButton(const ZWQobject &record, QString &errMessage)
{
    const qint32 evsub = record.value<qint32>(ButtonNumber);
    const qint32 layevnr = record.value<qint32>(ButtonParent);
    if (!m_layouts.contains(layevnr)) {
        errMessage = noLayoutText(layevnr, "gknopf", evsub);
        return false;
    }
    Button &button = m_buttons[evsub];
    const quint8 state = button.record.isEmpty() ? quint8(Usable) : button.state;
    button = Button();
    button.record = recordBytes(record);
    button.layevnr = layevnr;
    button.state = state;
    if (const auto *element = dynamic_cast<const GKnopf *>(&record)) {
        button.caption = element->caption();
        button.toolTip = element->recordToolTip();
        button.image = element->image();
        button.fontIndex = element->fontIndex();
    }
    m_lastLayout = layevnr;
    return true;
}

bool FrameWidget::takeButtonState(const ZWQobject &record, QString &errMessage)
{
    const quint8 kind = record.value<quint8>(StateKind);
    const quint8 state = record.value<quint8>(StateValue);
    const qint32 evsub = record.value<qint32>(StateButton);
    // Header buttons: this form has no header bar.
    if (kind != FormButtonKind)
        return false;
    auto button = m_buttons.find(evsub);
    if (button == m_buttons.end()) {
        errMessage = QStringLiteral("wwin %1: unknown element gknopf %2 gknopfsta.typ = %3 "
                                    "gknopfsta.sta = %4")
                         .arg(m_windowId)
                         .arg(evsub)
                         .arg(kind)
                         .arg(state);
        return false;
    }
    if (state == TakeFocus) {
        m_focus = Focus{ButtonElement, evsub, false};
        return true;
    }
    const bool relayout = (button->state == Hidden || state == Hidden) && button->state != state;
    button->state = state;
    if (relayout)
        layOutAgain();
    else
        update();
    return true;
}

bool FrameWidget::takeImage(const ZWQobject &record, QString &errMessage)
{
    const qint32 evsub = record.value<qint32>(ImageNumber);
    const qint32 layevnr = record.value<qint32>(ImageParent);
    auto layout = m_layouts.find(layevnr);
    if (layout == m_layouts.end()) {
        errMessage = noLayoutText(layevnr, "gbild", evsub);
        return false;
    }
    Image &image = layout->images[evsub];
    image.record = recordBytes(record);
    if (const auto *element = dynamic_cast<const GBild *>(&record))
        image.image = element->image();
    m_lastLayout = layevnr;
    return true;
}

QString FrameWidget::noLayoutText(qint32 layevnr, const char *element, qint32 evsub) const
{
    return QStringLiteral("wwin %1: layout %2 not found for %3 %4")
        .arg(m_windowId)
        .arg(layevnr)
        .arg(QLatin1String(element))
        .arg(evsub);
}

void FrameWidget::layOutAgain()
{
    ++m_layoutRuns;
    updateGeometry();
    update();
}

bool FrameWidget::showContent()
{
    m_shownOnce = true;
    setVisible(true);
    return true;
}

void FrameWidget::repaintContent(QList<QObject *> *objects)
{
    Q_UNUSED(objects)
    update();
}

void FrameWidget::sendFieldEvent(qint32 evsub, FieldEventKind kind, const QString &text)
{
    ZWQbceevent event;
    event.setValue<quint32>(EventWindow, m_windowId);
    event.setValue<qint32>(EventSub, evsub);
    event.setValue<quint8>(EventSource, FieldSource);
    event.setValue<quint8>(EventKind, quint8(kind));
    krsGlobals::writeTextField(text, event.getPackage() + EventText, EventTextWidth);
    bcallTyp buffer;
    std::memcpy(buffer.bytes, event.getPackage(), size_t(event.recordSize()));
    emit sendEvent(buffer);
}

void FrameWidget::sendButtonEvent(qint32 evsub)
{
    ZWQbceevent event;
    event.setValue<quint32>(EventWindow, m_windowId);
    event.setValue<qint32>(EventSub, evsub);
    event.setValue<quint8>(EventSource, ButtonSource);
    bcallTyp buffer;
    std::memcpy(buffer.bytes, event.getPackage(), size_t(event.recordSize()));
    emit sendEvent(buffer);
}

const FrameWidget::Field *FrameWidget::findField(qint32 evsub, qint32 layevnr) const
{
    const auto layout = m_layouts.constFind(layevnr == 0 ? m_lastLayout : layevnr);
    if (layout == m_layouts.constEnd())
        return nullptr;
    const auto field = layout->fields.constFind(evsub);
    return field == layout->fields.constEnd() ? nullptr : &field.value();
}

bool FrameWidget::hasField(qint32 evsub, qint32 layevnr) const
{
    return findField(evsub, layevnr) != nullptr;
}

QString FrameWidget::fieldText(qint32 evsub, qint32 layevnr) const
{
    const Field *field = findField(evsub, layevnr);
    return field ? field->content : QString();
}

bool FrameWidget::isFieldHidden(qint32 evsub, qint32 layevnr) const
{
    const Field *field = findField(evsub, layevnr);
    return field && field->record.size() > FieldHidden && field->record.at(FieldHidden) == 1;
}

bool FrameWidget::isFieldChanged(qint32 evsub, qint32 layevnr) const
{
    const Field *field = findField(evsub, layevnr);
    return field && field->changed;
}

QString FrameWidget::fieldCaption(qint32 evsub, qint32 layevnr) const
{
    const Field *field = findField(evsub, layevnr);
    return field ? field->caption : QString();
}

bool FrameWidget::hasButton(qint32 evsub) const
{
    return m_buttons.contains(evsub);
}

int FrameWidget::buttonState(qint32 evsub) const
{
    const auto button = m_buttons.constFind(evsub);
    return button == m_buttons.constEnd() ? -1 : int(button->state);
}

QString FrameWidget::buttonCaption(qint32 evsub) const
{
    const auto button = m_buttons.constFind(evsub);
    return button == m_buttons.constEnd() ? QString() : button->caption;
}

QImage FrameWidget::buttonImage(qint32 evsub) const
{
    const auto button = m_buttons.constFind(evsub);
    return button == m_buttons.constEnd() ? QImage() : button->image;
}
