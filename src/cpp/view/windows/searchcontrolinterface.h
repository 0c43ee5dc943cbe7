#pragma once

#include "view/windows/searchinterface.h"

#include <QObject>
#include <QString>
#include <QStringList>

/// The search control in a window header. The implementing QObject declares the Qt signals
/// searchPatternChanged(QString), searchModeChanged(SearchInterface::SearchMode),
/// searchStateChanged(SearchInterface::SearchState), searchSectionChanged(int) and
/// searchActionTriggered(int), and the slots below.
class SearchControlInterface
{
public:
    virtual ~SearchControlInterface();
    /// Builds the search button and search field.
    virtual void createSearchField() = 0;
    /// Shows the content's pattern in the search field.
    virtual void processSearchPatternChanged(QString value) = 0;
    /// Takes the content's searchable columns and settings.
    virtual void processSearchSettings(QStringList columns, uint flag, uint nr,
                                       QString searchText) = 0;

    /// When content offers searching and has it enabled: the control builds its search field,
    /// its search signals reach the content's search slots, and the content's pattern, column
    /// choice and settings come back to the control. False when the content does not search.
    static bool connectSearchable(QObject *control, QObject *content);

protected:
    // The last search settings the searchable content reported.
    bool m_filterMode = false;
    QStringList m_searchColumns;
    uint m_searchFlags = 0;
    uint m_searchSection = 0;
    QString m_searchText;
};

Q_DECLARE_INTERFACE(SearchControlInterface, "krs.SearchControlInterface")
