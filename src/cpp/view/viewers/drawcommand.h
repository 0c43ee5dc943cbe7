#pragma once

#include <QImage>
#include <QUndoCommand>

class PaintSettings;
class QPainter;

/// One change of the icon editor's image, kept on the editor's undo stack. The step paints once,
/// on its first redo, straight into the canvas's image; it keeps the image from before and the
/// result, so that undo and redo only exchange images and never paint again. The canvas's image
/// outlives the steps; deleting a step leaves it alone.
class DrawCommand : public QUndoCommand
{
public:
    /// The kinds of drawing steps; the tool and function codes of the editor's panels.
    enum Kind {
        PointKind = 1,
        LineKind = 3,
        FillKind = 4,
        RectKind = 5,
        EllipseKind = 6,
        MusterKind = 7,
        RahmenKind = 8,
        SymbolKind = 9,
        RotateKind = 12,
        MirrorKind = 13,
        CutKind = 15,
        PasteKind = 17,
        ResizeKind = 18,
        TextKind = 19
    };

    /// Copies the target into the image before.
    DrawCommand(QImage *target, int kind, PaintSettings *settings);
    ~DrawCommand() override;

    void undo() override;
    void redo() override;

    int kind() const { return m_kind; }
    /// Empty until the step has painted.
    QImage imageAfter() const { return m_after; }
    QImage imageBefore() const { return m_before; }

protected:
    /// The kind's change of the image. The default opens a painter with the settings' pen and
    /// brush, antialiased, and calls paint().
    virtual void apply(QImage &target);
    virtual void paint(QPainter &painter);

    PaintSettings *settings() const { return m_settings; }

private:
    QImage m_before;
    QImage m_after;
    int m_kind;
    PaintSettings *m_settings; // the window's
    QImage *m_target;          // the canvas's
};
