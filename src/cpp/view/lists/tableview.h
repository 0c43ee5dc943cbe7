#pragma once

#include "records/bcalltyp.h"
#include "service/globalcontext.h"
#include "utilitys/interactionmodel.h"
#include "view/windows/contentwindowbase.h"
#include "view/windows/itemviewfocusinterface.h"
#include "view/windows/searchinterface.h"

#include <QTableView>

#include <memory>
#include <utility>
#include <vector>

class CustomItemDelegate;
class HeaderView;
class ListFocusManager;
class SortFilterModel;
class ZWQbcflist;
class ZWQobject;
class ZWQTableModel;

/// The content widget of a server list window. Its rows live in a ZWQTableModel, shown sorted
/// and searched through a SortFilterModel and painted by a CustomItemDelegate. Clicks, double
/// clicks, Return and the menu key send row events; the header's clicks, the search settings
/// and column widths dragged by the user go to the server too. In a list that allows several
/// marks, dragging, Shift and Ctrl with clicks and Shift with the row keys mark rows, and the
/// marks are reported when the gesture ends.
class TableView : public QTableView,
                  public ContentWindowBase,
                  public SearchInterface,
                  public ItemViewFocusInterface
{
    Q_OBJECT

public:
    static constexpr quint8 ListSource = 7;

    /// A list window for the list record (copied; the caller keeps it).
    TableView(uint windowId, int appId, const ZWQbcflist *listRecord, GlobalContext *context, QWidget *parent,
              int flag);
    ~TableView() override;

    uint widgetId() const override { return ContentWindowBase::widgetId(); }
    int appId() const override { return ContentWindowBase::appId(); }
    QObject *object() override { return this; }
    QWidget *widget() override { return this; }
    GlobalContext *context() const override { return ContentWindowBase::context(); }
    const char *windowRecord() const override;
    uchar eventSourceType() const override { return ListSource; }
    QString tabName() const override { return QStringLiteral("tab_flist"); }
    bool isFixedSize(Qt::Orientation orientation) const override;
    /// Marked as a dialog by a list record, the window stays one whatever later records say.
    bool isDialog() const override { return m_dialogContent || ContentWindowBase::isDialog(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    bool processIncomingData(ZWQobject *package, QString &errMessage) override;
    bool showContent() override;
    void repaintContent(QList<QObject *> *objects = nullptr) override;

    void applyListSettings();
    void applyColumnLayout(int columns, int sortColumn, int searchColumn);
    void updateRowHeights();
    void applySort();
    void showRow(int sourceRow, QAbstractItemView::ScrollHint hint);
    void scrollToRow(int proxyRow, QAbstractItemView::ScrollHint hint);
    /// Fills the event template for a row event; the caller sends it.
    void fillClickEvent(QPoint position, const QModelIndex &index, quint8 clickCode, Qt::MouseButton button,
                        Qt::KeyboardModifiers modifiers);
    /// The marking step of a click in a list with several marks: false stops the click.
    bool handleMultiSelectClick(const QModelIndex &index, Qt::KeyboardModifiers modifiers);
    void sendSearchInfo();
    /// The keys the list answers itself, offered by its focus manager before it maps keys to
    /// key functions; true when the key was taken.
    bool takeOwnKey(QEvent *event);

    // ItemViewFocusInterface: a list is marked by the pointer only. The row keys move nothing
    // (a moving current row beside the marked one would be acted on by keys in its stead), and
    // Tab leaves the list.
    bool hasItems() const override;
    QModelIndex currentIndex() const override { return QTableView::currentIndex(); }
    bool moveToFirst(int flags) override;
    bool moveToLast(int flags) override;
    bool moveToNext(int flags) override;
    bool moveToPrevious(int flags) override;
    void activateCurrent() override;
    /// Marks nothing: a list marks its rows only by pointer.
    void selectAll() override {}
    void setCurrentIndex(const QModelIndex &index) override;

    // SearchInterface
    QWidget *searchWidget() override { return this; }
    QString searchPattern() const override;
    bool isSearchEnabled() const override;
    int searchColumn() const;

    ZWQTableModel *listModel() const { return m_listModel; }
    SortFilterModel *filterModel() const { return m_filterModel; }
    HeaderView *headerView() const { return m_header; }
    const ZWQbcflist &listRecord() const { return *m_listRecord; }
    /// Inds of the rows in the order shown; the current row's ind, or -1.
    QList<qint32> rowIds() const;
    qint32 currentRowId() const;
    int currentRow() const { return m_currentRow; }

public slots:
    void processSearchPatternChanged(QString value) override;
    void processSearchModeChanged(SearchInterface::SearchMode mode) override;
    void processSearchStateChanged(SearchInterface::SearchState state) override;
    void processSearchActionTriggered(int evsub) override;
    void processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change,
                            const QString &name);
    void processIconUpdate(const QString &name) { Q_UNUSED(name) }
    void processHeaderElementTriggered(int section, const bcallTyp &event);
    void processHeaderSelectSearchColumn(int section, bool selected);
    void processColorModel();
    void processFontModel();
    void processDesignModel();
    void processButtonModel();
    void finishedResizeSections();
    void processDataModelChanged();

signals:
    void notifyRemoveModel();
    void showIssue(const InteractionModel &issue);
    void sendEvent(const bcallTyp &event);
    void notifyToCloseWindow(uint windowId, bool removeReference);
    void hideWindow();
    void showWindow();
    // Both forms: the window frame listens to the one without an argument.
    void resizeWindow(bool calcNewPosition = true);
    void sizeChanged();
    void makeImportantWindow(uint widgetId);
    void modelChanged(GlobalContext::ContextModelType type);
    void searchPatternChanged(const QString &pattern) override;
    void sendSearchSettings(QStringList columns, uint flag, uint nr, QString searchText) override;
    void notifySectionSelectedForSearch(int section, bool selected);
    void recievedRowUpdate(int ind, int fkt, int fkte);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Automatic widths: the widest cell of the row with the longest text, the title as drawn.
    int longestCellWidth(int column) const;
    int titleWidth(int column, int sortColumn) const;
    // The view shows its list model through the sort model only; the toolkit's own setter stays
    // out of reach.
    using QTableView::setModel;
    void setModel(ZWQTableModel *model);
    bool isMultiMark() const;
    void resetTemplate();
    void sendTemplate();
    void endGesture();
    int proxyRowOfInd(qint32 ind) const;
    void toggleProxyRows(int from, int to);
    void dragMarksTo(int proxyRow);
    void checkClickColumn();
    void applyDialogDisplay();
    QString cellTextAt(const QModelIndex &index) const;

    std::unique_ptr<ZWQbcflist> m_listRecord;
    bcallTyp m_event;
    CustomItemDelegate *m_delegate = nullptr;
    HeaderView *m_header = nullptr;
    int m_frameSpacing = 0;
    int m_blankWidth = 0;
    int m_narrowWidth = 0;
    ZWQTableModel *m_listModel = nullptr;
    SortFilterModel *m_filterModel = nullptr;
    int m_currentRow = -1;
    ListFocusManager *m_focusManager = nullptr;
    qint32 m_anchorInd = -1;
    qint32 m_lastInd = -1;
    int m_pressRow = -1;
    int m_lastRow = -1;
    int m_direction = 0;
    bool m_shiftDrag = false;
    bool m_resetCursor = true;
    bool m_dialogContent = false;
    // Per column the width last reported to the server, in millimetres and in pixels.
    std::vector<std::pair<double, int>> m_reportedWidths;
};
