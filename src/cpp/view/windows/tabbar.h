#pragma once

#include "records/zwqrecords.h"
#include "service/globalcontext.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QModelIndex>
#include <QPainterPath>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QWidget>

class FocusInterface;
class FocusManager;
class QCompleter;
class QHBoxLayout;
class QMouseEvent;
class QScrollArea;
class QStandardItemModel;
class QTimer;
class StyledButton;
class TabBarItem;

/// The strip of tabs above the pages of a tab widget, drawn by the client: tabs side by side in a
/// scroll area over a rounded base band that rises to the current tab, scroll and info buttons
/// when the tabs do not fit, a page list, a close button for the whole tab layout, reordering by
/// dragging one tab onto another and, in arrangement mode, the drag-out request of a page.
class TabBar : public QWidget
{
    Q_OBJECT

public:
    TabBar(GlobalContext *context, int appId, QWidget *parent);
    ~TabBar() override;

    int insertTab(int index, const QString &text, const QString &tooltip, const QIcon &icon,
                  bool closable, FocusInterface *pageFocus);
    int insertTab(int index, const QString &text, const QString &tooltip, bool closable,
                  FocusInterface *pageFocus);
    int count() const { return m_items.size(); }
    int currentIndex() const { return m_currentIndex; }
    TabBarItem *itemAt(int index) const;
    int indexOfItem(TabBarItem *item) const { return m_items.indexOf(item); }
    int itemIndexAt(const QPoint &point) const;
    void setTabText(int index, const QString &text);
    void setTabToolTip(int index, const QString &tooltip);
    void setTabIcon(int index, const QIcon &icon);
    void moveItem(int from, int to);
    void setBlocked(bool blocked);
    bool isBlocked() const { return m_blocked; }
    void setTabItemsOption(bool locked);
    void showDragMarkers();
    void setCloseButtonVisible(bool visible);
    bool isCloseButtonVisible() const;
    void setOrientation(int orientation) { m_orientation = orientation; }
    void setDeleting() { m_deleting = true; }
    void clear();
    bool scrollButtonsShown() const { return m_scrollShown; }
    int total() const { return m_total; }
    int barHeight() const { return m_barHeight; }
    QPainterPath outline() const { return m_outline; }
    FocusManager *focusManager() const { return m_focusManager; }
    QCompleter *pageList() const { return m_pageList; }
    QWidget *container() const { return m_container; }
    StyledButton *closeButton() const { return m_closeButton; }
    StyledButton *infoButton() const { return m_infoButton; }
    StyledButton *scrollLeftButton() const { return m_scrollLeft; }
    StyledButton *scrollRightButton() const { return m_scrollRight; }
    QTimer *buttonStateTimer() const { return m_buttonTimer; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void currentChanged(int index);
    void notifyStartDragForIndex(uint index);
    void tabCloseButtonClicked(QVariant index);
    void closeButtonClicked();
    void sharedItemClicked(TabBarItem *item);
    void tryMoveItem(int fromIndex, int toIndex);

public slots:
    void removeTab(int index);
    void setCurrentIndex(int index);
    void cancelMoveItem(int index);
    void processModelUpdate(GlobalContext::ContextModelType modelType,
                            GlobalContext::ContextChangeType changeType = GlobalContext::ModelInstalled,
                            const QString &dataName = QString());
    void processCheckButtonStates();
    void itemClicked(TabBarItem *item);
    void itemStartDrag(QMouseEvent *event, TabBarItem *item);
    void processItemCloseButtonClicked(TabBarItem *item);
    void scrollLeft();
    void scrollRight();
    void scrollToItem(TabBarItem *item);
    void processInfoAction(QModelIndex index);
    void processInfoButtonClicked();
    void previewMoveItem(int fromIndex, int toIndex);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void relayout(int width);
    void showScrollButtons(bool show);
    void trackCurrent();
    void setBarHeight();
    void buildOutline();
    void placeAll();
    void applyDesign();
    void applyFonts();
    void applyColors();
    void applyTexts();
    void sizeRenderRecords();
    /// How much of a tab the view hides: 0 when it is wholly visible or wholly hidden.
    int hiddenAmount(TabBarItem *item, bool *fully) const;
    int viewWidth() const;
    bool tabsHiddenRight() const;
    void log(const QString &text, krsGlobals::MessageType type = krsGlobals::Debug) const;
    int itemIndexAtDrop(const QPoint &pos) const;
    bool acceptsItemDrag(const QDropEvent *event) const;

    GlobalContext *m_context;
    int m_appId;
    bool m_dragPending = false;
    QPoint m_pressPos;
    TabBarItem *m_pressedItem = nullptr;
    bool m_blocked = false;
    FocusManager *m_focusManager = nullptr;
    int m_orientation = 1;
    QHBoxLayout *m_layout = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_container = nullptr;
    bool m_pathEnabled = false;
    QPainterPath m_outline;
    int m_currentX = 0;
    int m_currentWidth = 0;
    int m_fontRowHeight = 16;
    int m_rowHeight = 16;
    QColor m_bandColor;
    QColor m_backgroundColor;
    QColor m_borderColor;
    // The render records, in millimetres: the base band (only its colour fills the band, whatever
    // pattern the design gives the current tab), its outline's frame values and colours, and the
    // bar's background, which the renderer paints.
    ZWQbcgrect m_bandRecord;
    ZWQbcgrahm m_frameRecord;
    ZWQbcgrect m_backgroundRecord;
    double m_radius = 4.0;
    double m_frameWidth = 1.0;
    quint8 m_frameStyle = 1;
    int m_firstX = 4;
    QSize m_gap{0, 0};
    QList<TabBarItem *> m_items;
    int m_currentIndex = 0;
    bool m_anyClosable = false;
    QSize m_sizeHint{0, 0};
    QSize m_minimumSize;
    int m_total = 0;
    int m_minimumTabWidth = 0;
    bool m_scrollShown = false;
    bool m_togglingScrollButtons = false;
    bool m_relayoutPending = false;
    StyledButton *m_closeButton = nullptr;
    StyledButton *m_infoButton = nullptr;
    StyledButton *m_scrollLeft = nullptr;
    StyledButton *m_scrollRight = nullptr;
    int m_closeButtonHeight = 0;
    QCompleter *m_pageList = nullptr;
    QStandardItemModel *m_pageModel = nullptr;
    QSize m_listRowSize{0, 0};
    QTimer *m_buttonTimer = nullptr;
    bool m_deleting = false;
    int m_barHeight = 0;
};
