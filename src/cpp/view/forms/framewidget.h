#pragma once

#include "records/bcalltyp.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "service/transfertask.h"
#include "utilitys/interactionmodel.h"
#include "view/forms/formcontext.h"
#include "view/windows/contentwindowbase.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

class DataTransferWorker;
class FeldManager;
class FrameFocusManager;
class FrameFocusResponsibleInterface;
class GElement;
class GFeld;
class GKnopf;
class GLayout;
class NetworkPackageGroupe;
class QFrame;
class QTimer;
class ZWQobject;

/// The content widget of a form window: it takes every record addressed to its window in a
/// fixed order of tests, answers taken or refused with the reason, keeps the form the layout
/// and element records describe, fetches the pictures the form names from the server, and
/// sends the form's event records. The form keeps copies of what it is given; the sender keeps
/// ownership of every record object it hands in, taken or refused.
class FrameWidget : public QScrollArea, public ContentWindowBase
{
    Q_OBJECT

public:
    // Source kinds and field event kinds of the e/2 records the form sends.
    static constexpr quint8 ButtonSource = 9;
    static constexpr quint8 FieldSource = 12;
    static constexpr quint8 PictureSource = 18;
    // A picture request the server leaves unanswered this long is given up, so that the
    // window's later pictures are fetched.
    static constexpr int PictureAnswerTimeoutMs = 30000;
    enum FieldEventKind : quint8 { SelectionButtonUsed = 1, InputCommitted = 2, InputChanged = 3 };
    // Button states of g/3.
    enum ButtonState : quint8 { Usable = 0, NotUsable = 3, Hidden = 4, TakeFocus = 10 };
    // Function byte of g/12.
    static constexpr quint8 FocusAndSelect = 2;
    static constexpr quint8 MarkChanged = 8;

    // Function bits of the layout command g/1.
    enum LayoutCommand : quint64 {
        WindowSelect = 0x1,
        WindowHide = 0x2,
        WindowShow = 0x4,
        WindowDelete = 0x8,
        WindowBits = 0xF,
        LayoutSelect = 0x10,
        LayoutHide = 0x20,
        LayoutShow = 0x40,
        LayoutDeleteElements = 0x100,
        LayoutDeleteElement = 0x200,
        LayoutDelete = 0x400,
        LayoutDeleteFrom = 0x800,
        LayoutDeleteTo = 0x1000,
        LayoutBits = 0x1FF0,
        Refresh = 0x1000000,
    };
    // The log and message names of the g/1 bits, joined by " | ".
    static QString commandNames(quint64 function);

    // Layouts nest at most this deep, the root layout counting as the first level: every walk
    // from a layout to the root and every widget chain of the form stays short.
    static constexpr int MaxLayoutDepth = 64;
    // Elements and layouts a form holds at most: beyond what any form shows, before a server
    // can make the client slow or fill its memory.
    static constexpr int MaxFormElements = 25000;

    enum ElementType { NoElement = 0, ButtonElement = 2, FieldElement = 11, ImageElement = 15, SvgElement = 21 };
    struct Focus
    {
        int type = NoElement;
        qint32 evsub = 0;
        bool textSelected = false;
    };

    /// A local frame: window number, application number, context and the flag of its window
    /// kind (1 for a frame the client fills itself).
    FrameWidget(uint windowId, int appId, GlobalContext *context, int flag,
                QWidget *parent = nullptr);
    ~FrameWidget() override;

    uint widgetId() const override { return m_windowId; }
    int appId() const override { return m_appId; }
    QObject *object() override { return this; }
    QWidget *widget() override { return this; }
    GlobalContext *context() const override { return m_context; }
    void setWindowRecord(const char *wwin) override;
    const char *windowRecord() const override { return m_windowRecord.getPackage(); }
    void setWindowId(uint windowId) override;
    void setContentAlignment(Qt::Alignment alignment) override { setAlignment(alignment); }
    QString tabName() const override { return QStringLiteral("tab_wwin"); }
    void setContentCursor(Qt::CursorShape shape) override { setCursor(shape); }
    void unsetContentCursor() override { unsetCursor(); }
    /// Bit 4 (horizontal) or bit 3 (vertical) of the placement flags of the window record.
    bool isFixedSize(Qt::Orientation orientation) const override;
    void setWindowStack(QObject *stack) { m_windowStack = stack; }

    /// Takes a record addressed to this window; false, with the reason in errMessage when
    /// there is one, when it is refused. The caller keeps the record either way.
    bool processIncomingData(ZWQobject *package, QString &errMessage) override;
    /// First showing: visible, keyboard focus to the form's current element.
    bool showContent() override;
    /// Applies what waited for the form to exist, then repaints it.
    void repaintContent(QList<QObject *> *objects = nullptr) override;
    /// Couples a layout of another window that named a layout of this one as its scroll partner.
    void reorderContent(QObject *object) override;
    /// b/5: the window itself is answered by the base. A layout is always answered: a layout
    /// of this form with the size it asks for in millimetres; either way the record counts as
    /// refused, with the reason.
    bcallTyp processWindowSize(const ZWQobject &request, bool *ok, QString *errorText) override;
    void setVisible(bool visible) override;
    /// A blocked form takes no input: neither the window nor any layout of the form.
    void setBlocked(bool blocked) override;
    void setFocusSuspended(bool suspended) override;

    /// The user's input in a field of the form: sends its event (source 12).
    void sendFieldEvent(qint32 evsub, FieldEventKind kind, const QString &text);
    /// The user pressed a button of the form: sends its event (source 9).
    void sendButtonEvent(qint32 evsub);

    // What the form holds. A field text or question with layevnr 0 means the layout addressed
    // last.
    bool hasField(qint32 evsub, qint32 layevnr = 0) const;
    QString fieldText(qint32 evsub, qint32 layevnr = 0) const;
    bool isFieldHidden(qint32 evsub, qint32 layevnr = 0) const;
    bool isFieldChanged(qint32 evsub, qint32 layevnr = 0) const;
    QString fieldCaption(qint32 evsub, qint32 layevnr = 0) const;
    bool hasButton(qint32 evsub) const;
    /// The button's state (ButtonState), -1 for a button the form does not have.
    int buttonState(qint32 evsub) const;
    QString buttonCaption(qint32 evsub) const;
    QImage buttonImage(qint32 evsub) const;
    bool hasLayout(qint32 layevnr) const { return m_layouts.contains(layevnr); }
    bool isLayoutHidden(qint32 layevnr) const;
    /// Whether the layout holds an element of that record type and evsub.
    bool hasElement(qint32 layevnr, quint8 type, qint32 evsub) const;
    /// The picture shown by the image element, null while it has none.
    QImage picture(qint32 layevnr, qint32 evsub) const;
    /// Layout numbers in the order their records arrived.
    QList<qint32> layoutOrder() const { return m_layoutOrder; }
    /// The layout that receives what is addressed to layout 0; 0 while none is chosen.
    qint32 mainLayoutNumber() const { return m_mainLayout; }
    qint32 rootLayoutNumber() const { return m_rootLayout; }
    Focus focus() const { return m_focus; }
    /// Counts the times the form had to be laid out again (an element appeared or vanished).
    int layoutRuns() const { return m_layoutRuns; }
    int pictureRequestsIssued() const { return m_picturesIssued; }
    int pictureRequestsFinished() const { return m_picturesFinished; }
    QStringList failedPictures() const { return m_failedPictures; }
    /// The fixed viewport width or height a w/1 record gave, 0 when none.
    bool hasFixedWidth() const { return m_fixedWidth; }
    bool hasFixedHeight() const { return m_fixedHeight; }
    /// Layouts, buttons and elements of cleared forms still waiting to be released.
    int pendingReleases() const;
    int pendingFontReductions() const { return int(m_pendingFontReductions.size()); }
    DataTransferWorker *pictureWorker() const { return m_pictureWorker; }
    /// The drawn layout element of a registered layout; null for an unknown number or a form
    /// without a context.
    GLayout *layoutElement(qint32 layevnr) const;
    FeldManager *feldManager() const { return m_feldManager; }
    FrameFocusManager *elementFocusManager() const { return m_elementFocus; }
    FrameFocusManager *headerFocusManager() const { return m_headerFocus; }
    /// Couples the scrolling of a layout of another window with its partner in this form.
    void connectScrollLayout(GLayout *layout);
    /// Fits the root layout into the available size; true when the root layout's size changed.
    bool checkContentFits(QSize available, bool force);
    /// Paged output renders the form itself: the repaint and reorder timers would only redo it.
    void stopReactiveRepaint();
    void stopDelayedReorder();

signals:
    void showIssue(const InteractionModel &issue);
    void sendFeldEvent(const bcallTyp &event);
    void sendZwqObject(ZWQobject *package);
    void sendEvent(const bcallTyp &event);
    void sendData(NetworkPackageGroupe packages);
    void notifyToCloseWindow(uint windowId, bool removeReferance);
    void notifyWindowIconReceived();
    void hideWindow();
    void showWindow();
    void sizeChanged();
    void resizeWindow(bool calcNewPosition = true);
    void makeImportantWindow(uint widgetId);
    void notifyShowOverlayPicture(const QString &icoName, bool defaultIcon, uint delay = 0);
    void notifyHideOverlayPicture();
    void modelChanged(GlobalContext::ContextModelType type);

public slots:
    void processModelUpdate(GlobalContext::ContextModelType type,
                            GlobalContext::ContextChangeType change = GlobalContext::ModelInstalled,
                            const QString &dataName = QString());
    void processIconUpdate(const QString &iconName);
    void pictureRequestFinished(TransferTask task);
    void pictureRequestFailed(TransferTask task);
    void handleWorkerMessage(const QString &message, krsGlobals::MessageType type);
    void sendMaximalPlacableElements() {}
    void collectUpdateGeometry();
    void processFeldChangedError(GFeld *feld, bool hasError, bool setFocus);
    void reactiveRepaint();
    void processDelayedReorder();
    void verticalScrollbarChanged(int min, int max);
    void horizontalScrollbarChanged(int min, int max);
    void processMakeEnsureVisible(const QPoint &pos, int layevnr);
    void saveMakeEnsureVisible(const QPoint &pos, int layevnr);
    void processFeldEvent(ZWQobject *event);
    void processFeldEvent(const bcallTyp &event, bool logText = true,
                          const QString &idString = QString());

    // What the form asks of its window: the size its root layout takes, and at least the size
    // the window record wishes for.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    /// Takes every layout and element out of the form.
    void clearForm();
    /// Takes everything out of the form and frees it at once, not in later slices: for an
    /// owner whose context goes before this widget's own destructor runs.
    void clearFormNow();

private:
    struct Element
    {
        quint8 type = 0;
        qint32 evsub = 0;
        QByteArray record;
        // Fields.
        QString caption;
        QString toolTip;
        QString content;
        QString key;
        bool changed = false;
        // Pictures.
        QString serverName;
        QImage image;
        // The element as its layout draws it; shared by the copies of this entry.
        std::shared_ptr<GElement> drawn;
    };
    struct Button
    {
        QByteArray record;
        qint32 layevnr = 0;
        QString caption;
        QString toolTip;
        QImage image;
        QStringList iconNames;
        int fontIndex = 0;
        quint8 state = Usable;
        std::shared_ptr<GElement> drawn;
    };
    struct Layout
    {
        QByteArray record;
        qint32 parent = 0;
        bool hidden = false;
        QList<Element> elements;
        // Position in elements by record type and evsub: placing many elements stays linear.
        QHash<quint64, int> index;
        // The layouts placed in this one, in their order of arrival.
        QList<qint32> children;
        std::shared_ptr<GLayout> drawn;
    };

    // The tests of processIncomingData, by record kind.
    bool processTransferRecord(ZWQobject &record, QString &errMessage);
    bool processWindowFunction(const ZWQobject &record, QString &errMessage);
    bool processElementRecord(ZWQobject &record, QString &errMessage);
    bool processLayoutCommand(const ZWQobject &record, QString &errMessage);
    bool processElementCommand(const ZWQobject &record, QString &errMessage);
    bool processLayout(const ZWQobject &record, QString &errMessage);
    bool processTabPage(const ZWQobject &record, qint32 host, QString &errMessage);
    bool processField(const ZWQobject &record, QString &errMessage);
    // The red and green fields before a blue one join its colour group.
    void joinColourGroup(qint32 layevnr, GFeld *blue, QString &errMessage);
    bool processFieldText(const ZWQobject &record, QString &errMessage);
    bool processButton(const ZWQobject &record, QString &errMessage);
    bool processButtonState(const ZWQobject &record, QString &errMessage);
    // Each icon the button names is asked of the icon container and filed under the button.
    void requestButtonIcons(const GKnopf &drawn, qint32 evsub, Button &button);
    // Buttons by their number and then their order of arrival: a further record of a number is
    // a further button.
    using ButtonKey = std::pair<qint32, quint64>;
    using Buttons = QMap<ButtonKey, Button>;
    // The button of the number the layout finds first; end() when it holds none.
    Buttons::iterator findButton(qint32 evsub, qint32 layevnr);
    Buttons::const_iterator findButton(qint32 evsub, qint32 layevnr) const;
    // The button a state record of the number reaches.
    const Button *stateButton(qint32 evsub) const;
    // The form forgets the button; the number's map entry names the layout of the number's
    // last button left. Answers the next button.
    Buttons::iterator forgetButton(Buttons::iterator button);
    // Icon names no button of the number shows any longer leave the button icons.
    void unfileButtonIcons(qint32 evsub, const QStringList &names);
    // How a refusal names the element a record describes.
    QString describe(const ZWQobject &record) const;
    bool processImage(const ZWQobject &record, QString &errMessage);
    bool processFontReduction(const ZWQobject &record);
    bool processChartRecord(const ZWQobject &record, QString &errMessage);
    bool processScrollBar(const ZWQobject &record, QString &errMessage);
    bool processGraph(const ZWQobject &record, QString &errMessage);
    bool processGraphPart(const ZWQobject &record, QString &errMessage);
    bool processSuggestionList(const ZWQobject &record, QString &errMessage);
    bool processSvgData(const ZWQobject &record, QString &errMessage);
    // g/21 with function 3: one overlay of an SVG element goes.
    bool removeSvgOverlay(const ZWQobject &record, QString &errMessage);
    bool removeSvgElement(const ZWQobject &record, QString &errMessage);
    bool removeSvgElements(const ZWQobject &record, QString &errMessage);
    bool dropSvg(qint32 layevnr, qint32 evsub);
    bool processCursor(const ZWQobject &record, QString &errMessage);
    // Places a drawn element into the layout its position block names.
    bool placeElement(const ZWQobject &record, int positionBlock, QString &errMessage);
    // Whether the record changes an element the layout already shows.
    bool isChangeOfExisting(const ZWQobject &record, const GElement &drawn) const;
    // The refusal text of a change record whose element the layout does not have.
    QString notFoundText(const GElement &element, qint32 layevnr) const;
    // The shown element takes the newer one's record; the focus leaves an element that is
    // hidden or shown by it, and the elements it is attached to are sized again.
    bool updateExistingElement(qint32 layevnr, GElement *old, GElement *newer,
                               QString &errMessage);
    // The form's own element object made from the record: it draws the element in the
    // layout. Null without a context or for a record that is no drawn element.
    std::shared_ptr<GElement> drawnCopy(const ZWQobject &record) const;
    // Puts the drawn element into the drawn layout; an element drawn there already takes the
    // newer record instead; false, with the reason, when it refuses. An element the layout
    // would not add leaves the reason, the slot empty and *notAdded set.
    bool drawElement(qint32 layevnr, std::shared_ptr<GElement> &slot,
                     std::shared_ptr<GElement> drawn, QString &errMessage,
                     bool *notAdded = nullptr);
    // An entry just appended whose element the layout would not take goes again.
    void forgetUndrawn(Layout &layout, int sizeBefore);
    // namedParent: the parent the layout record named, as its complaints name it. A parent
    // that will not take the layout leaves the reason in errMessage.
    void createLayoutElement(qint32 layevnr, Layout &layout, qint32 namedParent,
                             QString &errMessage);
    // A layout's size modes that do not fit its kind are corrected, with a warning.
    void reportSizeModes(GLayout &layout, qint32 layevnr, qint32 namedParent);
    // The checks of a layout record that makes no layout of its own (a change, a tab page, a
    // tab end): a zero cell size and size modes that do not fit the kind are corrected.
    void checkLayoutRecord(QByteArray &bytes);
    GLayout *rootElement() const;

    // The layout a number means: the main layout for 0 (or its own number) once one is
    // chosen, else the registered one; null when there is none. *layevnr becomes the main
    // layout's number when that is taken.
    Layout *findLayout(qint32 *layevnr);
    // As findLayout; a tab page's number, which names no layout of its own, leads to its tab
    // host, with redirected set. Only a layout's parent is looked up so.
    Layout *findLayoutOrAlias(qint32 *layevnr, bool *redirected);
    // The layout a g/1 or g/25 command acts on: as findLayout, but a tab page means the layout
    // the page shows; null while it shows none.
    Layout *findCommandLayout(qint32 *layevnr);
    Element *findElement(qint32 layevnr, quint8 type, qint32 evsub);
    const Element *findElement(const Layout &layout, quint8 type, qint32 evsub) const;
    // A new entry of the layout; null, with the reason, once the form holds as many as it may.
    Element *appendElement(Layout &layout, qint32 layevnr, quint8 type, qint32 evsub, QString &errMessage);
    // After entries of the layout went.
    void reindexElements(Layout &layout, int sizeBefore);
    bool isFull() const;
    const Element *findField(qint32 evsub, qint32 layevnr) const;
    void clearLayoutElements(qint32 layevnr);
    // The layout and every layout below it, each before the layouts placed in it.
    QList<qint32> layoutTree(qint32 layevnr) const;
    // Takes the elements and sub-layouts of the layout out of the form, and the layout itself
    // unless it is kept; what they drew is released after the layouts let go of it.
    void dropLayouts(qint32 layevnr, bool keepLayout);
    // What a clearing took out of the form: its entries, released over the next turns of the
    // event loop. First every layout lets go of what it holds, in its order (parents first);
    // then go the buttons, the elements of a kept layout and, sub-layouts before their parents,
    // each layout's elements and the layout itself.
    struct Cleared
    {
        QList<qint32> order;
        QHash<qint32, Layout> layouts;
        Buttons buttons;
        std::vector<std::shared_ptr<GElement>> elements;
        // The kept layout's sub-layouts, still in the window's sight until put aside, first of
        // all, and how many of them are.
        QList<qint32> aside;
        int putAside = 0;
        // What the focus managers and the form context held of the layouts, when the form
        // replaced them whole.
        QMap<int, FrameFocusResponsibleInterface *> headerLayouts;
        QMap<int, FrameFocusResponsibleInterface *> elementLayouts;
        QHash<qint32, GLayout *> contextLayouts;
        // The layouts of order that let go, from the front, and that went, from the back.
        int emptied = 0;
        int released = 0;
        // Of the layout released next, the elements that went, from the back.
        int elementsReleased = 0;
    };
    // The kept layout lets go of its elements and sub-layouts, into the clearing.
    void emptyKeptLayout(Layout &kept, Cleared &cleared);
    // The layout's elements leave the form's count, its fields the field manager.
    void forgetElements(const Layout &layout);
    // dropLayouts for the root layout kept: everything else goes.
    void emptyRootLayout();
    // The cleared entries go in slices, the earliest clearing first.
    void release(std::unique_ptr<Cleared> cleared);
    // A top-level layout of a cleared form leaves the window's sight until it is released.
    void putAside(GLayout &layout);
    // One layout waiting to be put aside, the earliest clearing's first; false when none waits.
    bool putNextAside();
    // Before the window paints again, every layout waiting to be put aside is.
    void putAllAside();
    void releaseSome();
    // One step of the earliest clearing; false when nothing is left.
    bool releaseNext();
    // A layout that fills its parent cannot do so in a parent that wraps its content: its size
    // mode becomes wrapping too, with a warning.
    void checkParentSizeModes(QByteArray &child, const QByteArray &parent);
    static void setParlayevnr(QByteArray &layout, qint32 parlayevnr);
    // An absolute grid's cell size comes from its position block; a zero side becomes 1 mm.
    void fixCellSize(QByteArray &layout);
    // The levels from the layout up to its top-level layout, itself included.
    int layoutDepth(qint32 layevnr) const;
    void removeLayout(qint32 layevnr);
    // The drawn elements the drawn layout holds now; after the layout removed some by itself,
    // forgetRemovedElements drops the entries of those it held before and no longer does.
    QSet<const GElement *> heldElements(qint32 layevnr) const;
    void forgetRemovedElements(qint32 layevnr, const QSet<const GElement *> &held);
    // Which scroll bars a clearing saves: the window's own, and its layouts' as far as any of
    // them stays. The layouts that go with a clearing take what they saved along, and nobody
    // reads it.
    enum class SavedBars { Window, WindowAndRoot, All };
    // Before a clearing.
    void saveScrollPositions(SavedBars bars = SavedBars::All);
    void resizeWhenDialog();
    // The keyboard focus that waited for the form to be on the screen: the element the server
    // focused last, else the form's current element.
    void takePendingFocus();
    void refreshAfterChange();
    void applyPendingFontReductions();
    // Layouts added after the form was shown stay hidden until the next repaint shows them,
    // first in first out; one the form no longer holds, or that was hidden on purpose (by the
    // server, or as a tab page behind the current one), is passed over.
    void showLayoutsShownLater();
    // Layouts whose scrolling follows a partner get it once the form is complete; those whose
    // partner is in another window go to the caller's list.
    void connectScrollLayouts(QList<QObject *> *others);
    void processPictureRequest(qint32 layevnr, Element &image);
    // The pictures of the layout a transfer of the number and server file was for.
    QList<Element *> picturesOf(const TransferTask &task);
    void logEvent(const char *record, bool logText, const QString &id) const;
    void handOn(ZWQobject *event);
    void warn(int number, const QString &text);
    QString longText(int number) const;
    QString shortText(int number) const;
    QString noLayoutText(const QString &window, qint32 layevnr, const QString &subject,
                         qint32 evsub) const;
    QString unknownElementText(const QString &window, qint32 number, const QString &subject,
                               qint32 evsub, const QString &detail) const;
    void layOutAgain();
    // A changed design model reaching the form: the window's own palette, fonts or sizes and
    // every layout and element already on the form.
    void applyDesignChange();
    void applyFontChange();
    void applySizeChange();
    void applyColourChange();
    QSize withElementDistances(QSize size, const GLayout &layout) const;
    void takeFirstElementSize(const GLayout &parent, const GElement &element);

    uint m_windowId = 0;
    int m_appId = 0;
    GlobalContext *m_context = nullptr;
    int m_flag = 0;
    ZWQbcwwin m_windowRecord;
    QFrame *m_contentFrame = nullptr;
    bool m_fixedWidth = false;
    bool m_fixedHeight = false;
    qint32 m_rootLayout = 0;
    bool m_hasRootLayout = false;
    bool m_firstElementSized = false;
    int m_tabBarReserve = 0;
    QMultiMap<QString, qint32> m_buttonIcons;
    QMap<qint32, qint32> m_buttonLayouts;
    // SVG pictures added by g/21 function 1, by evsub, with the layout their record named.
    QMap<qint32, qint32> m_svgLayouts;
    QHash<qint32, Layout> m_layouts;
    // A tab page's number names its tab host in later records.
    QHash<qint32, qint32> m_tabPageAliases;
    QList<qint32> m_layoutOrder;
    qint32 m_mainLayout = 0;
    std::vector<std::unique_ptr<ZWQbcglaybr>> m_pendingFontReductions;
    Buttons m_buttons;
    quint64 m_buttonsArrived = 0;
    qint32 m_lastLayout = 0;
    Focus m_focus;
    // The drawn element that asked for the keyboard focus last.
    std::weak_ptr<GElement> m_focusElement;
    bool m_focusPending = false;
    bool m_geometryUpdatePending = false;
    int m_picturesIssued = 0;
    int m_picturesFinished = 0;
    QStringList m_failedPictures;
    bool m_verticalScrollSaved = false;
    int m_verticalScrollValue = 0;
    bool m_horizontalScrollSaved = false;
    int m_horizontalScrollValue = 0;
    QPoint m_ensureVisiblePoint;
    qint32 m_ensureVisibleLayout = 0;
    QObject *m_windowStack = nullptr;
    bool m_hasCurrentGraph = false;
    // False while the current graphic is one the form refused to place.
    bool m_currentGraphPlaced = false;
    qint32 m_currentGraphLayout = 0;
    qint32 m_currentGraph = 0;
    FormContext m_form;
    FrameFocusManager *m_headerFocus = nullptr;
    FrameFocusManager *m_elementFocus = nullptr;
    FeldManager *m_feldManager = nullptr;
    QTimer *m_reactiveRepaintTimer = nullptr;
    QTimer *m_delayedReorderTimer = nullptr;
    QTimer *m_releaseTimer = nullptr;
    // What the form drew and no longer shows, waiting to be released.
    std::deque<std::unique_ptr<Cleared>> m_cleared;
    DataTransferWorker *m_pictureWorker = nullptr;
    bool m_cursorUnset = false;
    int m_scrollBarState = 0;
    int m_layoutRuns = 0;
    // Entries of all layouts together.
    int m_elementCount = 0;
    QList<QPointer<GLayout>> m_scrollCoupled;
    QList<QPointer<GLayout>> m_shownLater;
};
