#pragma once

#include "records/bcalltyp.h"
#include "utilitys/interactionmodel.h"
#include "view/forms/innerlayoutinterface.h"
#include "view/windows/tabwidget.h"

#include <QList>
#include <QMap>
#include <QPoint>
#include <QSize>
#include <QString>

class GLayout;
class GlobalContext;
class TabBarItem;
class ZWQglayout;

// The inner layout of a tab host (TBH, TBV): one page at a time, each page a layout element of
// its own with a tab. The server announces a page (page number, tab text) and then sends its
// content layout; the n-th announcement and the n-th content form tab n. After the first
// placement that follows a change of the pages only the current page is placed again. The
// pages belong to their layout elements' owners. GUI thread.
class InnerTabLayout : public TabWidget, public InnerLayoutInterface
{
    Q_OBJECT

public:
    static constexpr int TextMissingContent = 231;
    static constexpr int TextMissingAnnouncement = 232;
    static constexpr int TextNotFound = 263;
    static constexpr int TextNoCursor = 288;

    // record: the layout element's record object, which outlives this layout.
    InnerTabLayout(ZWQglayout *record, GlobalContext *context, int appId, QWidget *parent);
    ~InnerTabLayout() override;

    // InnerLayoutInterface
    void setLayoutRecord(const ZWQobject &record) override;
    QWidget *layoutWidget() override { return this; }
    QSize sizeHint() const override { return m_contentSize; }
    QSize minimumSizeHint() const override;
    int elementCount(bool withoutSubLayouts) const override;
    int subLayoutCount() const override { return m_pages.size(); }
    bool addElement(GElement *element) override;
    bool removeElement(quint8 recordType, qint32 evsub, QString *log) override;
    void processDeleteCommand(const ZWQobject &command) override { Q_UNUSED(command) }
    bool removeEvsub(qint32 evsub) override { Q_UNUSED(evsub) return false; }
    GElement *findElement(quint8 recordType, qint32 evsub) const override;
    bool processCursor(const ZWQobject &cursor, QString *log) override;
    void updateLayoutOptions() override;
    bool placeElements(QSize available, quint16 leadFlags, bool deep) override;
    void calculateSize() override {}
    void setLayoutCell(int line, int index) override { Q_UNUSED(line) Q_UNUSED(index) }
    void setLayoutOptionA(bool cursorMode) override { Q_UNUSED(cursorMode) }
    int rowCount() const override { return 0; }
    int columnCount() const override { return 0; }
    void lineCounts(int *lines, int *perLine, int *last) const override;
    bool findLastVisibleElement(double top, double bottom, quint8 *recordType, qint32 *evsub,
                                qint32 *parlayevnr) override;
    void setFormContext(FormContext *context) override { m_formContext = context; }
    FormContext *formContext() const override { return m_formContext; }
    void setCaptionOffset(double mm) override;
    void applyLayoutOptions(quint32 options, int captionPixels) override;
    void markSizesDirty() override;
    int maxCaptionWidth(bool withSubLayouts) const override;
    int captionColumnPixels() const override { return 0; }
    int inputColumnPixels() const override { return 0; }
    void setCaptionWidth(int pixels) override { Q_UNUSED(pixels) }
    bool setDisabled(bool disabled) override;
    void processSubLayouts(bool closed) override;
    bool elementPosition(quint8 recordType, qint32 evsub, double *x) override;
    void setMargins(const ZWQobject &layoutRecord) override;
    void inheritOptions(const ZWQobject &layoutRecord) override;
    void setBackgroundPattern(const ZWQobject *rect) override { Q_UNUSED(rect) }
    void processLaybr(const ZWQobject &laybr) override { Q_UNUSED(laybr) }
    void processIconUpdate(const QString &name) override { Q_UNUSED(name) }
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
    void resizeSubLayouts() override {}
    void connectSizeSignals(InnerLayoutInterface *partner) override { Q_UNUSED(partner) }
    void setElementOption(bool reserveWidth, bool reserveHeight) override
    {
        Q_UNUSED(reserveWidth) Q_UNUSED(reserveHeight)
    }
    bool findText(quint8 typeFilter, int caseSensitivity, const QString &text,
                  int direction) override;
    bool findAgain(int direction) override { Q_UNUSED(direction) return false; }

    // FrameFocusResponsibleInterface
    void clearElements() override;
    void installFocusFilter(QObject *filter) override;
    void setFocusToWidget() override;
    void setCurrentElement(FrameFocusInterface *element) override { Q_UNUSED(element) }
    void updateElementRect(const QRect &rect) override;
    bool processKeyFunction(int function, FrameFocusInterface *element) override;
    bool isCursorModeActive() const override { return false; }
    bool isFirstFocusElement(FrameFocusInterface *element) const override;
    bool isLastFocusElement(FrameFocusInterface *element) const override;

    // The host's own operations.
    void addTabPage(qint32 pageNumber, const QString &text, bool current);
    bool hasTabPage(qint32 pageNumber) const;
    void selectTabPage(qint32 pageNumber);
    bool canTakeTabContent(qint32 pageNumber) const;
    qint32 tabContentNumber(qint32 pageNumber) const;
    TabBarItem *tabItemOfContent(qint32 contentNumber) const;
    TabBarItem *previousTabItem(qint32 contentNumber) const;
    TabBarItem *tabItemAt(int index) const;

    // The layout element this host is the inner layout of (not owned); its pages name it as
    // their enclosing layout, so the focus order sees them inside the tabs and below the host.
    void setOwnerLayout(GElement *layout) { m_ownerLayout = layout; }

    const QList<GLayout *> &pages() const { return m_pages; }
    const QMap<int, qint32> &announcedPages() const { return m_announced; }
    const QMap<int, qint32> &addedPages() const { return m_added; }
    QSize largestPageSize() const { return m_largestPage; }
    bool sizesDirty() const { return m_sizesDirty; }
    bool placesAllPages() const { return m_placeAll; }

signals:
    void sendEvent(const bcallTyp &event);
    void sendZwqObject(ZWQobject *package);
    void showIssue(const InteractionModel &issue);
    void notifyGeometryUpdated();
    void makeEnsureVisible(QPoint pos);
    void childEnsureVisible(QPoint pos, uint layevnr);
    void changedHeight(int sizeHintHeight);
    void changedWidth(int sizeHintWidth);
    void notifyShowOverlayPicture(QString iconName, bool defaultIcon, uint delay);
    void notifyShowOverlayPicture(QString iconName, bool defaultIcon);

public slots:
    void processChangeWidth(int sizeHintWidth) override { Q_UNUSED(sizeHintWidth) }
    void processChangeHeight(int sizeHintHeight) override { Q_UNUSED(sizeHintHeight) }
    void processCurrentChanged(int index) override;

protected slots:
    void processMakeEnsureVisible(QPoint pos, int layevnr);

private slots:
    void processItemClicked(TabBarItem *sharedItem);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    quint8 recordByte(int offset) const;
    void copyLayoutOptions();
    void checkMaps();
    bool lastPageAwaitsContent() const;
    bool needsPlacement(QSize available, bool deep);
    // The first key under which the map holds the value, -1 when none.
    static int keyOf(const QMap<int, qint32> &map, qint32 value);
    // Keys above the removed one move down by one, so that they stay tab indices.
    static void closeGap(QMap<int, qint32> &map, int removed);

    QSize m_contentSize {-1, -1};
    ZWQglayout *m_record = nullptr;
    QList<GLayout *> m_pages;
    FormContext *m_formContext = nullptr;
    QSize m_largestPage;
    bool m_sizesDirty = true;
    bool m_geometryChanged = true;
    bool m_placeAll = false;
    QSize m_lastAvailable;
    bool m_captionUpdateNeeded = false;
    quint32 m_layoutOptions = 0;
    QMap<int, qint32> m_announced;
    QMap<int, qint32> m_added;
    int m_currentIndex = 0;
    QPoint m_pendingPoint;
    QString m_pendingText;
    GlobalContext *m_context = nullptr;
    GElement *m_ownerLayout = nullptr;
};
