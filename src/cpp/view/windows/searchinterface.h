#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

class QWidget;

/// A content widget the user can search or filter. The signals are pure here; the implementing
/// QObject class declares them again under `signals:` (with override) and callers connect to
/// them on the object.
class SearchInterface
{
public:
    // The header's filter switch.
    enum SearchMode { Search = 0, Filter = 1 };
    // Whether the header's search field is shown.
    enum SearchState { SearchOff = 1, SearchOn = 2 };

    virtual ~SearchInterface();

    virtual QWidget *searchWidget() = 0;
    virtual void processSearchPatternChanged(QString value) = 0;
    virtual void processSearchModeChanged(SearchInterface::SearchMode mode) = 0;
    virtual void processSearchStateChanged(SearchInterface::SearchState state) = 0;
    /// A search menu action of the header.
    virtual void processSearchActionTriggered(int evsub) = 0;
    virtual QString searchPattern() const = 0;
    virtual SearchInterface::SearchMode searchMode() const { return m_searchMode; }
    /// The header offers its search field only when true.
    virtual bool isSearchEnabled() const { return m_searchEnabled; }

    // Signals of the implementing class.
    /// The widget changed the pattern itself.
    virtual void searchPatternChanged(const QString &pattern) = 0;
    /// The searchable columns and the search settings (flag bit 0 filter, bit 1 case-sensitive,
    /// bit 2 show the search field).
    virtual void sendSearchSettings(QStringList columns, uint flag, uint nr, QString searchText) = 0;

protected:
    void setSearchMode(SearchInterface::SearchMode mode) { m_searchMode = mode; }
    void setSearchEnabled(bool enabled) { m_searchEnabled = enabled; }

private:
    SearchMode m_searchMode = Search;
    bool m_searchEnabled = false;
};

Q_DECLARE_METATYPE(SearchInterface::SearchMode)
Q_DECLARE_METATYPE(SearchInterface::SearchState)
