/*
 * Shows an undo stack through a model of its own instead of the one QUndoView would build: the
 * constructor wires view and model together, and the initial image is passed straight on to that
 * model. Colours come separately, from the context's colour model, when applyDesignColors is
 * called.
 */
#include "view/viewers/iconundoview.h"

#include "model/colormodel.h"
#include "service/globalcontext.h"
#include "view/viewers/undoviewmodel.h"

IconUndoView::IconUndoView(QUndoStack *stack, QWidget *parent)
    : QUndoView(parent), m_model(new UndoViewModel(stack, ThumbnailSize, this))
{
    setMaximumWidth(100);
    setIconSize(QSize(ThumbnailSize, ThumbnailSize));
    setModel(m_model);
    // Has to follow setModel, which gives the view a fresh selection model; set earlier, the
    // model's own one would be replaced.
    setSelectionModel(m_model->selectionModel());
}

void IconUndoView::setInitialImage(const QImage &image)
{
    m_model->setInitialImage(image);
}

void IconUndoView::applyDesignColors(GlobalContext *context)
{
    if (!context)
        return;
    ColorModel &colors = context->colorModel();
    QPalette palette = this->palette();
    const auto all = [&palette](QPalette::ColorRole role, const QColor &color) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setBrush(group, role, color);
    };
    // The Disabled group is left out here, so disabled text keeps the colour it already had in the
    // copied palette.
    const auto activeAndInactive = [&palette](QPalette::ColorRole role, const QColor &color) {
        palette.setBrush(QPalette::Active, role, color);
        palette.setBrush(QPalette::Inactive, role, color);
    };
    all(QPalette::Window, colors.color(-1));
    all(QPalette::WindowText, colors.color(-93));
    all(QPalette::Base, colors.color(-78));
    // darker(150) divides the brightness by 1.5, so a value of 150 becomes 100.
    all(QPalette::AlternateBase, colors.color(-78).darker(150));
    activeAndInactive(QPalette::Text, colors.color(-93));
    all(QPalette::BrightText, colors.color(-84));
    palette.setBrush(QPalette::Inactive, QPalette::Button, colors.color(-84));
    activeAndInactive(QPalette::ButtonText, colors.color(-86));
    all(QPalette::Highlight, colors.color(-79));
    all(QPalette::HighlightedText, colors.color(-98));
    all(QPalette::Light, colors.color(-76).lighter(150));
    all(QPalette::Midlight, colors.color(-76).lighter(125));
    all(QPalette::Mid, colors.color(-76).darker(150));
    all(QPalette::Dark, colors.color(-76).darker(200));
    all(QPalette::Shadow, Qt::black);
    setPalette(palette);
}
