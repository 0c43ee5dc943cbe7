#pragma once

#include "view/lists/tableview.h"

/// The profile and server lists of the login page: list windows that the client fills itself
/// before any server is there. They show and sort their rows as every list window does; a row is
/// chosen by a click, or by the keyboard, whose row keys move the marked row and whose Return
/// chooses it, as a person picks one entry from a short list.
class LoginListView : public TableView
{
    Q_OBJECT

public:
    /// The kinds of the events the login page hears from its lists.
    enum EventKind : quint8 { RowChosen = 1, HeaderClicked = 2, ListButton = 10 };

    LoginListView(uint windowId, int appId, const ZWQbcflist *listRecord, GlobalContext *context,
                  QWidget *parent, int flag);

    /// Takes a row as a list window does; the row the record marks becomes the current one.
    bool processIncomingData(ZWQobject *package, QString &errMessage) override;
    /// Shows the list and takes the keyboard, which a person uses to pick from it.
    bool showContent() override;

    bool moveToFirst(int flags) override;
    bool moveToLast(int flags) override;
    bool moveToNext(int flags) override;
    bool moveToPrevious(int flags) override;
    /// Chooses the current row.
    void activateCurrent() override;

    /// What the list says while it holds no row.
    QString emptyText() const { return m_emptyText; }
    void setEmptyText(const QString &text);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool moveToRow(int proxyRow);
    int currentProxyRow() const;
    bool isEmpty() const;
    QRect emptyTextRect() const;

    QString m_emptyText;
};
