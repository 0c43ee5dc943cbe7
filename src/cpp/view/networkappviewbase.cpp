/*
 * Keeps the identity and embedding state of a program's view and supplies plain QWidget behaviour
 * for placement, cursor and messages, which concrete views can override.
 */
#include "view/networkappviewbase.h"

NetworkAppViewBase::NetworkAppViewBase(GlobalContext *context, int appId, uint widgetId, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_appId(appId)
    , m_widgetId(widgetId)
{
}

NetworkAppViewBase::~NetworkAppViewBase() = default;

void NetworkAppViewBase::setEmbedded(bool embedded)
{
    // Setting the same state again emits nothing, so isEmbedded reports real changes only.
    if (m_embedded == embedded)
        return;
    m_embedded = embedded;
    emit isEmbedded(embedded);
}

void NetworkAppViewBase::placeView(const QPoint &position, const QSize &size)
{
    // A size such as 0 by 300 is empty, so the view moves but keeps its old size.
    if (size.isValid() && !size.isEmpty())
        resize(size);
    move(position);
}

void NetworkAppViewBase::setWindowCursor(Qt::CursorShape shape)
{
    setCursor(shape);
}

void NetworkAppViewBase::unsetWindowCursor()
{
    unsetCursor();
}

void NetworkAppViewBase::showMessageDialog(const InteractionModel &issue)
{
    emit showIssue(issue);
}

void NetworkAppViewBase::processEnabledUpdates()
{
    setUpdatesEnabled(true);
}
