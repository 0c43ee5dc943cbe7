#pragma once

#include "view/forms/innerbreaklayout.h"

// The horizontal flow layout (HOZ): elements side by side in lines, a new line when the width is
// used up, a fixed count per line is reached or an element asks for a break; common caption
// columns are aligned and reduced while they do not fit. GUI thread.
class InnerHOZLayout : public InnerBreakLayout
{
    Q_OBJECT

public:
    InnerHOZLayout(GlobalContext *context, int appId, const char *record, QWidget *parent);
    ~InnerHOZLayout() override;

    bool placeElements(QSize available, quint16 leadFlags, bool deep) override;
    void calculateSize() override;

private:
    void flowElements(quint16 leadFlags, double *width, double *height, int perLine);
    void alignColumns(quint16 leadFlags, double *width, double *height, int columns);
    void stretchLineEnds(QSize available, quint16 leadFlags, bool deep);
};
