#pragma once

#include "engine/menukeycolumn.h"

#include <QMap>
#include <QMenu>
#include <QPointer>

class GlobalContext;
class QAction;
class QFont;
class QMouseEvent;
class QTimer;

// The client's popup menu in the program's style. A row may show the label of a key function
// of the key model beside its text; the style draws it, the key itself is handled by the focus
// managers. The highlighted entry shows its tooltip after a second of rest.
class Menu : public QMenu, public MenuKeyColumn
{
    Q_OBJECT

public:
    explicit Menu(QWidget *parent = nullptr);
    Menu(GlobalContext *context, QWidget *parent);
    ~Menu() override;

    // Sets the font of the menu and widens it to its entries in that font.
    void setMenuFont(const QFont &font);
    // Appends the action, or with sorted inserts it before the first entry whose text is not
    // less in plain code-unit order, so among equal texts the newest comes first.
    void addActionSorted(QAction *action, bool sorted);
    // Shows the key function's label on that row (0 is the first entry).
    void setShortcutIndex(int row, int keyFunction);
    bool hasShortcutIndex(int row) const { return m_shortcuts.contains(row); }
    // The key function shown on the row, 0 when none.
    int shortcutIndex(int row) const { return m_shortcuts.value(row, 0); }
    // The row is the entry rectangle's top divided by its height.
    QString keyColumnText(const QRect &entryRect) const override;
    // Room for the widest text, the key labels, icons, check boxes and the margins.
    void updateMinimumWidth();
    int computedMinimumWidth() const { return m_minimumWidth; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    /// A closing whose hidden() is still due signals it now, so that it cannot follow the
    /// next opening.
    void settleHidden();

signals:
    /// Half a second after the menu closed, after any choice has been signalled.
    void hidden();

public slots:
    void checkTooltip();
    void processAboutToShow();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void init();

    QPointer<QAction> m_tooltipEntry;
    QTimer *m_tooltipTimer = nullptr;
    QTimer *m_hideTimer = nullptr;
    QMap<int, int> m_shortcuts;
    GlobalContext *m_context = nullptr;
    int m_minimumWidth = 0;
};
