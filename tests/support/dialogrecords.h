// The server's dialog records as the tests send them: input and slider dialogs (f/7) and
// choices (f/1).
#pragma once

#include <QByteArray>
#include <QList>

namespace DialogRecords {

struct Field
{
    QByteArray caption;
    QByteArray content;
    quint8 kind = 1;
};

// f/7 titled "Adresse" with the fields given, 20 characters each, and two buttons: "Speichern"
// owns Return, "Verwerfen" the key function secondKey. count is the number of fields the record
// claims (the fields' own number when negative); it holds at most sixteen.
QByteArray input(quint32 window, const QList<Field> &fields, quint8 secondKey = 37, quint8 flags = 0,
                 int count = -1);

// f/1 titled "Auswahl", message kind 1, asking "Soll der Satz gespeichert werden?" with one
// button per caption and the tooltips given.
QByteArray choice(quint32 window, const QList<QByteArray> &captions, const QList<QByteArray> &toolTips = {});

} // namespace DialogRecords
