#pragma once

#include <QAbstractItemModel>
#include <QImage>
#include <QSize>

class QItemSelectionModel;
class QUndoStack;

/// The icon editor's undo history as thumbnails: row 0 is the image before any step, row n the
/// image after step n. Choosing a row moves the stack there.
class UndoViewModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    UndoViewModel(QUndoStack *stack, int thumbnailSize, QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    QItemSelectionModel *selectionModel() const { return m_selection; }
    QUndoStack *stack() const { return m_stack; }
    void setInitialImage(const QImage &image);

public slots:
    void setStack(QUndoStack *stack);

private slots:
    void stackChanged();
    void stackDestroyed(QObject *object);
    void setStackCurrentIndex(const QModelIndex &index);
    void setStackCurrentIndex(const QModelIndex &index, const QModelIndex &oldIndex);

private:
    bool m_hasInitialImage = false;
    QImage m_initialImage;
    QSize m_thumbnailSize;
    QUndoStack *m_stack = nullptr;        // the window's
    QItemSelectionModel *m_selection;     // child
};
