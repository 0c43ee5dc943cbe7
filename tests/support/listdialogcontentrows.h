// The data table of the list records that make a list a dialog's content, shared by the tests
// of the list views.
#pragma once

#include <QTest>

namespace ListDialogContentRows {

// Columns: the display mode and window flags of the creating record, the function and display
// mode of a later record, whether the list is a dialog's content at once and after the later
// record. Rows: those every list view answers alike; a view's test adds its own after them.
// With followsEachRecord the flag is taken again from every list record; otherwise, once set, it
// stays.
inline void addColumnsAndCommonRows(bool followsEachRecord = false)
{
    QTest::addColumn<quint8>("displayMode");
    QTest::addColumn<quint8>("windowFlags");
    QTest::addColumn<quint8>("laterFunction");
    QTest::addColumn<quint8>("laterDisplayMode");
    QTest::addColumn<bool>("dialogAtOnce");
    QTest::addColumn<bool>("dialogAfter");
    QTest::newRow("plain list") << quint8(0) << quint8(0) << quint8(5) << quint8(0) << false << false;
    QTest::newRow("display mode 1") << quint8(1) << quint8(0) << quint8(5) << quint8(0) << true << !followsEachRecord;
    QTest::newRow("display mode 2") << quint8(2) << quint8(0) << quint8(5) << quint8(2) << false << false;
    QTest::newRow("window dialog bit") << quint8(0) << quint8(0x20) << quint8(5) << quint8(0) << true
                                       << !followsEachRecord;
    QTest::newRow("other window bits") << quint8(0) << quint8(0xdf) << quint8(5) << quint8(0) << false << false;
    QTest::newRow("refresh in mode 1") << quint8(0) << quint8(0) << quint8(5) << quint8(1) << false << true;
    QTest::newRow("build in mode 1") << quint8(0) << quint8(0) << quint8(8) << quint8(1) << false << true;
}

} // namespace ListDialogContentRows
