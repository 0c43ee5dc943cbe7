/*
 * Extends the toolkit's popup menu with a column of key labels, sorted entries, delayed tooltips
 * and a signal that follows the closing. Two single-shot timers carry the delays: mouse moves
 * restart the one for the tooltip, and closing starts the one for hidden(). The minimum width is
 * measured from the entries, font and key labels, and sizeHint uses it as a lower bound. It is
 * worked out at the first opening unless that was done before, so entries or labels added later
 * need updateMinimumWidth again.
 */
#include "view/lists/menu.h"

#include "engine/dynamiczwstyle.h"
#include "model/keymodel.h"
#include "model/zwfontmetrics.h"
#include "service/globalcontext.h"

#include <QAction>
#include <QCursor>
#include <QFont>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace {
constexpr int HiddenDelayMs = 500;
constexpr int MenuTooltipDelayMs = 1000;
// The element design's menu frame width in millimetres; the menu keeps it free at both sides.
constexpr int DesignMenuMargin = 264;
} // namespace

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
    m_tooltipTimer = new QTimer(this); // owned by the menu
    m_tooltipTimer->setSingleShot(true);
    m_tooltipTimer->setInterval(MenuTooltipDelayMs);
    connect(m_tooltipTimer, &QTimer::timeout, this, &Menu::checkTooltip);
    m_hideTimer = new QTimer(this); // owned by the menu
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setInterval(HiddenDelayMs);
    connect(m_hideTimer, &QTimer::timeout, this, &Menu::hidden);
    // Starting a running timer restarts it, so two closings within half a second give one
    // hidden().
    connect(this, &QMenu::aboutToHide, m_hideTimer, QOverload<>::of(&QTimer::start));
    connect(this, &QMenu::aboutToShow, this, &Menu::processAboutToShow);
}

Menu::~Menu() = default;

void Menu::settleHidden()
{
    if (!m_hideTimer->isActive())
        return;
    // The timer is stopped before the signal, so the same closing is not signalled a second time.
    m_hideTimer->stop();
    emit hidden();
}

void Menu::setMenuFont(const QFont &font)
{
    setFont(font);
    updateMinimumWidth();
}

// Sorting relies on the entries being in order already. With "Alpha" and "Delta" present, "Beta"
// goes before "Delta", the first entry not less than it; without such an entry the action is
// appended. A null action is ignored.
void Menu::addActionSorted(QAction *action, bool sorted)
{
    if (!action)
        return;
    if (sorted) {
        const QList<QAction *> entries = actions();
        const QString text = action->text();
        for (QAction *entry : entries) {
            // Plain code-unit order: "B" before "a", and a new entry before its equals.
            if (!(entry->text() < text)) {
                insertAction(entry, action);
                return;
            }
        }
    }
    addAction(action);
}

void Menu::setShortcutIndex(int row, int keyFunction)
{
    m_shortcuts.insert(row, keyFunction);
}

QString Menu::keyColumnText(const QRect &entryRect) const
{
    if (entryRect.height() <= 0)
        return QString();
    // With entries 20 pixels high, a top of 40 means row 2. This holds only while the entries
    // above are as high as this one.
    const int row = entryRect.top() / entryRect.height();
    if (!hasShortcutIndex(row))
        return QString();
    const QString label = m_context ? m_context->keyModel().keyLabel(shortcutIndex(row)) : QString();
    return QLatin1Char('<') + label + QLatin1Char('>');
}

// Example: text 100, keys 30, margin 4 and narrow 3 give 130 + 2 * 7 = 144; icons 16 wide add 19,
// and check boxes another 19. An empty menu leaves the width as it is, so the next opening
// measures again.
void Menu::updateMinimumWidth()
{
    const QList<QAction *> entries = actions();
    if (entries.isEmpty())
        return;
    const ZWFontMetrics metrics(font());
    const int narrow = metrics.narrowWidth();
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    int textWidth = 0;
    bool anyIcon = false;
    bool anyCheckable = false;
    for (const QAction *entry : entries) {
        textWidth = std::max(textWidth, metrics.horizontalAdvance(entry->text()));
        anyIcon = anyIcon || !entry->icon().isNull();
        anyCheckable = anyCheckable || entry->isCheckable();
    }
    int keyWidth = 0;
    if (!m_shortcuts.isEmpty()) {
        int widestLabel = 0;
        // Rows whose entry has gone still count: the column is kept as it was set.
        for (const int keyFunction : m_shortcuts) {
            const QString label = m_context ? m_context->keyModel().keyLabel(keyFunction) : QString();
            widestLabel = std::max(widestLabel, metrics.horizontalAdvance(label));
        }
        // The fixed text stands for the two blanks before the label and the angle brackets that
        // keyColumnText puts round it.
        keyWidth = narrow + widestLabel + metrics.horizontalAdvance(QStringLiteral("  <>"));
    }
    const int margin =
        m_context ? m_context->mmToPixelX(m_context->designModel().value<double>(DesignMenuMargin)) : 0;
    int width = textWidth + keyWidth + 2 * (margin + narrow);
    if (anyIcon)
        width += narrow + icon;
    if (anyCheckable)
        width += narrow + icon;
    m_minimumWidth = width;
    setMinimumWidth(width);
}

QSize Menu::sizeHint() const
{
    // Never narrower than the toolkit's own measure: the style gives every entry an icon
    // column, so the computed width alone would cut long texts short.
    QSize hint = QMenu::sizeHint();
    hint.setWidth(std::max(hint.width(), m_minimumWidth));
    return hint;
}

QSize Menu::minimumSizeHint() const
{
    // QMenu's own would be its full size hint.
    return QWidget::minimumSizeHint();
}

void Menu::processAboutToShow()
{
    // A width already worked out is kept.
    if (m_minimumWidth <= 0)
        updateMinimumWidth();
}

void Menu::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::NoButton) {
        if (QAction *entry = activeAction()) {
            QToolTip::hideText();
            m_tooltipEntry = entry;
            // Each move restarts the second, so the tooltip waits until the mouse rests.
            m_tooltipTimer->start();
        }
    }
    QMenu::mouseMoveEvent(event);
}

void Menu::checkTooltip()
{
    // The highlight may have moved by keyboard since the timer started; the tooltip appears only
    // if the same entry is still active. The QPointer turns null when the action is deleted
    // meanwhile.
    QAction *entry = activeAction();
    if (entry && entry == m_tooltipEntry)
        QToolTip::showText(QCursor::pos(), entry->toolTip(), this);
}
