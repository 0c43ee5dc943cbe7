/*
 * Shows modal questions, messages and input forms, or hosts a content widget that serves a server
 * window, in one frameless dialog with its own header. An incoming record or local model goes to a
 * build method, which fills a form through startForm, addButtons and finishForm and sets m_kind.
 * That kind later decides which answer record sendAnswer fills, how the dialog is sized and
 * whether its border resizes. A pressed button runs processButton, which sends the answer where
 * one is wanted and then closes through finish. The show methods share showFirstTime, guarded by
 * m_shown.
 */
#include "view/interactivedialog.h"

#include "engine/zwrenderer.h"
#include "model/iconcontainer.h"
#include "records/bcallput.h"
#include "records/shaperecords.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "utilitys/krsglobals.h"
#include "view/borderzone.h"
#include "view/contentwindowinterface.h"
#include "zwcc.h"

#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

namespace {

// Value of byte 16 in an event that reports editing inside a field; processEvent must not take
// such an event for a button press.
constexpr int SourceTypeFieldEditing = 12;
constexpr int EventRecordSize = 368;
// 16 leading bytes plus 16 answer slots of 256 bytes each: 16 + 16 * 256 = 4112.
constexpr int DialogAnswerSize = 4112;
constexpr int MessageAnswerSize = 36;
constexpr int ChoiceSourceType = 5;
// Key function of the button that Return presses; addButtons looks for it to choose the default
// button.
constexpr int KeyReturn = 38;
// Size of one content slot, both in the incoming f/7 record and in the e/4 answer, so field i
// starts 256 * i bytes after the first.
constexpr int FieldWidth = 256;
constexpr double BorderMm = 1.0;  // the frame's border zone, where the mouse resizes
constexpr int DefaultBorder = 4;

// f/1 bcfausw
constexpr int ChoiceWindow = 8;
// Byte offsets into the record. Captions take 10 * 32 bytes (112 to 432) and tips 10 * 64 (448 to
// 1088), so MaxChoices can't grow without running into the next block.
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
// Byte offsets into the record. Three captions and three icon names of 32 bytes fill 88 to 280;
// lengths, decimals and kinds have one byte for each of 16 fields; the 64-byte field captions end
// at 328 + 16 * 64 = 1352, where the contents begin.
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
// Field kind whose text is shown masked; buildLocalForm compares the kind of a local option with
// the same value.
constexpr quint8 HiddenInput = 4;
constexpr quint8 ConvertedInput = 5;
constexpr int TextConversionError = 190;

// g/8 symbol record, for the message kind's symbol.
constexpr int SymbolPixels = 24;

// Copies the bytes instead of casting the pointer, so the offset needs no alignment; the value is
// taken in the byte order of the machine.
quint32 readU32(const bcallTyp &record, int offset)
{
    quint32 value = 0;
    std::memcpy(&value, record.bytes + offset, sizeof value);
    return value;
}

// The e/2 record that cancels a server window shown as a dialog.
bcallTyp cancelEvent(quint32 windowId, quint8 sourceType)
{
    // Bytes 12 to 15, the evsub, are not written here; sendAnswer sets them afterwards for its own
    // use of this record.
    bcallTyp event;
    event.setHeader(EventRecordSize, 'e', 2);
    std::memcpy(event.bytes + 8, &windowId, sizeof windowId);
    event.bytes[16] = char(sourceType);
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
    // The signal connections are made in setup, so it has to run before the record reaches the
    // content, or signals raised while processing it would be lost.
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
    // The kind is provisional: a record passed to processIncomingData later can turn this dialog
    // into a choice, a server message or an input dialog.
    setup();
}

InteractiveDialog::~InteractiveDialog() = default;

void InteractiveDialog::setup()
{
    // Without a system frame there is no title bar or sizing border, so the header and the mouse
    // handlers of this class take over closing, moving and resizing.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowModality(Qt::WindowModal);
    // Without tracking, Qt delivers move events only while a button is held, and mouseMoveEvent
    // needs the others to show the resize cursor at the border.
    setMouseTracking(true);

    auto *outer = new QVBoxLayout(this); // owned by the dialog
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(this); // owned by the dialog
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_frame = frame;
    outer->addWidget(frame, 1);
    // Fetched ahead of the margin, which is converted from millimetres through the context;
    // without a context the fixed pixel border is used.
    m_context = m_content ? m_content->context() : nullptr;
    m_margin = m_context ? m_context->mmToPixelX(BorderMm) : DefaultBorder;
    m_innerLayout = new QVBoxLayout(frame); // owned by the frame
    m_innerLayout->setContentsMargins(m_margin, m_margin, m_margin, m_margin);
    m_innerLayout->setSpacing(0);
    // Ties the minimum and maximum size of the frame to its contents, so a layout change inside it
    // is carried outwards.
    m_innerLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    m_header = new QWidget(frame); // owned by the frame
    m_header->setObjectName(QStringLiteral("InteractiveDialogHeader"));
    auto *headerLayout = new QHBoxLayout(m_header); // owned by the header
    headerLayout->setContentsMargins(2, 2, 2, 2);
    m_headerIcon = new QLabel(m_header); // owned by the header
    m_headerIcon->setObjectName(QStringLiteral("InteractiveDialogSymbol"));
    m_headerTitle = new QLabel(m_header); // owned by the header
    m_headerClose = new QToolButton(m_header); // owned by the header
    m_headerClose->setText(QStringLiteral("X"));
    m_headerClose->setAutoRaise(true);
    // A click on the close button must not take the keyboard focus away from an input field.
    m_headerClose->setFocusPolicy(Qt::NoFocus);
    headerLayout->addWidget(m_headerIcon, 0);
    headerLayout->addWidget(m_headerTitle, 1);
    headerLayout->addWidget(m_headerClose, 0);
    connect(m_headerClose, &QToolButton::clicked, this, &InteractiveDialog::processHeaderEvent);
    m_innerLayout->addWidget(m_header, 0);

    if (!m_content)
        return;
    m_context = m_content->context();
    m_appId = m_content->appId();
    m_contentWidget = m_content->widget();
    if (m_contentWidget) {
        // Reparenting hands the widget to the frame, which deletes it along with itself. Qt also
        // hides a widget when its parent changes, hence the explicit setVisible in showFirstTime.
        m_contentWidget->setParent(frame);
        m_innerLayout->addWidget(m_contentWidget, 1, Qt::AlignCenter);
        QObject *object = m_content->object();
        // The content declares these signals itself; one it lacks is simply not connected.
        const auto connectOptional = [this, object](const char *signal, const char *slot) {
            // The SIGNAL macro puts a code character in front of the signature; signal + 1 skips
            // it, and normalizing removes the blanks, because indexOfSignal compares the plain
            // normalized form.
            if (object->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signal + 1)) >= 0)
                connect(object, signal, this, slot);
        };
        connectOptional(SIGNAL(sendEvent(bcallTyp)), SLOT(processEvent(bcallTyp)));
        connectOptional(SIGNAL(showWindow()), SLOT(processShow()));
        connectOptional(SIGNAL(resizeWindow()), SLOT(calculateSize()));
        // Connected signal to signal: the dialog passes the content's close request on unchanged
        // and does not close itself here.
        connectOptional(SIGNAL(notifyToCloseWindow(uint, bool)), SIGNAL(removeWindow(uint, bool)));
        connectOptional(SIGNAL(showIssue(InteractionModel)), SIGNAL(showIssue(InteractionModel)));
    }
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
    // The flags are passed along because setParent without them would clear the window flags and
    // turn the dialog into an embedded child. Qt hides the widget in either case.
    setParent(parent, windowFlags());
}

QString InteractiveDialog::issueTitle() const
{
    return m_headerTitle->text();
}

void InteractiveDialog::setIssueTitle(ZWQobject *message)
{
    // A null pointer or a record of another type gives null here and leaves the title as it was.
    auto *record = dynamic_cast<ZWQbcfmelde *>(message);
    if (!record)
        return;
    const QString title = record->text(1).trimmed();
    m_headerTitle->setText(title);
    setWindowTitle(title);
}

// Sorts by manager letter and command: f/1, f/3 and f/7 replace the dialog's contents with a form
// built here, and any other record goes to the content. An f/2, for example, leaves the switch by
// its default and reaches the content. Returns false with a message when there is no record, or no
// content to take it.
bool InteractiveDialog::processIncomingData(ZWQobject *package, QString &errMessage)
{
    if (!package) {
        errMessage = QStringLiteral("InteractiveDialog: no record");
        return false;
    }
    if (package->cmgr() == 'f') {
        switch (package->cmd()) {
        case 1:
            buildChoice(*package);
            return true;
        case 3:
            buildMessage(*package);
            return true;
        case 7:
            buildInput(*package);
            return true;
        default:
            break;
        }
    }
    if (!m_content) {
        errMessage = QStringLiteral("InteractiveDialog: no content for the record");
        return false;
    }
    return m_content->processIncomingData(package, errMessage);
}

bool InteractiveDialog::processInteractionModel(const InteractionModel &model, QString &errMessage)
{
    if (model.hasPackage())
        return processIncomingData(model.package().data(), errMessage);
    // Set before building, because finishForm calls calculateSize, which treats a message
    // differently from a server window.
    m_kind = LocalMessage;
    buildLocalForm(model);
    calculateSize();
    return true;
}

// longText picks the long text table, used here for tool tips, and otherwise the short one, used
// for captions. An empty translation falls through to the fixed captions, and a number without one
// gives a null string.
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
    // The record's cms value selects the decoding: 1 means UTF-8, anything else the converter for
    // ordinary text fields. The width counts bytes in the record, and surrounding blanks are
    // dropped.
    const char *source = record.getPackage() + offset;
    return (record.cms() == 1 ? krsGlobals::readTextFieldUtf8(source, width) : krsGlobals::readTextField(source, width))
        .trimmed();
}

QString InteractiveDialog::messageText() const
{
    return m_message ? m_message->text() : QString();
}

QWidget *InteractiveDialog::startForm(const QString &title, const QString &message)
{
    // Deleting the old form deletes its label, fields, slider and buttons too, so the pointers
    // kept to them are cleared or replaced right here. Deleting a null pointer on the first call
    // does nothing.
    delete m_localForm;
    m_fields.clear();
    m_slider = nullptr;
    m_sliderValue = nullptr;
    m_localForm = new QWidget(m_header->parentWidget()); // owned by the frame
    m_localForm->setObjectName(QStringLiteral("InteractiveDialogForm"));
    // The build methods and addButtons cast form->layout() to QVBoxLayout without a check, so the
    // form must keep this layout type.
    auto *layout = new QVBoxLayout(m_localForm); // owned by the form
    m_message = new QLabel(message, m_localForm); // owned by the form
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setAutoFillBackground(true);
    layout->addWidget(m_message);
    m_headerTitle->setText(title);
    setWindowTitle(title);
    return m_localForm;
}

// Adds the button row below whatever the form already holds, so it is called after the fields are
// in place. A first pass finds the default button: key functions 37, 38, 0 make index 1 the
// default, and a list without 38 keeps index 0.
void InteractiveDialog::addButtons(QWidget *form, const QList<Button> &buttons)
{
    auto *row = new QHBoxLayout; // owned by the form's layout below
    static_cast<QVBoxLayout *>(form->layout())->addLayout(row);
    row->addStretch(1);
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    int defaultIndex = 0;
    for (int i = 0; i < buttons.size(); ++i) {
        if (buttons.at(i).keyFunction == KeyReturn) {
            defaultIndex = i;
            break;
        }
    }
    for (int i = 0; i < buttons.size(); ++i) {
        const Button &entry = buttons.at(i);
        auto *button = new QPushButton(entry.caption, form); // owned by the form
        button->setObjectName(QStringLiteral("button%1").arg(i));
        button->setToolTip(entry.toolTip);
        // Inside a QDialog push buttons are auto-default, and the focused one would then take over
        // Return from the button chosen above.
        button->setAutoDefault(false);
        // Return presses the button that carries it, else the first one.
        button->setDefault(i == defaultIndex);
        if (icons && !entry.icon.isEmpty() && icons->hasIcon(entry.icon))
            button->setIcon(icons->icon(entry.icon));
        // Copied because entry refers into the caller's list, which is gone by the time the button
        // is clicked.
        const int evsub = entry.evsub;
        connect(button, &QPushButton::clicked, this, [this, evsub] { processButton(evsub); });
        row->addWidget(button);
    }
    row->addStretch(1);
}

void InteractiveDialog::finishForm(QWidget *form)
{
    // The form takes the place of the content widget, which is hidden but kept.
    if (m_contentWidget)
        m_contentWidget->hide();
    // The form must be in the layout before calculateSize, which sets an alignment on it there.
    m_innerLayout->addWidget(form, 1);
    m_needsRepaint = true;
    calculateSize();
}

// Draws the symbol for a message kind through the renderer: kind 0 takes shape 19 turned by 90
// degrees, kind 1 shape 14 unturned, and other kinds shape 7 turned by 45 degrees.
QIcon InteractiveDialog::kindSymbol(int kind) const
{
    ZWRenderer *renderer = m_context ? m_context->getRenderer() : nullptr;
    // Without a renderer the icon is empty. A renderer implies a context, so m_context is used
    // unchecked from here on.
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
    // The record wants millimetres, so the 24 pixels are converted back, separately for width and
    // height because the two resolutions can differ.
    symbol.setValue<double>(SymbolRecord::Width, renderer->pixelsToMm(SymbolPixels, true));
    symbol.setValue<double>(SymbolRecord::Height, renderer->pixelsToMm(SymbolPixels, false));
    QPixmap pixmap(SymbolPixels, SymbolPixels);
    // A new pixmap has undefined contents; filling it keeps the area around the symbol
    // see-through.
    pixmap.fill(Qt::transparent);
    renderer->drawSymbolOnDevice(symbol, &pixmap);
    return QIcon(pixmap);
}

void InteractiveDialog::setHeaderIcon(const QIcon &icon)
{
    setWindowIcon(icon);
    m_headerIcon->setPixmap(icon.pixmap(SymbolPixels, SymbolPixels));
}

// Colours the dialog, the header and the message label by kind, using colour numbers resolved for
// the application. It needs the label from startForm, so the build methods call it after that. The
// kind is stored even when there is no context to supply colours.
void InteractiveDialog::applyMessageKind(int kind)
{
    m_messageKind = kind;
    if (!m_context)
        return;
    ColorModel &colors = m_context->colorModel();
    // Text and message background belong together: kind 0 uses -50 on -37, kind 1 uses -44 on -40,
    // and other kinds use -43 on -39.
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
    if (m_message) {
        const int background = kind == 0 ? -37 : kind == 1 ? -40 : -39;
        QPalette messagePalette = m_message->palette();
        messagePalette.setColor(QPalette::WindowText, colors.color(textColour, m_appId));
        messagePalette.setColor(QPalette::Window, colors.color(background, m_appId));
        m_message->setPalette(messagePalette);
    }
}

void InteractiveDialog::buildChoice(const ZWQobject &record)
{
    m_kind = Choice;
    m_centred = true;
    m_answersRequested = true;
    // Kept because the answer must name the same window number; the content is told it as well.
    m_windowNumber = record.value<quint32>(ChoiceWindow);
    if (m_content)
        m_content->setWindowId(m_windowNumber);
    QWidget *form = startForm(readText(record, ChoiceTitle, 64), readText(record, ChoiceText, 256));
    QList<Button> buttons;
    // The count comes from the record and is cut to the ten entries its blocks have room for.
    const int count = qMin(int(record.value<quint8>(ChoiceButtons)), MaxChoices);
    for (int i = 0; i < count; ++i) {
        Button button;
        // Counted from 1 because 0 is the cancel answer that sendCancel sends.
        button.evsub = i + 1;
        button.caption = readText(record, ChoiceCaptions + 32 * i, 32);
        button.toolTip = readText(record, ChoiceTips + 64 * i, 64);
        button.keyFunction = record.value<quint8>(ChoiceKeys + i);
        buttons.append(button);
    }
    addButtons(form, buttons);
    const int kind = record.value<quint8>(ChoiceKind);
    // Applied once the label exists; the same kind also selects the fallback symbol below.
    applyMessageKind(kind);
    const QString iconName = readText(record, ChoiceIcon, 32);
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    if (iconName.isEmpty() || !icons) {
        setHeaderIcon(kindSymbol(kind));
    } else if (icons->hasIcon(iconName)) {
        setHeaderIcon(icons->icon(iconName));
    } else {
        // The icon is not there yet: its name is remembered, the kind symbol stands in for it, and
        // processIconUpdate swaps it when the name is reported.
        m_pendingIcon = iconName;
        // A second choice record in the same dialog would otherwise connect the slot again;
        // UniqueConnection prevents that.
        connect(m_context, &GlobalContext::notifyIconReceived, this, &InteractiveDialog::processIconUpdate,
                Qt::UniqueConnection);
        icons->requestIcon(iconName, m_context->getAppName(m_appId));
        setHeaderIcon(kindSymbol(kind));
    }
    finishForm(form);
}

void InteractiveDialog::buildMessage(const ZWQobject &record)
{
    m_kind = ServerMessage;
    m_centred = true;
    // Bit 0 tells whether the server waits for the pressed button. Without it processButton closes
    // the dialog and sends nothing.
    m_answersRequested = record.value<quint8>(MessageFlags) & 0x01;
    QWidget *form = startForm(readText(record, MessageTitle, 64), readText(record, MessageText, 1024));
    const int kind = record.value<quint8>(MessageKind);
    setHeaderIcon(kindSymbol(kind));
    // The buttons build up in a fixed order: 1 gives Ok, 2 adds cancel and 3 adds repeat. A count
    // of 5 is treated as 3, and 0 leaves the header button and Escape for closing.
    const int count = qBound(0, int(record.value<quint8>(MessageButtons)), 3);
    QList<Button> buttons;
    if (count >= 1)
        buttons.append(Button{1, text(61, false), text(61, true), QStringLiteral("ok"), KeyReturn});
    if (count >= 2)
        buttons.append(Button{2, text(62, false), text(62, true), QStringLiteral("abbruch"), 37});
    if (count >= 3)
        buttons.append(Button{3, text(63, false), text(63, true), QStringLiteral("wiederholen"), 0});
    addButtons(form, buttons);
    applyMessageKind(kind);
    finishForm(form);
}

void InteractiveDialog::buildInput(const ZWQobject &record)
{
    m_kind = InputDialog;
    m_answersRequested = true;
    m_windowNumber = record.value<quint32>(InputWindow);
    if (m_content)
        m_content->setWindowId(m_windowNumber);
    const quint8 flags = record.value<quint8>(InputFlags);
    // Bit 1 centres the dialog on the parent window; without it placeDialog starts from the stored
    // window offset.
    m_centred = flags & 0x02;
    QWidget *form = startForm(readText(record, InputTitle, 64), QString());
    // startForm always makes the label, but an input dialog has no message text to show in it.
    m_message->hide();
    auto *layout = static_cast<QVBoxLayout *>(form->layout());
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
    if (flags & 0x01) {
        // A slider over the first field's value, in steps of one half.
        const int length = qBound(0, int(record.value<quint8>(InputLengths)), FieldWidth);
        QString value = readText(record, InputContents, qMax(length, 1));
        value.replace(QLatin1Char(','), QLatin1Char('.'));
        const double start = value.toDouble();
        auto *caption = new QLabel(readText(record, InputFieldCaptions, 64), form); // owned by the form
        layout->addWidget(caption);
        auto *row = new QHBoxLayout; // owned by the form's layout below
        layout->addLayout(row);
        m_slider = new QSlider(Qt::Horizontal, form); // owned by the form
        m_slider->setObjectName(QStringLiteral("slider"));
        // One position is half a unit, so 200 steps reach 100.00. A start value above 50 stretches
        // the range to twice itself: 80 gives 320 steps, a maximum of 160.00, with the slider at
        // position 160.
        const int steps = qMax(200, int(std::ceil(start * 4)));
        // The range comes first, since the slider would otherwise limit the value to its default
        // range.
        m_slider->setRange(0, steps);
        m_slider->setValue(int(std::lround(start * 2)));
        m_sliderValue = new QLabel(form); // owned by the form
        // Reserves room for the largest value and a little more, so the slider does not change its
        // length while the number changes.
        m_sliderValue->setMinimumWidth(m_sliderValue->fontMetrics().horizontalAdvance(QString::number(steps / 2.0, 'f', 2) + QStringLiteral("2.00")));
        const auto showValue = [this](int position) {
            m_sliderValue->setText(QString::number(position / 2.0, 'f', 2));
        };
        // The value was set before the connection below exists, so the first text has to be
        // written by hand.
        showValue(m_slider->value());
        connect(m_slider, &QSlider::valueChanged, this, showValue);
        row->addWidget(m_slider, 1);
        row->addWidget(m_sliderValue);
    } else {
        auto *grid = new QGridLayout; // owned by the form's layout below
        layout->addLayout(grid);
        for (int i = 0; i < count; ++i) {
            const int length = record.value<quint8>(InputLengths + i);
            const quint8 kind = record.value<quint8>(InputKinds + i);
            auto *caption = new QLabel(readText(record, InputFieldCaptions + 64 * i, 64), form); // owned by the form
            // Each field has its own 256-byte slot, of which the stated length is read. A length
            // of 0 still reads one byte but sets no limit on the editor below.
            QString content = readText(record, InputContents + FieldWidth * i, qBound(1, length, FieldWidth));
            // Separate from length because converted content needs more characters on screen than
            // the record holds.
            int editLength = length;
            if (kind == ConvertedInput)
                content = convertedContent(record, i, content, &editLength);
            auto *edit = new QLineEdit(content, form); // owned by the form
            edit->setObjectName(QStringLiteral("field%1").arg(i));
            if (editLength > 0)
                edit->setMaxLength(editLength);
            if (kind == HiddenInput)
                edit->setEchoMode(QLineEdit::Password);
            if (kind == 2) {
                const int decimals = record.value<quint8>(InputDecimals + i);
                edit->setInputMask(QString());
                edit->setAlignment(Qt::AlignRight);
                edit->setProperty("decimals", decimals);
            }
            grid->addWidget(caption, i, 0);
            grid->addWidget(edit, i, 1);
            m_fields.append(edit);
        }
    }
    QList<Button> buttons;
    const int buttonCount = qMin(int(record.value<quint8>(InputButtons)), MaxInputButtons);
    for (int i = 0; i < buttonCount; ++i) {
        const QString caption = readText(record, InputCaptions + 32 * i, 32);
        // The caption also serves as the tool tip, since the record has no separate text for it.
        // The evsub again starts at 1.
        buttons.append(Button{i + 1, caption, caption, readText(record, InputIcons + 32 * i, 32),
                              record.value<quint8>(InputKeys + i)});
    }
    addButtons(form, buttons);
    applyMessageKind(2);
    finishForm(form);
    // Done after the form is complete. With a slider m_fields is empty and the focus is left
    // alone.
    if (!m_fields.isEmpty())
        m_fields.first()->setFocus(Qt::OtherFocusReason);
}

// Turns the digits of one field into edited text. On success displayLength receives the wider
// editor length; on failure it stays unchanged, the error is logged and reported, and the raw text
// is returned so the field still shows something.
QString InteractiveDialog::convertedContent(const ZWQobject &record, int field, const QString &raw,
                                            int *displayLength)
{
    // The server sends the value as plain digits with implied decimals; the field shows it as
    // an edited number with decimal comma, grouping and sign, which needs room for them.
    const int length = qBound(1, int(record.value<quint8>(InputLengths + field)), FieldWidth);
    const int decimals = record.value<quint8>(InputDecimals + field);
    // One extra place for every three digits, plus two for comma and sign: length 9 gives 9 + 3 +
    // 2 = 14. Length 250 would give 335 and is cut to 256, the size of an answer slot.
    const int width = qMin(FieldWidth, length + length / 3 + 2);
    // Decimals the descriptor cannot hold are left to the converter to refuse.
    const auto places = static_cast<signed char>(qMin(decimals, 127));
    // The converter counts positions from 1, hence the + 1: field 0 starts at 1353 and field 2 at
    // 1352 + 512 + 1 = 1865. The target uses position 1 for the same reason.
    ZwccField source{quint32(InputContents + FieldWidth * field + 1), quint32(length), '9', places, {0, 0}};
    ZwccField target{1, quint32(width), 'E', places, {0, 0}};
    QByteArray display(width, ' ');
    const int code = zwccConvertChecked(&source, &target, record.getPackage(), size_t(record.recordSize()),
                                        display.data(), size_t(display.size()));
    if (code == ZWCC_OK) {
        *displayLength = width;
        return krsGlobals::fromServerBytes(display.constData(), display.size()).trimmed();
    }
    // The decimals placeholder %3 appears twice, because source and target share the number of
    // places; one arg call fills both.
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

void InteractiveDialog::buildLocalForm(const InteractionModel &model)
{
    QString message = model.getText();
    QString title = model.title();
    if (model.hasTextNumber() && m_context) {
        // A numbered issue: the text of its number in the chosen language, the detail after it.
        const QString numbered = m_context->trl(model.ptxNr(), model.textGroup());
        // A blank is put between the two parts only when both have text, so a missing part leaves
        // no stray space.
        message = numbered + (message.isEmpty() || numbered.isEmpty() ? QString() : QStringLiteral(" ")) + message;
        if (title.isEmpty())
            title = m_context->tr(model.ptxNr(), model.textGroup());
    }
    if (model.hasDetails())
        message += (message.isEmpty() ? QString() : QStringLiteral("\n")) + model.details();
    QWidget *form = startForm(title, message);
    auto *layout = static_cast<QVBoxLayout *>(form->layout());
    // Answers from an earlier form are dropped; below, one entry is added per option, so the index
    // of an answer equals the index of its field.
    m_answers.clear();

    const QList<InteractionAnswer> options = model.options();
    if (!options.isEmpty()) {
        auto *grid = new QGridLayout; // owned by the form's layout below
        layout->addLayout(grid);
        for (int i = 0; i < options.size(); ++i) {
            const InteractionAnswer &option = options.at(i);
            // A valid value wins over the option's text. It is stored at once, so a field the user
            // never touches still returns its initial content.
            const QString initial = option.value().isValid() ? option.value().toString() : option.text();
            m_answers.append(initial);
            grid->addWidget(new QLabel(option.caption(), form), i, 0); // owned by the form
            auto *edit = new QLineEdit(initial, form); // owned by the form
            edit->setObjectName(QStringLiteral("answer%1").arg(i));
            if (option.kind() == HiddenInput)
                edit->setEchoMode(QLineEdit::Password);
            if (option.width() > 0)
                edit->setMaxLength(option.width());
            // textEdited reports typing but not setText calls. The index check covers a list that
            // has become shorter since the connection was made.
            connect(edit, &QLineEdit::textEdited, this, [this, i](const QString &value) {
                if (i < m_answers.size())
                    m_answers[i] = value;
            });
            grid->addWidget(edit, i, 1);
            m_fields.append(edit);
        }
    }

    QList<Button> buttons;
    const InteractionModel::AnswerList answerButtons = model.answers();
    for (const InteractionModel::Answer &answer : answerButtons)
        buttons.append(Button{answer.second, answer.first, QString(), QString(), 0});
    // A model without answers still needs a way out, so it gets a single Ok with evsub 1.
    if (buttons.isEmpty())
        buttons.append(Button{1, text(61, false), text(61, true), QStringLiteral("ok"), KeyReturn});
    addButtons(form, buttons);
    applyMessageKind(model.iconKind());
    setHeaderIcon(kindSymbol(model.iconKind()));
    finishForm(form);
}

void InteractiveDialog::processIconUpdate(const QString &iconName)
{
    // Reports for other icons are ignored. The name is cleared below, so a repeated report of the
    // same icon no longer matches.
    if (iconName.isEmpty() || iconName != m_pendingIcon || !m_context || !m_context->getIconContainer())
        return;
    m_pendingIcon.clear();
    setHeaderIcon(m_context->getIconContainer()->icon(iconName));
}

// Builds the record that fits m_kind: e/4 with the field texts for an input dialog, e/2 for a
// choice, r/4 with the button number in byte 9 for a server message, and otherwise the cancel
// event of the content's window. An evsub of 0 means cancel.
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
        // The slider fills the first slot in the server's notation: position 25 becomes 12.50 and
        // is sent as 12,50.
        if (m_slider)
            texts.append(QString::number(m_slider->value() / 2.0, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')));
        for (const QLineEdit *field : qAsConst(m_fields))
            texts.append(field->text());
        for (int i = 0; i < texts.size() && i < maxFields; ++i) {
            krsGlobals::writeTextField(texts.at(i), answer.bytes + 16 + FieldWidth * i, FieldWidth);
            // What a person typed into a hidden field never reaches the log.
            const bool hidden = !m_slider && m_fields.at(i)->echoMode() != QLineEdit::Normal;
            logLine += QStringLiteral(" edialog.feldinh[") + QString::number(i) + QStringLiteral("] = ")
                       + (hidden ? QStringLiteral("********") : texts.at(i));
        }
        break;
    }
    case Choice:
        answer.setHeader(EventRecordSize, 'e', 2);
        put<quint32>(answer, 8, m_windowNumber);
        put<quint32>(answer, 12, quint32(evsub));
        answer.bytes[16] = char(ChoiceSourceType);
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
        put<quint32>(answer, 12, quint32(evsub));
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

void InteractiveDialog::processButton(int evsub)
{
    // Stores where the user last pressed as the starting point for placing a dialog later; without
    // a recorded press the cursor position is used.
    if (m_context)
        m_context->setWindowOffset(m_lastGlobalPos.isNull() ? QCursor::pos() : m_lastGlobalPos);
    // The answer goes out before finish, so sendEvent is emitted ahead of closed.
    if (m_answersRequested && m_kind != LocalMessage)
        sendAnswer(evsub);
    finish(evsub);
}

void InteractiveDialog::finish(int answer)
{
    // Stored before the modal run ends, because execDialog returns it as soon as exec comes back.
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

// For a server window events pass through untouched. For a form, an event from the content counts
// as a button press, with the evsub at byte 12 as its number, unless it merely reports field
// editing.
void InteractiveDialog::processEvent(const bcallTyp &event)
{
    if (m_kind == ServerWindow) {
        emit sendEvent(event);
        return;
    }
    if (quint8(event.bytes[16]) == SourceTypeFieldEditing)
        return;
    processButton(int(readU32(event, 12)));
}

void InteractiveDialog::processHeaderEvent()
{
    if (m_kind == ServerWindow) {
        // The dialog only announces the cancel and stays open; the return keeps finish from
        // running.
        emit sendEvent(cancelEvent(contentWindowId(), m_content ? m_content->eventSourceType() : 0));
        return;
    }
    // A server message that asked for no answer is closed silently here, while processShortCut
    // sends the cancel for it as well.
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
    // Unlike the header's close button, this closes the dialog for a server window too.
    finish(0);
}

// QDialog cancels through reject, so overriding it sends those cancels down the same path as
// Escape.
void InteractiveDialog::reject()
{
    processShortCut();
}

void InteractiveDialog::keyPressEvent(QKeyEvent *event)
{
    // Handled completely here, so that QDialog's own Escape handling does not call reject and send
    // a second cancel.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        processShortCut();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void InteractiveDialog::setFocusSuspended(bool suspended)
{
    if (m_content)
        m_content->setFocusSuspended(suspended);
}

void InteractiveDialog::calculateSize()
{
    // A built form takes precedence, since finishForm has hidden the content widget.
    QWidget *content = m_localForm ? m_localForm : m_contentWidget;
    if (!content)
        return;
    const int headerHeight = m_header->sizeHint().height();
    QSize size = content->sizeHint();
    size.setWidth(qMax(size.width(), m_header->minimumSizeHint().width()) + 2 * m_margin);
    size.rheight() += 2 * m_margin + headerHeight;
    // These kinds get a minimum that fits their contents and no adjustment to the screen;
    // mouseMoveEvent offers them no resize cursor either.
    if (m_kind == ServerMessage || m_kind == LocalMessage || m_kind == Choice) {
        m_innerLayout->setAlignment(content, Qt::AlignCenter);
        setMinimumSize(size);
        return;
    }
    // Room for a scroll bar, which is needed in one direction once the contents are cut in the
    // other.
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
            // QRect::right() is the last pixel inside, hence the + 1. With 1000 pixels available
            // from 0, x at 100 and a margin of 4, the width becomes 999 + 1 - 100 - 4 = 896. The
            // height then grows by the scroll bar, which is why the width is handled before the
            // height test.
            size.setWidth(available.right() + 1 - qMax(x(), available.left()) - m_margin);
            size.rheight() += extent;
            m_contentNarrowed = true;
        }
        if (maximum.height() < size.height() && least.height() < maximum.height()) {
            size.setHeight(available.bottom() + 1 - qMax(y(), available.top()) - m_margin);
            size.rwidth() += extent;
        }
    }
    // The minimum is cut to the maximum so the two limits can't contradict each other. Both are
    // set before resize, which Qt keeps within them.
    const QSize minimum = content->minimumSizeHint() + QSize(m_margin + extent, extent + headerHeight + m_margin);
    setMinimumSize(minimum.boundedTo(maximum));
    setMaximumSize(maximum);
    resize(size);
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
    if (m_centred) {
        // In a window of 1000 by 800 at the origin, a dialog of 400 by 200 lands at (300, 300).
        position = QPoint(int((area.width() - width()) * 0.5) + area.x(),
                          int((area.height() - height()) * 0.5) + area.y());
        QScreen *screen = QGuiApplication::screenAt(area.topLeft());
        const QRect bounds = screen ? screen->geometry() : QRect();
        // Tests whether the centred dialog would run past the screen at the right, top or bottom.
        // If so, it starts at the window's top left corner and is limited to the screen below.
        // Without a known screen the centred position stands.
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
        // The stored offset, which processButton sets, puts the dialog near the last click. It is
        // used directly if it lies inside the parent window; otherwise the dialog goes to the top
        // edge, on the side where the offset lies.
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
        // Final limit to the screen. The right and bottom limits are applied last, so they win
        // when the dialog is larger than the screen.
        position.setX(qMax(position.x(), bounds.left()));
        position.setX(qMin(position.x(), bounds.right() + 1 - width()));
        position.setY(qMax(position.y(), bounds.top()));
        position.setY(qMin(position.y(), bounds.bottom() + 1 - height()));
    }
    move(position);
}

void InteractiveDialog::showFirstTime()
{
    // Set first, so that a showWindow signal arriving from the content during this call takes the
    // repeat branch of processShow instead of starting over.
    m_shown = true;
    if (m_owner) {
        if (QScreen *screen = m_owner->screen())
            setMaximumSize(screen->availableSize());
    }
    if (m_contentWidget && !m_localForm)
        m_contentWidget->setVisible(true);
    if (m_content && !m_localForm)
        m_content->showContent();
    m_header->setVisible(true);
    // Size before position, because placeDialog reads width() and height().
    calculateSize();
    setVisible(true);
    placeDialog();
}

void InteractiveDialog::processShow()
{
    if (!m_shown) {
        showFirstTime();
        open();
    } else {
        // On a repeated show the size is renewed but placeDialog is not called, so the dialog
        // stays where the user moved it.
        calculateSize();
        show();
    }
    if (m_content && !m_localForm)
        m_content->repaintContent();
    update();
}

void InteractiveDialog::showContentWidget()
{
    calculateSize();
    placeDialog();
    if (m_contentWidget)
        m_contentWidget->setVisible(true);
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

// Blocks until finish runs and returns the evsub of the pressed button, or 0 after a cancel. A
// dialog already shown once is not run again and gives -1.
int InteractiveDialog::execDialog()
{
    if (m_shown)
        return -1;
    showFirstTime();
    exec();
    return m_chosenAnswer;
}

// Blocks on the first call only; a later call returns the current texts at once. The list follows
// the order of the model's options and is also returned after a cancel.
QStringList InteractiveDialog::execForAnswers()
{
    if (!m_shown) {
        showFirstTime();
        exec();
    }
    return m_answers;
}

void InteractiveDialog::mousePressEvent(QMouseEvent *event)
{
    m_pressPos = event->pos();
    m_lastGlobalPos = event->globalPos();
    m_dragging = event->button() == Qt::LeftButton;
    // The inner area is widened by one pixel on each side, so a margin of 4 leaves the outer 3
    // pixels as the resize border.
    const QRect inner = m_innerLayout->geometry().isValid()
                            ? rect().marginsRemoved(m_innerLayout->contentsMargins()).adjusted(-1, -1, 1, 1)
                            : rect();
    // The direction is read back from the cursor shape that mouseMoveEvent set while hovering, so
    // the two must use the same BorderZone mapping.
    m_resizeMode = rect().contains(event->pos()) && !inner.contains(event->pos())
                       ? BorderZone::modeFor(cursor().shape())
                       : BorderZone::None;
    event->accept();
}

void InteractiveDialog::mouseMoveEvent(QMouseEvent *event)
{
    // Without a drag the move just updates the cursor: a resize shape over the border, except for
    // the kinds with a fixed size, and the normal one elsewhere.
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
        // m_pressPos is relative to the dialog, so the grabbed point stays under the pointer:
        // pressed at (10, 5), a pointer at (110, 205) moves the dialog to (100, 200).
        move(global - m_pressPos);
    } else if (global != m_lastGlobalPos) {
        // Resizes by the distance since the last event, within the limits set by calculateSize;
        // the reference point must therefore advance with each step.
        setGeometry(BorderZone::resized(geometry(), BorderZone::Mode(m_resizeMode), m_lastGlobalPos, global,
                                        minimumSize(), maximumSize()));
        m_lastGlobalPos = global;
    }
    event->accept();
}

void InteractiveDialog::mouseReleaseEvent(QMouseEvent *event)
{
    // Ends the drag but leaves m_lastGlobalPos, which processButton still reads.
    m_dragging = false;
    m_pressPos = QPoint();
    m_resizeMode = BorderZone::None;
    unsetCursor();
    event->accept();
}
