// Shared by the field-conversion tests: descriptors from short texts, records with guard bytes
// around each field, and the bytes of binary values.
#pragma once

#include "zwcc.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <QTest>

#include <cstring>

namespace ZwccTest {

// "G8.2" is type 'G', length 8, 2 decimals; "G.2" takes the length from the bytes.
inline ZwccField descriptor(const QString &text, int defaultLength)
{
    ZwccField field{};
    field.position = 3;
    field.type = text.at(0).toLatin1();
    const QString rest = text.mid(1);
    const int dot = rest.indexOf(QLatin1Char('.'));
    const QString length = dot < 0 ? rest : rest.left(dot);
    field.length = length.isEmpty() ? quint32(defaultLength) : length.toUInt(nullptr, 0);
    field.decimals = dot < 0 ? 0 : static_cast<signed char>(rest.mid(dot + 1).toInt());
    return field;
}

inline QByteArray le(qint64 value, int width)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes.left(width);
}

inline QByteArray be(qint64 value, int width)
{
    QByteArray bytes(8, '\0');
    qToBigEndian(value, bytes.data());
    return bytes.right(width);
}

inline QByteArray real8(double value)
{
    qint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return le(bits, 8);
}

inline QByteArray real4(float value)
{
    qint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return le(bits, 4);
}

inline void addColumns()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QByteArray>("initial");  // empty: '*' over the whole destination
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("expected"); // ignored on failure: the field must be unchanged
}

inline void addRow(const char *name, const QByteArray &source, const char *from, const char *to,
                   const QByteArray &expected, int code = ZWCC_OK,
                   const QByteArray &initial = QByteArray())
{
    QTest::newRow(name) << source << QString::fromLatin1(from) << QString::fromLatin1(to)
                        << initial << code << expected;
}

inline void addError(const char *name, const QByteArray &source, const char *from, const char *to,
                     int code, const QByteArray &initial = QByteArray())
{
    addRow(name, source, from, to, QByteArray(), code, initial);
}

// Runs the current row: each field sits between guard bytes that must stay untouched.
inline void verifyRow()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QByteArray, initial);
    QFETCH(int, code);
    QFETCH(QByteArray, expected);

    ZwccField in = descriptor(from, source.size());
    ZwccField out = descriptor(to, 0);
    const int extent = out.type == 'b' ? 1 : int(out.length);
    if (initial.isEmpty())
        initial = QByteArray(extent, '*');
    QCOMPARE(initial.size(), extent);
    const QByteArray sourceRecord = "@@" + source + "@@";
    QByteArray record = "##" + initial + "##";

    const int rc = zwccConvertChecked(&in, &out, sourceRecord.constData(), size_t(sourceRecord.size()),
                                      record.data(), size_t(record.size()));
    QCOMPARE(rc, code);
    QCOMPARE(record.left(2), QByteArray("##"));
    QCOMPARE(record.right(2), QByteArray("##"));
    QCOMPARE(sourceRecord, "@@" + source + "@@");
    const QByteArray field = record.mid(2, extent);
    if (code == ZWCC_OK)
        QCOMPARE(field, expected);
    else
        QCOMPARE(field, initial);
}

} // namespace ZwccTest
