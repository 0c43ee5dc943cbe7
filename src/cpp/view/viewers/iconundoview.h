#pragma once

#include <QUndoView>

class GlobalContext;
class UndoViewModel;

/// The icon editor's undo history as a column of thumbnails; a click moves the stack there.
class IconUndoView : public QUndoView
{
    Q_OBJECT

public:
    static constexpr int ThumbnailSize = 64;

    IconUndoView(QUndoStack *stack, QWidget *parent = nullptr);

    void setInitialImage(const QImage &image);
    void applyDesignColors(GlobalContext *context);
    UndoViewModel *undoModel() const { return m_model; }

private:
    UndoViewModel *m_model; // child
};
