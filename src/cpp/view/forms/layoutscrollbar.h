#pragma once

#include <QScrollBar>
#include <QSize>

class QStyle;

// The scroll bar of a layout's content area. Its scroll area asks for its size on every resize of
// the area or its content, and a form of many layouts resizes them all for every new window
// width; the plain bar builds a full style option for each answer. This one keeps its answer for
// as long as the style and the style's bar measures stay the same. GUI thread.
class LayoutScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    LayoutScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);
    ~LayoutScrollBar() override;

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;

private:
    struct Key
    {
        const QStyle *style = nullptr;
        int extent = -1;
        int sliderMinimum = -1;
        Qt::Orientation orientation = Qt::Vertical;
        bool operator==(const Key &other) const
        {
            return style == other.style && extent == other.extent
                && sliderMinimum == other.sliderMinimum && orientation == other.orientation;
        }
    };
    Key currentKey() const;

    mutable Key m_key;
    mutable QSize m_hint;
    mutable bool m_known = false;
};
