// The records of a form with input fields as the test server writes them, byte by byte from the
// wire layouts: the window with its selection, a vertical main layout, fields (g/11), the
// command that shows everything, and the e/2 events the server must receive back.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>

namespace FormFieldRecords {

// w/1 opening the window of the size in millimetres, and g/1 selecting it for what follows.
QList<QByteArray> formWindow(qint32 window, const QByteArray &title, double widthMm, double heightMm);
// g/9: a vertical layout as wide as the window.
QByteArray verticalLayout(qint32 window, qint32 layout);
// g/11 in the layout. value and display are type descriptors: type letter, length, decimals
// ("G10.2"); flags3 and lines are the record's bytes of those names.
QByteArray field(qint32 window, qint32 layout, qint32 evsub, const QByteArray &value, const QByteArray &display,
                 const QByteArray &caption, quint8 kind = 0, quint8 flags3 = 0, quint8 lines = 0);
// f/10: shows all the window's elements.
QByteArray showAll();

// A field's event: the numbers, then the text and its NUL.
QByteArray fieldEvent(qint32 window, qint32 layout, qint32 evsub, quint8 kind, const QByteArray &text);
// A left click released on an element, with its values (millimetres for most elements).
QByteArray click(qint32 window, qint32 layout, qint32 evsub, quint8 sourceType, const QPointF &values);

} // namespace FormFieldRecords
