#pragma once

#include "records/bcalltyp.h"
#include "service/globalcontext.h"
#include "service/network/networkpackagegroupe.h"
#include "utilitys/interactionmodel.h"
#include "view/windows/dialogfocusinterface.h"
#include "view/windows/focusinterface.h"
#include "view/windows/widgetdatainterface.h"
#include "view/windows/windowbaseinterface.h"

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QPoint>
#include <QStringList>

class ContentWindowInterface;
class DialogFrameWidget;
class FocusManager;
class FrameWidget;
class GElement;
class GFeld;
class GKnopf;
class GRegler;
class GText;
class InteractiveWindowHeader;
class OverlayWidget;
class QVBoxLayout;
class QWindow;
class ZWQobject;

/// The client's modal dialog window: a frameless window with its own header around a content
/// window. It either frames a server window shown as a dialog (its events pass on unchanged) or
/// shows a message: the server's messages (f/3), choices (f/1) and input or slider dialogs
/// (f/7), and messages the client raised itself, are turned into layout and element records
/// that the form content shows; its button events come back here and are answered with r/4,
/// e/2 and e/4 when a button is pressed or the dialog is cancelled. The issue queue and the
/// login lists show their windows through it. Keys reach the form through the content's focus
/// tree, whose top is the header's manager; the dialog owns Esc.
class InteractiveDialog : public QDialog,
                          public WindowBaseInterface,
                          public WidgetDataInterface,
                          public FocusInterface,
                          public DialogFocusInterface
{
    Q_OBJECT
    Q_INTERFACES(WindowBaseInterface WidgetDataInterface FocusInterface)

public:
    // An input dialog's answer (e/4) has room for this many fields.
    static constexpr int maxFields = 16;
    // The layouts of a built form: the message and the fields, and the buttons below them.
    static constexpr qint32 MessageLayout = 1;
    static constexpr qint32 ButtonLayout = 2;

    enum Kind {
        InputDialog = 1,
        ServerMessage = 2,
        LocalMessage = 3,
        Choice = 4,
        ServerWindow = 5,
    };

    /// A server window shown as a dialog: after the setup the window record is handed to the
    /// content. The content widget becomes a child of the dialog.
    InteractiveDialog(ZWQobject *windowRecord, ContentWindowInterface *content, QWidget *parent,
                      QWidget *owner);
    /// A dialog the client builds (messages of the issue queue).
    InteractiveDialog(ContentWindowInterface *content, QWidget *parent, QWidget *owner);
    ~InteractiveDialog() override;

    /// First show of the content, then opens the dialog without blocking.
    void openDialog();
    /// Opens the dialog beside the window the person types in: it blocks no window and takes
    /// no keys until the person turns to it (a click on it, or the window system giving it the
    /// keyboard); then it takes the keys and says so through turnedTo().
    void openAside();
    /// Shows the dialog and runs it modally; the value of the chosen answer (0 for a cancel),
    /// or -1 when the dialog was already shown.
    int execDialog();
    /// Opens the dialog beside the window the person types in (as openAside()) and waits until it
    /// is answered or closed; the value of the chosen answer (0 for a cancel), or -1 when the
    /// dialog was already shown.
    int execAside();
    /// Runs a local input dialog modally; the texts entered, by field, or none when it was left
    /// without an answer.
    QStringList execForAnswers();
    /// Sizes the dialog to its content, places it and makes the content visible, once the
    /// content was filled.
    void showContentWidget();

    /// Shows an issue: a model carrying a record hands it to the content; otherwise the dialog
    /// builds its own message form from the model. False, with the reason, when the content
    /// refused the form.
    bool processInteractionModel(const InteractionModel &model, QString &errMessage);
    /// The header title becomes the message text of an f/3 record object.
    void setIssueTitle(ZWQobject *message);
    /// Adds the text of a further message (f/3) to the form, coloured by its kind, and sizes the
    /// dialog again; false, with the reason, for another record or when the form refused it.
    bool addMessageText(const ZWQobject &message, QString &errMessage);

    // WindowBaseInterface
    uint windowId() const override { return contentWindowId(); }
    QWidget *windowWidget() override { return this; }
    const char *windowRecord() const override;
    void setParentWidget(QWidget *parent) override;
    bool isEmbeddable() const override { return false; }
    bool isDialog() const override { return true; }

    bool processIncomingData(ZWQobject *package, QString &errMessage) override;
    void setFocusSuspended(bool suspended) override;

    // FocusInterface
    QWidget *focusWidget() override { return this; }
    bool isInvisible() const override { return !isVisible(); }
    bool takeFocus(Qt::FocusReason reason) override;
    bool focusInside(FocusInterface::SearchParameters params) override;
    FocusManager *focusManager() const override;
    void installFocusFilter(QObject *filter) override;
    bool hasShortcut() const override { return true; }
    int shortcutKey() const override;
    bool processFocusKey(uint keyFunction) override;

    int dialogKind() const { return m_kind; }
    int chosenAnswer() const { return m_chosenAnswer; }
    QStringList answers() const { return m_answers; }
    QString issueTitle() const;
    ContentWindowInterface *content() const { return m_content; }
    InteractiveWindowHeader *header() const { return m_header; }
    DialogFrameWidget *frameWidget() const { return m_frame; }
    /// Laid over the whole dialog: veils it while a window above it has the keys, and shows the
    /// content's pictures.
    OverlayWidget *overlay() const { return m_overlay; }
    bool isShown() const { return m_shown; }
    /// Whether an answer record goes out when the dialog closes.
    bool answersRequested() const { return m_answersRequested; }
    /// The message kind of a built form: 0 error, 1 warning, other information.
    int messageKind() const { return m_messageKind; }
    /// The input fields the form shows, in field order.
    QList<GFeld *> fields() const;
    /// The slider the form shows for a slider dialog, else null.
    GRegler *slider() const;
    /// The buttons the form shows, in their order.
    QList<GKnopf *> buttons() const;
    /// The widget a drawn element of the form is drawn on (its layout's), null when none.
    QWidget *elementHost(const GElement *element) const;
    /// The dialog had to be made narrower than its content to stay on its owner's screen.
    bool contentNarrowed() const { return m_contentNarrowed; }
    /// The message text the form shows, and the element that shows it.
    QString messageText() const;
    GText *messageTextElement() const;

signals:
    void closed();
    /// The person turned to a dialog opened aside.
    void turnedTo();
    void sendEvent(const bcallTyp &event);
    void sendData(NetworkPackageGroupe packages);
    void showIssue(const InteractionModel &issue);
    void removeWindow(uint windowId, bool deleteWindow);

public slots:
    /// Shows the dialog again; the first call shows the content and opens the dialog.
    void processShow();
    /// Hides the dialog and emits closed().
    void hideAndNotify();
    /// Esc: always answers with a cancel, then closes.
    void processShortCut() override;
    void reject() override;
    void processEvent(const bcallTyp &event);
    /// A header button: passed on for a server window; for a built form a cancel, answered
    /// only when the form asks for answers.
    void processHeaderEvent(const bcallTyp &event);
    void calculateSize();
    /// A design model changed: sizes are measured again, colours taken again.
    void processModelUpdate(GlobalContext::ContextModelType type);
    void processIconUpdate(const QString &iconName);

private slots:
    /// A local input dialog keeps what the fields report, by field.
    void processInputEvent(const bcallTyp &event);
    /// A shortcut no element of the content took: the dialog's Esc, else the header's buttons.
    void processContentShortcut(const QList<int> &keyFunctions);
    /// A shortcut nothing in the dialog's focus tree took.
    void processUnownedShortcut(const QList<int> &keyFunctions);
    void processShowOverlayPicture(const QString &iconName, bool defaultIcon, uint delay);
    /// The keyboard went to a window this dialog blocks while it is the modal one in front.
    void reclaimFocusFrom(QWindow *focusWindow);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    /// Activates the form's focused button; false when the focus is on no button.
    bool pressFocusedButton();
    void turnTo(bool byPress = false);
    void restoreFocus();
    struct Button
    {
        int evsub = 0;
        QString caption;
        QString toolTip;
        QString icon;
        int keyFunction = 0;
    };
    struct Field
    {
        QString caption;
        QString content;
        int length = 0;
        int decimals = 0;
        char format = 'X';
        bool hidden = false;
        // Shown for reading: neither edited nor focused.
        bool readOnly = false;
        // Without the element's own background and frame.
        bool plain = true;
        // A number refused outside minimum to maximum, the reason shown beside it.
        bool limited = false;
        double minimum = 0;
        double maximum = 0;
    };

    void setup();
    void giveWindowRecord();
    bool buildLocalForm(const InteractionModel &model, QString &errMessage);
    bool buildChoice(const ZWQobject &record, QString &errMessage);
    bool buildMessage(const ZWQobject &record, QString &errMessage);
    bool buildInput(const ZWQobject &record, QString &errMessage);
    bool buildSlider(const ZWQobject &record, QString &errMessage);
    void setTitle(const QString &title);
    void fitContentToRoom();
    // Whether the dialog stands in the middle of its parent's window.
    void setCentred(bool centred);
    void connectFocusTree();
    // A key the dialog itself received, through the focus tree; true when it was used.
    bool processDialogKey(const QKeyEvent *event);
    // The content's own manager, below the header's, and the innermost of its chain.
    FocusManager *contentFocusManager() const;
    FocusManager *innermostFocusManager() const;
    // Hands one built record to the form; false, with the reason, when it refused it.
    bool feed(ZWQobject &record, QString &errMessage);
    bool startForm(QString &errMessage);
    bool addLayout(qint32 number, quint8 type, int buttonCount, QString &errMessage);
    bool addText(const QString &text, int kind, QString &errMessage);
    bool addField(int index, const Field &field, QString &errMessage);
    bool addButtons(const QList<Button> &buttons, quint8 displayFlags, QString &errMessage);
    /// The shown text of a field of kind 5, converted from the record's digits; on a failed
    /// conversion the raw text, with the conversion error raised as an issue.
    QString convertedContent(const ZWQobject &record, int field, const QString &raw, int *displayLength);
    FrameWidget *form() const;
    GElement *formElement(qint32 layevnr, quint8 type, qint32 evsub) const;
    QString fieldText(int index) const;
    // Whether every field of a local question holds what it may; a refused one shows why.
    bool fieldsAcceptable();
    void applyMessageKind(int kind);
    // The dialog's and the header's colours; the text colour follows the message kind.
    void applyPalette(int kind);
    QIcon kindSymbol(int kind) const;
    void setHeaderIcon(const QIcon &icon);
    void sendAnswer(int evsub);
    void sendCancel();
    QString readText(const ZWQobject &record, int offset, int width) const;
    void processButton(int evsub);
    void finish(int answer);
    void placeDialog();
    void showFirstTime();
    void repaintWhenNeeded();
    quint32 contentWindowId() const;
    QString text(int number, bool longText) const;

    OverlayWidget *m_overlay = nullptr;
    ContentWindowInterface *m_content = nullptr;
    QWidget *m_contentWidget = nullptr;
    QWidget *m_owner = nullptr;
    GlobalContext *m_context = nullptr;
    int m_appId = -1;
    bool m_needsRepaint = true;
    bool m_formBuilt = false;
    QVBoxLayout *m_innerLayout = nullptr;
    DialogFrameWidget *m_frame = nullptr;
    int m_margin = 0;
    bool m_contentNarrowed = false;
    // The size the dialog settled on from its content; room beyond it was given by a person.
    QSize m_askedSize;
    InteractiveWindowHeader *m_header = nullptr;
    int m_fieldCount = 0;
    // Texts of the form's message layout, each under its own number.
    int m_textCount = 0;
    bool m_hasSlider = false;
    QList<qint32> m_buttonOrder;
    QString m_pendingIcon;
    quint32 m_windowNumber = 0;
    int m_messageKind = 2;
    QPoint m_pressPos;
    QSize m_pressSize;
    QPoint m_lastGlobalPos;
    int m_resizeMode = 0;
    bool m_dragging = false;
    int m_kind = LocalMessage;
    bool m_answersRequested = false;
    int m_chosenAnswer = 0;
    QStringList m_answers;
    bool m_shown = false;
    bool m_aside = false;
    bool m_turnedTo = false; // turned to, the keyboard not yet there
    bool m_pressFollows = false; // turned to by the window system, the pointer's press still to come
};
