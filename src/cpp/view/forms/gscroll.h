#pragma once

#include "records/bcalltyp.h"
#include "records/zwqrecords.h"

#include <QScrollBar>

// A scroll bar the server places in a layout with a g/24 record: orientation, range, page step
// and value come from the record, which the bar keeps as its own copy. Moving it is only
// traced; nothing is reported to the server. GUI thread.
class GScroll : public QScrollBar
{
    Q_OBJECT

public:
    GScroll(const ZWQbcgscroll &record, QWidget *parent);
    ~GScroll() override;

    // Whether the record asks for a scroll bar (byte 8 is 1).
    static bool makesScrollBar(const ZWQobject &record);

    const ZWQbcgscroll &record() const { return m_record; }
    int scale() const { return m_scale; }

signals:
    void sendEvent(const bcallTyp &event);

private slots:
    void processValueChanged(int newValue);
    void processSliderMoved(int newValue);
    void processSliderReleased();

private:
    ZWQbcgscroll m_record;
    int m_scale = 1;
};
