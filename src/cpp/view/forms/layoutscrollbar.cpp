#include "view/forms/layoutscrollbar.h"

#include <QEvent>
#include <QStyle>

LayoutScrollBar::LayoutScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
}

LayoutScrollBar::~LayoutScrollBar() = default;

LayoutScrollBar::Key LayoutScrollBar::currentKey() const
{
    Key key;
    key.style = style();
    key.extent = key.style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    key.sliderMinimum = key.style->pixelMetric(QStyle::PM_ScrollBarSliderMin, nullptr, this);
    key.orientation = orientation();
    return key;
}

QSize LayoutScrollBar::sizeHint() const
{
    // A design change may change the style's bar extent without telling the bar: the measures
    // are part of what the kept answer depends on.
    const Key key = currentKey();
    if (!m_known || !(key == m_key)) {
        m_hint = QScrollBar::sizeHint();
        m_key = key;
        m_known = true;
    }
    return m_hint;
}

bool LayoutScrollBar::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::Polish:
    case QEvent::PolishRequest:
    case QEvent::LayoutDirectionChange:
    case QEvent::ApplicationFontChange:
        m_known = false;
        break;
    default:
        break;
    }
    return QScrollBar::event(event);
}
