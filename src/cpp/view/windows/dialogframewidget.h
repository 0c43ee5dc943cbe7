#pragma once

#include "engine/zwrenderinterface.h"

#include <QFrame>

/// The frame a dialog draws around its header and content, since it has no system frame: the
/// program's style paints it with the design of the dialog frame element kind, a border on all
/// four sides and no background of its own.
class DialogFrameWidget : public QFrame, public ZWRenderInterface
{
    Q_OBJECT

public:
    // The design's element kind of a dialog frame.
    static constexpr int DialogFrameKind = 12;
    // How far the border lies inside the widget's edge, in millimetres.
    static constexpr double BorderInset = 1.0;

    explicit DialogFrameWidget(QWidget *parent);
    ~DialogFrameWidget() override;

    int renderElementKind() const override { return DialogFrameKind; }
    bool renderVariant() const override { return false; }
    bool renderBorder() const override { return true; }
    void renderBorderSides(int &sides) const override { sides = 31; }
    bool renderBackground() const override { return false; }
    bool renderHasFocus() const override { return false; }
    int renderPosition() const override { return 0; }
    void adjustRenderRecords(ZWQobject &frame, ZWQobject &pattern) const override;
};
