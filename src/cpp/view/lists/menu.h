#pragma once

#include <QMap>
#include <QMenu>

class GlobalContext;
class QAction;
class QFont;
class QTimer;

// The client's popup menu in the program's style. A row may show the label of a key function
// of the key model as its shortcut; the key itself is handled by the focus managers.
class Menu : public QMenu
{
    Q_OBJECT

public:
    explicit Menu(QWidget *parent = nullptr);
    Menu(GlobalContext *context, QWidget *parent);
    ~Menu() override;

    // Sets the font of the menu and widens it to its entries in that font.
    void setMenuFont(const QFont &font);
    // Appends the action, or with sorted inserts it before the first entry whose text sorts after.
    void addActionSorted(QAction *action, bool sorted);
    // Shows the key function's label on that row.
    void setShortcutIndex(int row, int keyFunction);
    bool hasShortcutIndex(int row) const { return m_shortcuts.contains(row); }
    // The key function shown on the row, 0 when none.
    int shortcutIndex(int row) const { return m_shortcuts.value(row, 0); }

signals:
    /// Half a second after the menu closed, after any choice has been signalled.
    void hidden();

private:
    void init();

    GlobalContext *m_context = nullptr;
    QTimer *m_hideTimer = nullptr;
    QMap<int, int> m_shortcuts;
};
