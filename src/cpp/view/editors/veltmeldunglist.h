#pragma once

#include <QColor>
#include <QFont>
#include <QSharedPointer>
#include <QTableView>

class QIcon;
class VeltMeldungProxy;

/// The small floating table over a script editor's text that lists the compiler messages of
/// one line, one row each, coloured and iconed by type ("E" error, "W" warning). The editor
/// gives it a fresh model for every display and places it by its right edge.
class VeltMeldungList : public QTableView
{
    Q_OBJECT

public:
    explicit VeltMeldungList(QWidget *parent = nullptr);

    void setErrorColors(const QColor &background, const QColor &foreground);
    void setWarningColors(const QColor &background, const QColor &foreground);
    /// Not owned.
    void setErrorIcon(QIcon *icon) { m_errorIcon = icon; }
    void setWarningIcon(QIcon *icon) { m_warningIcon = icon; }
    QIcon *errorIcon() const { return m_errorIcon; }
    QIcon *warningIcon() const { return m_warningIcon; }
    void setListFont(const QFont &font);
    /// A fresh model (the owner gives one per display) starts the column anew.
    void setModel(QAbstractItemModel *model) override;
    /// Largest width of the list; 0 for none.
    void setWidthLimit(int limit) { m_widthLimit = limit; }
    int columnWidthNeeded() const { return m_columnWidth; }

    /// Appends a row for the message to the model (a QStandardItemModel); a message that is
    /// neither error nor warning gets a plain row.
    void addMessage(const QSharedPointer<VeltMeldungProxy> &message);
    /// Shows the list with its right edge at rightX and its top at y.
    void showAt(int rightX, int y);
    void alignRight(int rightX);

private:
    int placedWidth() const;

    int m_columnWidth = 0;
    int m_widthLimit = 0;
    QColor m_errorBackground;
    QColor m_warningBackground;
    QColor m_errorForeground;
    QColor m_warningForeground;
    QFont m_listFont;
    QIcon *m_errorIcon = nullptr;
    QIcon *m_warningIcon = nullptr;
};
