#pragma once

#include "records/bcalltyp.h"
#include "records/bceeventtyp.h"
#include "records/zwqrecords.h"
#include "utilitys/interactionmodel.h"
#include "view/forms/innerlayoutinterface.h"
#include "view/forms/rectindex.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QWidget>

#include <functional>

class GlobalContext;
class GFeld;
class GLayout;
class QMouseEvent;
class QPainter;
class QRegion;
class ZWQobject;
struct bc_gpos;
struct bceeventTyp;

// What the inner layouts of every kind share: the element lists, the joins of fields, children
// of elements, removal, the common caption column, size rules, painting by region, hit tests
// from the top and the mouse, key and search handling. The kinds place the elements. The
// layout refers to its elements without owning them. GUI thread.
class InnerLayoutBase : public QWidget, public InnerLayoutInterface
{
    Q_OBJECT

public:
    using ElementPredicate = std::function<bool(const GElement *)>;

    // record: the 288 bytes of the layout record (g/9).
    InnerLayoutBase(GlobalContext *context, int appId, const char *record, QWidget *parent);
    ~InnerLayoutBase() override;

    // InnerLayoutInterface
    void setLayoutRecord(const ZWQobject &record) override;
    QWidget *layoutWidget() override { return this; }
    QSize sizeHint() const override { return m_contentSize; }
    QSize minimumSizeHint() const override;
    int elementCount(bool withoutSubLayouts) const override;
    int subLayoutCount() const override { return m_subLayouts.size(); }
    bool addElement(GElement *element) override;
    // The layout element this inner layout belongs to (not owned): its elements name it as the
    // layout that encloses them, which the focus order reads.
    void setOwnerLayout(GElement *layout) { m_ownerLayout = layout; }
    // An element the layout took hidden and that shows now takes clicks and the focus from here
    // on, in its place among the others.
    void joinFocusElements(GElement *element);
    bool removeElement(quint8 recordType, qint32 evsub, QString *log) override;
    void processDeleteCommand(const ZWQobject &command) override;
    bool removeEvsub(qint32 evsub) override;
    GElement *findElement(quint8 recordType, qint32 evsub) const override;
    bool processCursor(const ZWQobject &cursor, QString *log) override;
    void updateLayoutOptions() override;
    void calculateSize() override {}
    void setLayoutCell(int line, int index) override;
    void setLayoutOptionA(bool cursorMode) override { m_cursorMode = cursorMode; }
    void lineCounts(int *lines, int *perLine, int *last) const override;
    bool findLastVisibleElement(double top, double bottom, quint8 *recordType, qint32 *evsub,
                                qint32 *parlayevnr) override;
    void setFormContext(FormContext *context) override { m_formContext = context; }
    FormContext *formContext() const override { return m_formContext; }
    void setCaptionOffset(double mm) override;
    void applyLayoutOptions(quint32 options, int captionPixels) override;
    void markSizesDirty() override;
    int maxCaptionWidth(bool withSubLayouts) const override;
    int captionColumnPixels() const override;
    int inputColumnPixels() const override { return 0; }
    void setCaptionWidth(int pixels) override { Q_UNUSED(pixels) }
    bool setDisabled(bool disabled) override;
    void processSubLayouts(bool closed) override;
    bool elementPosition(quint8 recordType, qint32 evsub, double *x) override;
    void setMargins(const ZWQobject &layoutRecord) override;
    void inheritOptions(const ZWQobject &layoutRecord) override;
    void setBackgroundPattern(const ZWQobject *rect) override { m_background = rect; }
    void processLaybr(const ZWQobject &laybr) override { Q_UNUSED(laybr) }
    void processIconUpdate(const QString &name) override;
    void processLinearOption() override {}
    double firstElementValue() const override;
    void setMouseSuspended(bool suspended) override;
    void setFocusSuspended(bool suspended) override;
    void updateColors() override;
    void updateFrameStyle() override;
    void updateFonts() override;
    void updateDesign() override;
    void updateTranslations() override;
    void saveScrollPositions() override;
    bool needsRecalculation(bool deep) const override;
    bool isRecalculationPending() override;
    bool childNeedsRelayout() const override;
    void resizeSubLayouts() override;
    void connectSizeSignals(InnerLayoutInterface *partner) override;
    void setElementOption(bool reserveWidth, bool reserveHeight) override;
    bool findText(quint8 typeFilter, int caseSensitivity, const QString &text,
                  int direction) override;
    bool findAgain(int direction) override;

    // FrameFocusResponsibleInterface
    void clearElements() override;
    void installFocusFilter(QObject *filter) override;
    void setFocusToWidget() override;
    void setCurrentElement(FrameFocusInterface *element) override;
    void updateElementRect(const QRect &rect) override;
    bool processKeyFunction(int function, FrameFocusInterface *element) override;
    bool isCursorModeActive() const override { return m_cursorMode; }
    bool isFirstFocusElement(FrameFocusInterface *element) const override;
    bool isLastFocusElement(FrameFocusInterface *element) const override;

    // Whether a placement is needed for the available size.
    virtual bool sizeChanged(QSize available, bool deep);
    // The first input field in list order, sub-layouts searched at their place.
    virtual GFeld *firstField() const;
    // The end of a drag in drag mode onto the target.
    virtual void dropOnElement(GElement *target, QMouseEvent *event) = 0;
    virtual void paintElements(QPainter *painter, const QRegion &region);
    // From this many focus elements on, finding one by position looks in an index of their
    // rectangles instead of walking them.
    static constexpr int IndexedFrom = 32;
    // The topmost element of the list that the predicate accepts, that contains the point and
    // is not hidden; null when none.
    virtual GElement *elementAt(const QPoint &point, const QList<GElement *> &elements,
                                const ElementPredicate &predicate) const;

    // The sub-layout of that number in the form context; null when absent.
    GLayout *subLayout(qint32 evsub) const;
    const QList<GElement *> &elements() const { return m_elements; }
    const QList<GElement *> &focusElements() const { return m_focusElements; }
    const QList<qint32> &subLayoutNumbers() const { return m_subLayouts; }
    GElement *currentElement() const { return m_currentElement; }
    GElement *hoveredElement() const { return m_hoveredElement; }
    GElement *selectionElement() const { return m_selectionElement; }
    GElement *searchHitElement() const { return m_searchHit; }
    bool isSearchActive() const { return m_searchActive; }
    bool isDragFrameActive() const { return m_dragFrameActive; }
    QRect dragFrame() const { return m_dragFrame; }
    int placementCount() const { return m_placementCount; }
    bool sizesDirty() const { return m_sizesDirty; }
    bool captionUpdateNeeded() const { return m_captionUpdateNeeded; }
    double captionOffset() const { return m_captionOffset; }
    double captionColumnWidth() const { return m_captionColumnWidth; }
    int fieldCount() const { return m_fieldCount; }
    int widestCaption() const { return m_widestCaption; }
    quint32 layoutOptions() const { return m_layoutOptions; }
    QSize lastAvailableSize() const { return m_lastAvailable; }
    // The size this widget has, or takes once its layout element applies the geometry it has
    // computed while a flow sizes it; invalid: the widget's own size counts.
    void setPlannedSize(QSize size) { m_plannedSize = size; }
    QSize placedSize() const { return m_plannedSize.isValid() ? m_plannedSize : size(); }
    // Repaints now, or leaves it to the layout element, which repaints when it applies the
    // planned size.
    void updatePlaced()
    {
        if (!m_plannedSize.isValid())
            update();
    }
    bool reserveWidth() const { return m_reserveWidth; }
    bool reserveHeight() const { return m_reserveHeight; }
    int layoutLine() const { return m_layoutLine; }
    int layoutIndex() const { return m_layoutIndex; }
    const ZWQbcglayout &layoutRecord() const { return m_record; }
    GlobalContext *context() const { return m_context; }
    int appId() const { return m_appId; }

signals:
    void sendEvent(const bcallTyp &event);
    // The receiver owns the object.
    void sendZwqObject(ZWQobject *package);
    void showIssue(const InteractionModel &issue);
    void notifyGeometryUpdated();
    void makeEnsureVisible(QPoint pos);
    void changedHeight(int sizeHintHeight);
    void changedWidth(int sizeHintWidth);
    void notifyShowOverlayPicture(QString iconName, bool defaultIcon, uint delay);

public slots:
    void updateRect(const QRect &rect);
    void updateRect();
    void processChangeWidth(int sizeHintWidth) override { Q_UNUSED(sizeHintWidth) }
    void processChangeHeight(int sizeHintHeight) override { Q_UNUSED(sizeHintHeight) }
    void processZwqObject(ZWQobject *package);

protected:
    void setCaptionColumnWidth(double mm) { m_captionColumnWidth = mm; }
    // Caption widths handed down from the parent stand until the elements change again.
    void captionsApplied() { m_captionUpdateNeeded = false; }
    // Whether the element is one of the focus elements, without walking them.
    bool isFocusElement(const GElement *element) const;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    // A click on the layout or an element; true when the event counts as handled.
    bool handleClick(QMouseEvent *event, bool pressed);
    void finishDrag(QMouseEvent *event);
    // The element becomes current, through the form's focus manager where there is one.
    void makeCurrent(GElement *element);
    // Gives an input field the width of the widest input widget where the options ask for it.
    void applyInputWidth(GElement *element);

    bc_gpos *layoutGpos();
    const bc_gpos *layoutGpos() const;
    quint8 recordByte(int offset) const { return m_record.value<quint8>(offset); }
    double abst(int side) const;
    double rand(int side) const;
    // The element event template to be filled and sent by a kind.
    bceeventTyp &templateEvent();
    void emitTemplate();
    // Sets both dirty flags.
    void setDirty();
    void setContentSize(const QSize &size) { m_contentSize = size; }
    void finishPlacement();
    void clearSizesDirty() { m_sizesDirty = false; }
    int elementIndex(const GElement *element) const { return m_elements.indexOf(const_cast<GElement *>(element)); }
    // Paints every element a pixel rectangle of which lies in the region.
    void paintElementList(QPainter *painter, const QRegion &region);

    // A warning issue of the client text with the message appended.
    void reportIssue(int textNumber, const QString &message);
    // The position values of an element for the issue texts.
    QString positionDetails(const GElement *element) const;
    QString referenceDetails(const GElement *element) const;

private:
    void prepareTemplate();
    void copyLayoutOptions();
    // Takes the element out of every list, role and map; it is not released.
    void forgetElement(GElement *element, bool dropLayout);
    void joinField(GFeld *field);
    void measureField(GFeld *field);
    bool measuresInput(const GFeld *field) const;
    const QList<GElement *> &clickCandidates() const;
    // The focus elements' list changed: their index and set are built again when next asked.
    void focusElementsChanged();
    bool allElementsCandidates() const;
    static quint8 buttonNumber(const QMouseEvent *event);
    void sendMouseEvent(bceeventTyp &event);
    void reportSelection();
    bool searchElement(int index, quint8 typeFilter, int caseSensitivity, const QString &text,
                       int direction);
    bool mouseModeFrame() const;
    QList<InnerLayoutInterface *> subInnerLayouts() const;

    QRect m_dragFrame;
    bool m_dragFrameActive = false;
    QColor m_dragFill;
    QColor m_dragLine;
    ZWQbcglayout m_record;
    const ZWQobject *m_background = nullptr;
    QSize m_contentSize {-1, -1};
    QList<GElement *> m_elements;
    GElement *m_ownerLayout = nullptr;
    FormContext *m_formContext = nullptr;
    QList<qint32> m_subLayouts;
    // The sub-layouts themselves, which forget this layout as their parent when it is cleared.
    QList<QPointer<GLayout>> m_subLayoutWidgets;
    bool m_sizesDirty = true;
    bool m_geometryChanged = true;
    int m_placementCount = 0;
    bool m_captionUpdateNeeded = false;
    QSize m_lastAvailable;
    QSize m_plannedSize;
    QList<GElement *> m_focusElements;
    // Built on demand from the focus elements, dropped when the list changes and rebuilt when
    // any element's rectangle has changed since (GElement::rectGeneration).
    mutable RectIndex m_focusIndex;
    mutable quint64 m_focusIndexGeneration = 0;
    mutable QSet<const GElement *> m_focusSet;
    mutable bool m_focusSetBuilt = false;
    QList<GElement *> m_selectableElements;
    GElement *m_selectionElement = nullptr;
    bool m_selectionReported = false;
    bool m_reserveWidth = false;
    bool m_reserveHeight = false;
    quint32 m_layoutOptions = 0;
    double m_captionOffset = 0.0;
    double m_captionColumnWidth = 0.0;
    int m_fieldCount = 0;
    int m_widestCaption = 0;
    int m_layoutLine = 0;
    int m_layoutIndex = 0;
    int m_widestInput = 0;
    int m_deleteStart = 0;
    // The element event template, an e/2 record: only its own bytes are kept per layout, not a
    // whole record buffer, since a form may hold thousands of layouts.
    alignas(8) char m_template[bceeventTyp::Size] = {};
    bool m_focusSuspended = false;
    bool m_mouseSuspended = false;
    bool m_disabled = false;
    bool m_cursorMode = false;
    GElement *m_hoveredElement = nullptr;
    GElement *m_currentElement = nullptr;
    bool m_searchActive = false;
    GElement *m_searchHit = nullptr;
    int m_searchHitIndex = 0;
    int m_appId = 0;
    GlobalContext *m_context = nullptr;
};
