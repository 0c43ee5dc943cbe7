/*
 * Turns messages into coloured rows of a single column, and sizes and places the table from the
 * widths measured on the way. Colours, icons and font are copied into a row when it is added, so
 * they must be set before the messages. The column width restarts at zero with setModel(), grows
 * with the rows and decides the place in showAt() and alignRight(), which gives the order of
 * calls.
 */
#include "view/editors/veltmeldunglist.h"

#include "model/zwfontmetrics.h"
#include "service/velteditor/veltmeldungproxy.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QStandardItemModel>

VeltMeldungList::VeltMeldungList(QWidget *parent) : QTableView(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setAutoFillBackground(true);
    setAutoScroll(true);
    setShowGrid(false);
}

void VeltMeldungList::setErrorColors(const QColor &background, const QColor &foreground)
{
    m_errorBackground = background;
    m_errorForeground = foreground;
}

void VeltMeldungList::setWarningColors(const QColor &background, const QColor &foreground)
{
    m_warningBackground = background;
    m_warningForeground = foreground;
}

void VeltMeldungList::setListFont(const QFont &font)
{
    setFont(font);
    m_listFont = font;
}

void VeltMeldungList::setModel(QAbstractItemModel *model)
{
    m_columnWidth = 0;
    QTableView::setModel(model);
}

void VeltMeldungList::addMessage(const QSharedPointer<VeltMeldungProxy> &message)
{
    auto *itemModel = qobject_cast<QStandardItemModel *>(model());
    if (itemModel == nullptr || message.isNull())
        return;
    const int row = itemModel->rowCount();
    const QString text = message->getText();
    const QChar type = message->getType();
    auto *item = new QStandardItem(text); // owned by the model
    // Room for the icon beside the text, 1.5 times the font height: a height of 16 adds 24 to the
    // needed width, a row without icon adds nothing.
    int extra = 0;
    const auto dress = [&](QIcon *icon, const QColor &foreground, const QColor &background) {
        if (icon != nullptr) {
            item->setIcon(*icon);
            extra = int(QFontMetrics(m_listFont).height() * 1.5);
        }
        item->setForeground(QBrush(foreground, Qt::SolidPattern));
        item->setBackground(QBrush(background, Qt::SolidPattern));
    };
    if (type == QLatin1Char('E'))
        dress(m_errorIcon, m_errorForeground, m_errorBackground);
    else if (type == QLatin1Char('W'))
        dress(m_warningIcon, m_warningForeground, m_warningBackground);
    // The row must exist before setRowHeight() below can act on it; setting an item at the old row
    // count appends it.
    itemModel->setItem(row, 0, item);
    item->setFont(m_listFont);
    const int needed = QFontMetrics(m_listFont).horizontalAdvance(text) + extra;
    m_columnWidth = qMax(m_columnWidth, needed);
    setColumnWidth(0, m_columnWidth);
    setRowHeight(row, ZWFontMetrics(m_listFont).rowHeight());
}

int VeltMeldungList::placedWidth() const
{
    const int w = width();
    // The smaller of column and widget counts: a column of 200 in a widget of 208 gives 200, in
    // one limited to 150 gives 150.
    if (w < 1 || (m_columnWidth > 0 && m_columnWidth < w))
        return m_columnWidth;
    return w;
}

void VeltMeldungList::showAt(int rightX, int y)
{
    resizeColumnsToContents();
    // The view's own measure counts the icon's and the cell's margins too: the text must not be cut.
    m_columnWidth = qMax(m_columnWidth, columnWidth(0));
    setColumnWidth(0, m_columnWidth);
    const int narrow = QFontMetrics(m_listFont).horizontalAdvance(QLatin1Char('i'));
    int w = m_columnWidth + 2 * narrow;
    if (m_widthLimit > 0)
        w = qMin(w, m_widthLimit);
    const int rows = model() != nullptr ? model()->rowCount() : 0;
    // Must precede move(), since placedWidth() reads the new width. Three rows of 18 and a narrow
    // of 4 make a height of 58, with the first row's height standing for all rows.
    resize(w, rows * (rows > 0 ? rowHeight(0) : 0) + narrow);
    move(rightX - placedWidth(), y);
    show();
    raise();
}

void VeltMeldungList::alignRight(int rightX)
{
    move(rightX - placedWidth(), y());
}
