#pragma once

#include "records/zwqrecords.h"
#include "view/elements/gelement.h"

#include <QDate>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

class CheckBox;
class PopupWidget;
class QCalendarWidget;
struct ColorFieldGroup;
class GKnopf;
class GlobalContext;
class LineEdit;
class MainElementInterface;
class QCompleter;
class QStandardItemModel;
class QWidget;
class RadioButton;
class Regler;
class TextArea;
struct ZwccField;

// The input field element (g/11): a caption, an input widget (line edit, multi-line edit, check
// box or radio button), an optional picker button, an optional information area for an error or
// a server text, and a square for the hide mode. Reports nothing itself: its widget's signals go
// to the form's field manager. Built by the record factory in the connection's thread from the
// command bytes; its widgets are made in the GUI thread by applyRecord.
class GFeld : public ZWQbcgfeld, public GElement
{
public:
    static constexpr int PositionBlock = 208;

    // Record offsets.
    enum Offset {
        FunctionByte = 8,
        KindByte = 9,
        Flags1Byte = 10,
        Flags2Byte = 11,
        Flags3Byte = 12,
        Flags4Byte = 13,
        FileFlagsByte = 14,
        LinesByte = 20,
        VisibleWidthByte = 22,
        HiddenByte = 23,
        BackgroundColorByte = 25,
        TextColorByte = 26,
        InfoWidthByte = 43,
        InfoShownByte = 44,
        DisplayDescriptor = 184,
        ValueDescriptor = 196,
        Minimum = 264,
        Maximum = 272,
    };
    enum TextFieldIndex { Text27, Text45, Text48, RecordName, FieldName, Description, HelpText };
    enum Kind : quint8 {
        RadioKind = 1,
        CheckKind = 2,
        SliderKind = 3,
        ReportingKind = 4,
        RedKind = 20,
        GreenKind = 21,
        BlueKind = 22,
        FileKind = 23,
    };
    enum Flags3 : quint8 {
        ReadOnlyNoEvents = 0x01,
        ReadOnly = 0x02,
        Password = 0x04,
        ReportWhenFull = 0x08,
        CheckMinimum = 0x10,
        CheckMaximum = 0x20,
    };
    enum Flags4 : quint8 {
        EMail = 0x04,
        Mandatory = 0x08,
        KeyCatcher = 0x10,
        ShortcutsAsFunctions = 0x20,
        ChunksDemanded = 0x40,
    };
    enum FocusPart { NoPart = -1, InputPart = 1, PickerPart = 2, InfoPart = 3 };
    // Function flags of a field text record (g/12).
    enum FeldtxFunction : quint8 {
        KeepTexts = 0x01,
        SelectAll = 0x02,
        ServerFindsWrong = 0x04,
        ServerChange = 0x08,
    };

    GFeld(const char *command, GlobalContext *context, int appId);
    // An element without a server record: the empty record, filled in place by its creator.
    GFeld(GlobalContext *context, int appId);
    // The record, caption and tooltip of another field; widgets are made anew by applyRecord.
    GFeld(const GFeld &other);
    GFeld &operator=(const GFeld &) = delete;
    ~GFeld() override;

    // Caption and tooltip of a field the client builds itself (a server field carries its own).
    QString caption() const;
    void setCaption(const QString &caption) { m_caption = caption; }
    QString toolTip() const { return m_toolTipOverride.isEmpty() ? m_toolTip : m_toolTipOverride; }
    void setToolTip(const QString &toolTip) { m_toolTipOverride = toolTip; }

    quint8 kind() const { return value<quint8>(KindByte); }
    char formatLetter() const { return value<char>(ValueDescriptor + 8); }
    bool isReadOnlyField() const { return value<quint8>(Flags3Byte) & ReadOnlyNoEvents; }
    bool isPassword() const { return value<quint8>(Flags3Byte) & Password; }
    bool eventsAllowed() const { return !isReadOnlyField(); }
    bool demandsChunks() const { return value<quint8>(Flags4Byte) & ChunksDemanded; }
    bool isLineEditField() const;
    // The number of characters shown, which also fill the field: byte 22, or the maximum length.
    int visibleWidth() const { return m_visibleWidth; }
    bool isHideMode() const { return m_hideMode; }
    // Joined to the field before it by its layout.
    bool isJoinedField() const;

    QString inputText() const;
    void setInputText(const QString &text);
    MainElementInterface *inputInterface() const;
    QWidget *inputWidget() const;
    LineEdit *lineEdit() const;
    TextArea *textArea() const;
    CheckBox *checkBox() const;
    RadioButton *radioButton() const;
    Regler *slider() const;
    QRect sliderRect() const { return m_sliderRect; }
    GKnopf *pickerButton() const { return m_pickerButton.get(); }

    // True once when the value counts as changed again (the flag is cleared); otherwise the
    // widget's own comparison.
    bool valueChanged();
    void setSendAgain(bool again) { m_sendAgain = again; }
    bool sendAgain() const { return m_sendAgain; }
    bool sendOnUpdate() const { return m_sendOnUpdate; }

    // 0 when the formula was evaluated (the text becomes its result), else a message number of
    // the field conversion texts.
    int evaluateFormula(QString &text);
    // True when the value may be sent; otherwise the error is shown.
    bool checkInput(bool sending);
    bool hasInputError() const { return m_hasError; }
    QString errorText() const { return m_errorText; }
    void showError(const QString &text, bool focus);
    void clearError();

    // Takes a field text record (g/12); true when the field's size changed.
    bool applyFeldtx(const ZWQobject &feldtx, bool *focusIt);
    QString feldtxShortText() const { return m_feldtxShort; }
    QString feldtxContent() const { return m_feldtxContent; }
    void showCompleter(const QStringList &proposals);
    QCompleter *completer() const;
    void attachToElement(qint32 parentEvsub, quint8 parentRecord);
    void installEventFilters(QObject *filter);
    void setMinimumInputWidth(int width);
    void setEnterSends(bool on);
    // Focus helpers of the field manager.
    void setInputFocus(bool focus);
    // Opens the field's local picker (calendar, colour or file dialog) at the pixel point;
    // false when the field has none, and the server is asked instead.
    bool openPicker(int x, int y);
    void setColorGroup(ColorFieldGroup *group);
    ColorFieldGroup *colorGroup() const { return m_colorGroup; }
    // The date format of the calendar: written into the field and read from it.
    static QString dateFormat(char formatLetter);
    QCalendarWidget *calendar() const;
    PopupWidget *popup() const;
    QRect inputRect() const { return m_inputRect; }
    QRect captionRect() const { return m_captionRect; }
    QRect infoRect() const { return m_infoRect; }
    QRect squareRect() const { return m_squareRect; }
    QString captionText() const;
    QColor baseColor() const { return m_baseColor; }
    QColor inputTextColor() const { return m_textColor; }

    // GElement
    bool canTakeFocus() const override;
    bool setFocus(int reason) override;
    void clearFocus() override;
    void commitInput() override;
    bool processKeyFunction(int function, bool *sendClick) override;
    QPoint pixelPos() const override { return m_inputRect.topLeft(); }
    bool isKeyCatcher() const override { return value<quint8>(Flags4Byte) & KeyCatcher; }
    void keyPress(QKeyEvent *event) override;
    bool moveFocusPart(int flag) override;
    bool setFocusPartAt(double x) override;
    double focusPartX() const override;
    bool applyRecord() override;
    QString describe() const override;
    bool updateGeometry() override;
    void updatePosition(double *x, double *y) override;
    void setParlayevnr(qint32 parlayevnr) override { gpos()->parlayevnr = parlayevnr; }
    QSize pixelSize() const override;
    bool breaksLine() const override { return value<quint8>(Flags2Byte) & 0x20; }
    bc_gpos *gpos() override;
    const bc_gpos *gpos() const override;
    quint8 recordType() const override { return cmd(); }
    bool eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const override;
    bool isChangeRecord() const override { return value<quint8>(FunctionByte) == 2; }
    void paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
               int caseSensitivity, const QString &searchText) override;
    void refreshDesign() override;
    void updateColors() override;
    void updateFrameStyle() override;
    void updateFonts() override;
    void updateDesign() override;
    void updateTranslations() override;
    bool updateFromElement(GElement *newer, QString *log) override;
    QRect paintRect() const override;
    int hitTest(int x, int y, GElement **hit) override;
    bool isHoverable() const override;
    bool hoverAt(int x, int y) override;
    bool toolTipAt(const QPoint &point, QString *text) const override;
    void applyLayoutOptions(quint32 options, int width) override;
    void setParentWidget(QWidget *parent) override;
    bool setIndent(double mm) override;
    bool setDisabled(bool disabled) override;
    void setHidden(bool hidden) override;
    bool isElementHidden() const override;
    int captionWidth() const override { return m_captionWidth; }
    int inputWidth() const override { return m_inputWidth; }
    void setCaptionWidth(int width) override;
    void setBlocked(bool blocked) override;
    bool hasToolTip() const override { return !toolTip().isEmpty(); }
    QString toolTipText() const override { return toolTip(); }

private:
    static constexpr quint8 JoinedIndex = 99;

    void initOwnRecords();
    void takeTexts();
    void createWidgets();
    void applyWidgetSettings();
    void updatePickerButton();
    void placeWidgets();
    // The third focus part: the information area or the slider.
    bool hasThirdPart() const;
    void applyPalette();
    bool showsInfoArea() const;
    bool hasOwnRecords() const;
    bool isHiddenField() const { return value<quint8>(HiddenByte) == 1; }
    // The visible children that follow the field in its row: its own (index 0) and joined fields.
    QList<GElement *> rowChildren() const;
    void placeChildren();
    bool isDateField() const;
    bool isTextFormat() const;
    int ownCaptionWidth() const;
    ZwccField valueField() const;
    ZwccField displayField() const;
    void log(const QString &text) const;
    void leavePart(int part);
    // The input's changed value is sent; colour group members send the other components too.
    void commitChangedInput();
    void openCalendar(int x, int y);
    void openColorDialog();
    void openFileDialog();
    // The widgets' signals blocked, so a change from code reports nothing.
    void blockWidgetSignals(bool block);

    QString m_toolTip;
    QString m_caption;
    QString m_toolTipOverride;
    int m_focusPart = NoPart;
    int m_restorePart = NoPart;
    bool m_clickedInput = false;
    bool m_clickedSquare = false;
    bool m_clickedPicker = false;
    GElement *m_clickedChild = nullptr;
    bool m_sendAgain = false;
    bool m_hasError = false;
    QString m_errorText;
    Qt::Alignment m_captionAlignment = Qt::AlignVCenter;
    int m_visibleWidth = 0;
    bool m_widthFromMaxLength = false;
    QString m_bracketCaption;
    ZWQbcgrect m_infoBackground;
    ZWQbcgrahm m_infoFrame;
    ZWQbcgrect m_squareBackground;
    ZWQbcgrahm m_squareFrame;
    ZWQbcgsym m_squareSymbol;
    std::unique_ptr<GKnopf> m_pickerButton;
    bool m_hideMode = false;
    bool m_ownRecords = false;
    bool m_infoAlwaysShown = false;
    std::unique_ptr<ZWQbcgfeldtx> m_feldtx;
    QString m_feldtxShort;
    QString m_feldtxContent;
    int m_feldtxShortLength = 0;
    // The widgets live in the layout's widget once parented; QPointer as the parent may go first.
    QPointer<LineEdit> m_lineEdit;
    QPointer<TextArea> m_textArea;
    QPointer<CheckBox> m_checkBox;
    QPointer<RadioButton> m_radioButton;
    QPointer<Regler> m_slider;
    QPointer<QCompleter> m_completer;
    QPointer<PopupWidget> m_popup;
    QPointer<QCalendarWidget> m_calendar;
    std::unique_ptr<ColorFieldGroup> m_ownColorGroup;
    ColorFieldGroup *m_colorGroup = nullptr;
    QStandardItemModel *m_completerModel = nullptr;
    bool m_sendOnUpdate = true;
    int m_minimumInputWidth = 0;
    int m_captionWidth = 0;
    bool m_captionSetByLayout = false;
    int m_inputWidth = 0;
    int m_inputHeight = 0;
    // Pixels of the field's own parts, without the children of its row.
    int m_ownWidth = 0;
    int m_narrowWidth = 0;
    int m_maxInputWidth = 0;
    int m_lineHeight = 0;
    int m_frameWidth = 0;
    int m_averageWidth = 1;
    QRect m_inputRect;
    QRect m_captionRect;
    QRect m_pickerRect;
    QRect m_sliderRect;
    QRect m_infoRect;
    QRect m_squareRect;
    QColor m_baseColor;
    QColor m_textColor;
    QColor m_captionColor;
    QColor m_infoTextColor;
    QColor m_errorTextColor;
};
