// A form the user can search, as the list windows are: it keeps the patterns, search states and
// menu actions its window's header hands it, and can speak to the header like a list does.
#pragma once

#include "records/bcalltyp.h"
#include "view/forms/framewidget.h"
#include "view/windows/searchinterface.h"

#include <QList>
#include <QStringList>

class SearchableForm : public FrameWidget, public SearchInterface
{
    Q_OBJECT

public:
    SearchableForm(quint32 windowNumber, GlobalContext *context, bool enabled = true);
    /// The event the header's search field sends when the person has typed the pattern.
    static bcallTyp typedIntoHeaderField(const QByteArray &pattern);

    QWidget *searchWidget() override { return this; }
    QString searchPattern() const override { return patterns.value(patterns.size() - 1); }

    QStringList patterns;
    QList<int> states;
    QList<int> actions;

public slots:
    void processSearchPatternChanged(QString value) override { patterns.append(value); }
    void processSearchModeChanged(SearchInterface::SearchMode mode) override { setSearchMode(mode); }
    void processSearchStateChanged(SearchInterface::SearchState state) override { states.append(state); }
    void processSearchActionTriggered(int evsub) override { actions.append(evsub); }

signals:
    void searchPatternChanged(const QString &pattern) override;
    void sendSearchSettings(QStringList columns, uint flag, uint nr, QString searchText) override;
};
