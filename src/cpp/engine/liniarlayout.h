#pragma once

#include "engine/layoutbase.h"
#include "service/globalcontext.h"

#include <QMap>
#include <QSize>
#include <QSplitter>

/// The splitter node of the window area: windows and nested layouts side by side (horizontal)
/// or one above the other (vertical), sized by their factors. The user's handle drags become
/// factors again, the children learn which of their edges lie on the outside of the whole
/// arrangement, and nested splitters that became unnecessary are dissolved. Windows outlive the
/// layout: it lets them go when it is destroyed.
class LiniarLayout : public QSplitter, public LayoutBase
{
    Q_OBJECT
    Q_INTERFACES(WidgetInterface LayoutInterface)
    Q_PROPERTY(uint widgetId READ widgetId)

public:
    LiniarLayout(uint id, int appId, GlobalContext *context, Qt::Orientation orientation,
                 bool shown, QWidget *parent = nullptr);
    ~LiniarLayout() override;

    // WidgetInterface
    QObject *object() override { return this; }
    QWidget *widget() override { return this; }
    double frameWidth() const override { return 0.0; }
    bool hasFrame() const override { return false; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    void setBlocked(bool blocked) override;

    // LayoutInterface
    void takeAwayWidget(uint widgetId, krsGlobals::WidgetType widgetType) override;
    using LayoutBase::takeAwayWidget;
    int layoutType() const override;
    WidgetInterface *widgetAt(int index) const override;
    int widgetCount() const override { return count(); }
    QList<WidgetInterface *> childWidgets() const override;
    void updatePalette() override;
    WidgetInterface *removeUnnecessaryLayouts(bool *removed, int minCount) override;
    int reindexChildren(int fromIndex) override;

    QMap<int, QSize> childMinimumSizes() const { return m_childMinimumSizes; }
    /// The least size in which every child that shares by its factor gets its share without
    /// going below its own least size (nested splitters asked the same), the others their size.
    QSize sharingSize() const;

signals:
    void notifyWidgetChanges(uint childId, krsGlobals::WidgetType widgetType,
                             krsGlobals::ChangeType changeType, uint parentId);
    void layoutIsUnnecessary(uint layoutId);
    void notifyWidgetDragged();
    void notifyWidgetDropped(QWidget *source, QWidget *target, krsGlobals::DropArea area,
                             bool outside);
    void notifyShowOutsideDropPreview(uint layoutId, krsGlobals::DropArea area);
    void notifyHideOutsideDropPreview(uint layoutId, krsGlobals::DropArea area);
    void notifyResizeChildWidgets(bool recusive);
    void splitterMoveFinished();
    void sizeChanged();

public slots:
    void introduceWidget(WidgetInterface *wiWindow, double factor, int toIndex = -1) override;
    void processRefreshOutsideAreas() override;
    void processDragEnterOutsideArea(krsGlobals::DropArea area) override;
    void processDragLeaveOutsideArea(krsGlobals::DropArea area) override;
    void processResizeChildWidgets(bool recusive = false, bool inclusiveMinsizes = false) override;
    void resizeChildWidgetsBySizeFactors(bool recusive = false);
    void processModelUpdate(GlobalContext::ContextModelType modelType,
                            GlobalContext::ContextChangeType changeType, const QString &dataName);
    void processIconUpdate(QString iconName);
    void processSplitterHandleMoved(int index);

protected:
    QSplitterHandle *createHandle() override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void emitWidgetChanges(uint childId, krsGlobals::WidgetType type, krsGlobals::ChangeType change,
                           uint parentId) override;
    void emitLayoutIsUnnecessary(uint layoutId) override;

private:
    void applyHandleWidth();
    void growMinimumSize(const QSize &child);
    // The minimum size and the per-child map again from what the children ask now; true when
    // the minimum changed.
    bool recomputeMinimumSize();
    void updateHandleStates();
    QList<int> visiblePositions() const;

    QMap<int, QSize> m_childMinimumSizes;
};
