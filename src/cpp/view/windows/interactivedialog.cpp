#include "view/windows/interactivedialog.h"

#include "engine/dynamiczwstyle.h"
#include "engine/zwrenderer.h"
#include "model/iconcontainer.h"
#include "model/keymodel.h"
#include "records/bcallput.h"
#include "records/bchcmd.h"
#include "records/eventrecord.h"
#include "records/fieldtextrecord.h"
#include "records/shaperecords.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "utilitys/krsglobals.h"
#include "view/elements/gfeld.h"
#include "view/elements/gknopf.h"
#include "view/elements/gregler.h"
#include "view/elements/gtext.h"
#include "view/forms/framewidget.h"
#include "view/forms/glayout.h"
#include "view/forms/innerlayoutinterface.h"
#include "view/windows/asidewindow.h"
#include "view/windows/borderzone.h"
#include "view/windows/contentwindowbase.h"
#include "view/windows/contentwindowinterface.h"
#include "view/windows/dialogframewidget.h"
#include "view/windows/focusmanager.h"
#include "view/windows/framefocusinterface.h"
#include "view/windows/framefocusmanager.h"
#include "view/windows/interactivewindowheader.h"
#include "view/windows/layoutrecord.h"
#include "view/windows/overlaywidget.h"
#include "view/windows/searchcontrolinterface.h"
#include "zwcc.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

constexpr int SourceTypeFieldEditing = 12;
constexpr int DialogAnswerSize = 4112;
constexpr int MessageAnswerSize = 36;
constexpr int ChoiceSourceType = 5;
constexpr int KeyReturn = 38;
constexpr int KeyEscape = 37;
constexpr int KeyActivate = 21;
// The source type with which a button takes the keyboard focus whatever the configuration says
// of buttons: a question must be answerable without the mouse.
constexpr quint8 FocusableButtonSource = 3;
// Key functions that move the focus forward (Tab, cursor down) and backward.
constexpr int KeyNext = 1;
constexpr int KeyPrevious = 2;
constexpr int KeyNextGroup = 3;
constexpr int KeyPreviousGroup = 4;
constexpr int FieldWidth = 256;
// The window part of w/1 starts after the record's own fields.
constexpr int WindowPart = 48;
// Record numbers of the form's elements, and the byte that marks their texts as UTF-8.
constexpr quint8 ButtonRecord = 2;
constexpr quint8 SliderRecord = 5;
constexpr quint8 TextRecord = 10;
constexpr quint8 FieldRecord = 11;
constexpr int CommandSet = int(offsetof(bchcmd, cms));
// Layout kinds of the form.
constexpr quint8 RowLayout = 1;
constexpr quint8 CentredRowLayout = 2;
constexpr quint8 VerticalLayout = 3;
// A field shows at most this many characters at once; longer contents scroll.
constexpr int VisibleFieldWidth = 40;
constexpr int OkIconPixels = 64;
constexpr double SliderStep = 0.5;
constexpr double SliderLeastMaximum = 100.0;
constexpr double SliderWidthMm = 80.0;
constexpr double BorderMm = 1.0;  // the frame's border zone, where the mouse resizes
constexpr int DefaultBorder = 4;

// f/1 bcfausw
constexpr int ChoiceWindow = 8;
constexpr int ChoiceButtons = 12;
constexpr int ChoiceKind = 13;
constexpr int ChoiceTitle = 16;
constexpr int ChoiceIcon = 80;
constexpr int ChoiceCaptions = 112;
constexpr int ChoiceKeys = 432;
constexpr int ChoiceTips = 448;
constexpr int ChoiceText = 1088;
constexpr int MaxChoices = 10;

// f/3 bcfmelde
constexpr int MessageKind = 8;
constexpr int MessageButtons = 9;
constexpr int MessageFlags = 10;
constexpr int MessageTitle = 16;
constexpr int MessageText = 80;

// f/7 bcfdialog
constexpr int InputWindow = 8;
constexpr int InputFlags = 17;
constexpr int InputButtons = 18;
constexpr int InputFields = 19;
constexpr int InputKeys = 20;
constexpr int InputTitle = 24;
constexpr int InputCaptions = 88;
constexpr int InputIcons = 184;
constexpr int InputLengths = 280;
constexpr int InputDecimals = 296;
constexpr int InputKinds = 312;
constexpr int InputFieldCaptions = 328;
constexpr int InputContents = 1352;
constexpr int MaxInputButtons = 3;
constexpr quint8 NumericInput = 2;
constexpr quint8 DateInput = 3;
constexpr quint8 HiddenInput = 4;
constexpr quint8 ConvertedInput = 5;
constexpr quint8 ShownInput = 6;
constexpr int TextConversionError = 190;

// g/8 symbol record, for the message kind's symbol.
constexpr int SymbolPixels = 24;

quint32 readU32(const bcallTyp &record, int offset)
{
    quint32 value = 0;
    std::memcpy(&value, record.bytes + offset, sizeof value);
    return value;
}

// Whether a window part gives a width and a height of its own; without them its preferred size
// is only the small default, no wish.
bool asksSize(const ContentWindowInterface *content)
{
    const auto *base = dynamic_cast<const ContentWindowBase *>(content);
    if (!base || base->windowPart().size() < ContentWindowBase::WwinHeight + int(sizeof(double)))
        return false;
    const char *wwin = base->windowPart().constData();
    double width = 0.0;
    double height = 0.0;
    std::memcpy(&width, wwin + ContentWindowBase::WwinWidth, sizeof width);
    std::memcpy(&height, wwin + ContentWindowBase::WwinHeight, sizeof height);
    return std::isfinite(width) && std::isfinite(height) && width > 0.0 && height > 0.0;
}

// The e/2 record that cancels a server window shown as a dialog.
bcallTyp cancelEvent(quint32 windowId, quint8 sourceType)
{
    bcallTyp event;
    event.setHeader(EventRecord::Size, 'e', 2);
    put<quint32>(event, EventRecord::Window, windowId);
    event.bytes[EventRecord::Source] = char(sourceType);
    return event;
}

} // namespace

InteractiveDialog::InteractiveDialog(ZWQobject *windowRecord, ContentWindowInterface *content,
                                     QWidget *parent, QWidget *owner)
    : QDialog(parent)
    , m_content(content)
    , m_owner(owner)
    , m_kind(ServerWindow)
{
    setup();
    if (m_content && windowRecord) {
        QString error;
        m_content->processIncomingData(windowRecord, error);
    }
}

InteractiveDialog::InteractiveDialog(ContentWindowInterface *content, QWidget *parent,
                                     QWidget *owner)
    : QDialog(parent)
    , m_content(content)
    , m_owner(owner)
    , m_kind(LocalMessage)
{
    setup();
    giveWindowRecord();
}

InteractiveDialog::~InteractiveDialog() = default;

void InteractiveDialog::setup()
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // A compositing manager may blend the frameless window; the dialog itself paints every pixel
    // (paintEvent), since without one whatever stays unpainted would show black.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowModality(Qt::WindowModal);
    setMouseTracking(true);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &InteractiveDialog::reclaimFocusFrom);

    m_context = m_content ? m_content->context() : nullptr;
    m_appId = m_content ? m_content->appId() : -1;
    auto *outer = new QVBoxLayout(this); // owned by the dialog
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new DialogFrameWidget(this); // owned by the dialog
    m_frame->setFrameStyle(QFrame::StyledPanel);
    m_frame->setContentsMargins(0, 0, 0, 0);
    m_frame->setMouseTracking(true);
    if (m_context && m_context->getStyle())
        m_frame->setStyle(m_context->getStyle());
    outer->addWidget(m_frame, 1);
    m_margin = m_context ? m_context->mmToPixelX(BorderMm) : DefaultBorder;
    m_innerLayout = new QVBoxLayout(m_frame); // owned by the frame
    m_innerLayout->setContentsMargins(m_margin, m_margin, m_margin, m_margin);
    m_innerLayout->setSpacing(0);
    m_innerLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    m_header = new InteractiveWindowHeader(contentWindowId(), m_context, false, m_frame); // owned by the frame
    m_header->setAppId(m_appId);
    m_header->setMouseTracking(true);
    connect(m_header, &InteractiveWindowHeader::notifyHeaderButtonTriggered, this,
            &InteractiveDialog::processHeaderEvent, Qt::UniqueConnection);
    m_innerLayout->addWidget(m_header, 0);
    m_overlay = new OverlayWidget(m_context, this); // owned by the dialog
    m_overlay->setObjectName(QStringLiteral("Overlay InteractiveDialog"));

    if (!m_content)
        return;
    m_content->setHeaderBar(m_header);
    m_contentWidget = m_content->widget();
    if (m_contentWidget) {
        m_contentWidget->setParent(m_frame);
        m_contentWidget->setMouseTracking(true);
        m_innerLayout->addWidget(m_contentWidget, 1, Qt::AlignCenter);
        QObject *object = m_content->object();
        // The content declares these signals itself; one it lacks is simply not connected.
        const auto connectOptional = [this, object](const char *signal, const char *slot,
                                                    QObject *receiver = nullptr) {
            if (object->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signal + 1)) >= 0)
                connect(object, signal, receiver ? receiver : this, slot);
        };
        connectOptional(SIGNAL(sendEvent(bcallTyp)), SLOT(processEvent(bcallTyp)));
        // What a content sends in data records (an editor saving its text) goes out unchanged.
        connectOptional(SIGNAL(sendData(NetworkPackageGroupe)), SIGNAL(sendData(NetworkPackageGroupe)));
        connectOptional(SIGNAL(showWindow()), SLOT(processShow()));
        connectOptional(SIGNAL(resizeWindow()), SLOT(calculateSize()));
        connectOptional(SIGNAL(notifyToCloseWindow(uint, bool)), SIGNAL(removeWindow(uint, bool)));
        connectOptional(SIGNAL(showIssue(InteractionModel)), SIGNAL(showIssue(InteractionModel)));
        connectOptional(SIGNAL(modelChanged(GlobalContext::ContextModelType)),
                        SLOT(processModelUpdate(GlobalContext::ContextModelType)));
        connectOptional(SIGNAL(notifyShowOverlayPicture(QString, bool, uint)),
                        SLOT(processShowOverlayPicture(QString, bool, uint)));
        connectOptional(SIGNAL(notifyHideOverlayPicture()), SLOT(hideOverlayPicture()), m_overlay);
    }
    m_overlay->raise();
    SearchControlInterface::connectSearchable(m_header, m_content->object());
    connectFocusTree();
}

void InteractiveDialog::connectFocusTree()
{
    FocusManager *top = m_content->focusManager();
    if (!top)
        return;
    // Keys the dialog itself receives go through the focus tree, as a window's do.
    installFocusFilter(top);
    connect(top, &FocusManager::processShortcutToParent, this, &InteractiveDialog::processUnownedShortcut);
    FocusManager *content = contentFocusManager();
    if (!content)
        return;
    // The header's cancel button carries Esc only to show it: the key is the dialog's own, which
    // always answers, so a shortcut the content leaves comes here before it reaches the header.
    disconnect(content, SIGNAL(processShortcutToParent(QList<int>)), top, SLOT(checkAndProcessShortcut(QList<int>)));
    connect(content, &FocusManager::processShortcutToParent, this, &InteractiveDialog::processContentShortcut);
}

FocusManager *InteractiveDialog::contentFocusManager() const
{
    FocusManager *top = m_content ? m_content->focusManager() : nullptr;
    return top && top == m_header->focusManager() ? top->chainedManager() : top;
}

FocusManager *InteractiveDialog::innermostFocusManager() const
{
    FocusManager *manager = m_content ? m_content->focusManager() : nullptr;
    while (manager && manager->chainedManager())
        manager = manager->chainedManager();
    return manager;
}

void InteractiveDialog::processContentShortcut(const QList<int> &keyFunctions)
{
    if (m_kind != ServerWindow && keyFunctions.contains(KeyEscape)) {
        processShortCut();
        return;
    }
    // Return that no button of a built form claims presses the button with the focus, as Space does.
    if (m_kind != ServerWindow && keyFunctions.contains(KeyReturn) && pressFocusedButton())
        return;
    if (FocusManager *top = m_header->focusManager())
        top->checkAndProcessShortcut(keyFunctions);
}

bool InteractiveDialog::pressFocusedButton()
{
    // The form's elements sit in the innermost manager of the content's chain.
    auto *content = dynamic_cast<FrameFocusManager *>(innermostFocusManager());
    FrameFocusInterface *current = content ? content->currentElement() : nullptr;
    if (!current || current->elementType() != ButtonRecord)
        return false;
    return content->handleKeyFunction(KeyActivate, content->layout(current->positionBlock().parlayevnr));
}

void InteractiveDialog::processUnownedShortcut(const QList<int> &keyFunctions)
{
    if (keyFunctions.contains(shortcutKey()))
        processShortCut();
}
quint32 InteractiveDialog::contentWindowId() const
{
    return m_content ? m_content->widgetId() : 0;
}

const char *InteractiveDialog::windowRecord() const
{
    return m_content ? m_content->windowRecord() : nullptr;
}

void InteractiveDialog::setParentWidget(QWidget *parent)
{
    setParent(parent, windowFlags());
}

QString InteractiveDialog::issueTitle() const
{
    return m_header->titelText();
}

void InteractiveDialog::setIssueTitle(ZWQobject *message)
{
    auto *record = dynamic_cast<ZWQbcfmelde *>(message);
    if (!record)
        return;
    setTitle(record->text(1).trimmed());
}

bool InteractiveDialog::processIncomingData(ZWQobject *package, QString &errMessage)
{
    if (!package) {
        errMessage = QStringLiteral("InteractiveDialog: no record");
        return false;
    }
    bool isForm = false;
    bool built = false;
    if (package->cmgr() == 'f') {
        isForm = true;
        switch (package->cmd()) {
        case 1:
            built = buildChoice(*package, errMessage);
            break;
        case 3:
            built = buildMessage(*package, errMessage);
            break;
        case 7:
            built = buildInput(*package, errMessage);
            break;
        default:
            isForm = false;
            break;
        }
    }
    if (built) {
        m_needsRepaint = true;
        return true;
    }
    if (!m_content) {
        if (errMessage.isEmpty())
            errMessage = QStringLiteral("InteractiveDialog: no content for the record");
        return false;
    }
    // A form that could not be built, and every other record, is the content's to take.
    QString contentError;
    const bool taken = m_content->processIncomingData(package, contentError);
    if (taken) {
        m_needsRepaint = true;
        errMessage.clear();
    } else if (!isForm || errMessage.isEmpty()) {
        errMessage = contentError;
    }
    return taken;
}

bool InteractiveDialog::processInteractionModel(const InteractionModel &model, QString &errMessage)
{
    if (model.hasPackage())
        return processIncomingData(model.package().data(), errMessage);
    m_kind = LocalMessage;
    if (!buildLocalForm(model, errMessage))
        return false;
    m_needsRepaint = true;
    calculateSize();
    return true;
}

QString InteractiveDialog::text(int number, bool longText) const
{
    if (m_context) {
        const QString translated = longText ? m_context->trl(number) : m_context->tr(number);
        if (!translated.isEmpty())
            return translated;
    }
    // Without text tables (a dialog before the context exists) the German captions stand.
    switch (number) {
    case 61:
        return QStringLiteral("Ok");
    case 62:
        return QStringLiteral("Abbrechen");
    case 63:
        return QStringLiteral("Wiederholen");
    default:
        return QString();
    }
}

QString InteractiveDialog::readText(const ZWQobject &record, int offset, int width) const
{
    const char *source = record.getPackage() + offset;
    return (record.cms() == 1 ? krsGlobals::readTextFieldUtf8(source, width) : krsGlobals::readTextField(source, width))
        .trimmed();
}

void InteractiveDialog::giveWindowRecord()
{
    if (!m_content)
        return;
    // A window of its own kind for the form: a dialog with one header button that cancels.
    ZWQbcwwin record;
    char *part = record.getPackage() + WindowPart;
    part[ContentWindowBase::WwinFrameFlags] = 0x01;
    part[ContentWindowBase::WwinDialogFlags] = 0x20;
    part[ContentWindowBase::WwinButtonCount] = 1;
    char *button = part + ContentWindowBase::WwinButtons;
    button[0] = 0x24;
    button[1] = 0x0B;
    const float size = 45.0f;
    std::memcpy(button + 4, &size, sizeof size);
    krsGlobals::writeTextField(text(62, false).left(127), button + 72, 128);
    button[ContentWindowBase::WwinButtonSize - 1] = char(KeyEscape);
    m_content->setWindowRecord(part);
    m_header->setWindowRecord(part, button);
    m_header->show();
}

FrameWidget *InteractiveDialog::form() const
{
    return m_content ? qobject_cast<FrameWidget *>(m_content->object()) : nullptr;
}

GElement *InteractiveDialog::formElement(qint32 layevnr, quint8 type, qint32 evsub) const
{
    FrameWidget *frame = m_formBuilt ? form() : nullptr;
    GLayout *layout = frame ? frame->layoutElement(layevnr) : nullptr;
    return layout ? layout->findElement(type, evsub) : nullptr;
}

QList<GFeld *> InteractiveDialog::fields() const
{
    QList<GFeld *> shown;
    for (int i = 0; i < m_fieldCount; ++i) {
        if (auto *field = dynamic_cast<GFeld *>(formElement(MessageLayout, FieldRecord, i)))
            shown.append(field);
    }
    return shown;
}

GRegler *InteractiveDialog::slider() const
{
    return m_hasSlider ? dynamic_cast<GRegler *>(formElement(MessageLayout, SliderRecord, 0)) : nullptr;
}

QList<GKnopf *> InteractiveDialog::buttons() const
{
    QList<GKnopf *> shown;
    for (const qint32 evsub : m_buttonOrder) {
        if (auto *button = dynamic_cast<GKnopf *>(formElement(ButtonLayout, ButtonRecord, evsub)))
            shown.append(button);
    }
    return shown;
}

QWidget *InteractiveDialog::elementHost(const GElement *element) const
{
    FrameWidget *frame = form();
    if (!element || !frame)
        return nullptr;
    for (const qint32 number : {MessageLayout, ButtonLayout}) {
        GLayout *layout = frame->layoutElement(number);
        const bc_gpos *block = element->gpos();
        if (layout && block && layout->findElement(element->recordType(), block->evsub) == element)
            return dynamic_cast<QWidget *>(layout->innerLayout());
    }
    return nullptr;
}

GText *InteractiveDialog::messageTextElement() const
{
    return dynamic_cast<GText *>(formElement(MessageLayout, TextRecord, 0));
}

QString InteractiveDialog::messageText() const
{
    const GText *message = messageTextElement();
    return message ? message->textContent() : QString();
}

QString InteractiveDialog::fieldText(int index) const
{
    const auto *field = dynamic_cast<GFeld *>(formElement(MessageLayout, FieldRecord, index));
    return field ? field->inputText() : QString();
}

void InteractiveDialog::setCentred(bool centred)
{
    // The content keeps the choice, as a server window shown as a dialog has it from its record.
    if (m_content)
        m_content->setCentredOnParent(centred);
}

void InteractiveDialog::setTitle(const QString &title)
{
    m_header->setTitelTexts(title, QString());
    setWindowTitle(title);
}

bool InteractiveDialog::feed(ZWQobject &record, QString &errMessage)
{
    if (!m_content) {
        errMessage = QStringLiteral("InteractiveDialog: no form for the dialog");
        return false;
    }
    QString refusal;
    if (m_content->processIncomingData(&record, refusal))
        return true;
    errMessage = QStringLiteral("InteractiveDialog: ") + krsGlobals::commandName(uchar(record.cmgr()), record.cmd())
        + QStringLiteral(" refused") + (refusal.isEmpty() ? QString() : QStringLiteral(": ") + refusal);
    if (m_context && m_context->getLogger())
        m_context->getLogger()->log(errMessage, krsGlobals::Warning);
    return false;
}

bool InteractiveDialog::addLayout(qint32 number, quint8 type, int buttonCount, QString &errMessage)
{
    ZWQglayout layout;
    layout.setValue<quint8>(LayoutRecord::Fkt, 2);
    layout.setValue<quint8>(LayoutRecord::Typ, type);
    layout.setValue<quint8>(LayoutRecord::Elart, 0x00);
    layout.setValue<quint8>(LayoutRecord::Art, LayoutRecord::ArtOwnFlag1);
    layout.setValue<quint8>(LayoutRecord::Grox, 2);
    layout.setValue<quint8>(LayoutRecord::Groy, 2);
    layout.setValue<quint8>(LayoutRecord::Flag1, LayoutRecord::Flag1CaptionColumn);
    layout.setValue<char>(LayoutRecord::Eigen, 'A');
    layout.setValue<qint32>(LayoutRecord::Layevnr, number);
    bc_gpos *block = reinterpret_cast<bc_gpos *>(layout.getPackage() + LayoutRecord::Gpos);
    block->parevnr = qint32(m_windowNumber);
    // The buttons stand under the message.
    block->parlayevnr = number == MessageLayout ? 0 : MessageLayout;
    const QSizeF gap = m_context ? m_context->headerElementGap() : QSizeF(1.0, 0.5);
    for (const int offset : {96, 112, 144})
        layout.setValue<double>(offset, gap.width());
    for (const int offset : {104, 120, 136})
        layout.setValue<double>(offset, gap.height());
    if (number == ButtonLayout) {
        // Centred under the message. It wraps its buttons, as a row that filled the message
        // layout, which wraps its own content, would be corrected with a warning; a centred
        // row that wraps needs its number of columns.
        block->xanchor = 1;
        if (type == CentredRowLayout)
            layout.setValue<quint16>(LayoutRecord::Spalten, quint16(qMax(1, buttonCount)));
        layout.setValue<double>(136, 2.0 * gap.height());
    }
    return feed(layout, errMessage);
}

bool InteractiveDialog::startForm(QString &errMessage)
{
    m_formBuilt = true;
    m_fieldCount = 0;
    m_textCount = 0;
    m_hasSlider = false;
    m_buttonOrder.clear();
    return addLayout(MessageLayout, VerticalLayout, 0, errMessage);
}

bool InteractiveDialog::addText(const QString &message, int kind, QString &errMessage)
{
    GText element(m_context, m_appId);
    element.setValue<quint8>(CommandSet, 1);
    element.setValue<qint8>(GText::FontIndexByte, -1);
    element.setValue<qint8>(GText::TextColorByte, qint8(kind == 0 ? -50 : kind == 1 ? -44 : -43));
    element.setValue<qint8>(GText::BackgroundColorByte, qint8(kind == 0 ? -37 : kind == 1 ? -40 : -39));
    // A long message wraps into lines instead of widening the dialog beyond the screen.
    element.setValue<quint8>(GText::FlagsByte, GText::OwnWordWrap);
    bc_gpos *block = element.gpos();
    block->evsub = m_textCount;
    block->parevnr = qint32(m_windowNumber);
    block->parlayevnr = MessageLayout;
    element.setTextContent(message);
    element.setToolTip(QString());
    if (!feed(element, errMessage))
        return false;
    ++m_textCount;
    return true;
}

bool InteractiveDialog::addMessageText(const ZWQobject &message, QString &errMessage)
{
    if (message.cmgr() != 'f' || message.cmd() != 3 || message.recordSize() < MessageText + 1024) {
        errMessage = QStringLiteral("InteractiveDialog: no message text in ")
                     + krsGlobals::commandName(uchar(message.cmgr()), message.cmd());
        return false;
    }
    if (m_kind == ServerWindow) {
        errMessage = QStringLiteral("InteractiveDialog: a server window takes no message text");
        return false;
    }
    if (!m_formBuilt && !startForm(errMessage))
        return false;
    if (!addText(readText(message, MessageText, 1024), message.value<quint8>(MessageKind), errMessage))
        return false;
    calculateSize();
    return true;
}

bool InteractiveDialog::addField(int index, const Field &field, QString &errMessage)
{
    GFeld element(m_context, m_appId);
    const int length = qBound(1, field.length, FieldWidth);
    const qint32 format = quint8(field.format) | (qBound(0, field.decimals, 127) << 8);
    for (const int descriptor : {int(GFeld::DisplayDescriptor), int(GFeld::ValueDescriptor)}) {
        element.setValue<qint32>(descriptor, 1);
        element.setValue<qint32>(descriptor + 4, length);
        element.setValue<qint32>(descriptor + 8, format);
    }
    element.setValue<quint8>(GFeld::VisibleWidthByte, quint8(qMin(length, VisibleFieldWidth)));
    if (field.plain)
        element.setValue<quint8>(GFeld::Flags2Byte, 0x01);
    quint8 flags3 = 0;
    if (field.limited) {
        element.setValue<double>(GFeld::Minimum, field.minimum);
        element.setValue<double>(GFeld::Maximum, field.maximum);
        flags3 |= GFeld::CheckMinimum | GFeld::CheckMaximum;
    }
    if (field.hidden)
        flags3 |= GFeld::Password;
    if (field.readOnly)
        flags3 |= GFeld::ReadOnlyNoEvents;
    element.setValue<quint8>(GFeld::Flags3Byte, flags3);
    bc_gpos *block = element.gpos();
    block->flags = bc_gpos::ActiveFlag;
    block->evsub = index;
    block->parevnr = qint32(m_windowNumber);
    block->parlayevnr = MessageLayout;
    element.setCaption(field.caption);
    if (!feed(element, errMessage))
        return false;
    ZWQbcgfeldtx content;
    content.setValue<quint8>(CommandSet, 1);
    content.setValue<qint32>(FieldTextRecord::Layout, MessageLayout);
    content.setValue<qint32>(FieldTextRecord::Element, index);
    content.setText(FieldTextRecord::Content, 0, field.content);
    if (!feed(content, errMessage))
        return false;
    m_fieldCount = index + 1;
    return true;
}

bool InteractiveDialog::addButtons(const QList<Button> &buttons, quint8 displayFlags, QString &errMessage)
{
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    for (const Button &entry : buttons) {
        GKnopf button(m_context, m_appId);
        button.setValue<quint8>(GKnopf::DisplayFlagsByte, displayFlags);
        button.setValue<quint8>(GKnopf::ShortcutByte, quint8(entry.keyFunction));
        button.setValue<quint8>(GKnopf::SourceTypeByte, FocusableButtonSource);
        bc_gpos *block = button.gpos();
        block->flags = bc_gpos::ActiveFlag;
        block->evsub = entry.evsub;
        block->parevnr = qint32(m_windowNumber);
        block->parlayevnr = ButtonLayout;
        button.setCaption(entry.caption);
        button.setRecordToolTip(entry.toolTip);
        if (!entry.icon.isEmpty()) {
            button.setIconName(0, entry.icon);
            if (icons && icons->hasIcon(entry.icon))
                button.setImage(icons->icon(entry.icon).pixmap(OkIconPixels, OkIconPixels).toImage());
        }
        if (!feed(button, errMessage))
            return false;
        m_buttonOrder.append(entry.evsub);
    }
    return true;
}
QIcon InteractiveDialog::kindSymbol(int kind) const
{
    ZWRenderer *renderer = m_context ? m_context->getRenderer() : nullptr;
    if (!renderer)
        return QIcon();
    ZWQbcgsym symbol;
    const quint8 shape = kind == 0 ? 19 : kind == 1 ? 14 : 7;
    const float rotation = kind == 0 ? 90.0f : kind == 1 ? 0.0f : 45.0f;
    symbol.setValue<quint8>(SymbolRecord::Number, shape);
    symbol.setValue<quint8>(SymbolRecord::Flags, 3);
    symbol.setValue<float>(SymbolRecord::Opacity, 1.0f);
    symbol.setValue<float>(SymbolRecord::Angle, rotation);
    float rgb[3];
    m_context->colorModel().colorRgbF(-70, rgb, m_appId);
    for (int i = 0; i < 3; ++i)
        symbol.setValue<float>(SymbolRecord::Outline + 4 * i, rgb[i]);
    m_context->colorModel().colorRgbF(-69, rgb, m_appId);
    for (int i = 0; i < 3; ++i)
        symbol.setValue<float>(SymbolRecord::Fill + 4 * i, rgb[i]);
    symbol.setValue<double>(SymbolRecord::X, 0.0);
    symbol.setValue<double>(SymbolRecord::Y, 0.0);
    symbol.setValue<double>(SymbolRecord::Width, renderer->pixelsToMm(SymbolPixels, true));
    symbol.setValue<double>(SymbolRecord::Height, renderer->pixelsToMm(SymbolPixels, false));
    QPixmap pixmap(SymbolPixels, SymbolPixels);
    pixmap.fill(Qt::transparent);
    renderer->drawSymbolOnDevice(symbol, &pixmap);
    return QIcon(pixmap);
}

void InteractiveDialog::setHeaderIcon(const QIcon &icon)
{
    setWindowIcon(icon);
    m_header->setIcon(icon);
}

void InteractiveDialog::applyMessageKind(int kind)
{
    m_messageKind = kind;
    applyPalette(kind);
}

void InteractiveDialog::processModelUpdate(GlobalContext::ContextModelType type)
{
    switch (type) {
    case GlobalContext::ClientConfiguration:
    case GlobalContext::ElementDesign:
    case GlobalContext::Fonts:
    case GlobalContext::Buttons:
        calculateSize();
        break;
    case GlobalContext::Colors:
        applyPalette(-1);
        break;
    default:
        break;
    }
    m_needsRepaint = true;
}

void InteractiveDialog::applyPalette(int kind)
{
    if (!m_context)
        return;
    ColorModel &colors = m_context->colorModel();
    const int textColour = kind == 0 ? -50 : kind == 1 ? -44 : -43;
    QPalette dialogPalette = palette();
    dialogPalette.setColor(QPalette::Window, colors.color(-51, m_appId));
    dialogPalette.setColor(QPalette::Base, colors.color(-51, m_appId));
    dialogPalette.setColor(QPalette::WindowText, colors.color(textColour, m_appId));
    dialogPalette.setColor(QPalette::Text, colors.color(textColour, m_appId));
    setPalette(dialogPalette);
    QPalette headerPalette = m_header->palette();
    headerPalette.setColor(QPalette::Window, colors.color(-51, m_appId));
    headerPalette.setColor(QPalette::Base, colors.color(-51, m_appId));
    headerPalette.setColor(QPalette::WindowText, colors.color(-52, m_appId));
    headerPalette.setColor(QPalette::Text, colors.color(-52, m_appId));
    m_header->setPalette(headerPalette);
    m_header->updateElementColors();
}

bool InteractiveDialog::buildChoice(const ZWQobject &record, QString &errMessage)
{
    m_kind = Choice;
    setCentred(true);
    m_answersRequested = true;
    m_windowNumber = record.value<quint32>(ChoiceWindow);
    if (m_content)
        m_content->setWindowId(m_windowNumber);
    const int kind = record.value<quint8>(ChoiceKind);
    if (!startForm(errMessage) || !addText(readText(record, ChoiceText, 256), kind, errMessage)
        || !addLayout(ButtonLayout, CentredRowLayout, qMin(int(record.value<quint8>(ChoiceButtons)), MaxChoices),
                      errMessage))
        return false;
    QList<Button> buttons;
    const int count = qMin(int(record.value<quint8>(ChoiceButtons)), MaxChoices);
    for (int i = 0; i < count; ++i) {
        Button button;
        button.evsub = i + 1;
        button.caption = readText(record, ChoiceCaptions + 32 * i, 32);
        button.toolTip = readText(record, ChoiceTips + 64 * i, 64);
        button.keyFunction = record.value<quint8>(ChoiceKeys + i);
        buttons.append(button);
    }
    if (!addButtons(buttons, GKnopf::Caption | GKnopf::Frame, errMessage))
        return false;
    applyMessageKind(kind);
    const QString iconName = readText(record, ChoiceIcon, 32);
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    if (iconName.isEmpty() || !icons) {
        setHeaderIcon(kindSymbol(kind));
    } else if (icons->hasIcon(iconName)) {
        setHeaderIcon(icons->icon(iconName));
    } else {
        m_pendingIcon = iconName;
        connect(m_context, &GlobalContext::notifyIconReceived, this, &InteractiveDialog::processIconUpdate,
                Qt::UniqueConnection);
        icons->requestIcon(iconName, m_context->getAppName(m_appId));
        setHeaderIcon(kindSymbol(kind));
    }
    setTitle(readText(record, ChoiceTitle, 64));
    calculateSize();
    return true;
}

bool InteractiveDialog::buildMessage(const ZWQobject &record, QString &errMessage)
{
    m_kind = ServerMessage;
    setCentred(true);
    m_answersRequested = record.value<quint8>(MessageFlags) & 0x01;
    const int kind = record.value<quint8>(MessageKind);
    if (!startForm(errMessage) || !addText(readText(record, MessageText, 1024), kind, errMessage))
        return false;
    setHeaderIcon(kindSymbol(kind));
    const int count = qBound(0, int(record.value<quint8>(MessageButtons)), 3);
    QList<Button> buttons;
    if (count >= 1)
        buttons.append(Button{1, text(61, false), text(61, true), QStringLiteral("ok"), KeyReturn});
    if (count >= 2)
        buttons.append(Button{2, text(62, false), text(62, true), QStringLiteral("abbruch"), KeyEscape});
    if (count >= 3)
        buttons.append(Button{3, text(63, false), text(63, true), QStringLiteral("wiederholen"), 0});
    if (!addLayout(ButtonLayout, RowLayout, int(buttons.size()), errMessage) || !addButtons(buttons, 0, errMessage))
        return false;
    applyMessageKind(kind);
    setTitle(readText(record, MessageTitle, 64));
    calculateSize();
    if (m_content)
        m_content->setContentAlignment(Qt::AlignCenter);
    return true;
}

bool InteractiveDialog::buildInput(const ZWQobject &record, QString &errMessage)
{
    m_kind = InputDialog;
    m_answersRequested = true;
    m_windowNumber = record.value<quint32>(InputWindow);
    if (m_content)
        m_content->setWindowId(m_windowNumber);
    const quint8 flags = record.value<quint8>(InputFlags);
    setCentred(flags & 0x02);
    if (!startForm(errMessage))
        return false;
    if (flags & 0x01) {
        if (!buildSlider(record, errMessage))
            return false;
    } else {
        int count = record.value<quint8>(InputFields);
        if (count > maxFields) {
            // The answer has sixteen slots: the fields beyond them could never be answered.
            if (m_context && m_context->getLogger())
                m_context->getLogger()->log(QStringLiteral("bcfdialog: ") + QString::number(count)
                                                + QStringLiteral(" Eingabefelder, nur ") + QString::number(maxFields)
                                                + QStringLiteral(" werden angezeigt."),
                                            krsGlobals::Warning);
            count = maxFields;
        }
        for (int i = 0; i < count; ++i) {
            Field field;
            field.length = record.value<quint8>(InputLengths + i);
            field.decimals = record.value<quint8>(InputDecimals + i);
            field.caption = readText(record, InputFieldCaptions + 64 * i, 64);
            field.content = readText(record, InputContents + FieldWidth * i, qBound(1, field.length, FieldWidth));
            const quint8 kind = record.value<quint8>(InputKinds + i);
            field.plain = kind != ConvertedInput;
            switch (kind) {
            case NumericInput:
                field.format = 'E';
                break;
            case DateInput:
                field.format = 'D';
                break;
            case HiddenInput:
                field.hidden = true;
                break;
            case ConvertedInput:
                field.format = 'E';
                field.content = convertedContent(record, i, field.content, &field.length);
                break;
            default:
                break;
            }
            if (field.format != 'E')
                field.decimals = 0;
            if (!addField(i, field, errMessage))
                return false;
        }
    }
    QList<Button> buttons;
    const int buttonCount = qMin(int(record.value<quint8>(InputButtons)), MaxInputButtons);
    for (int i = 0; i < buttonCount; ++i) {
        const QString caption = readText(record, InputCaptions + 32 * i, 32);
        buttons.append(Button{i + 1, caption, caption, readText(record, InputIcons + 32 * i, 32),
                              record.value<quint8>(InputKeys + i)});
    }
    if (!addLayout(ButtonLayout, RowLayout, int(buttons.size()), errMessage) || !addButtons(buttons, 0, errMessage))
        return false;
    applyMessageKind(2);
    setTitle(readText(record, InputTitle, 64));
    calculateSize();
    return true;
}

bool InteractiveDialog::buildSlider(const ZWQobject &record, QString &errMessage)
{
    // A slider over the first field's value, in steps of one half.
    const int length = qBound(1, int(record.value<quint8>(InputLengths)), FieldWidth);
    QString content = readText(record, InputContents, length);
    content.replace(QLatin1Char(','), QLatin1Char('.'));
    const double start = std::isfinite(content.toDouble()) ? content.toDouble() : 0.0;
    // The answer has two decimals; a half step needs at least one.
    const int decimals = qBound(1, int(record.value<quint8>(InputDecimals)), 2);
    const double maximum = qMax(SliderLeastMaximum, std::ceil(2.0 * start));
    GRegler element(m_context, m_appId);
    element.setValue<quint8>(GRegler::FlagsByte, GRegler::LimitLabels | GRegler::ValueLabel);
    element.setValue<quint8>(GRegler::DecimalsByte, quint8(decimals));
    element.setValue<double>(GRegler::MinimumValue, 0.0);
    element.setValue<double>(GRegler::CurrentValue, start);
    element.setValue<double>(GRegler::MaximumValue, maximum);
    element.setLabel(readText(record, InputFieldCaptions, 64));
    element.setStep(SliderStep);
    // Any value may come, not only a zoom factor: the label keeps its font.
    element.createRepaintRegler(true);
    bc_gpos *block = element.gpos();
    block->flags = bc_gpos::ActiveFlag;
    block->parevnr = qint32(m_windowNumber);
    block->parlayevnr = MessageLayout;
    block->width = SliderWidthMm;
    if (m_context) {
        // Room for the caption and the widest value the slider can show.
        const QFontMetrics metrics(m_context->font(-1, -1));
        const QString widest = element.label() + QStringLiteral(": ") + QString::number(maximum, 'f', decimals);
        element.setValueLabelSize(QSizeF(metrics.horizontalAdvance(widest), metrics.height()));
    }
    if (!feed(element, errMessage))
        return false;
    m_hasSlider = true;
    return true;
}

QString InteractiveDialog::convertedContent(const ZWQobject &record, int field, const QString &raw,
                                            int *displayLength)
{
    // The server sends the value as plain digits with implied decimals; the field shows it as
    // an edited number with decimal comma, grouping and sign, which needs room for them.
    const int length = qBound(1, int(record.value<quint8>(InputLengths + field)), FieldWidth);
    const int decimals = record.value<quint8>(InputDecimals + field);
    const int width = qMin(FieldWidth, length + length / 3 + 2);
    // Decimals the descriptor cannot hold are left to the converter to refuse.
    const auto places = static_cast<signed char>(qMin(decimals, 127));
    ZwccField source{quint32(InputContents + FieldWidth * field + 1), quint32(length), '9', places, {0, 0}};
    ZwccField target{1, quint32(width), 'E', places, {0, 0}};
    QByteArray display(width, ' ');
    const int code = zwccConvertChecked(&source, &target, record.getPackage(), size_t(record.recordSize()),
                                        display.data(), size_t(display.size()));
    if (code == ZWCC_OK) {
        *displayLength = width;
        return krsGlobals::fromServerBytes(display.constData(), display.size()).trimmed();
    }
    const QString detail = QStringLiteral(" bcfdialog.feldinh[%1]: '9' %2,%3 -> 'E' %4,%3 (%5)")
                               .arg(field)
                               .arg(length)
                               .arg(decimals)
                               .arg(width)
                               .arg(code);
    const InteractionModel issue(TextConversionError, krsGlobals::Error, detail.trimmed());
    if (m_context && m_context->getLogger())
        m_context->getLogger()->log(QStringLiteral("bcfdialog:") + detail, krsGlobals::Error);
    emit showIssue(issue);
    return raw;
}

bool InteractiveDialog::buildLocalForm(const InteractionModel &model, QString &errMessage)
{
    QString message = model.getText();
    QString title = model.title();
    if (model.hasTextNumber() && m_context) {
        // A numbered issue: the text of its number in the chosen language, the detail after it.
        const QString numbered = m_context->trl(model.ptxNr(), model.textGroup());
        message = numbered + (message.isEmpty() || numbered.isEmpty() ? QString() : QStringLiteral(" ")) + message;
        if (title.isEmpty())
            title = m_context->tr(model.ptxNr(), model.textGroup());
    }
    // Some issues carry their detail in their text already; the box says it once.
    if (model.hasDetails() && !message.contains(model.details()))
        message += (message.isEmpty() ? QString() : QStringLiteral("\n")) + model.details();
    const int kind = model.iconKind();
    setTitle(title);
    if (!startForm(errMessage) || !addText(message, kind, errMessage))
        return false;

    m_answers.clear();
    const QList<InteractionAnswer> options = model.options();
    for (int i = 0; i < options.size() && i < maxFields; ++i) {
        const InteractionAnswer &option = options.at(i);
        Field field;
        field.caption = option.caption();
        field.content = option.value().isValid() ? option.value().toString() : option.text();
        field.length = option.width() > 0 ? option.width() : field.content.size();
        switch (option.kind()) {
        case NumericInput:
            field.format = '9';
            field.decimals = option.flag() ? 1 : 0;
            if (option.hasLimits()) {
                field.limited = true;
                field.minimum = option.limit1().toDouble();
                field.maximum = option.limit2().toDouble();
                // Its own frame, in which the reason for a refused value is shown.
                field.plain = false;
                // Room for every value the limits allow, not only for the start value's digits.
                for (const double limit : {field.minimum, field.maximum})
                    field.length = qMax(field.length, int(QString::number(limit, 'g', 15).size()));
            }
            // Room for the comma and the decimal beside the digits of the start value.
            if (option.flag())
                field.length += 2;
            break;
        case DateInput:
            field.format = 'D';
            break;
        case HiddenInput:
            field.hidden = true;
            break;
        case ShownInput:
            field.readOnly = true;
            break;
        default:
            break;
        }
        if (field.length <= 0) {
            field.length = FieldWidth;
        }
        m_answers.append(field.content);
        if (!addField(i, field, errMessage))
            return false;
    }

    QList<Button> buttons;
    const InteractionModel::AnswerList answerButtons = model.answers();
    for (const InteractionModel::Answer &answer : answerButtons)
        buttons.append(Button{answer.second, answer.first, QString(), QString(), 0});
    // Answers carry no key: Return presses the answer that has the focus.
    if (buttons.isEmpty())
        buttons.append(Button{1, text(61, false), text(61, true), QStringLiteral("ok"), KeyReturn});
    if (!addLayout(ButtonLayout, buttons.size() <= 1 ? RowLayout : CentredRowLayout, int(buttons.size()), errMessage)
        || !addButtons(buttons, 0, errMessage))
        return false;
    applyMessageKind(kind);
    setHeaderIcon(kindSymbol(kind));
    return true;
}

void InteractiveDialog::processIconUpdate(const QString &iconName)
{
    if (iconName.isEmpty() || iconName != m_pendingIcon || !m_context || !m_context->getIconContainer())
        return;
    m_pendingIcon.clear();
    setHeaderIcon(m_context->getIconContainer()->icon(iconName));
}

void InteractiveDialog::sendAnswer(int evsub)
{
    Logger *logger = m_context ? m_context->getLogger() : nullptr;
    bcallTyp answer;
    QString logLine;
    switch (m_kind) {
    case InputDialog: {
        answer.setHeader(DialogAnswerSize, 'e', 4);
        put<quint32>(answer, 8, m_windowNumber);
        put<quint32>(answer, 12, quint32(evsub));
        logLine = QStringLiteral("bcfdialog send event: edialog.evnr = ") + QString::number(m_windowNumber)
                  + QStringLiteral(", edialog.evsub = ") + QString::number(evsub);
        QStringList texts;
        QList<bool> hidden;
        if (GRegler *shown = slider()) {
            texts.append(QString::number(shown->value(), 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')));
            hidden.append(false);
        } else {
            for (int i = 0; i < m_fieldCount && i < maxFields; ++i) {
                const auto *field = dynamic_cast<GFeld *>(formElement(MessageLayout, FieldRecord, i));
                texts.append(field ? field->inputText() : QString());
                hidden.append(field && field->isPassword());
            }
        }
        for (int i = 0; i < texts.size(); ++i) {
            krsGlobals::writeTextField(texts.at(i), answer.bytes + 16 + FieldWidth * i, FieldWidth);
            // What a person typed into a hidden field never reaches the log.
            logLine += QStringLiteral(" edialog.feldinh[") + QString::number(i) + QStringLiteral("] = ")
                       + (hidden.at(i) ? QStringLiteral("********") : texts.at(i));
        }
        break;
    }
    case Choice:
        answer.setHeader(EventRecord::Size, 'e', 2);
        put<quint32>(answer, EventRecord::Window, m_windowNumber);
        put<quint32>(answer, EventRecord::Element, quint32(evsub));
        answer.bytes[EventRecord::Source] = char(ChoiceSourceType);
        logLine = QStringLiteral("bcfausw send eevent: eevent.evnr = ") + QString::number(m_windowNumber)
                  + QStringLiteral(", eevent.evsub = ") + QString::number(evsub);
        break;
    case ServerMessage:
        answer.setHeader(MessageAnswerSize, 'r', 4);
        answer.bytes[9] = char(evsub);
        logLine = QStringLiteral("bcfmelde send eevent: rfmelde.knopf = ") + QString::number(evsub);
        break;
    default:
        answer = cancelEvent(contentWindowId(), m_content ? m_content->eventSourceType() : 0);
        put<quint32>(answer, EventRecord::Element, quint32(evsub));
        break;
    }
    if (logger && !logLine.isEmpty())
        logger->log(logLine, krsGlobals::Debug);
    emit sendEvent(answer);
}

void InteractiveDialog::sendCancel()
{
    sendAnswer(0);
}

bool InteractiveDialog::fieldsAcceptable()
{
    for (int i = 0; i < m_fieldCount && i < maxFields; ++i) {
        auto *field = dynamic_cast<GFeld *>(formElement(MessageLayout, FieldRecord, i));
        if (field && !field->checkInput(true))
            return false;
    }
    return true;
}

void InteractiveDialog::processButton(int evsub)
{
    // An answer waits for values the question can take; leaving it (0) does not.
    if (m_kind == LocalMessage && evsub != 0 && !fieldsAcceptable()) {
        // The refused field shows its reason beside it: the dialog takes the room for it once
        // the field has grown.
        QTimer::singleShot(0, this, [this] {
            if (m_contentWidget)
                m_contentWidget->updateGeometry();
            calculateSize();
        });
        return;
    }
    if (m_kind == LocalMessage) {
        // What the fields show now is the answer, whatever they reported before.
        for (int i = 0; i < m_answers.size() && i < m_fieldCount; ++i)
            m_answers[i] = fieldText(i);
    }
    if (m_context)
        m_context->setWindowOffset(m_lastGlobalPos.isNull() ? QCursor::pos() : m_lastGlobalPos);
    if (m_answersRequested && m_kind != LocalMessage)
        sendAnswer(evsub);
    finish(evsub);
}

void InteractiveDialog::finish(int answer)
{
    m_chosenAnswer = answer;
    hideAndNotify();
    // Ends a modal run; harmless for a dialog opened without blocking.
    QDialog::done(answer);
}

void InteractiveDialog::hideAndNotify()
{
    hide();
    emit closed();
}

void InteractiveDialog::processEvent(const bcallTyp &event)
{
    if (m_kind == ServerWindow) {
        emit sendEvent(event);
        return;
    }
    // Only event records answer; the chunks of a long field text before them do not.
    if (event.header().cmgr != 'e' || event.header().cmd != 2)
        return;
    if (quint8(event.bytes[EventRecord::Source]) == SourceTypeFieldEditing) {
        processInputEvent(event);
        return;
    }
    processButton(int(readU32(event, EventRecord::Element)));
}

void InteractiveDialog::processInputEvent(const bcallTyp &event)
{
    if (m_kind != LocalMessage || quint8(event.bytes[EventRecord::Source]) != SourceTypeFieldEditing
        || quint8(event.bytes[EventRecord::Kind]) == FrameWidget::SelectionButtonUsed)
        return;
    const qint64 index = readU32(event, EventRecord::Element);
    if (index < 0 || index >= m_answers.size())
        return;
    const char *source = event.bytes + EventRecord::Text;
    m_answers[int(index)] = event.header().cms == 1 ? krsGlobals::readTextFieldUtf8(source, FieldWidth)
                                                     : krsGlobals::readTextField(source, FieldWidth);
}

void InteractiveDialog::processHeaderEvent(const bcallTyp &event)
{
    if (m_kind == ServerWindow) {
        emit sendEvent(event);
        return;
    }
    if (m_answersRequested && m_kind != LocalMessage)
        sendCancel();
    finish(0);
}

void InteractiveDialog::processShortCut()
{
    // A server window and a server's dialog always learn of the cancel; a message the client
    // raised itself has nobody to answer.
    if (m_kind != LocalMessage)
        sendCancel();
    finish(0);
}

void InteractiveDialog::reject()
{
    processShortCut();
}

bool InteractiveDialog::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate) {
        turnTo();
        // The click that turned the person to the dialog left the keys with the widget under
        // the pointer; they belong to the form's element, as when the dialog opens in front.
        if (m_turnedTo) {
            m_turnedTo = false;
            restoreFocus();
        }
    }
    // Before the toolkit's own Tab chain: the dialog's keys move the focus through its tree.
    if (event->type() == QEvent::KeyPress && processDialogKey(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QDialog::event(event);
}

bool InteractiveDialog::processDialogKey(const QKeyEvent *event)
{
    // What reaches the dialog itself took no element: the focus tree gets it from its innermost
    // manager, so that a shortcut climbs past the form's buttons and the header to the dialog.
    const bool escape = event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
    const KeyModel *keys = m_context ? &m_context->keyModel() : nullptr;
    const int function = keys ? keys->keyCode(event) : 0;
    // Without a key function for it, Esc still leaves the dialog.
    if (function == 0 ? escape : keys->isShortcutKey(event)) {
        const QList<int> functions = function == 0 ? QList<int>{KeyEscape} : keys->keyCodes(event);
        if (FocusManager *innermost = innermostFocusManager())
            innermost->checkAndProcessShortcut(functions);
        else
            processUnownedShortcut(functions);
        return true;
    }
    return function != 0 && processFocusKey(uint(function));
}

void InteractiveDialog::keyPressEvent(QKeyEvent *event)
{
    // The toolkit would reject the dialog on Esc; that is the shortcut's business.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void InteractiveDialog::focusInEvent(QFocusEvent *event)
{
    QDialog::focusInEvent(event);
    restoreFocus();
}

void InteractiveDialog::restoreFocus()
{
    // The form's element before the header's buttons, as when the dialog was first shown.
    FocusManager *content = contentFocusManager();
    if (content && content->setFocus(FocusInterface::SearchRestore))
        return;
    if (FocusManager *header = m_header->focusManager())
        header->setFocus(FocusInterface::SearchRestore);
}

void InteractiveDialog::reclaimFocusFrom(QWindow *focusWindow)
{
    // A second window-modal dialog over the same window (a question over an open message): when
    // the first loses the keyboard to it, the toolkit hands the keyboard on to the window both
    // block, their common owner, where every key is dropped. The dialog in front takes it back.
    if (!focusWindow || !isVisible() || QApplication::activeModalWidget() != this || focusWindow == windowHandle())
        return;
    const QWidget *focused = QWidget::find(focusWindow->winId());
    for (const QWidget *owner = parentWidget(); focused && owner; owner = owner->parentWidget()) {
        if (owner == focused) {
            activateWindow();
            return;
        }
    }
}

bool InteractiveDialog::takeFocus(Qt::FocusReason reason)
{
    setFocus(reason);
    return true;
}

bool InteractiveDialog::focusInside(FocusInterface::SearchParameters params)
{
    return m_content && m_content->focusInside(params);
}

FocusManager *InteractiveDialog::focusManager() const
{
    return m_content ? m_content->focusManager() : nullptr;
}

void InteractiveDialog::installFocusFilter(QObject *filter)
{
    installEventFilter(filter);
}

int InteractiveDialog::shortcutKey() const
{
    return KeyEscape;
}

bool InteractiveDialog::processFocusKey(uint keyFunction)
{
    // Moving on from the dialog itself enters its focus tree at the near end.
    if (keyFunction == KeyNext || keyFunction == KeyNextGroup)
        return focusInside(FocusInterface::SearchForward);
    if (keyFunction == KeyPrevious || keyFunction == KeyPreviousGroup)
        return focusInside(FocusInterface::SearchBackward);
    FocusManager *manager = focusManager();
    return manager && manager->processKeyFunction(int(keyFunction), nullptr);
}

void InteractiveDialog::setFocusSuspended(bool suspended)
{
    if (m_content)
        m_content->setFocusSuspended(suspended);
}

void InteractiveDialog::processShowOverlayPicture(const QString &iconName, bool defaultIcon, uint delay)
{
    m_overlay->showIconPicture(iconName, defaultIcon, int(contentWindowId()), delay);
}

void InteractiveDialog::paintEvent(QPaintEvent *event)
{
    QColor background = palette().color(QPalette::Window);
    background.setAlpha(255);
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(event->rect(), background);
}

void InteractiveDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The overlay covers the dialog whatever size it takes.
    m_overlay->setGeometry(rect());
    m_overlay->raise();
    fitContentToRoom();
}

// A server window keeps its own size, centred, in the size the dialog asked for; room a person
// gives the dialog beyond that it takes, as it does in the view, except where its record fixes
// its size. Filling no sooner keeps a content whose least size is its current one from growing
// the dialog further at each new sizing.
void InteractiveDialog::fitContentToRoom()
{
    if (m_kind != ServerWindow || !m_content || !m_contentWidget || !m_askedSize.isValid())
        return;
    Qt::Alignment alignment;
    if (m_content->isFixedSize(Qt::Horizontal) || width() <= m_askedSize.width())
        alignment |= Qt::AlignHCenter;
    if (m_content->isFixedSize(Qt::Vertical) || height() <= m_askedSize.height())
        alignment |= Qt::AlignVCenter;
    const QLayoutItem *item = m_innerLayout->itemAt(m_innerLayout->indexOf(m_contentWidget));
    if (item && item->alignment() != alignment)
        m_innerLayout->setAlignment(m_contentWidget, alignment);
}

void InteractiveDialog::calculateSize()
{
    QWidget *content = m_contentWidget;
    if (!content)
        return;
    const int headerHeight = m_header->sizeHint().height();
    QSize size = content->sizeHint();
    size.setWidth(qMax(size.width(), m_header->minimumSizeHint().width()) + 2 * m_margin);
    size.rheight() += 2 * m_margin + headerHeight;
    if (m_kind == ServerMessage || m_kind == LocalMessage || m_kind == Choice) {
        m_innerLayout->setAlignment(content, Qt::AlignCenter);
        // A text from the server may ask for any width; what does not fit the screen scrolls.
        const QScreen *screen = m_owner && m_owner->screen() ? m_owner->screen() : QGuiApplication::primaryScreen();
        if (screen)
            size = size.boundedTo(screen->availableGeometry().size());
        setMinimumSize(size);
        return;
    }
    const int extent = m_context ? m_context->scrollBarExtent(true)
                                 : style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    QSize maximum(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_contentNarrowed = false;
    QScreen *screen = m_owner ? m_owner->screen() : nullptr;
    if (screen) {
        const QRect available = screen->availableGeometry();
        maximum = available.size();
        // Below this a screen is too small to be worth narrowing the dialog to.
        const QSize least = m_context ? m_context->mmToPixelSize(100.0, 20.0) : QSize(400, 80);
        if (maximum.width() < size.width() && least.width() < maximum.width()) {
            size.setWidth(available.right() + 1 - qMax(x(), available.left()) - m_margin);
            size.rheight() += extent;
            m_contentNarrowed = true;
        }
        if (maximum.height() < size.height() && least.height() < maximum.height()) {
            size.setHeight(available.bottom() + 1 - qMax(y(), available.top()) - m_margin);
            size.rwidth() += extent;
        }
    }
    const QSize minimum = content->minimumSizeHint() + QSize(m_margin + extent, extent + headerHeight + m_margin);
    setMinimumSize(minimum.boundedTo(maximum));
    setMaximumSize(maximum);
    resize(size);
    m_askedSize = this->size();
    fitContentToRoom();
}

void InteractiveDialog::placeDialog()
{
    QWidget *parent = parentWidget();
    if (!parent)
        return;
    const QWidget *window = parent->window();
    const QRect area = window->frameGeometry();
    QPoint position;
    bool placed = false;
    if (m_content && m_content->centredOnParent()) {
        position = QPoint(int((area.width() - width()) * 0.5) + area.x(),
                          int((area.height() - height()) * 0.5) + area.y());
        QScreen *screen = QGuiApplication::screenAt(area.topLeft());
        const QRect bounds = screen ? screen->geometry() : QRect();
        const bool across = bounds.isValid()
            && (position.x() + width() > bounds.right() + 1 || position.y() < bounds.top()
                || position.y() + height() > bounds.bottom() + 1);
        if (!across) {
            move(position);
            return;
        }
        position = area.topLeft();
        placed = true;
    }
    if (!placed) {
        const QPoint start = m_context ? m_context->getWindowOffset() : QPoint();
        const int windowMargin = m_context ? m_context->windowMarginPixels() : m_margin;
        const bool leftHalf = start.x() < area.center().x();
        if (area.contains(start)) {
            position = start;
            if (position.x() + width() > area.right() + 1) {
                if (m_contentNarrowed)
                    position.setX(leftHalf ? area.left() + windowMargin : area.right() + 1 - width() - windowMargin);
                else
                    position.setX(area.right() + 1 - width() - m_frame->frameWidth());
            }
            if (position.y() + height() > area.bottom() + 1)
                position.setY(area.top() + windowMargin);
        } else {
            position.setY(area.top() + windowMargin);
            position.setX(leftHalf ? area.left() + m_margin : area.right() + 1 - width() - m_margin);
        }
    }
    QScreen *screen = parent->screen();
    if (screen) {
        const QRect bounds = screen->geometry();
        position.setX(qMax(position.x(), bounds.left()));
        position.setX(qMin(position.x(), bounds.right() + 1 - width()));
        position.setY(qMax(position.y(), bounds.top()));
        position.setY(qMin(position.y(), bounds.bottom() + 1 - height()));
    }
    move(position);
}

void InteractiveDialog::showFirstTime()
{
    m_shown = true;
    QScreen *screen = m_owner ? m_owner->screen() : nullptr;
    if (screen) {
        // The content is laid out first within its owner's screen, less the border.
        QSize limit = screen->availableSize() - QSize(2 * m_margin, 2 * m_margin);
        // A server window asks its size in its window record; a form that fills what it is
        // given would otherwise take the whole screen.
        if (m_kind == ServerWindow && m_content && asksSize(m_content))
            limit = limit.boundedTo(m_content->preferredSize());
        if (m_contentWidget)
            m_contentWidget->resize(limit.expandedTo(QSize(1, 1)));
        setMaximumSize(screen->availableSize());
        m_needsRepaint = true;
    }
    if (m_contentWidget)
        m_contentWidget->setVisible(true);
    if (m_content)
        m_content->showContent();
    m_header->setVisible(true);
    repaintWhenNeeded();
    calculateSize();
    setVisible(true);
    placeDialog();
}

void InteractiveDialog::repaintWhenNeeded()
{
    if (!m_needsRepaint)
        return;
    m_needsRepaint = false;
    if (m_content)
        m_content->repaintContent();
    update();
}

void InteractiveDialog::showContentWidget()
{
    // The content was filled after the dialog first took its size: it measures what it now
    // holds, so that the dialog grows to show it.
    if (m_content)
        m_content->repaintContent();
    if (m_contentWidget)
        m_contentWidget->updateGeometry();
    calculateSize();
    placeDialog();
    if (m_contentWidget)
        m_contentWidget->setVisible(true);
}

void InteractiveDialog::processShow()
{
    if (!m_shown) {
        showFirstTime();
        open();
    } else {
        calculateSize();
        show();
    }
    repaintWhenNeeded();
}

void InteractiveDialog::openDialog()
{
    if (m_shown) {
        show();
        return;
    }
    showFirstTime();
    open();
}

void InteractiveDialog::openAside()
{
    if (m_shown) {
        show();
        return;
    }
    m_aside = true;
    setWindowModality(Qt::NonModal);
    AsideWindow::standBeside(this);
    showFirstTime();
    // The pointer's press reaches the window before any of its widgets: the one that turns the
    // person to the dialog is also the one that presses its button.
    if (QWindow *handle = windowHandle())
        handle->installEventFilter(this);
}

void InteractiveDialog::turnTo(bool byPress)
{
    if (!m_aside)
        return;
    m_aside = false;
    m_turnedTo = true;
    // A window manager gives the dialog the keyboard as the pointer goes down, before the press
    // reaches it: the press still to come would leave the keys with the widget under the pointer.
    m_pressFollows = !byPress;
    if (QWindow *handle = windowHandle(); handle && byPress)
        handle->removeEventFilter(this);
    AsideWindow::turnTo(this);
    emit turnedTo();
}

bool InteractiveDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle()) {
        if (m_aside && event->type() == QEvent::MouseButtonPress) {
            turnTo(true);
        } else if (m_pressFollows && event->type() == QEvent::MouseButtonRelease) {
            m_pressFollows = false;
            windowHandle()->removeEventFilter(this);
            // Once the press and its release have reached the widget under the pointer.
            QTimer::singleShot(0, this, &InteractiveDialog::restoreFocus);
        }
    }
    return QDialog::eventFilter(watched, event);
}

int InteractiveDialog::execDialog()
{
    if (m_shown)
        return -1;
    showFirstTime();
    // The dialog goes with its parent window if that is deleted while it runs: a cancel.
    const QPointer<InteractiveDialog> alive(this);
    exec();
    return alive ? m_chosenAnswer : 0;
}

int InteractiveDialog::execAside()
{
    if (m_shown)
        return -1;
    // Not modal: the window the person types in keeps the keys. The wait ends with the answer,
    // with any other close, or with the dialog going together with its parent window.
    const QPointer<InteractiveDialog> alive(this);
    QEventLoop wait;
    connect(this, &InteractiveDialog::closed, &wait, &QEventLoop::quit);
    connect(this, &QDialog::finished, &wait, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &wait, &QEventLoop::quit);
    openAside();
    wait.exec(QEventLoop::DialogExec);
    return alive ? m_chosenAnswer : 0;
}

QStringList InteractiveDialog::execForAnswers()
{
    if (!m_shown) {
        showFirstTime();
        const QPointer<InteractiveDialog> alive(this);
        exec();
        // Left without an answer (Esc, the header's close button): what the fields hold was
        // typed, not given.
        if (!alive || m_chosenAnswer == 0)
            return QStringList();
    }
    return m_answers;
}

void InteractiveDialog::mousePressEvent(QMouseEvent *event)
{
    m_pressPos = event->pos();
    m_pressSize = size();
    m_lastGlobalPos = event->globalPos();
    m_dragging = event->button() == Qt::LeftButton;
    const QRect inner = m_innerLayout->geometry().isValid()
                            ? rect().marginsRemoved(m_innerLayout->contentsMargins()).adjusted(-1, -1, 1, 1)
                            : rect();
    m_resizeMode = rect().contains(event->pos()) && !inner.contains(event->pos())
                       ? BorderZone::modeFor(cursor().shape())
                       : BorderZone::None;
    event->accept();
}

void InteractiveDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_dragging) {
        const QRect inner = rect().marginsRemoved(m_innerLayout->contentsMargins()).adjusted(-1, -1, 1, 1);
        const bool fixedKind = m_kind == ServerMessage || m_kind == LocalMessage || m_kind == Choice;
        if (rect().contains(event->pos()) && !inner.contains(event->pos()) && !fixedKind)
            setCursor(BorderZone::cursorAt(rect(), event->pos()));
        else if (m_resizeMode == BorderZone::None)
            unsetCursor();
        event->accept();
        return;
    }
    const QPoint global = event->globalPos();
    if (m_resizeMode == BorderZone::None) {
        setCursor(Qt::SizeAllCursor);
        move(global - m_pressPos);
    } else if (global != m_lastGlobalPos) {
        // The edge taken at the press keeps following, even where the pointer crosses the
        // middle of a dialog held at its minimum size.
        const QRect frame = geometry();
        const QPoint edge(m_pressPos.x() < m_pressSize.width() / 2 ? frame.left() : frame.right(),
                          m_pressPos.y() < m_pressSize.height() / 2 ? frame.top() : frame.bottom());
        setGeometry(BorderZone::resized(frame, BorderZone::Mode(m_resizeMode), edge, edge + global - m_lastGlobalPos,
                                        minimumSize(), maximumSize()));
        m_lastGlobalPos = global;
    }
    event->accept();
}

void InteractiveDialog::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    m_pressPos = QPoint();
    m_resizeMode = BorderZone::None;
    unsetCursor();
    event->accept();
}
