#include "view/lists/headerview.h"

#include <QMouseEvent>

#include <cstring>

HeaderView::HeaderView(Qt::Orientation orientation, QWidget *parent) : QHeaderView(orientation, parent)
{
    connect(this, &QHeaderView::sectionResized, this, &HeaderView::sectionDidResize);
}

void HeaderView::sectionDidResize(int, int, int)
{
    m_sectionResized = true;
}

void HeaderView::mousePressEvent(QMouseEvent *event)
{
    QHeaderView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_leftPressed = true;
}

void HeaderView::mouseMoveEvent(QMouseEvent *event)
{
    QHeaderView::mouseMoveEvent(event);
    if (m_leftPressed && m_sectionResized)
        m_resizeDragged = true;
}

void HeaderView::mouseReleaseEvent(QMouseEvent *event)
{
    QHeaderView::mouseReleaseEvent(event);
    const int section = logicalIndexAt(event->pos());
    if (event->button() == Qt::LeftButton)
        m_leftPressed = false;
    if (m_resizeDragged) {
        m_resizeDragged = false;
        m_sectionResized = false;
        emit sectionDidChangeSize();
        return;
    }
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::ControlModifier) {
        toggleSearchSection(section);
        return;
    }
    bcallTyp record;
    record.setHeader(368, 'e', 2);
    record.bytes[17] = 3;
    switch (event->button()) {
    case Qt::LeftButton:
        record.bytes[36] = 1;
        break;
    case Qt::RightButton:
        record.bytes[36] = 2;
        break;
    case Qt::MiddleButton:
        record.bytes[36] = 3;
        break;
    default:
        break;
    }
    const double x = event->pos().x();
    const double y = event->pos().y();
    for (int offset : {80, 96})
        std::memcpy(record.bytes + offset, &x, sizeof x);
    for (int offset : {88, 104})
        std::memcpy(record.bytes + offset, &y, sizeof y);
    emit sectionTriggered(section, record);
}

void HeaderView::toggleSearchSection(int section)
{
    if (isSearchSection(section)) {
        m_searchSection = -1;
        repaintSection(section);
        emit notifySectionSelectedForSearch(section, false);
        return;
    }
    const int old = m_searchSection;
    emit notifySectionSelectedForSearch(old, false);
    m_searchSection = section;
    repaintSection(old);
    repaintSection(section);
    emit notifySectionSelectedForSearch(section, true);
}

void HeaderView::processSectionSelectedForSearch(int section, bool selected)
{
    const int old = m_searchSection;
    m_searchSection = selected ? section : -1;
    repaintSection(old);
    repaintSection(section);
}

void HeaderView::repaintSection(int section)
{
    if (section >= 0)
        headerDataChanged(orientation(), section, section);
}
