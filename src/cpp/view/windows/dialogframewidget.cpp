#include "view/windows/dialogframewidget.h"

#include "records/shaperecords.h"

DialogFrameWidget::DialogFrameWidget(QWidget *parent) : QFrame(parent)
{
}

DialogFrameWidget::~DialogFrameWidget() = default;

void DialogFrameWidget::adjustRenderRecords(ZWQobject &frame, ZWQobject &pattern) const
{
    // The border is drawn inside the widget, so that its outer line is not cut at the edge.
    const auto inset = [](ZWQobject &record, int x, int y, int width, int height) {
        record.setValue<double>(x, record.value<double>(x) + BorderInset);
        record.setValue<double>(y, record.value<double>(y) + BorderInset);
        record.setValue<double>(width, record.value<double>(width) - 2.0 * BorderInset);
        record.setValue<double>(height, record.value<double>(height) - 2.0 * BorderInset);
    };
    inset(frame, FrameRecord::X, FrameRecord::Y, FrameRecord::Width, FrameRecord::Height);
    inset(pattern, PatternRecord::X, PatternRecord::Y, PatternRecord::Width, PatternRecord::Height);
}
