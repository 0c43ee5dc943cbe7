/*
 * Presents a QUndoStack as a flat, one-column list and keeps the selected row and the stack's
 * index equal in both directions. Stack signals reach stackChanged(), which resets the model and
 * selects the row of the current index. A selection made in a view goes through
 * setStackCurrentIndex() to the stack, whose signal then comes back the same way.
 */
#include "view/viewers/undoviewmodel.h"

#include "view/viewers/drawcommand.h"

#include <QItemSelectionModel>
#include <QUndoStack>

UndoViewModel::UndoViewModel(QUndoStack *stack, int thumbnailSize, QObject *parent)
    : QAbstractItemModel(parent), m_thumbnailSize(thumbnailSize, thumbnailSize),
      m_selection(new QItemSelectionModel(this, this))
{
    connect(m_selection, &QItemSelectionModel::currentChanged, this,
            qOverload<const QModelIndex &, const QModelIndex &>(&UndoViewModel::setStackCurrentIndex));
    setStack(stack);
}

QModelIndex UndoViewModel::index(int row, int column, const QModelIndex &parent) const
{
    // row may equal count() because the initial image adds a row: 3 steps give rows 0 to 3.
    if (!m_stack || parent.isValid() || column != 0 || row < 0 || row > m_stack->count())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex UndoViewModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int UndoViewModel::rowCount(const QModelIndex &parent) const
{
    return m_stack && !parent.isValid() ? m_stack->count() + 1 : 0;
}

int UndoViewModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant UndoViewModel::data(const QModelIndex &index, int role) const
{
    if (!m_stack || role != Qt::DecorationRole || index.column() != 0 || index.row() < 0
        || index.row() > m_stack->count())
        return QVariant();
    if (index.row() == 0) {
        if (!m_hasInitialImage)
            return QVariant();
        return m_initialImage.scaled(m_thumbnailSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    // Row 0 is taken by the initial image, so row 3 reads command(2).
    const QUndoCommand *command = m_stack->command(index.row() - 1);
    const auto *step = dynamic_cast<const DrawCommand *>(command);
    if (step && !step->imageAfter().isNull())
        return step->imageAfter().scaled(m_thumbnailSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return command ? QVariant(command->text()) : QVariant();
}

void UndoViewModel::setInitialImage(const QImage &image)
{
    m_initialImage = image;
    m_hasInitialImage = true;
    const QModelIndex first = index(0, 0);
    // Without a stack there is no row to announce; the image is kept and shows once setStack()
    // resets the model.
    if (first.isValid())
        emit dataChanged(first, first, {Qt::DecorationRole});
}

void UndoViewModel::setStack(QUndoStack *stack)
{
    if (stack == m_stack)
        return;
    if (m_stack) {
        disconnect(m_stack, &QUndoStack::cleanChanged, this, &UndoViewModel::stackChanged);
        disconnect(m_stack, &QUndoStack::indexChanged, this, &UndoViewModel::stackChanged);
        disconnect(m_stack, &QObject::destroyed, this, &UndoViewModel::stackDestroyed);
    }
    m_stack = stack;
    if (m_stack) {
        connect(m_stack, &QUndoStack::cleanChanged, this, &UndoViewModel::stackChanged);
        connect(m_stack, &QUndoStack::indexChanged, this, &UndoViewModel::stackChanged);
        connect(m_stack, &QObject::destroyed, this, &UndoViewModel::stackDestroyed);
    }
    stackChanged();
}

void UndoViewModel::stackChanged()
{
    // The stack has already changed when its signal arrives, so nothing stands between begin and
    // end. The reset also clears the selection, which is why the current row is set afterwards.
    beginResetModel();
    endResetModel();
    if (m_stack)
        m_selection->setCurrentIndex(index(m_stack->index(), 0), QItemSelectionModel::ClearAndSelect);
}

void UndoViewModel::stackDestroyed(QObject *object)
{
    if (object != m_stack)
        return;
    // Cleared before stackChanged(), so the reset sees an empty model and does not touch the dying
    // stack.
    m_stack = nullptr;
    stackChanged();
}

void UndoViewModel::setStackCurrentIndex(const QModelIndex &index)
{
    // An equal row ends the loop: choosing row 2 at index 5 undoes three steps, and the selection
    // that stackChanged() then sets stops here.
    if (!m_stack || !index.isValid() || index.column() != 0 || index.row() == m_stack->index())
        return;
    m_stack->setIndex(index.row());
}

void UndoViewModel::setStackCurrentIndex(const QModelIndex &index, const QModelIndex &)
{
    setStackCurrentIndex(index);
}
