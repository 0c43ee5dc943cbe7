// Short-form date and time input, with today fixed at 15.03.2019.
#include "krstest.h"
#include "fordat.h"
#include "zwzeit.h"

// Checks how fordat completes short date and time input, by its return value and by the buffer it
// leaves. The clock is fixed once before the first test and given back after the last, because
// missing months and years and relative dates are taken from today. The data table feeds the main
// test, which converts in place, row by row. A separate test passes a second buffer and checks
// that the input stays as it was.
class TstFordat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void complete_data();
    void complete();
    void copyBufferKeepsTheText();
};

void TstFordat::initTestCase()
{
    // The zone is set before the clock is initialised, so that local time is UTC and the fixed
    // moment falls on 15.03. everywhere.
    qputenv("TZ", "UTC0");
    zwzeitInit();
    zwzeitFixClock(1552658700, 0); // 15.03.2019 14:05 UTC
}

void TstFordat::cleanupTestCase()
{
    zwzeitUseSystemClock();
}

void TstFordat::complete_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<int>("outputLength");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("expected"); // the start of the buffer afterwards

    // Adds a date row; length is the width of the output field, result the expected return value,
    // -1 for rejected input.
    const auto date = [](const char *name, int length, const char *text, int result, const char *expected) {
        QTest::newRow(name) << 'D' << length << QByteArray(text) << result << QByteArray(expected);
    };
    date("d.m.", 10, "1.3.", 10, "01.03.2019");
    date("d.m.yy", 10, "1.3.19", 10, "01.03.2019");
    // Two-digit years fall into different centuries: 19 becomes 2019, 99 becomes 1999.
    date("d.m.yy last century", 10, "1.3.99", 10, "01.03.1999");
    // With separators, a missing day or month becomes 1, while a missing year is the current one.
    date("no day", 10, ".3.", 10, "01.03.2019");
    date("no month", 10, "1..", 10, "01.01.2019");
    // The digits before the separator are split as ddm: 12 and 3.
    date("three digits before a separator", 10, "123.", 10, "12.03.2019");
    date("0 is the empty date", 10, "0", 10, "00.00.0000");
    // Without separators the number of digits decides the split, and a missing month is the
    // current one: 7 becomes 07.03.2019.
    date("d", 10, "7", 10, "07.03.2019");
    date("dd", 10, "15", 10, "15.03.2019");
    date("ddm", 10, "153", 10, "15.03.2019");
    date("ddmm", 10, "1503", 10, "15.03.2019");
    date("ddmmy", 10, "15039", 10, "15.03.2009");
    date("ddmmyy", 10, "150319", 10, "15.03.2019");
    date("ddmmyy last century", 10, "150399", 10, "15.03.1999");
    date("ddmmyyy", 10, "1503019", 10, "15.03.2019");
    date("ddmmyyyy", 10, "15032019", 10, "15.03.2019");
    date("blank ends the input", 10, "1.3. xyz  ", 10, "01.03.2019");
    // The field width chooses the form: 8 gives a two-digit year, 5 only day and month, and 12 the
    // full date with two blanks behind it.
    date("two-digit year", 8, "1.3.2019", 8, "01.03.19");
    date("day and month", 5, "1.3.", 5, "01.03");
    date("longer field is blank-padded", 12, "1.3.", 12, "01.03.2019  ");
    date("tomorrow", 10, "+1", 10, "16.03.2019");
    // Day 15 minus 15 is the day before 1 March, the 28th, as 2019 is no leap year.
    date("15 days ago", 10, "-15", 10, "28.02.2019");
    date("tomorrow, short year", 8, "+1", 8, "16.03.19");
    date("today", 10, "+", 10, "15.03.2019");
    // Results outside the years 1 to 9999 are rejected; 800000 days are about 2190 years, more
    // than lie between 2019 and year 1.
    date("relative beyond 9999", 10, "+99999999999999999999", -1, "+99999999999999999999");
    date("relative before year 1", 10, "-800000", -1, "-800000");
    date("invalid character", 10, "1.3.2019x", -1, "1.3.2019x");
    date("six digits before a separator", 10, "123456.", -1, "123456.");
    date("nine digits", 10, "123456789", -1, "123456789");
    date("separators alone", 10, "..", 10, "01.01.2019");
    date("empty", 10, "", -1, "");

    const auto time = [](const char *name, int length, const char *text, int result, const char *expected) {
        QTest::newRow(name) << 'T' << length << QByteArray(text) << result << QByteArray(expected);
    };
    // A single digit after the separator counts as tens, so 3 means 30 minutes; without a
    // separator, 5 means five minutes.
    time("h:m", 5, "8:3", 5, "08:30");
    time("h:mm", 5, "8:30", 5, "08:30");
    time("h:", 5, "8:", 5, "08:00");
    time(":mm", 5, ":15", 5, "00:15");
    time("m", 5, "5", 5, "00:05");
    time("mm", 5, "45", 5, "00:45");
    time("hmm", 5, "930", 5, "09:30");
    time("hhmm", 5, "1230", 5, "12:30");
    time("comma separates", 5, "8,15", 5, "08:15");
    // Empty input is midnight here, whereas an empty date is rejected.
    time("empty", 5, "", 5, "00:00");
    time("last characters when longer", 4, "12:30", 4, "2:30");
    // The return value is 5, without the padding; the padded date above returns the full 12.
    time("blank-padded", 8, "930", 5, "09:30   ");
    time("invalid character", 5, "8h", -1, "8h");
    // The temporary arrays live until the end of this statement, and the lambda copies their text
    // before that.
    time("too long", 5, QByteArray(70, '1').constData(), -1, QByteArray(70, '1').constData());

    QTest::newRow("other letter") << 'X' << 5 << QByteArray("930") << -1 << QByteArray("930");
}

void TstFordat::complete()
{
    QFETCH(char, letter);
    QFETCH(int, outputLength);
    QFETCH(QByteArray, text);
    QFETCH(int, result);
    QFETCH(QByteArray, expected);

    // The buffer must hold both input and output. For "1.3." and width 10 it is the text, six
    // stars and the guard, which shows a write beyond the field.
    const int room = qMax(outputLength, text.size());
    QByteArray buffer = text + QByteArray(room - text.size(), '*') + "guard";
    QCOMPARE(fordat(letter, outputLength, buffer.data(), text.size(), nullptr), result);
    QCOMPARE(buffer.left(expected.size()), expected);
    QCOMPARE(buffer.right(5), QByteArray("guard"));
    if (result < 0)
        QCOMPARE(buffer.left(text.size()), text);
}

void TstFordat::copyBufferKeepsTheText()
{
    QByteArray text("1.3.");
    QByteArray copy(10, '*');
    // The input has room for 4 characters only; the 10 of the result must go to the second buffer.
    QCOMPARE(fordat('D', 10, text.data(), text.size(), copy.data()), 10);
    QCOMPARE(text, QByteArray("1.3."));
    QCOMPARE(copy, QByteArray("01.03.2019"));

    QByteArray bad("1.3.x");
    QByteArray badCopy(10, '*');
    QCOMPARE(fordat('D', 10, bad.data(), bad.size(), badCopy.data()), -1);
    // Rejected input still reaches the second buffer, unchanged; what follows the five characters
    // is left open.
    QCOMPARE(badCopy.left(5), QByteArray("1.3.x"));
}

KRS_TEST_CORE_MAIN(TstFordat)
#include "tst_fordat.moc"
