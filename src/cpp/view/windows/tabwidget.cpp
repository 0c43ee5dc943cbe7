#include "view/windows/tabwidget.h"

#include "engine/dynamiczwstyle.h"
#include "service/globalcontext.h"
#include "view/windows/focusinterface.h"
#include "view/windows/tabbar.h"

#include <QBoxLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

TabWidget::TabWidget(GlobalContext *context, int appId, QWidget *parent)
    : QFrame(parent), m_context(context)
{
    m_outer = new QVBoxLayout(this); // owned by the frame
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    m_inner = new QBoxLayout(QBoxLayout::TopToBottom); // owned by the outer layout
    m_inner->setContentsMargins(0, 0, 0, 0);
    m_inner->setSpacing(0);
    m_outer->addLayout(m_inner);
    m_tabBar = new TabBar(context, appId, this); // owned by the frame
    m_inner->addWidget(m_tabBar, 0, Qt::AlignTop);
    m_stack = new QStackedWidget(this); // owned by the frame
    m_stack->setFrameShape(QFrame::NoFrame);
    m_inner->addWidget(m_stack, 1);
    setFrameShape(QFrame::StyledPanel);
    setContentsMargins(0, 0, 0, 0);
    if (context && context->getStyle())
        setStyle(context->getStyle());
    connect(m_stack, &QStackedWidget::widgetRemoved, m_tabBar, &TabBar::removeTab);
    connect(m_tabBar, &TabBar::currentChanged, m_stack, &QStackedWidget::setCurrentIndex);
    connect(m_tabBar, &TabBar::currentChanged, this, &TabWidget::processCurrentChanged);
    connect(m_tabBar, &TabBar::tabCloseButtonClicked, this, &TabWidget::tabCloseButtonClicked);
    connect(m_stack, &QObject::destroyed, this, &TabWidget::stackedWidgetRemoved,
            Qt::DirectConnection);
}

TabWidget::~TabWidget()
{
    m_tabBar->setDeleting();
    // Pages belong to their owners and survive the tab widget.
    if (m_stack) {
        while (m_stack->count() > 0) {
            QWidget *page = m_stack->widget(0);
            m_stack->removeWidget(page);
            page->setParent(nullptr);
        }
        // The stack dies with the frame's children, after this part of the object is gone.
        disconnect(m_stack, nullptr, this, nullptr);
    }
}

int TabWidget::insertTab(int index, QWidget *page, const QString &title, const QString &tooltip,
                         const QIcon &icon, bool closable)
{
    if (!page || !m_stack)
        return -1;
    const int existing = m_stack->indexOf(page);
    if (existing >= 0) {
        // Inserting it again would take it out of the stack and its tab with it.
        moveTab(existing, index);
        return m_stack->indexOf(page);
    }
    beginInsertBurst();
    m_stack->insertWidget(index, page);
    return m_tabBar->insertTab(index, title, tooltip, icon, m_forceCloseButtons || closable,
                               dynamic_cast<FocusInterface *>(page));
}

int TabWidget::insertTab(int index, QWidget *page, const QString &title, const QString &tooltip,
                         bool closable)
{
    if (!page || !m_stack)
        return -1;
    const int existing = m_stack->indexOf(page);
    if (existing >= 0) {
        // Inserting it again would take it out of the stack and its tab with it.
        moveTab(existing, index);
        return m_stack->indexOf(page);
    }
    beginInsertBurst();
    m_stack->insertWidget(index, page);
    if (!isVisible())
        page->hide();
    return m_tabBar->insertTab(index, title, tooltip, m_forceCloseButtons || closable,
                               dynamic_cast<FocusInterface *>(page));
}

void TabWidget::beginInsertBurst()
{
    // Every inserted tab becomes current. Each page switch makes the stack stop and restart
    // painting on all its pages, and on screen it would show, lay out and hide every page of a
    // burst of inserts. Within a burst the stack holds its painting and, where that is wished,
    // stays off screen, so that only the page of the last current tab is laid out and painted
    // when it comes back on the next turn of the event loop.
    if (!m_stack || m_burstPending)
        return;
    m_burstPending = true;
    const bool offScreen = m_hideStackInBursts && isVisible() && !m_stack->isHidden();
    const bool hold = m_stack->updatesEnabled();
    QTimer::singleShot(0, this, [this, hold] {
        m_burstPending = false;
        showHeldStack();
        if (hold && m_stack)
            m_stack->setUpdatesEnabled(true);
    });
    if (hold)
        m_stack->setUpdatesEnabled(false);
    if (offScreen) {
        m_stackHeldOff = true;
        m_stack->hide();
    }
}

void TabWidget::showHeldStack()
{
    if (!m_stackHeldOff)
        return;
    m_stackHeldOff = false;
    if (m_stack)
        m_stack->show();
}

int TabWidget::addTab(QWidget *page, const QString &title, const QString &tooltip,
                      const QIcon &icon, bool closable)
{
    return insertTab(count(), page, title, tooltip, icon, closable);
}

int TabWidget::addTab(QWidget *page, const QString &title, const QString &tooltip, bool closable)
{
    return insertTab(count(), page, title, tooltip, closable);
}

QWidget *TabWidget::takeWidget(int index)
{
    QWidget *page = widget(index);
    if (page)
        m_stack->removeWidget(page);
    return page;
}

int TabWidget::count() const
{
    return m_stack ? m_stack->count() : 0;
}

int TabWidget::currentIndex() const
{
    return m_tabBar->currentIndex();
}

QWidget *TabWidget::currentWidget() const
{
    return m_stack ? m_stack->currentWidget() : nullptr;
}

int TabWidget::indexOf(QWidget *page) const
{
    return m_stack ? m_stack->indexOf(page) : -1;
}

QWidget *TabWidget::widget(int index) const
{
    return m_stack ? m_stack->widget(index) : nullptr;
}

void TabWidget::setCurrentIndex(int index)
{
    m_tabBar->setCurrentIndex(index);
}

void TabWidget::setTabText(int index, const QString &text)
{
    m_tabBar->setTabText(index, text);
}

void TabWidget::setTabToolTip(int index, const QString &tooltip)
{
    m_tabBar->setTabToolTip(index, tooltip);
}

void TabWidget::setTabIcon(int index, const QIcon &icon)
{
    m_tabBar->setTabIcon(index, icon);
}

void TabWidget::setTabItemsOption(bool locked)
{
    m_tabBar->setTabItemsOption(locked);
}

void TabWidget::setTabOrientation(int type)
{
    if (type == 1)
        m_inner->setDirection(QBoxLayout::TopToBottom);
    else if (type == 2)
        m_inner->setDirection(QBoxLayout::LeftToRight);
    m_tabBar->setOrientation(type);
}

void TabWidget::setPalette(const QPalette &palette)
{
    QFrame::setPalette(palette);
    if (m_stack)
        m_stack->setPalette(palette);
}

void TabWidget::setVisible(bool visible)
{
    showHeldStack();
    QFrame::setVisible(visible);
    if (QWidget *page = currentWidget(); page && page->isVisible() != visible)
        page->setVisible(visible);
}

QSize TabWidget::minimumSizeHint() const
{
    const QSize stack = m_stack ? m_stack->minimumSizeHint() : QSize(0, 0);
    const QSize bar = m_tabBar->minimumSizeHint();
    return QSize(std::max(stack.width(), bar.width()), bar.height() + stack.height());
}

void TabWidget::processCurrentChanged(int index)
{
    emit currentChanged(index);
}

void TabWidget::stackedWidgetRemoved()
{
    m_stack = nullptr;
}

bool TabWidget::moveTab(int fromIndex, int toIndex)
{
    if (fromIndex < 0 || fromIndex >= count()) {
        m_tabBar->cancelMoveItem(fromIndex);
        return false;
    }
    const int newIndex = fromIndex < toIndex ? toIndex - 1 : toIndex;
    {
        const QSignalBlocker blocker(m_stack);
        QWidget *page = m_stack->widget(fromIndex);
        m_stack->removeWidget(page);
        m_stack->insertWidget(newIndex, page);
    }
    m_tabBar->moveItem(fromIndex, newIndex);
    return true;
}
