// Where a part of a scroll bar (its thumb, its groove, the page areas) stands, as the bar's own
// style lays it out for the bar's present range and value, so a test can press or measure it.
#pragma once

#include <QRect>
#include <QStyle>

class QScrollBar;

QRect scrollBarPart(const QScrollBar *bar, QStyle::SubControl part);
