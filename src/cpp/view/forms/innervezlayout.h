#pragma once

#include "view/forms/innerbreaklayout.h"

// The vertical flow layout (VEZ): elements stacked in columns, a new column when the height is
// used up, a fixed count of rows is reached or an element asks for a break; common caption
// columns are aligned, and the rows per column reduced or grown by one to fit. GUI thread.
class InnerVEZLayout : public InnerBreakLayout
{
    Q_OBJECT

public:
    InnerVEZLayout(GlobalContext *context, int appId, const char *record, QWidget *parent);
    ~InnerVEZLayout() override;

    bool placeElements(QSize available, quint16 leadFlags, bool deep) override;

private:
    void flowElements(quint16 leadFlags, double *width, double *height, int perColumn);
    int alignColumns(quint16 leadFlags, double *width, double *height, bool *rebuilt);
};
