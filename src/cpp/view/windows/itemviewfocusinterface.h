#pragma once

class QModelIndex;

/// What a list, table or tree view offers to its item-view focus manager, which turns key
/// functions into moves of the current item. Move flags: 0 reading order, 0x04 by rows,
/// 0x10 within the current row or level, 0x14 the whole view.
class ItemViewFocusInterface
{
public:
    enum MoveFlag { ReadingOrder = 0x00, ByRows = 0x04, WithinRow = 0x10, WholeView = 0x14 };

    virtual ~ItemViewFocusInterface();
    virtual bool hasItems() const = 0;
    virtual QModelIndex currentIndex() const = 0;
    virtual bool moveToFirst(int flags) = 0;
    virtual bool moveToLast(int flags) = 0;
    /// False at the end.
    virtual bool moveToNext(int flags) = 0;
    /// False at the beginning.
    virtual bool moveToPrevious(int flags) = 0;
    /// Acts on the current item as a double click or Return would.
    virtual void activateCurrent() = 0;
    virtual void selectAll() = 0;
    virtual void setCurrentIndex(const QModelIndex &index) = 0;
};
