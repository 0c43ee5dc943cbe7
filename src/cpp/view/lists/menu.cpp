#include "view/lists/menu.h"

#include "engine/dynamiczwstyle.h"
#include "model/keymodel.h"
#include "service/globalcontext.h"

#include <QAction>
#include <QFont>
#include <QTimer>

namespace {
constexpr int HiddenDelayMs = 500;
}

Menu::Menu(QWidget *parent) : QMenu(parent)
{
    init();
}

Menu::Menu(GlobalContext *context, QWidget *parent) : QMenu(parent), m_context(context)
{
    if (DynamicZWStyle *style = context ? context->getStyle() : nullptr)
        setStyle(style);
    init();
}

void Menu::init()
{
    m_hideTimer = new QTimer(this); // owned by the menu
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setInterval(HiddenDelayMs);
    connect(m_hideTimer, &QTimer::timeout, this, &Menu::hidden);
    connect(this, &QMenu::aboutToHide, m_hideTimer, QOverload<>::of(&QTimer::start));
}

Menu::~Menu() = default;

void Menu::setMenuFont(const QFont &font)
{
    setFont(font);
    setMinimumWidth(0);
    // The size hint is measured in the new font.
    setMinimumWidth(sizeHint().width());
}

void Menu::addActionSorted(QAction *action, bool sorted)
{
    if (!action)
        return;
    if (sorted) {
        const QList<QAction *> entries = actions();
        for (QAction *entry : entries) {
            if (!entry->isSeparator()
                && QString::localeAwareCompare(entry->text(), action->text()) > 0) {
                insertAction(entry, action);
                return;
            }
        }
    }
    addAction(action);
}

void Menu::setShortcutIndex(int row, int keyFunction)
{
    const QList<QAction *> entries = actions();
    if (row < 0 || row >= entries.size())
        return;
    m_shortcuts.insert(row, keyFunction);
    const QString label = m_context ? m_context->keyModel().keyLabel(keyFunction) : QString();
    QAction *action = entries.at(row);
    // The text after a tab is the menu's shortcut column; no key is bound to the action.
    const QString text = action->text().section(QLatin1Char('\t'), 0, 0);
    action->setText(label.isEmpty() ? text : text + QLatin1Char('\t') + label);
}
