/*
 * Forwards the window list's questions to the held form, answering 0 or null when there is none.
 * The pointer is not cleared when the form goes, so the form must outlive any use of these
 * methods.
 */
#include "view/viewers/printpreviewwindow.h"

#include "view/windows/contentwindowbase.h"

#include <QWidget>

PrintPreviewWindow::PrintPreviewWindow(ContentWindowBase *content, QObject *parent)
    : QObject(parent), m_content(content)
{
}

PrintPreviewWindow::~PrintPreviewWindow() = default;

uint PrintPreviewWindow::windowId() const
{
    return m_content ? m_content->widgetId() : 0;
}

QWidget *PrintPreviewWindow::windowWidget()
{
    return m_content ? m_content->widget() : nullptr;
}

const char *PrintPreviewWindow::windowRecord() const
{
    return m_content ? m_content->windowRecord() : nullptr;
}

void PrintPreviewWindow::setParentWidget(QWidget *parent)
{
    if (QWidget *widget = windowWidget())
        widget->setParent(parent);
}
