#pragma once

#include "records/bcalltyp.h"
#include "utilitys/interactionmodel.h"
#include "utilitys/krsglobals.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QWidget>

class FocusInterface;
class GlobalContext;
class LayoutInterface;
class LiniarLayout;
class OverlayWidget;
class QGridLayout;
class TabLayout;
class QPainter;
class QTimer;
class WidgetInterface;
class ZWQwlayout;

/// The window area of one application view: the tree of splitters and tab layouts built from the
/// server's arrangement records (w/2), the placing of every window the view creates, windows no
/// record places, drag and drop of windows and layouts, the dissolving of layouts that became
/// unnecessary, the layout edit mode, and the arrangement collected as w/2 records for the view
/// to send back. The window map and the dialog list belong to the view; the layouts are widgets
/// below the manager; the reference lists are owned here.
class LayoutManager : public QWidget
{
    Q_OBJECT

public:
    /// The highest layout number a record can carry (laynr is one byte).
    static constexpr uint MaxLayoutNumber = 255;

    LayoutManager(int appId, QMap<uint, QWidget *> *windows, QList<uint> *dialogs,
                  GlobalContext *context, QWidget *parent = nullptr);
    ~LayoutManager() override;

    /// The arrangement collected by the last export; the records stay owned by the manager.
    QList<ZWQwlayout *> layoutReferenceList() const { return m_exportReferences; }
    QSize minimumSizeHint() const override;
    /// The room in which the windows share the area by their factors without any going below
    /// its least size; at least minimumSizeHint.
    QSize sharingSizeHint() const;

    LayoutInterface *mainLayout() const { return m_mainLayout; }
    LayoutInterface *layout(uint layoutId) const { return m_layouts.value(layoutId); }
    QList<uint> layoutNumbers() const { return m_layouts.keys(); }
    QMap<uint, uint> windowToLayout() const { return m_window2Layout; }
    QMap<uint, uint> layoutToParentLayout() const { return m_layout2ParentLayout; }
    QList<ZWQwlayout *> pendingReferences() const { return m_pendingReferences; }
    LayoutInterface *looseTabLayout() const { return m_looseTabLayout; }
    bool isEditMode() const { return m_editMode; }
    bool isDragActive() const { return m_dragActive; }
    bool isAllShown() const { return m_allShown; }
    QRect previewRect() const { return m_previewRect; }
    OverlayWidget *overlay() const { return m_overlay; }
    /// The smallest free layout number from 1 on; 0 (and an issue) when all 255 are taken.
    uint nextFreeLayoutNumber();
    void setDragActive(bool active);

signals:
    void showChildWidget(int widgetId);
    void checkLooselyWidgets();
    void showIssue(InteractionModel issue);
    void sendEvent(bcallTyp event);
    void notifyStructureChanged();
    void notifyShowAllRevieved();
    void showAllDone(bool done);
    void notifyEnsureVisible(int x, int y);
    void addTabHost(FocusInterface *element, int index);
    void removeTabHost(FocusInterface *element);

public slots:
    void processshowIssue(InteractionModel issue);
    void showAllWidgets(bool sendUpdateBack);
    /// The manager takes the record; it stays filed until the arrangement is deleted.
    void processCreateLayout(ZWQwlayout *refData);
    void processUpdateLayout(ZWQwlayout *refData);
    void processDeleteLayout();
    void processHideWidgetFromLayout(uint layoutId, uint windowId);
    void processWidgetAdded(uint widgetId);
    void processWidgetReplaced(WidgetInterface *oldWidget, WidgetInterface *newWidget);
    void processWidgetRemoved(uint widgetId, bool removeReference);
    bool toggleSplitterHandleState();
    void renderSplitterOverlay(QPainter *painter);
    void processMoveWidget(QWidget *source, QWidget *target, krsGlobals::DropArea area,
                           bool outside);
    void processWidgetChanges(uint childId, krsGlobals::WidgetType widgetType,
                              krsGlobals::ChangeType changeType, uint parentId);
    void processDrawLayoutChangePreview(uint layoutId, krsGlobals::DropArea area);
    void processHideLayoutChangePreview(uint layoutId, krsGlobals::DropArea area);
    void processDragStarted();
    void processLayoutsChanged();
    void removeUnnecessaryLayout(uint layoutId);
    void loosyLayoutDestroyd(QObject *obj);
    void processAddLayoutReferences(ZWQwlayout *refData);
    bool processLayoutReferences(ZWQwlayout *refData);
    void processCheckLooselyWidgets();
    void adjustWidgetSizes();
    void processSizeChanges();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    LayoutInterface *createTabLayout(uint layoutId, int option);
    LiniarLayout *createSplitter(uint layoutId, Qt::Orientation orientation);
    void connectTabLayout(LayoutInterface *tabLayout);
    void installMainLayout(LayoutInterface *layout);
    void setLooseTabLayout(LayoutInterface *layout);
    /// Wraps the main layout into a new splitter of that orientation; null without a free number.
    LayoutInterface *wrapMainLayout(Qt::Orientation orientation, int oldIndex);
    void exportLayouts(bool force = false);
    void dropOutside(WidgetInterface *src, WidgetInterface *tgt, LayoutInterface *targetLayout,
                     krsGlobals::DropArea area);
    void dropBeside(WidgetInterface *src, WidgetInterface *tgt, LayoutInterface *targetLayout,
                    krsGlobals::DropArea area, int insertPosition, double insertFactor);
    void dropInto(WidgetInterface *src, WidgetInterface *tgt, LayoutInterface *targetLayout);
    void mergeTabLayouts(TabLayout *source, TabLayout *target);
    bool isAncestorLayout(LayoutInterface *ancestor, LayoutInterface *layout) const;
    void fileReference(ZWQwlayout *refData);
    /// Takes the record into the manager's ownership once; every list only points at it.
    ZWQwlayout *own(ZWQwlayout *refData);
    void releaseUnfiled(ZWQwlayout *refData);
    LayoutInterface *layoutOfWindow(uint windowId) const;
    LayoutInterface *layoutOf(WidgetInterface *node) const;
    WidgetInterface *windowInterface(uint windowId) const;
    void connectWindowSize(WidgetInterface *window);
    void debug(const QString &text, const char *file = nullptr, int line = -1) const;
    QList<LayoutInterface *> allLayouts() const { return m_layouts.values(); }

    int m_appId;
    QGridLayout *m_grid = nullptr;
    LayoutInterface *m_mainLayout = nullptr;
    LayoutInterface *m_previewLayout = nullptr;
    LayoutInterface *m_looseTabLayout = nullptr;
    // The loose tab layout's object, to know it again while it is being destroyed.
    QObject *m_looseTabObject = nullptr;
    bool m_deleteReceived = false;
    GlobalContext *m_context;
    bool m_editMode = false;
    bool m_changed = false;
    bool m_received = false;
    bool m_dragActive = false;
    bool m_allShown = false;
    bool m_previewActive = false;
    QRect m_previewRect;
    OverlayWidget *m_overlay = nullptr;
    QMap<uint, uint> m_layout2ParentLayout;
    QMap<uint, uint> m_window2Layout;
    QMap<uint, LayoutInterface *> m_layouts;
    QMap<uint, QWidget *> *m_windows;
    QList<uint> *m_dialogs;
    QList<ZWQwlayout *> m_receivedReferences;
    QList<ZWQwlayout *> m_pendingReferences;
    QList<ZWQwlayout *> m_exportReferences;
    QMap<uint, QList<ZWQwlayout *>> m_referencesByLayout;
    QTimer *m_sizeTimer = nullptr;
    // Every reference record the manager holds, received or exported, owned once.
    QList<ZWQwlayout *> m_ownedReferences;
};
