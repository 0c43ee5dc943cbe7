#pragma once

#include "records/bcalltyp.h"
#include "utilitys/interactionmodel.h"
#include "view/windows/contentwindowbase.h"
#include "view/windows/itemviewfocusinterface.h"
#include "view/windows/searchinterface.h"

#include <QTableView>

#include <memory>

class GlobalContext;
class ItemViewFocusManager;
class QStandardItemModel;
class ZWQbcflist;
class ZWQobject;

/// The profile and server lists of the login page, which the client fills itself before any
/// server is there: it takes a list record (f/8) and its rows (f/9 between a start and an end
/// record), shows them as a table and sends the list's events to the login page:
/// a row chosen with Return or Enter, a click on a column header and a press of a list button.
/// Its own item-view focus manager moves the current row by the key model's functions; the
/// header's search finds or filters rows by a pattern in one column or all of them.
class LoginListView : public QTableView,
                      public ContentWindowBase,
                      public SearchInterface,
                      public ItemViewFocusInterface
{
    Q_OBJECT

public:
    static constexpr quint8 ListSource = 7;
    enum EventKind : quint8 { RowChosen = 1, HeaderClicked = 2, ListButton = 10 };
    static constexpr int MaxColumns = 48;
    static constexpr int RowIdRole = Qt::UserRole + 1;
    static constexpr quint8 SearchInfo = 5;

    /// A list window for the list record (copied; the caller keeps it), with the flag of its
    /// window kind (1 for a list the client fills itself).
    LoginListView(uint windowId, int appId, const ZWQbcflist *listRecord, GlobalContext *context,
              QWidget *parent, int flag);
    ~LoginListView() override;

    uint widgetId() const override { return m_windowId; }
    int appId() const override { return m_appId; }
    QObject *object() override { return this; }
    QWidget *widget() override { return this; }
    GlobalContext *context() const override { return m_context; }
    void setWindowRecord(const char *wwin) override;
    /// The current list record.
    const char *windowRecord() const override;
    void setWindowId(uint windowId) override { m_windowId = windowId; }
    void setContentAlignment(Qt::Alignment alignment) override { Q_UNUSED(alignment) }
    uchar eventSourceType() const override { return ListSource; }
    void setFocusSuspended(bool suspended) override { m_focusSuspended = suspended; }
    QString tabName() const override { return QStringLiteral("tab_flist"); }
    bool isFixedSize(Qt::Orientation orientation) const override
    {
        Q_UNUSED(orientation)
        return false;
    }

    /// Takes a list record (columns, or a new sort order) or a row record; false, with the
    /// reason, when the record is refused. The caller keeps the record object.
    bool processIncomingData(ZWQobject *package, QString &errMessage) override;
    bool showContent() override;
    void repaintContent(QList<QObject *> *objects = nullptr) override;

    // ItemViewFocusInterface: rows move as a whole, so moves within a row find nothing.
    bool hasItems() const override;
    QModelIndex currentIndex() const override { return QTableView::currentIndex(); }
    bool moveToFirst(int flags) override;
    bool moveToLast(int flags) override;
    bool moveToNext(int flags) override;
    bool moveToPrevious(int flags) override;
    /// Chooses the current row as Return does.
    void activateCurrent() override;
    /// A list window marks no rows by key.
    void selectAll() override {}
    /// The current row changes; the selection stays.
    void setCurrentIndex(const QModelIndex &index) override;

    // SearchInterface
    QWidget *searchWidget() override { return this; }
    QString searchPattern() const override;
    /// Searching column `searchColumn()` (-1: all), matching case, filtering.
    int searchColumn() const;
    bool isSearchCaseSensitive() const { return m_caseSensitive; }
    bool isSearchActive() const { return m_searchState == SearchOn; }
    /// Rows the filter hides.
    bool isRowFiltered(int row) const { return isRowHidden(row); }

    /// Sends the event of list button `index` (from 0).
    void sendButtonEvent(int index);

    int columnCount() const;
    /// The buttons the list record asks for, in order.
    QStringList buttonTexts() const;
    /// Row ids in the order shown; the current row's id, or -1.
    QList<qint32> rowIds() const;
    qint32 currentRowId() const;
    QString cellText(int row, int column) const;
    bool isComplete() const { return m_complete; }

public slots:
    void processSearchPatternChanged(QString value) override;
    void processSearchModeChanged(SearchInterface::SearchMode mode) override;
    void processSearchStateChanged(SearchInterface::SearchState state) override;
    void processSearchActionTriggered(int evsub) override;
    /// The header chose (or dropped) a column for searching.
    void processHeaderSelectSearchColumn(int section, bool selected);

signals:
    void sendEvent(const bcallTyp &event);
    void showIssue(const InteractionModel &issue);
    void searchPatternChanged(const QString &pattern) override;
    void sendSearchSettings(QStringList columns, uint flag, uint nr, QString searchText) override;
    void notifySectionSelectedForSearch(int section, bool selected);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyListRecord(const ZWQbcflist &record);
    void applySort();
    void takeRow(const ZWQobject &row);
    void sendListEvent(EventKind kind, qint32 evsub, const QString &text, quint8 mouseButton);
    void headerClicked(int section);
    bool moveToRow(int row, int step);
    void applySearchSettings();
    void applyFilter();
    bool rowMatches(int row) const;
    bool findMatch(bool forward);
    void sendSearchInfo();

    uint m_windowId = 0;
    int m_appId = 0;
    GlobalContext *m_context = nullptr;
    int m_flag = 0;
    std::unique_ptr<ZWQbcflist> m_listRecord;
    QStandardItemModel *m_model = nullptr;
    QList<int> m_widths;
    bool m_complete = false;
    bool m_focusSuspended = false;
    bool m_shownOnce = false;
    ItemViewFocusManager *m_focusManager = nullptr;
    SearchInterface::SearchState m_searchState = SearchOff;
    QString m_pattern;
    bool m_caseSensitive = false;
};
