#include "view/elements/gfeld.h"

#include "engine/dynamiczwstyle.h"
#include "engine/zwrenderer.h"
#include "model/colormodel.h"
#include "model/designmodel.h"
#include "model/krscon.h"
#include "model/zwfontmetrics.h"
#include "records/fieldtextrecord.h"
#include "records/recordcolour.h"
#include "records/shaperecords.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "utilitys/krsglobals.h"
#include "view/elements/checkbox.h"
#include "view/elements/colorfieldgroup.h"
#include "view/elements/gknopf.h"
#include "view/elements/lineedit.h"
#include "view/elements/popupwidget.h"
#include "view/elements/radiobutton.h"
#include "view/elements/regler.h"
#include "view/elements/textarea.h"
#include "view/forms/glayout.h"

#include "smartedit.h"
#include "zwcc.h"
#include "zwcpy.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QLocale>
#include <QScreen>
#include <QSettings>
#include <QClipboard>
#include <QCompleter>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardItemModel>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int InputFieldKind = 5;
constexpr quint8 InputFieldSourceType = 12;
constexpr quint8 FieldElementSourceType = 13;
constexpr quint8 PickerKind = 1;
constexpr quint8 ShownKind = 6;
constexpr quint8 HiddenKind = 7;
constexpr int FormulaBufferSize = 1000;
constexpr int PickerTipText = 123;
constexpr int SquareTipText = 121;
constexpr int MandatoryText = 241;
constexpr int LimitText = 242;
constexpr int MailText = 356;
// The slider of a slider field is as wide as this many average characters.
constexpr int SliderColumns = 16;
constexpr int ConversionTexts = 2;

// Key functions a field acts on.
enum KeyFunction {
    CursorRight = 7,
    CursorLeft = 8,
    ToStart = 9,
    ToEnd = 10,
    SelectToStart = 13,
    SelectToEnd = 14,
    SelectRight = 15,
    SelectLeft = 16,
    DeleteForward = 17,
    DeleteBackward = 18,
    ClearText = 19,
    Activate = 21,
    Copy = 23,
    Paste = 24,
    OpenPicker = 31,
};

using RecordColour::setRgb;

void setDesignColor(GlobalContext *context, ZWQobject &record, int offset, int index, int appId)
{
    float rgb[3];
    context->colorModel().colorRgbF(index, rgb, appId);
    setRgb(record, offset, rgb);
}

void setBlock(ZWQobject &record, int block, const QRect &rect, GlobalContext *context)
{
    ShapeRecord::setPosition(record, block, context->pixelToMmX(rect.x()),
                             context->pixelToMmY(rect.y()));
    ShapeRecord::setSize(record, block, context->pixelToMmX(rect.width()),
                         context->pixelToMmY(rect.height()));
}

double elementFrameWidth(GlobalContext *context)
{
    ZWQbcgrahm frame;
    context->designModel().setFrameDesign(InputFieldKind, frame);
    return frame.value<double>(FrameRecord::LineWidth);
}

void makeOwnPattern(ZWQbcgrect &pattern)
{
    pattern = ZWQbcgrect();
    pattern.setValue<float>(PatternRecord::Opacity, 1.0f);
}

void makeOwnFrame(ZWQbcgrahm &frame)
{
    frame = ZWQbcgrahm();
    frame.setValue<float>(FrameRecord::Opacity, 1.0f);
}

// A colour component as the field shows it: decimal comma, blanks around.
double componentValue(const QString &text, bool *ok)
{
    return QString(text).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(ok);
}

QString shortNumber(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

GFeld::GFeld(const char *command, GlobalContext *context, int appId)
    : ZWQbcgfeld(command), GElement(context, appId)
{
    initOwnRecords();
}

GFeld::GFeld(GlobalContext *context, int appId) : GElement(context, appId)
{
    initOwnRecords();
}

GFeld::GFeld(const GFeld &other)
    : ZWQbcgfeld(other),
      GElement(other.context(), other.appId()),
      m_caption(other.m_caption),
      m_toolTipOverride(other.m_toolTipOverride)
{
    initOwnRecords();
}

GFeld::~GFeld()
{
    delete m_lineEdit.data();
    delete m_textArea.data();
    delete m_checkBox.data();
    delete m_radioButton.data();
    delete m_slider.data();
    delete m_completer.data();
    delete m_popup.data();
    // The group must not reach a member that is gone, nor a member the group that is gone.
    if (m_colorGroup && m_colorGroup != m_ownColorGroup.get()) {
        for (GFeld **member : {&m_colorGroup->red, &m_colorGroup->green, &m_colorGroup->blue})
            if (*member == this)
                *member = nullptr;
    }
    if (m_ownColorGroup) {
        for (GFeld *member : {m_ownColorGroup->red, m_ownColorGroup->green})
            if (member && member->m_colorGroup == m_ownColorGroup.get())
                member->m_colorGroup = nullptr;
    }
}

void GFeld::initOwnRecords()
{
    m_squareBackground.setValue<float>(PatternRecord::Opacity, 1.0f);
    m_squareFrame.setValue<float>(FrameRecord::Opacity, 1.0f);
    m_squareSymbol.setValue<quint8>(SymbolRecord::Number, 7);
    m_squareSymbol.setValue<quint8>(SymbolRecord::Flags, 3);
    m_squareSymbol.setValue<float>(SymbolRecord::Opacity, 1.0f);
    m_squareSymbol.setValue<float>(SymbolRecord::Angle, 45.0f);
}

bc_gpos *GFeld::gpos()
{
    return reinterpret_cast<bc_gpos *>(getPackage() + PositionBlock);
}

const bc_gpos *GFeld::gpos() const
{
    return reinterpret_cast<const bc_gpos *>(getPackage() + PositionBlock);
}

QString GFeld::caption() const
{
    return m_caption.isEmpty() ? text(Description) : m_caption;
}

bool GFeld::isLineEditField() const
{
    return kind() != RadioKind && kind() != CheckKind && value<quint8>(LinesByte) < 2;
}

bool GFeld::isDateField() const
{
    const char letter = formatLetter();
    return letter == 'A' || letter == 'e' || letter == 'D';
}

bool GFeld::isTextFormat() const
{
    const char display = value<char>(DisplayDescriptor + 8);
    const char letter = formatLetter();
    return display == 'X' || letter == 'W' || letter == 'Y';
}

ZwccField GFeld::valueField() const
{
    ZwccField field;
    std::memcpy(&field, getPackage() + ValueDescriptor, sizeof field);
    field.position = 1;
    return field;
}

ZwccField GFeld::displayField() const
{
    ZwccField field;
    std::memcpy(&field, getPackage() + DisplayDescriptor, sizeof field);
    field.position = 1;
    return field;
}

void GFeld::log(const QString &line) const
{
    GlobalContext *ctx = context();
    if (ctx && ctx->getLogger())
        ctx->getLogger()->log(ctx->logPrefix(appId()) + line, krsGlobals::Debug, QString(), -1,
                              krsGlobals::NoCode);
}

QString GFeld::describe() const
{
    return QStringLiteral("gfeld(evsub =%1, parlayevnr = %2, parevnr = %3), '%4'.")
        .arg(gpos()->evsub)
        .arg(gpos()->parlayevnr)
        .arg(gpos()->parevnr)
        .arg(caption());
}

QString GFeld::captionText() const
{
    const quint8 flags2 = value<quint8>(Flags2Byte);
    if (flags2 & 0x04)
        return caption();
    if (flags2 & 0x10)
        return m_bracketCaption;
    if (value<quint8>(Flags1Byte) & 0x02)
        return QString();
    return caption();
}

void GFeld::takeTexts()
{
    QString tip = text(Description);
    const QString help = text(HelpText);
    if (!help.isEmpty())
        tip += QStringLiteral(", ") + help;
    const QString record = text(RecordName);
    const QString field = text(FieldName);
    if (!record.isEmpty() || !field.isEmpty()) {
        tip += QStringLiteral(" (") + record;
        if (!record.isEmpty() && !field.isEmpty())
            tip += QLatin1Char('.');
        tip += field + QLatin1Char(')');
    }
    m_toolTip = tip;
}

bool GFeld::applyRecord()
{
    takeTexts();
    const quint8 flags1 = value<quint8>(Flags1Byte);
    const quint8 flags2 = value<quint8>(Flags2Byte);
    if (flags2 & 0x10)
        m_captionAlignment = Qt::AlignVCenter
            | (((flags2 & 0x04) || (flags1 & 0x02)) ? Qt::AlignRight : Qt::AlignLeft);
    else
        m_captionAlignment = Qt::AlignVCenter | Qt::AlignLeft;

    setValue<qint32>(ValueDescriptor, 1);
    setValue<qint32>(DisplayDescriptor, 1);
    m_visibleWidth = value<quint8>(VisibleWidthByte);
    m_widthFromMaxLength = m_visibleWidth == 0;
    if (m_widthFromMaxLength)
        m_visibleWidth = std::max(0, value<qint32>(ValueDescriptor + 4));

    if (flags2 & 0x10) {
        const QString name = text(FieldName);
        const int open = name.indexOf(QLatin1Char('['));
        const int close = name.indexOf(QLatin1Char(']'));
        m_bracketCaption = open >= 0 && close >= open + 2 ? name.mid(open + 1, close - open - 1)
                                                          : QString();
        if (!(flags2 & 0x04) && !(flags1 & 0x02))
            m_bracketCaption = caption() + QLatin1Char(' ') + m_bracketCaption;
    }

    updatePickerButton();

    const bool infoWanted = value<quint8>(InfoShownByte) != 0 && !(flags1 & 0x40);
    if (infoWanted || !(flags2 & 0x01)) {
        makeOwnPattern(m_infoBackground);
        makeOwnFrame(m_infoFrame);
        m_ownRecords = true;
    } else {
        m_ownRecords = false;
    }
    if (value<quint8>(InfoWidthByte) == 0)
        setValue<quint8>(InfoWidthByte, 40);
    m_infoAlwaysShown = infoWanted;

    createWidgets();
    applyWidgetSettings();
    if (isHiddenField())
        setHidden(true);
    return true;
}

void GFeld::updatePickerButton()
{
    const bool readOnly = isReadOnlyField();
    const bool wanted = kind() >= BlueKind || (value<quint8>(Flags1Byte) & 0x20)
        || value<quint8>(InfoShownByte) != 0 || (isDateField() && !readOnly);
    if (!wanted) {
        m_pickerButton.reset();
        return;
    }
    const quint8 state = readOnly ? GKnopf::Disabled : GKnopf::Normal;
    if (m_pickerButton) {
        m_pickerButton->setState(state);
        m_pickerButton->applyStateStyle();
        return;
    }
    m_pickerButton = std::make_unique<GKnopf>(context(), appId());
    GKnopf &button = *m_pickerButton;
    bc_gpos *block = button.gpos();
    block->evsub = gpos()->evsub;
    block->parevnr = gpos()->parevnr;
    block->parlayevnr = gpos()->parlayevnr;
    block->flags = 1;
    // Written as UTF-8: the button record's texts are read as UTF-8.
    button.setRecordToolTip(toolTip() + QStringLiteral(" < Strg + i>"));
    button.setState(state);
    button.setValue<quint8>(GKnopf::SourceTypeByte, InputFieldSourceType);
    button.setValue<quint8>(GKnopf::DisplayFlagsByte, GKnopf::Frame | GKnopf::SymbolImage);
    button.setValue<quint8>(GKnopf::SymbolNumberByte, 1);
    button.setValue<quint8>(GKnopf::SymbolFlagsByte, 3);
    button.setValue<float>(GKnopf::SymbolRotation, 180.0f);
    button.applyRecord();
    if (context())
        button.applyPosition();
}

void GFeld::createWidgets()
{
    if (inputWidget())
        return;
    const qint32 evsub = gpos()->evsub;
    if (kind() == CheckKind) {
        m_checkBox = new CheckBox; // owned by the field until parented to the layout's widget
        m_checkBox->setEvsub(evsub);
        m_checkBox->setFocusPolicy(Qt::ClickFocus);
    } else if (kind() == RadioKind) {
        m_radioButton = new RadioButton; // as above
        m_radioButton->setEvsub(evsub);
        m_radioButton->setFocusPolicy(Qt::ClickFocus);
    } else if (value<quint8>(LinesByte) < 2) {
        m_lineEdit = new LineEdit; // as above
        m_lineEdit->setFrame(false);
        m_lineEdit->setFocusPolicy(Qt::ClickFocus);
        m_lineEdit->setEvsub(evsub);
        m_lineEdit->setSendsShortcuts(value<quint8>(Flags4Byte) & ShortcutsAsFunctions);
        if (kind() == BlueKind && !m_ownColorGroup) {
            m_ownColorGroup = std::make_unique<ColorFieldGroup>();
            m_ownColorGroup->addMember(this);
            m_colorGroup = m_ownColorGroup.get();
        }
        if (kind() == SliderKind) {
            Regler::Descriptor field;
            field.length = value<qint32>(ValueDescriptor + 4);
            field.format = value<qint32>(ValueDescriptor + 8);
            Regler::Descriptor second;
            second.length = value<qint32>(DisplayDescriptor + 4);
            second.format = value<qint32>(DisplayDescriptor + 8);
            m_slider = new Regler(field, second); // parented with the line edit
            m_slider->hide();
            QObject::connect(m_slider.data(), &Regler::notifyValueString, m_lineEdit.data(),
                             &QLineEdit::setText);
            LineEdit *edit = m_lineEdit;
            QObject::connect(m_slider.data(), &Regler::mousePressed, edit,
                             [edit] { edit->setFocus(Qt::MouseFocusReason); });
            QObject::connect(m_slider.data(), &Regler::mouseReleased, edit,
                             &LineEdit::reglerChangedValue);
        }
    } else {
        m_textArea = new TextArea; // as above
        m_textArea->setFrameShape(QFrame::StyledPanel);
        // The program's style paints its frame and background as an input field's; the default
        // style left the background out, and the text stood on the form like a label.
        if (context() && context()->getStyle())
            m_textArea->setStyle(context()->getStyle());
        m_textArea->setFocusPolicy(Qt::ClickFocus);
        m_textArea->setEvsub(evsub);
    }
    if (QWidget *widget = inputWidget()) {
        widget->hide();
        if (context())
            widget->setFont(context()->font(-1, -1));
    }
}

void GFeld::applyWidgetSettings()
{
    const quint8 flags3 = value<quint8>(Flags3Byte);
    const bool readOnly = flags3 & ReadOnlyNoEvents;
    if (m_checkBox)
        m_checkBox->setEnabled(!readOnly && !m_hideMode);
    if (m_radioButton)
        m_radioButton->setEnabled(!readOnly && !m_hideMode);
    if (m_textArea)
        m_textArea->setReadOnly(readOnly || m_hideMode);
    if (m_lineEdit) {
        m_lineEdit->setEchoMode((flags3 & Password) ? QLineEdit::Password : QLineEdit::Normal);
        m_lineEdit->setReadOnly((flags3 & (ReadOnlyNoEvents | ReadOnly)) || m_hideMode);
        m_lineEdit->setFieldFormat(1, value<qint32>(ValueDescriptor + 4),
                                   value<qint32>(ValueDescriptor + 8));
        const char letter = formatLetter();
        const bool left = letter == 'W' || letter == 'X' || letter == 'Y';
        m_lineEdit->setAlignment((left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        m_lineEdit->setAutoAdvance(!(flags3 & ReportWhenFull));
        const int maxLength = value<qint32>(ValueDescriptor + 4);
        if (maxLength > 0)
            m_lineEdit->setMaxLength(maxLength);
    }
    if (m_slider) {
        m_slider->setRealRange(value<double>(Minimum), value<double>(Maximum));
        m_slider->setEnabled(!readOnly && !m_hideMode);
    }
}

LineEdit *GFeld::lineEdit() const
{
    return m_lineEdit;
}

TextArea *GFeld::textArea() const
{
    return m_textArea;
}

CheckBox *GFeld::checkBox() const
{
    return m_checkBox;
}

RadioButton *GFeld::radioButton() const
{
    return m_radioButton;
}

Regler *GFeld::slider() const
{
    return m_slider;
}

QCompleter *GFeld::completer() const
{
    return m_completer;
}

QWidget *GFeld::inputWidget() const
{
    if (m_lineEdit)
        return m_lineEdit;
    if (m_textArea)
        return m_textArea;
    if (m_checkBox)
        return m_checkBox;
    if (m_radioButton)
        return m_radioButton;
    return nullptr;
}

MainElementInterface *GFeld::inputInterface() const
{
    if (m_lineEdit)
        return m_lineEdit.data();
    if (m_textArea)
        return m_textArea.data();
    if (m_checkBox)
        return m_checkBox.data();
    if (m_radioButton)
        return m_radioButton.data();
    return nullptr;
}

QString GFeld::inputText() const
{
    const char letter = formatLetter();
    const bool yesNo = letter == 'W' || letter == 'X';
    if (m_lineEdit)
        return m_lineEdit->text();
    if (m_textArea)
        return m_textArea->toPlainText();
    bool checked = false;
    if (m_checkBox)
        checked = m_checkBox->isChecked();
    else if (m_radioButton)
        checked = m_radioButton->isChecked();
    else
        return QString();
    if (yesNo)
        return checked ? QStringLiteral("j") : QStringLiteral("n");
    return checked ? QStringLiteral("1") : QStringLiteral("0");
}

void GFeld::setInputText(const QString &content)
{
    if (MainElementInterface *iface = inputInterface())
        iface->setValueText(content);
}

bool GFeld::valueChanged()
{
    if (m_sendAgain) {
        m_sendAgain = false;
        return true;
    }
    MainElementInterface *iface = inputInterface();
    return iface && iface->takeValueChange();
}

void GFeld::blockWidgetSignals(bool block)
{
    if (QWidget *widget = inputWidget())
        widget->blockSignals(block);
}

namespace {

void emitSendUpdate(QWidget *widget, int evsub)
{
    if (widget)
        QMetaObject::invokeMethod(widget, "sendUpdate", Q_ARG(int, evsub));
}

} // namespace

void GFeld::commitInput()
{
    emitSendUpdate(inputWidget(), gpos()->evsub);
}

// ---- checks ----

int GFeld::evaluateFormula(QString &formula)
{
    const QByteArray bytes = krsGlobals::toServerBytes(formula);
    QByteArray buffer(FormulaBufferSize, ' ');
    cpy(buffer.data(), buffer.size(), bytes.constData(), bytes.size());
    ZwccField field = valueField();
    const int fieldLength = int(std::min<quint32>(field.length, FormulaBufferSize));
    if (fieldLength <= 0)
        return ZWCC_TARGET_LENGTH;
    field.length = quint32(fieldLength);
    int length = std::min(int(bytes.size()), FormulaBufferSize);
    const int code = smarteditEvaluate(buffer.data(), &length, field);
    if (code == 0)
        formula = krsGlobals::fromServerBytes(buffer.constData(), fieldLength);
    return code;
}

void GFeld::showError(const QString &message, bool focus)
{
    const bool infoAppears = !showsInfoArea() && m_ownRecords;
    m_hasError = true;
    m_errorText = message;
    // The information area that shows the text widens the field before the form hears of it.
    if (infoAppears)
        updateGeometry();
    updateColors();
    if (MainElementInterface *iface = inputInterface())
        iface->setError(true, focus);
}

void GFeld::clearError()
{
    const bool had = m_hasError;
    const bool infoShown = showsInfoArea();
    m_hasError = false;
    m_errorText.clear();
    if (infoShown && !showsInfoArea())
        updateGeometry();
    if (had) {
        updateColors();
        if (MainElementInterface *iface = inputInterface())
            iface->setError(false, false);
    }
}

bool GFeld::checkInput(bool sending)
{
    GlobalContext *ctx = context();
    if (m_hasError || !m_errorText.isEmpty())
        clearError();
    if (kind() == CheckKind || kind() == RadioKind || m_checkBox || m_radioButton)
        return true;
    QString input = inputText();
    const QString old = input;
    if ((value<quint8>(Flags4Byte) & Mandatory) && input.isEmpty()) {
        showError(ctx ? ctx->trl(MandatoryText) : QString(), true);
        return false;
    }
    const char letter = formatLetter();
    const bool textType = zwccTypeProperties[quint8(letter)] & ZWCC_PROP_CHARACTERS;
    if (textType) {
        if (!(value<quint8>(Flags4Byte) & EMail))
            return true;
        // Top-level domains of two letters or more: new ones are long.
        static const QRegularExpression mail(
            QStringLiteral("^[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}$"),
            QRegularExpression::CaseInsensitiveOption);
        if (mail.match(input).hasMatch())
            return true;
        showError(ctx ? ctx->trl(MailText) : QString(), true);
        return false;
    }

    auto fail = [&](int code) {
        showError(ctx ? ctx->trl(code, ConversionTexts) : QString(), true);
        return false;
    };
    if (input.startsWith(QLatin1Char('='))) {
        const int code = evaluateFormula(input);
        if (m_lineEdit)
            m_lineEdit->endFormulaMode();
        if (code != 0)
            return fail(code);
    }
    if (value<char>(DisplayDescriptor + 8) == 'v')
        setValue<char>(DisplayDescriptor + 8, 'U');

    ZwccField from = valueField();
    ZwccField to = displayField();
    const int valueLength = int(std::min<quint32>(from.length, 4096));
    const int displayLength = int(std::min<quint32>(to.length, 4096));
    if (valueLength <= 0 || displayLength <= 0)
        return fail(ZWCC_TARGET_LENGTH);
    QByteArray valueBuffer(valueLength, ' ');
    const QByteArray bytes = krsGlobals::toServerBytes(input);
    cpy(valueBuffer.data(), valueLength, bytes.constData(), bytes.size());
    QByteArray displayBuffer(displayLength, '\0');
    int code = zwccConvertChecked(&from, &to, valueBuffer.constData(), size_t(valueLength),
                                  displayBuffer.data(), size_t(displayLength));
    if (code != 0)
        return fail(code);
    from = valueField();
    to = displayField();
    QByteArray canonical(valueLength, ' ');
    if (zwccConvertChecked(&to, &from, displayBuffer.constData(), size_t(displayLength),
                           canonical.data(), size_t(valueLength))
        == 0) {
        const QString canonicalText =
            krsGlobals::fromServerBytes(canonical.constData(), valueLength).trimmed();
        if (canonicalText != old) {
            if (!isPassword())
                log(describe() + QStringLiteral(" zwcc-formierter Inhalt:'") + canonicalText
                    + QStringLiteral("', alter Inhalt:'") + old + QStringLiteral("'."));
            setInputText(canonicalText);
            if (sending)
                if (MainElementInterface *iface = inputInterface())
                    iface->storeValue();
        }
        input = canonicalText;
    }

    ZwccField source = valueField();
    ZwccField real = zwccPredefined[ZWCC_FD_r8];
    double number = 0.0;
    const QByteArray canonicalBytes = krsGlobals::toServerBytes(input);
    QByteArray numberSource(valueLength, ' ');
    // Whole digit text is read right-aligned, its last digit the ones: "8" typed into a field of
    // three digits is 8, not the 800 it reads as from the field's start.
    const bool wholeDigits = source.type == '9' && source.decimals == 0;
    const int shift = wholeDigits ? std::max(0, valueLength - int(canonicalBytes.size())) : 0;
    cpy(numberSource.data() + shift, valueLength - shift, canonicalBytes.constData(), canonicalBytes.size());
    const bool isNumber = zwccConvertChecked(&source, &real, numberSource.constData(),
                                             size_t(valueLength), &number, sizeof number)
        == 0;
    const quint8 flags3 = value<quint8>(Flags3Byte);
    const bool slider = kind() == SliderKind;
    const double minimum = value<double>(Minimum);
    const double maximum = value<double>(Maximum);
    if (isNumber
        && (((slider || (flags3 & CheckMinimum)) && number < minimum)
            || ((slider || (flags3 & CheckMaximum)) && number > maximum))) {
        showError((ctx ? ctx->trl(LimitText) : QString()) + shortNumber(minimum)
                      + QStringLiteral(" ,") + shortNumber(maximum),
                  true);
        return false;
    }
    if (m_colorGroup) {
        bool ok = false;
        const double component = componentValue(input, &ok);
        if (ok) {
            if (kind() == RedKind)
                m_colorGroup->setRed(component);
            else if (kind() == GreenKind)
                m_colorGroup->setGreen(component);
            else
                m_colorGroup->setBlue(component);
        }
    }
    if (m_slider) {
        const bool blocked = m_slider->blockSignals(true);
        m_slider->setValueText(input);
        m_slider->blockSignals(blocked);
    }
    return true;
}

// ---- field texts and completer ----

bool GFeld::applyFeldtx(const ZWQobject &record, bool *focusIt)
{
    const auto *feldtx = dynamic_cast<const ZWQbcgfeldtx *>(&record);
    if (!feldtx)
        return false;
    const quint8 function = feldtx->value<quint8>(FieldTextRecord::Function);
    const QString shortText = feldtx->text(FieldTextRecord::ShortText);
    const QString content = feldtx->text(FieldTextRecord::Content);
    if ((function & KeepTexts) && m_feldtx) {
        m_feldtx->setText(FieldTextRecord::ShortText, 0, shortText);
        m_feldtx->setText(FieldTextRecord::Content, 0, content);
    } else {
        m_feldtx = std::make_unique<ZWQbcgfeldtx>(*feldtx);
    }
    m_feldtxShort = shortText;
    m_feldtxContent = content;
    m_feldtxShortLength = int(shortText.size());

    MainElementInterface *iface = inputInterface();
    const bool wasSendAgain = m_sendAgain;
    m_sendAgain = false;
    const bool changed = wasSendAgain || (iface && iface->takeValueChange());

    QString value = content;
    if (m_checkBox || m_radioButton) {
        const char letter = formatLetter();
        const bool yesNo = letter == 'W' || letter == 'X';
        const QString on = yesNo ? QStringLiteral("j") : QStringLiteral("1");
        const QString off = yesNo ? QStringLiteral("n") : QStringLiteral("0");
        if (value != on && value != off) {
            value = off;
            m_sendAgain = true;
            commitInput();
        }
    }
    if (iface) {
        iface->setValueText(value);
        if (m_lineEdit) {
            const bool blocked = m_lineEdit->blockSignals(true);
            m_lineEdit->setCursorPosition(0);
            m_lineEdit->blockSignals(blocked);
        }
    }
    if (function & ServerChange) {
        log(QStringLiteral("bcgfeldtx mit BCG_FTX_FKT_CHG empfangen. evnr = %1, evsub = %2 (%3).")
                .arg(gpos()->parevnr)
                .arg(gpos()->evsub)
                .arg(describe()));
        m_sendAgain = true;
    } else {
        m_sendAgain = false;
        if (!changed && iface)
            iface->storeValue();
    }
    if (m_colorGroup) {
        bool ok = false;
        const double component = componentValue(value, &ok);
        if (ok && kind() == RedKind)
            m_colorGroup->setRed(component);
        else if (ok && kind() == GreenKind)
            m_colorGroup->setGreen(component);
        else if (ok)
            m_colorGroup->setBlue(component);
    }
    if (focusIt && (function & SelectAll)) {
        *focusIt = true;
        if (m_textArea)
            m_textArea->selectAll();
        if (m_lineEdit) {
            const QString trimmed = m_lineEdit->text().trimmed();
            if (trimmed.size() != m_lineEdit->text().size())
                m_lineEdit->setValueText(trimmed);
            m_lineEdit->selectAll();
        }
    }
    bool sizeChanged = false;
    if (function & ServerFindsWrong) {
        if (focusIt)
            *focusIt = false;
        const bool was = m_hasError;
        m_sendAgain = true;
        showError(shortText, function & SelectAll);
        sizeChanged = !was && !m_infoAlwaysShown && m_ownRecords;
    } else if (m_hasError) {
        clearError();
        sizeChanged = !m_infoAlwaysShown && m_ownRecords;
    }
    if (m_slider) {
        const bool blocked = m_slider->blockSignals(true);
        m_slider->setValueText(content);
        m_slider->blockSignals(blocked);
    }
    if (sizeChanged)
        updateGeometry();
    return sizeChanged;
}

void GFeld::showCompleter(const QStringList &proposals)
{
    if (!m_lineEdit)
        return;
    if (proposals.isEmpty()) {
        m_lineEdit->setCompleter(nullptr);
        return;
    }
    if (!m_completer) {
        m_completer = new QCompleter(m_lineEdit->parentWidget()); // owned by the line edit's parent
        m_completerModel = new QStandardItemModel(m_completer);
        m_completer->setModel(m_completerModel);
        m_completer->setMaxVisibleItems(16);
        m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
        m_completer->popup()->setPalette(m_lineEdit->palette());
        m_completer->popup()->setAlternatingRowColors(true);
        m_completer->popup()->setFont(m_lineEdit->font());
        m_completer->popup()->installEventFilter(m_lineEdit);
        QObject::connect(m_completer.data(), qOverload<const QString &>(&QCompleter::activated),
                         m_lineEdit.data(), qOverload<const QString &>(&LineEdit::completed));
    }
    m_lineEdit->setCompleter(m_completer);
    m_completerModel->clear();
    for (const QString &proposal : proposals)
        m_completerModel->appendRow(new QStandardItem(proposal)); // owned by the model
    int width = m_lineEdit->width();
    if (proposals.size() > m_completer->maxVisibleItems())
        width += 12;
    m_completer->popup()->setMinimumWidth(width);
    m_completer->setCompletionPrefix(QString());
    m_completer->complete();
}

void GFeld::attachToElement(qint32 parentEvsub, quint8 parentRecord)
{
    bc_gpos *block = gpos();
    block->pos = 2;
    block->cmd = parentRecord;
    block->layind = JoinedIndex;
    block->parevsub = parentEvsub;
}

void GFeld::installEventFilters(QObject *filter)
{
    if (QWidget *widget = inputWidget())
        widget->installEventFilter(filter);
    if (m_textArea)
        m_textArea->viewport()->installEventFilter(filter);
    if (m_slider)
        m_slider->installEventFilter(filter);
}

void GFeld::setMinimumInputWidth(int width)
{
    if (width == m_minimumInputWidth)
        return;
    m_minimumInputWidth = width;
    updateGeometry();
}

void GFeld::setEnterSends(bool on)
{
    if (m_lineEdit) {
        m_lineEdit->setEnterSends(on);
        m_sendOnUpdate = !on;
    } else {
        m_sendOnUpdate = true;
    }
}

void GFeld::setInputFocus(bool focus)
{
    setHasFocus(focus);
    if (focus)
        m_focusPart = InputPart;
    updateColors();
}

// ---- focus ----

bool GFeld::canTakeFocus() const
{
    if (!isFocusable() || isFocusSuspended() || isHiddenField())
        return false;
    const bool all = context() && context()->krsCon().allElementsFocusable();
    return !isReadOnlyField() || all;
}

bool GFeld::setFocus(int reason)
{
    GElement::setFocus(reason);
    int part = m_restorePart;
    if (part == NoPart) {
        if (reason == Qt::BacktabFocusReason)
            part = hasThirdPart() ? InfoPart : (m_pickerButton ? PickerPart : InputPart);
        else
            part = InputPart;
    }
    if (part == InputPart) {
        if (MainElementInterface *iface = inputInterface())
            iface->focusElement(Qt::FocusReason(reason));
    } else if (part == PickerPart && m_pickerButton) {
        m_pickerButton->setFocus(reason);
    } else if (part == InfoPart && m_slider) {
        m_slider->setFocus(Qt::FocusReason(reason));
    }
    if (!m_hasError)
        commitChangedInput();
    m_focusPart = part;
    updateColors();
    return true;
}

void GFeld::commitChangedInput()
{
    MainElementInterface *iface = inputInterface();
    if (!iface || !(m_sendAgain || iface->takeValueChange()))
        return;
    m_sendAgain = true;
    commitInput();
    if (m_colorGroup)
        m_colorGroup->notifyOthers(kind());
}

bool GFeld::hasThirdPart() const
{
    return showsInfoArea() || m_slider;
}

void GFeld::leavePart(int part)
{
    // The slider writes its value into the line edit: leaving it sends what the keys made.
    if (part == InputPart || (part == InfoPart && m_slider)) {
        commitChangedInput();
    } else if (part == PickerPart && m_pickerButton) {
        m_pickerButton->clearFocus();
    }
}

void GFeld::clearFocus()
{
    GElement::clearFocus();
    clearSelection();
    m_restorePart = m_focusPart;
    leavePart(m_focusPart);
    m_focusPart = NoPart;
    updateColors();
}

bool GFeld::moveFocusPart(int flag)
{
    if (isElementHidden() || (flag & 0x04))
        return false;
    const bool info = hasThirdPart();
    if (flag & 0x02) {
        int next = NoPart;
        if (m_focusPart == InputPart && m_pickerButton && !(flag & 0x10))
            next = PickerPart;
        else if ((m_focusPart == PickerPart || m_focusPart == InputPart) && info)
            next = InfoPart;
        if (next == NoPart)
            return false;
        leavePart(m_focusPart);
        m_focusPart = next;
        if (next == PickerPart)
            m_pickerButton->setFocus(0);
        else if (m_slider)
            m_slider->setFocus(Qt::TabFocusReason);
        updateColors();
        return true;
    }
    if (flag & 0x01) {
        int next = NoPart;
        if (m_focusPart == InfoPart)
            next = (m_pickerButton && !(flag & 0x10)) ? PickerPart : InputPart;
        else if (m_focusPart == PickerPart)
            next = InputPart;
        if (next == NoPart)
            return false;
        leavePart(m_focusPart);
        m_focusPart = next;
        if (next == InputPart) {
            if (MainElementInterface *iface = inputInterface())
                iface->focusElement(Qt::BacktabFocusReason);
        } else {
            m_pickerButton->setFocus(0);
        }
        updateColors();
        return true;
    }
    return false;
}

bool GFeld::setFocusPartAt(double x)
{
    GlobalContext *ctx = context();
    if (!ctx)
        return false;
    const int px = ctx->mmToPixelX(x);
    if (ctx->krsCon().allElementsFocusable()) {
        if (m_pickerButton && px >= m_pickerRect.left() && px <= m_pickerRect.right()) {
            m_focusPart = m_restorePart = PickerPart;
            return true;
        }
        if (showsInfoArea() && px >= m_infoRect.left() && px <= m_infoRect.right()) {
            m_focusPart = m_restorePart = InfoPart;
            return true;
        }
    }
    if (px >= m_inputRect.left() && px <= m_inputRect.right()) {
        m_focusPart = m_restorePart = InputPart;
        return true;
    }
    return false;
}

double GFeld::focusPartX() const
{
    GlobalContext *ctx = context();
    if (!ctx)
        return 0.0;
    if (m_focusPart == PickerPart)
        return ctx->pixelToMmX(m_pickerRect.x());
    if (m_focusPart == InfoPart)
        return ctx->pixelToMmX(m_infoRect.x());
    return ctx->pixelToMmX(m_inputRect.x());
}

void GFeld::keyPress(QKeyEvent *event)
{
    if (m_lineEdit && event)
        QApplication::sendEvent(m_lineEdit, event);
}

bool GFeld::processKeyFunction(int function, bool *sendClick)
{
    // The picker's own key, named in the button's tool tip, opens it also from the button.
    if (m_focusPart == PickerPart && m_pickerButton && function != OpenPicker) {
        const bool taken = m_pickerButton->processKeyFunction(function, sendClick);
        // The button pressed by a key acts as a click on it: a local picker opens, any other
        // use is reported as the picker's.
        if (taken && sendClick && *sendClick) {
            if (openPicker(m_pickerRect.x(), m_pickerRect.bottom())) {
                *sendClick = false;
            } else {
                m_clickedInput = false;
                m_clickedSquare = false;
                m_clickedChild = nullptr;
                m_clickedPicker = true;
            }
        }
        return taken;
    }
    if (sendClick)
        *sendClick = false;
    if (m_slider && m_slider->hasFocus() && (function == CursorRight || function == CursorLeft)) {
        m_slider->triggerAction(function == CursorRight ? QAbstractSlider::SliderSingleStepAdd
                                                        : QAbstractSlider::SliderSingleStepSub);
        return true;
    }

    if (function == OpenPicker) {
        if (!m_pickerButton)
            return false;
        if (!openPicker(m_pickerRect.x(), m_pickerRect.bottom()) && m_lineEdit)
            m_lineEdit->sendRequestEvent(PickerKind);
        return true;
    }
    if (function == Activate) {
        if (m_checkBox) {
            m_checkBox->toggle();
            return true;
        }
        if (m_radioButton) {
            m_radioButton->toggle();
            return true;
        }
        return false;
    }
    if (m_lineEdit) {
        LineEdit *edit = m_lineEdit;
        const bool selected = edit->hasSelectedText();
        switch (function) {
        case CursorRight:
        case SelectRight:
            if (edit->cursorPosition() >= edit->text().size() && !selected)
                return false;
            edit->cursorForward(function == SelectRight);
            return true;
        case CursorLeft:
        case SelectLeft:
            if (edit->cursorPosition() == 0 && !selected)
                return false;
            edit->cursorBackward(function == SelectLeft);
            return true;
        case ToStart:
        case SelectToStart:
            edit->home(function == SelectToStart);
            return true;
        case ToEnd:
        case SelectToEnd:
            edit->end(function == SelectToEnd);
            return true;
        case DeleteForward:
        case DeleteBackward: {
            QString content = edit->text();
            int cursor = edit->cursorPosition();
            if (selected) {
                cursor = edit->selectionStart();
                content.remove(cursor, edit->selectedText().size());
            } else if (function == DeleteForward && cursor < content.size()) {
                content.remove(cursor, 1);
            } else if (function == DeleteBackward && cursor > 0) {
                content.remove(--cursor, 1);
            } else {
                return true;
            }
            edit->setValueText(content);
            edit->setCursorPosition(cursor);
            emit edit->textChanged(edit->evsub());
            return true;
        }
        case ClearText:
            edit->clear();
            return true;
        case Copy:
            // A password is never put on the clipboard.
            if (isPassword())
                return true;
            QApplication::clipboard()->setText(selected ? edit->selectedText() : edit->text());
            return true;
        case Paste: {
            const QString clip = QApplication::clipboard()->text();
            if (!clip.isEmpty())
                edit->insert(clip);
            return true;
        }
        default:
            break;
        }
    } else if (m_textArea) {
        TextArea *area = m_textArea;
        QTextCursor cursor = area->textCursor();
        const bool selected = cursor.hasSelection();
        switch (function) {
        case CursorRight:
        case SelectRight:
            if (cursor.atEnd() && !selected)
                return false;
            cursor.movePosition(QTextCursor::Right, function == SelectRight ? QTextCursor::KeepAnchor
                                                                            : QTextCursor::MoveAnchor);
            area->setTextCursor(cursor);
            return true;
        case CursorLeft:
        case SelectLeft:
            if (cursor.atStart() && !selected)
                return false;
            cursor.movePosition(QTextCursor::Left, function == SelectLeft ? QTextCursor::KeepAnchor
                                                                          : QTextCursor::MoveAnchor);
            area->setTextCursor(cursor);
            return true;
        case ToStart:
        case SelectToStart:
            cursor.movePosition(QTextCursor::StartOfLine, function == SelectToStart
                                    ? QTextCursor::KeepAnchor
                                    : QTextCursor::MoveAnchor);
            area->setTextCursor(cursor);
            return true;
        case ToEnd:
        case SelectToEnd:
            cursor.movePosition(QTextCursor::EndOfLine, function == SelectToEnd
                                    ? QTextCursor::KeepAnchor
                                    : QTextCursor::MoveAnchor);
            area->setTextCursor(cursor);
            return true;
        case DeleteForward:
            if (selected)
                cursor.removeSelectedText();
            else
                cursor.deleteChar();
            area->setTextCursor(cursor);
            emit area->textChanged(area->evsub());
            return true;
        case DeleteBackward:
            if (selected)
                cursor.removeSelectedText();
            else
                cursor.deletePreviousChar();
            area->setTextCursor(cursor);
            emit area->textChanged(area->evsub());
            return true;
        case ClearText:
            area->clear();
            return true;
        case Copy:
            QApplication::clipboard()->setText(selected ? cursor.selectedText() : area->toPlainText());
            return true;
        case Paste: {
            const QString clip = QApplication::clipboard()->text();
            if (!clip.isEmpty())
                area->insertPlainText(clip);
            return true;
        }
        default:
            break;
        }
    } else if (function >= CursorRight && function <= Paste) {
        return false;
    }
    // A field asks for no click report.
    return GElement::processKeyFunction(function, nullptr);
}

bool GFeld::openPicker(int x, int y)
{
    if (!m_pickerButton)
        return false;
    if (isDateField() && !isReadOnlyField()) {
        if (!m_lineEdit)
            return false;
        openCalendar(x, y);
    } else if (kind() == BlueKind && m_colorGroup) {
        openColorDialog();
    } else if (kind() == FileKind && !(value<quint8>(FileFlagsByte) & 0x01)) {
        openFileDialog();
    } else {
        return false;
    }
    if (context() && context()->krsCon().allElementsFocusable())
        m_restorePart = PickerPart;
    return true;
}

QString GFeld::dateFormat(char formatLetter)
{
    // 'e' reads day first in the field conversion, as 'D' does.
    return formatLetter == 'A' ? QStringLiteral("yy.MM.dd") : QStringLiteral("dd.MM.yyyy");
}

void GFeld::setColorGroup(ColorFieldGroup *group)
{
    m_colorGroup = group;
    if (group)
        group->addMember(this);
}

QCalendarWidget *GFeld::calendar() const
{
    return m_calendar;
}

PopupWidget *GFeld::popup() const
{
    return m_popup;
}

void GFeld::openCalendar(int x, int y)
{
    QWidget *window = m_lineEdit->window();
    if (!m_popup) {
        m_popup = new PopupWidget(window); // owned by the window; deleted with the field too
        m_calendar = new QCalendarWidget(m_popup); // owned by the popup
        m_calendar->setGridVisible(true);
        m_calendar->setStyle(m_lineEdit->style());
        // Month and day names in the language of the client's texts, not of the machine.
        const QSettings *settings = context() ? context()->getSettings() : nullptr;
        const bool english = settings && settings->value(QStringLiteral("SYSTEM/english")).toBool();
        m_calendar->setLocale(english ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                                      : QLocale(QLocale::German, QLocale::Germany));
        m_popup->setContent(m_calendar);
        QObject::connect(m_calendar.data(), &QCalendarWidget::clicked, m_popup.data(),
                         &PopupWidget::dateChosen);
        QObject::connect(m_calendar.data(), &QCalendarWidget::clicked, m_lineEdit.data(),
                         qOverload<QDate>(&LineEdit::dateChosen));
        // Return takes the day as a click does; a style that activates on a click has closed
        // the popup with the click already.
        QObject::connect(m_calendar.data(), &QCalendarWidget::activated, m_popup.data(),
                         [popup = m_popup, edit = m_lineEdit](QDate date) {
                             if (!popup->isVisible())
                                 return;
                             popup->dateChosen(date);
                             if (edit)
                                 edit->dateChosen(date);
                         });
    }
    const QString format = dateFormat(formatLetter());
    QDate date = QDate::fromString(m_lineEdit->text().trimmed(), format);
    // Two-digit years lie in this century, as the field conversion reads them.
    if (date.isValid() && !format.contains(QLatin1String("yyyy")) && date.year() < 2000)
        date = date.addYears(100);
    m_calendar->setSelectedDate(date.isValid() ? date : QDate::currentDate());
    m_calendar->adjustSize();
    const QSize size = m_calendar->sizeHint();
    m_calendar->resize(size);

    QPoint at = m_lineEdit->parentWidget() ? m_lineEdit->parentWidget()->mapTo(window, QPoint(x, y))
                                           : QPoint(x, y);
    QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    if (window->width() < size.width() || window->height() < size.height()) {
        // Too small a window: the popup covers the screen, the calendar stays at its place.
        const QScreen *screen = window->screen();
        const QRect screenArea = screen ? screen->geometry() : area;
        at += area.topLeft() - screenArea.topLeft();
        area = screenArea;
    }
    if (at.y() + size.height() > area.height())
        at.setY(at.y() - size.height() >= 0 ? at.y() - size.height() : area.height() - size.height());
    if (at.x() + size.width() > area.width())
        at.setX(at.x() - size.width() >= 0 ? at.x() - size.width() : area.width() - size.width());
    m_popup->setGeometry(area);
    m_calendar->move(std::max(0, at.x()), std::max(0, at.y()));
    m_popup->showPopup();
}

void GFeld::openColorDialog()
{
    GlobalContext *ctx = context();
    QWidget *parent = m_lineEdit ? m_lineEdit->parentWidget() : nullptr;
    auto *dialog = new QColorDialog(m_colorGroup->color, parent); // deleted later below
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::WindowModal);
    QSettings *settings = ctx ? ctx->getSettings() : nullptr;
    if (settings) {
        int next = 0;
        for (int i = 0; i < QColorDialog::customCount(); ++i) {
            QColor stored;
            if (loadCustomColor(i, settings, &stored))
                QColorDialog::setCustomColor(next++, stored);
        }
    }
    if (dialog->exec() == QDialog::Accepted) {
        log(describe() + QStringLiteral(" Neue Farbe durch Dialog."));
        m_colorGroup->setColor(dialog->selectedColor());
        setFocus(Qt::OtherFocusReason);
    }
    if (settings)
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            saveCustomColor(i, QColorDialog::customColor(i), settings);
    dialog->deleteLater();
}

void GFeld::openFileDialog()
{
    QString start = m_feldtx ? m_feldtx->text(FieldTextRecord::Content) : QString();
    if (start.isEmpty())
        start = QDir::homePath();
    QWidget *parent = m_lineEdit ? m_lineEdit->parentWidget() : nullptr;
    auto *dialog = new QFileDialog(parent, caption(), start); // deleted later below
    // The program's own dialog, as for colours: the same on every desktop.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    if (value<quint8>(FileFlagsByte) & 0x02) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        const QString path = dialog->selectedFiles().first();
        m_sendAgain = true;
        if (!m_feldtx)
            m_feldtx = std::make_unique<ZWQbcgfeldtx>();
        m_feldtx->setText(FieldTextRecord::Content, 0, path);
        m_feldtxContent = path;
        setInputText(path);
    }
    dialog->deleteLater();
}

// ---- design and geometry ----

void GFeld::refreshDesign()
{
    updateTranslations();
    GElement::refreshDesign();
}

void GFeld::updateTranslations()
{
    if (m_pickerButton && context())
        m_pickerButton->setRecordToolTip(toolTip() + QStringLiteral(" <")
                                         + context()->tr(PickerTipText) + QStringLiteral(" + i>"));
}

void GFeld::updateDesign()
{
    if (m_pickerButton)
        m_pickerButton->updateDesign();
}

void GFeld::updateFrameStyle()
{
    GlobalContext *ctx = context();
    if (!ctx)
        return;
    ctx->designModel().setFrameDesign(InputFieldKind, m_squareFrame);
    if (m_ownRecords)
        ctx->designModel().setFrameDesign(InputFieldKind, m_infoFrame);
}

void GFeld::updateFonts()
{
    GlobalContext *ctx = context();
    if (!ctx)
        return;
    const ZWFontMetrics *metrics = ctx->fontMetrics(-1, -1);
    if (!metrics)
        return;
    m_lineHeight = metrics->rowHeight();
    m_averageWidth = std::max(1, metrics->averageWidth());
    m_frameWidth = ctx->mmToPixelX(elementFrameWidth(ctx));
    if (QWidget *widget = inputWidget())
        widget->setFont(ctx->font(-1, -1));
}

void GFeld::applyPalette()
{
    QWidget *widget = inputWidget();
    if (!widget)
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Highlight, selectionBackground());
    palette.setColor(QPalette::HighlightedText, selectionTextColor());
    palette.setColor(QPalette::Base, m_baseColor);
    palette.setColor(QPalette::Text, m_textColor);
    palette.setColor(QPalette::WindowText, m_textColor);
    if (m_textArea && context())
        palette.setColor(QPalette::Button, context()->colorModel().color(-59, appId()));
    widget->setPalette(palette);
}

void GFeld::updateColors()
{
    GElement::updateColors();
    GlobalContext *ctx = context();
    if (!ctx)
        return;
    ColorModel &colors = ctx->colorModel();
    const quint8 flags3 = value<quint8>(Flags3Byte);
    // The first that applies: own colours, the colour group, read-only, error, focus.
    const bool own = value<quint8>(Flags1Byte) & 0x10;
    const bool grouped = m_colorGroup && m_colorGroup->color.isValid();
    int base = -55;
    int text = -60;
    if (own || grouped) {
        // Taken below.
    } else if ((flags3 & (ReadOnlyNoEvents | ReadOnly)) || m_hideMode) {
        base = -59;
    } else if (m_hasError) {
        base = -106;
        text = -105;
    } else if (hasElementFocus() && m_focusPart == InputPart) {
        base = -53;
        text = -54;
    }
    m_baseColor = colors.color(base, appId());
    m_textColor = colors.color(text, appId());
    if (own) {
        if (const qint8 index = value<qint8>(BackgroundColorByte))
            m_baseColor = colors.color(index, appId());
        if (const qint8 index = value<qint8>(TextColorByte))
            m_textColor = colors.color(index, appId());
    } else if (grouped) {
        m_baseColor = m_colorGroup->color;
        m_textColor = m_colorGroup->textColor();
    }
    m_captionColor = colors.color(-60, appId());
    m_infoTextColor = colors.color(-60, appId());
    m_errorTextColor = colors.color(-105, appId());
    applyPalette();

    if (m_ownRecords) {
        colors.setFrameColors(InputFieldKind, m_infoFrame);
        setDesignColor(ctx, m_infoBackground, PatternRecord::Color, m_hasError ? -106 : -59, appId());
    }
    colors.setFrameColors(InputFieldKind, m_squareFrame);
    setDesignColor(ctx, m_squareBackground, PatternRecord::Color, -55, appId());
    setDesignColor(ctx, m_squareSymbol, SymbolRecord::Outline, -69, appId());
    setDesignColor(ctx, m_squareSymbol, SymbolRecord::Fill, -70, appId());
    if (m_infoBackground.value<quint8>(PatternRecord::Style) == 0)
        m_infoBackground.setValue<quint8>(PatternRecord::Style, 1);
    if (m_squareBackground.value<quint8>(PatternRecord::Style) == 0)
        m_squareBackground.setValue<quint8>(PatternRecord::Style, 1);
}

bool GFeld::hasOwnRecords() const
{
    return m_ownRecords;
}

bool GFeld::showsInfoArea() const
{
    return m_ownRecords && (m_infoAlwaysShown || m_hasError);
}

int GFeld::ownCaptionWidth() const
{
    GlobalContext *ctx = context();
    const QString captionLine = captionText();
    if (!ctx || captionLine.isEmpty() || (value<quint8>(Flags2Byte) & 0x04))
        return 0;
    const ZWFontMetrics *metrics = ctx->fontMetrics(-1, -1);
    if (!metrics)
        return 0;
    // The text's width to the next whole pixel, so that it is drawn whole, not elided.
    const double text = QFontMetricsF(ctx->font(-1, -1)).horizontalAdvance(captionLine);
    return int(std::ceil(text)) + metrics->narrowWidth();
}

void GFeld::setCaptionWidth(int width)
{
    m_captionWidth = width;
    m_captionSetByLayout = true;
    updateGeometry();
}

void GFeld::applyLayoutOptions(quint32 options, int width)
{
    GElement::applyLayoutOptions(options, width);
    const quint8 flags2 = value<quint8>(Flags2Byte);
    const int own = ownCaptionWidth();
    // A longer caption of the field's own widens the common column; a field joined to the one
    // before it keeps the column's width (its caption is elided).
    if (width > 0 && (options & 0x02) && !(flags2 & 0x0a))
        m_captionWidth = isJoinedField() ? width : std::max(width, own);
    else
        m_captionWidth = own;
    m_captionSetByLayout = true;
    const int third = int((options >> 16) & 0xff);
    if (third != 0)
        m_captionWidth = std::min(m_captionWidth, int((options >> 8) & 0xff) * m_averageWidth);
    if (options & 0x01)
        m_captionAlignment = Qt::AlignVCenter | Qt::AlignRight;
    const quint8 top = quint8(options >> 24);
    if (value<quint8>(InfoWidthByte) == 0 && top != 0)
        setValue<quint8>(InfoWidthByte, top);
    m_maxInputWidth = third * m_averageWidth;
    updateGeometry();
}

bool GFeld::updateGeometry()
{
    GlobalContext *ctx = context();
    if (!ctx)
        return false;
    if (m_lineHeight == 0)
        updateFonts();
    const ZWFontMetrics *metrics = ctx->fontMetrics(-1, -1);
    if (!metrics)
        return false;
    const int narrow = metrics->narrowWidth();
    m_narrowWidth = narrow;
    const int frame = m_frameWidth;

    // A maximum length of millions would make a width no widget can take, or overflow.
    qint64 input;
    if (m_checkBox || m_radioButton)
        input = m_lineHeight;
    else if (isTextFormat())
        input = 2 * narrow
            + qint64(m_visibleWidth) * (m_visibleWidth > 5 ? metrics->averageWidth() : metrics->wideWidth());
    else
        input = qint64(m_visibleWidth) * metrics->digitWidth() + 2 * (frame + narrow);
    input += 2 * frame;
    if (m_widthFromMaxLength && m_maxInputWidth > 0)
        input = std::min<qint64>(input, m_maxInputWidth);
    m_inputWidth = std::max(int(std::min<qint64>(input, QWIDGETSIZE_MAX)), m_minimumInputWidth);

    if (m_textArea) {
        const int lines = value<quint8>(LinesByte);
        m_inputHeight = narrow + lines * (m_lineHeight - narrow) + 2 * frame;
    } else {
        m_inputHeight = m_lineHeight + 2 * frame;
    }
    if (!m_captionSetByLayout)
        m_captionWidth = ownCaptionWidth();

    bc_gpos *block = gpos();
    const bool above = value<quint8>(Flags2Byte) & 0x04;
    const int square = m_hideMode ? m_lineHeight : 0;
    const int picker = m_pickerButton ? m_inputHeight : 0;
    const int info = (showsInfoArea() ? value<quint8>(InfoWidthByte) * m_averageWidth : 0)
        + (m_slider ? SliderColumns * m_averageWidth : 0);
    int width;
    int height = m_inputHeight;
    if (above) {
        const int captionLine = metrics->horizontalAdvance(caption()) + narrow;
        width = square + std::max(captionLine, m_inputWidth + picker + info);
        height += m_lineHeight;
    } else {
        width = square + m_captionWidth + m_inputWidth + picker + info;
    }
    const QSizeF assigned = assignedSize();
    if (assigned.width() > 0.0)
        width = std::max(width, ctx->mmToPixelX(assigned.width()));
    m_ownWidth = width;
    double blockWidth = ctx->pixelToMmX(width);
    double blockHeight = ctx->pixelToMmY(height);
    for (GElement *child : rowChildren()) {
        child->updateGeometry();
        double childWidth = 0.0;
        double childHeight = 0.0;
        child->logicalSize(&childWidth, &childHeight, 1);
        blockWidth += indent() + childWidth;
        blockHeight = std::max(blockHeight, childHeight);
    }
    block->width = blockWidth;
    block->height = blockHeight;
    sizeFromGpos();
    paintRectRef().setSize(pixelRect().size());
    placeWidgets();
    placeChildren();
    return true;
}

bool GFeld::isJoinedField() const
{
    const bc_gpos *block = gpos();
    return block->pos == bc_gpos::ChildPosition && block->layind == JoinedIndex;
}

QList<GElement *> GFeld::rowChildren() const
{
    QList<GElement *> row;
    for (GElement *child : childElements()) {
        const quint8 index = child->gpos()->layind;
        if ((index == 0 || index == JoinedIndex) && !child->isElementHidden())
            row.append(child);
    }
    return row;
}

void GFeld::placeChildren()
{
    GlobalContext *ctx = context();
    if (!ctx)
        return;
    const QList<GElement *> row = rowChildren();
    double x = gpos()->x + ctx->pixelToMmX(m_ownWidth);
    for (GElement *child : row) {
        x += indent();
        double childX = x;
        double childY = gpos()->y;
        child->updatePosition(&childX, &childY);
        double childWidth = 0.0;
        child->logicalSize(&childWidth, nullptr, 1);
        x = childX + childWidth;
    }
    // The flows pass attached elements by; those outside the row stay where their own block puts
    // them in the layout.
    for (GElement *child : childElements()) {
        if (row.contains(child) || child->isElementHidden())
            continue;
        const bc_gpos *block = child->gpos();
        double childX = block->x;
        double childY = block->y;
        child->updatePosition(&childX, &childY);
    }
}

void GFeld::updatePosition(double *x, double *y)
{
    placeBlock(x, y);
    paintRectRef().moveTopLeft(pixelRect().topLeft());
    placeWidgets();
    placeChildren();
}

void GFeld::placeWidgets()
{
    GlobalContext *ctx = context();
    if (!ctx)
        return;
    // The field's own parts; the children of its row follow to the right.
    const QRect whole(pixelRect().topLeft(), QSize(m_ownWidth, pixelRect().height()));
    const bool above = value<quint8>(Flags2Byte) & 0x04;
    int left = whole.left();
    int top = whole.top();
    m_squareRect = QRect();
    if (m_hideMode) {
        m_squareRect = QRect(left, top + (m_inputHeight - m_lineHeight) / 2, m_lineHeight, m_lineHeight);
        left += m_lineHeight;
    }
    const int picker = m_pickerButton ? m_inputHeight : 0;
    const int info = showsInfoArea() ? value<quint8>(InfoWidthByte) * m_averageWidth : 0;
    const int sliderWidth = m_slider ? SliderColumns * m_averageWidth : 0;
    if (above) {
        m_captionRect = QRect(left, top, whole.right() - left + 1, m_lineHeight);
        top += m_lineHeight;
        const int rest = whole.right() - left + 1 - (m_inputWidth + picker + sliderWidth + info);
        left += std::max(0, rest / 2);
    } else {
        m_captionRect = QRect(left, top, m_captionWidth, m_inputHeight);
        left += m_captionWidth;
    }
    m_inputRect = QRect(left, top, m_inputWidth, m_inputHeight);
    left += m_inputWidth;
    m_pickerRect = picker ? QRect(left, top, picker, m_inputHeight) : QRect();
    left += picker;
    m_sliderRect = m_slider ? QRect(left, top, SliderColumns * m_averageWidth, m_inputHeight) : QRect();
    left += m_sliderRect.width();
    m_infoRect = info ? QRect(left, top, info, m_inputHeight) : QRect();
    // A flow places the field several times while it sizes its lines; the widgets move once.
    if (m_slider)
        GLayout::DeferredWidgets::setGeometry(m_slider, m_sliderRect);
    GLayout::DeferredWidgets::setGeometry(inputWidget(), m_inputRect);
    if (m_pickerButton) {
        m_pickerButton->setLogicalSize(ctx->pixelToMmX(m_pickerRect.width()),
                                       ctx->pixelToMmY(m_pickerRect.height()));
        double px = ctx->pixelToMmX(m_pickerRect.x());
        double py = ctx->pixelToMmY(m_pickerRect.y());
        m_pickerButton->updatePosition(&px, &py);
    }
    if (!m_infoRect.isNull()) {
        setBlock(m_infoBackground, PatternRecord::Block, m_infoRect, ctx);
        setBlock(m_infoFrame, FrameRecord::Block, m_infoRect, ctx);
    }
    if (!m_squareRect.isNull()) {
        setBlock(m_squareBackground, PatternRecord::Block, m_squareRect, ctx);
        setBlock(m_squareFrame, FrameRecord::Block, m_squareRect, ctx);
        setBlock(m_squareSymbol, SymbolRecord::Block, m_squareRect.adjusted(2, 2, -2, -2), ctx);
    }
}

QSize GFeld::pixelSize() const
{
    GlobalContext *ctx = context();
    if (!ctx)
        return QSize();
    int width = pixelRect().width();
    if (width == 0)
        width = m_captionRect.width();
    return QSize(std::max(width, ctx->fiveMillimetrePixels()), ctx->mmToPixelY(gpos()->height));
}

QRect GFeld::paintRect() const
{
    return m_pickerButton ? m_pickerButton->paintRect() : GElement::paintRect();
}

bool GFeld::setIndent(double mm)
{
    return GElement::setIndent(mm);
}

// ---- visibility and hide mode ----

bool GFeld::setDisabled(bool disabled)
{
    GElement::setDisabled(disabled);
    if (m_hideMode == disabled)
        return false;
    m_hideMode = disabled;
    applyWidgetSettings();
    if (QWidget *widget = inputWidget())
        widget->setVisible(widget->parentWidget() && (!isHiddenField() || m_hideMode));
    updateColors();
    updateGeometry();
    return true;
}

void GFeld::setHidden(bool hidden)
{
    setValue<quint8>(HiddenByte, hidden ? 1 : 0);
    if (QWidget *widget = inputWidget())
        widget->setVisible(widget->parentWidget() && (!hidden || m_hideMode));
}

bool GFeld::isElementHidden() const
{
    if (value<quint8>(HiddenByte) == 0 || m_hideMode)
        return false;
    for (GElement *child : childElements())
        if (!child->isElementHidden())
            return false;
    return true;
}

void GFeld::setParentWidget(QWidget *parent)
{
    QWidget *widget = inputWidget();
    if (!widget)
        return;
    widget->setParent(parent);
    if (m_completer)
        m_completer->setParent(parent);
    widget->setGeometry(m_inputRect);
    widget->setVisible(parent && (!isHiddenField() || m_hideMode));
    if (m_slider) {
        m_slider->setParent(parent);
        m_slider->setGeometry(m_sliderRect);
        m_slider->setVisible(widget->isVisibleTo(parent));
    }
}

void GFeld::setBlocked(bool blocked)
{
    GElement::setBlocked(blocked);
    if (MainElementInterface *iface = inputInterface())
        iface->setIgnoreMouse(blocked);
}

// ---- painting and mouse ----

void GFeld::paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
                  int caseSensitivity, const QString &searchText)
{
    if (!painter || (isHiddenField() && !m_hideMode))
        return;
    GlobalContext *ctx = context();
    if (m_hideMode && renderer) {
        renderer->drawMuster(m_squareBackground, painter);
        renderer->drawBorder(m_squareFrame, painter, 15, nullptr);
        if (!isHiddenField())
            renderer->drawSymbol(m_squareSymbol, painter);
    }
    const QString captionLine = captionText();
    if (!captionLine.isEmpty() && ctx) {
        painter->save();
        painter->setFont(ctx->font(-1, -1));
        painter->setPen(m_captionColor);
        const bool above = value<quint8>(Flags2Byte) & 0x04;
        const Qt::Alignment align = above ? Qt::AlignCenter : m_captionAlignment;
        // A caption beside the input keeps the narrow gap before it, right-aligned ones too.
        const QRect area = above ? m_captionRect : m_captionRect.adjusted(0, 0, -m_narrowWidth, 0);
        const QString shown =
            painter->fontMetrics().elidedText(captionLine, Qt::ElideRight, area.width());
        painter->drawText(area, int(align), shown);
        painter->restore();
    }
    if (m_pickerButton)
        m_pickerButton->paint(painter, renderer, searchActive, hitType, caseSensitivity, searchText);
    if (showsInfoArea() && ctx) {
        if (renderer) {
            renderer->drawMuster(m_infoBackground, painter);
            const quint8 style = m_infoFrame.value<quint8>(FrameRecord::Style);
            if (m_focusPart == InfoPart)
                m_infoFrame.setValue<quint8>(FrameRecord::Style, FrameRecord::FocusStyle);
            renderer->drawBorder(m_infoFrame, painter, 15, nullptr);
            m_infoFrame.setValue<quint8>(FrameRecord::Style, style);
        }
        painter->save();
        painter->setFont(ctx->font(-1, -1));
        painter->setPen(m_hasError ? m_errorTextColor : m_infoTextColor);
        const QString info = m_hasError ? m_errorText : m_feldtxShort;
        const QRect area = m_infoRect.adjusted(m_frameWidth + 1, 0, -m_frameWidth - 1, 0);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(info, Qt::ElideRight, area.width()));
        painter->restore();
    }
}

int GFeld::hitTest(int x, int y, GElement **hit)
{
    m_clickedInput = false;
    m_clickedSquare = false;
    m_clickedPicker = false;
    m_clickedChild = nullptr;
    if (isHiddenField() && !m_hideMode)
        return 0;
    if (hit)
        *hit = this;
    const QPoint point(x, y);
    if (m_pickerButton && m_pickerRect.contains(point)) {
        m_clickedPicker = true;
        return openPicker(x, y) ? 2 : 1;
    }
    const bool above = value<quint8>(Flags2Byte) & 0x04;
    if (m_inputRect.contains(point) || (above && m_captionRect.contains(point))) {
        m_clickedInput = true;
        if (MainElementInterface *iface = inputInterface())
            iface->focusElement(Qt::MouseFocusReason);
        return 2;
    }
    const QList<GElement *> &children = childElements();
    for (int i = children.size() - 1; i >= 0; --i) {
        GElement *child = children.at(i);
        if (child->isElementHidden())
            continue;
        const int result = child->hitTest(x, y, hit);
        if (result) {
            m_clickedChild = child;
            return result;
        }
    }
    if (m_hideMode && m_squareRect.contains(point)) {
        m_clickedSquare = true;
        setValue<quint8>(HiddenByte, isHiddenField() ? 0 : 1);
        return 1;
    }
    return 0;
}

bool GFeld::eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const
{
    if (m_clickedChild)
        return m_clickedChild->eventSource(evsub, evtyp, evfkt, parlayevnr);
    if (!m_clickedSquare && !m_clickedPicker)
        return false;
    if (evsub)
        *evsub = gpos()->evsub;
    if (parlayevnr)
        *parlayevnr = gpos()->parlayevnr;
    if (m_clickedSquare) {
        if (evtyp)
            *evtyp = FieldElementSourceType;
        if (evfkt)
            *evfkt = isHiddenField() ? HiddenKind : ShownKind;
        return true;
    }
    if (evtyp)
        *evtyp = InputFieldSourceType;
    if (evfkt)
        *evfkt = PickerKind;
    return true;
}

bool GFeld::isHoverable() const
{
    return m_pickerButton && m_pickerButton->isHoverable();
}

bool GFeld::hoverAt(int x, int y)
{
    return m_pickerButton && m_pickerButton->hoverAt(x, y);
}

bool GFeld::toolTipAt(const QPoint &point, QString *tip) const
{
    for (GElement *child : childElements())
        if (child->toolTipAt(point, tip))
            return true;
    if (m_hideMode && m_squareRect.contains(point)) {
        if (tip && context())
            *tip = context()->trl(SquareTipText);
        return true;
    }
    if (m_pickerButton && m_pickerRect.contains(point)) {
        if (tip)
            *tip = m_pickerButton->toolTipText();
        return true;
    }
    if (showsInfoArea() && m_infoRect.contains(point)) {
        if (tip)
            *tip = m_hasError ? m_errorText : m_feldtxShort;
        return true;
    }
    if (tip)
        *tip = toolTip();
    return pixelRect().contains(point);
}

bool GFeld::updateFromElement(GElement *newer, QString *log)
{
    Q_UNUSED(log)
    auto *other = dynamic_cast<GFeld *>(newer);
    if (!other || other == this)
        return false;
    const bool attached = other->value<quint8>(Flags1Byte) & 0x04;
    const quint8 ownCmd = gpos()->cmd;
    const qint32 ownParent = gpos()->parevsub;
    const bool wasHidden = isHiddenField();
    std::memcpy(getPackage(), other->getPackage(), RecordSize);
    for (int field : {Text27, Text45, Text48, RecordName, FieldName, Description, HelpText})
        setText(field, 0, other->text(field));
    if (!other->m_caption.isEmpty())
        m_caption = other->m_caption;
    if (!other->m_toolTipOverride.isEmpty())
        m_toolTipOverride = other->m_toolTipOverride;
    if (attached) {
        gpos()->cmd = ownCmd;
        gpos()->parevsub = ownParent;
        gpos()->pos = 2;
        gpos()->layind = 99;
    }
    blockWidgetSignals(true);
    applyRecord();
    if (isHiddenField() != wasHidden)
        setHidden(isHiddenField());
    refreshDesign();
    blockWidgetSignals(false);
    return true;
}
