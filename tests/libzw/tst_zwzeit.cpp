// The library calendar, minute counts, zone rules from TZ, the zeitc2 layouts and the
// guarded global time state.
#include "krstest.h"

#include "zwzeit.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

namespace {

// In a POSIX TZ value the offset counts hours west of UTC, so CET-1 lies one hour east. Daylight
// time starts on the last Sunday (week 5, weekday 0) of March at the default 02:00 and ends on the
// last Sunday of October at 03:00 daylight time.
const char *const kCet = "CET-1CEST,M3.5.0,M10.5.0/3";

// The variable has to be set before zwzeitInit(), which takes the zone from it. cleanup() undoes
// both after the test.
void useZone(const char *tz)
{
    qputenv("TZ", tz);
    zwzeitInit();
}

// Tests state their instants in UTC and expect local results, so 14:05:07 CET on 15.03.2019 is
// written as utc(2019, 3, 15, 13, 5, 7).
qint64 utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC).toSecsSinceEpoch();
}

// Julian day of 0001-01-01 (proleptic Gregorian) is 1721426; library day numbers from 1901
// on are that ordinal plus 380.
qint64 libraryDay(const QDate &date)
{
    // Worked example: 1970-01-01 has Julian day 2440588, so its ordinal is 719163 and its library
    // number 719543, the value in the first row of dayNumbers_data().
    return date.toJulianDay() - 1721426 + 1 + 380;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the test of the same name and cleanup() runs after each test or table row. Tests may therefore
// change TZ and the clock without restoring them.
class TstZwZeit : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void dayNumbers_data();
    void dayNumbers();
    void calendarIsGregorianFrom1901();
    void calendarBefore1901RoundTrips();
    void minutesToYmd_data();
    void minutesToYmd();
    void minutesToDate_data();
    void minutesToDate();
    void extremeCountsStayDefined();

    void layouts_data();
    void layouts();

    void parseTz_data();
    void parseTz();
    void parseRule_data();
    void parseRule();
    void ruleTransitions_data();
    void ruleTransitions();
    void ruleAgreesWithSystemZone_data();
    void ruleAgreesWithSystemZone();
    void givenTimeIsConvertedWithRule();
    void unusableRuleFallsBackToSystemZone();

    void calendarText_data();
    void calendarText();
    void nextRefresh_data();
    void nextRefresh();

    void fixedClockFixesToday();
    void convertingOtherTimesKeepsToday();
    void hammerFromFourThreads();
};

// The fixed clock and the TZ value are process-wide, so a test that left them behind would change
// the results of the next one. TZ is removed before zwzeitInit() so that the library settles on
// the zone without it.
void TstZwZeit::cleanup()
{
    zwzeitUseSystemClock();
    qunsetenv("TZ");
    zwzeitInit();
}

// Weekdays run from 1 for Monday to 7 for Sunday, as in Qt. A 0 in that column means the row does
// not check the weekday.
void TstZwZeit::dayNumbers_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<qint64>("dayNumber");
    QTest::addColumn<int>("weekday");

    QTest::newRow("1970-01-01") << 1970 << 1 << 1 << qint64(719543) << 4;
    QTest::newRow("2000-01-01") << 2000 << 1 << 1 << qint64(730500) << 6;
    QTest::newRow("1901-01-01") << 1901 << 1 << 1 << qint64(694341) << 2;
    // The year 1900 has 365 dates, numbered 693975 to 694339, yet 1901 starts at 694341. Number
    // 694340 belongs to no date; calendarBefore1901RoundTrips() shows how it is read back.
    QTest::newRow("1900-12-31 before the gap") << 1900 << 12 << 31 << qint64(694339) << 0;
    QTest::newRow("1900-01-01") << 1900 << 1 << 1 << qint64(693975) << 0;
    QTest::newRow("0001-01-01") << 1 << 1 << 1 << qint64(366) << 0;
    // 2100 is no leap year, so March 1 is day 60 of the year. With a February 29 the number would
    // be one higher, 767085.
    QTest::newRow("2100-03-01 after a common February") << 2100 << 3 << 1 << qint64(767084) << 1;
    // An impossible date gives day number 0 and so also minute count 0, the same value the
    // formatting tests use for "no date".
    QTest::newRow("year 0 is no date") << 0 << 5 << 5 << qint64(0) << 0;
    QTest::newRow("month 13 is no date") << 2019 << 13 << 1 << qint64(0) << 0;
    QTest::newRow("month 0 is no date") << 2019 << 0 << 1 << qint64(0) << 0;
}

void TstZwZeit::dayNumbers()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(qint64, dayNumber);
    QFETCH(int, weekday);

    QCOMPARE(zwzeitDayNumber(year, month, day), dayNumber);
    // A date's minute count is that of its midnight: day number times the 1440 minutes of a day.
    QCOMPARE(zwzeitDateToMinutes(year, month, day), dayNumber * 1440);
    if (weekday != 0)
        QCOMPARE(zwzeitWeekday(dayNumber), weekday);
}

void TstZwZeit::calendarIsGregorianFrom1901()
{
    // Every day of five centuries against Qt's calendar: forward, back and the weekday.
    for (QDate date(1901, 1, 1); date.year() <= 2400; date = date.addDays(1)) {
        const qint64 n = zwzeitDayNumber(date.year(), date.month(), date.day());
        // The expected number comes from Qt's Julian day, so it does not depend on the library's
        // own arithmetic. QFAIL leaves the function, so the first wrong date is the one reported.
        if (n != libraryDay(date))
            QFAIL(qPrintable(date.toString(Qt::ISODate)));
        int64_t year;
        int month, day;
        zwzeitDayToDate(n, &year, &month, &day);
        if (QDate(int(year), month, day) != date || zwzeitWeekday(n) != date.dayOfWeek())
            QFAIL(qPrintable(date.toString(Qt::ISODate)));
    }
    // These fixed values tie the minute scale down independently of the loop: 2000-01-01 is day
    // 730500, and 730500 * 1440 = 1051920000.
    QCOMPARE(zwzeitDateToMinutes(1970, 1, 1), ZWZEIT_MINUTES_1970);
    QCOMPARE(zwzeitDateToMinutes(2000, 1, 1), qint64(1051920000));
    QCOMPARE(zwzeitDateToMinutes(2019, 3, 15), qint64(1062018720));
}

void TstZwZeit::calendarBefore1901RoundTrips()
{
    // Before 1901 the year term counts every fourth year as a leap year: every date still
    // maps back to itself, and a day the year term adds after December 31 reads as the next
    // January 1.
    static const int daysInMonth[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // The loop starts at year 1 because year 0 is no date and would give day number 0.
    for (int year = 1; year <= 1900; ++year) {
        // This is the full Gregorian rule, so February 29 is not tried in 1700, 1800 or 1900,
        // although the library's year term makes room for it there.
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        for (int month = 1; month <= 12; ++month) {
            const int length = daysInMonth[month - 1] + (month == 2 && leap);
            for (int day = 1; day <= length; ++day) {
                int64_t y;
                int m, d;
                zwzeitDayToDate(zwzeitDayNumber(year, month, day), &y, &m, &d);
                if (y != year || m != month || d != day)
                    QFAIL(qPrintable(QStringLiteral("%1-%2-%3").arg(year).arg(month).arg(day)));
            }
        }
    }
    int64_t year;
    int month, day;
    // The unused number between 1900-12-31 (694339) and 1901-01-01 (694341) must read as the later
    // date. The next check does the same for the end of 1800.
    zwzeitDayToDate(694340, &year, &month, &day);
    QCOMPARE(QDate(int(year), month, day), QDate(1901, 1, 1));
    zwzeitDayToDate(zwzeitDayNumber(1800, 12, 31) + 1, &year, &month, &day);
    QCOMPARE(QDate(int(year), month, day), QDate(1801, 1, 1));
    // Day 0 must come back as year 0, month 0 and day 0, the counterpart of an impossible date
    // giving number 0.
    zwzeitDayToDate(0, &year, &month, &day);
    QCOMPARE(year + month + day, int64_t(0));
}

void TstZwZeit::minutesToYmd_data()
{
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<int>("flags");
    QTest::addColumn<qint64>("expected");

    // The time of day is dropped: 1062019565 / 1440 gives day 737513, which is 15.03.2019, and the
    // remaining 845 minutes have no effect.
    QTest::newRow("yyyymmdd") << qint64(1062019565) << 0 << qint64(20190315);
    QTest::newRow("ddmmyyyy") << qint64(1062019565) << 0x8000 << qint64(15032019);
    // A count under 1440 lies within day 0, which is no date, so the result is 0 and not a number
    // made of odd parts.
    QTest::newRow("below one day") << qint64(1439) << 0 << qint64(0);
    QTest::newRow("negative") << qint64(-5) << 0x8000 << qint64(0);
}

void TstZwZeit::minutesToYmd()
{
    QFETCH(qint64, minutes);
    QFETCH(int, flags);
    QFETCH(qint64, expected);

    QCOMPARE(zwzeitMinutesToYmd(minutes, flags), expected);
}

// The field length decides which parts of date and time appear, and the flags decide their order
// and punctuation. 0xA400 gives day first with dots, 0x2400 bare digits with the year first; they
// differ in 0x8000, the bit that also puts the day first in zwzeitMinutesToYmd().
void TstZwZeit::minutesToDate_data()
{
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QByteArray>("expected"); // exactly length bytes are written

    // The count is 1062018720 for midnight of that date plus 14 * 60 + 5 = 845 minutes.
    const qint64 count = 1062019565; // 15.03.2019 14:05
    QTest::newRow("dd.mm.yyyy") << count << 10 << 0xA400 << QByteArray("15.03.2019");
    QTest::newRow("with time") << count << 16 << 0xA400 << QByteArray("15.03.2019 14:05");
    QTest::newRow("with time, wider field") << count << 18 << 0xA400 << QByteArray("15.03.2019 14:05  ");
    // With two places left after the date and the blank, the time loses its front: the minutes 05
    // are written, not the hour 14.
    QTest::newRow("with cut time") << count << 13 << 0xA400 << QByteArray("15.03.2019 05");
    QTest::newRow("dd.mm.yy") << count << 8 << 0xA400 << QByteArray("15.03.19");
    QTest::newRow("dd.mm") << count << 5 << 0xA400 << QByteArray("15.03");
    QTest::newRow("yyyymmddhhmm") << count << 12 << 0x2400 << QByteArray("201903151405");
    // Ten places are two short of the full twelve digits, and here the century is what gives way.
    QTest::newRow("yymmddhhmm") << count << 10 << 0x2400 << QByteArray("1903151405");
    QTest::newRow("yyyymmdd") << count << 8 << 0x2400 << QByteArray("20190315");
    // With 0x2200 the eight date digits stand at the right end of the field and blanks fill the
    // three places before them. No part of the time is used for the spare places.
    QTest::newRow("yyyymmdd blank-filled") << count << 11 << 0x2200 << QByteArray("   20190315");
    QTest::newRow("single-digit day and hour")
        << qint64(zwzeitDateToMinutes(2019, 3, 5) + 9 * 60 + 7) << 16 << 0xA400 << QByteArray("05.03.2019 09:07");
    QTest::newRow("no date") << qint64(0) << 10 << 0xA400 << QByteArray("00.00.0000");
    QTest::newRow("no date, digits") << qint64(0) << 8 << 0x2400 << QByteArray("00000000");
    // Date and time are handled apart: 500 minutes are day 0, shown as zeros, plus 8 hours 20
    // minutes.
    QTest::newRow("no date keeps the time") << qint64(500) << 16 << 0xA400 << QByteArray("00.00.0000 08:20");
}

void TstZwZeit::minutesToDate()
{
    QFETCH(qint64, minutes);
    QFETCH(int, length);
    QFETCH(int, flags);
    QFETCH(QByteArray, expected);

    // The extra '#' behind the field is a guard. It must survive, which shows that exactly length
    // bytes are written and no terminator follows them.
    QByteArray out(length + 1, '#');
    // QCOMPARE on char pointers compares the texts, so the returned pointer has to lead to the
    // same characters as the buffer passed in.
    QCOMPARE(zwzeitMinutesToDate(minutes, out.data(), length, flags), out.data());
    QCOMPARE(out, expected + '#');
}

void TstZwZeit::extremeCountsStayDefined()
{
    // Minute counts come from 8-byte record fields: any value gives digits, never a fault.
    for (const qint64 minutes : { std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min() }) {
        // Sixteen places for date and time plus one guard byte, which the first pattern requires
        // to be still '#'.
        QByteArray out(17, '#');
        zwzeitMinutesToDate(minutes, out.data(), 16, 0xA400);
        QVERIFY2(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d#$").match(out).hasMatch(), out.constData());
        // This second call writes twelve digits over the start of the same buffer. The rest still
        // holds the earlier text, so the pattern is not anchored at the end.
        zwzeitMinutesToDate(minutes, out.data(), 12, 0x2400);
        QVERIFY2(QRegularExpression("^\\d{12}").match(out).hasMatch(), out.constData());
        QVERIFY(zwzeitMinutesToYmd(minutes, 0x8000) >= 0);
    }
    // A zeroed zone has offset 0, so the clamped date is not shifted by any zone.
    ZwZone zone{};
    ZwTime time = { std::numeric_limits<qint64>::max(), -1 };
    char text[ZWZEIT_TEXT_SIZE];
    QVERIFY(zeitc2(16, text, &time, &zone) > 0); // clamped to 9999-12-31
    QCOMPARE(QByteArray(text, 10), QByteArray("31.12.9999"));
}

void TstZwZeit::layouts_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QByteArray>("expected"); // the bytes written; the next one stays '#'

    QTest::newRow("0") << 0 << QByteArray("14:05:07");
    QTest::newRow("1") << 1 << QByteArray("14:05");
    QTest::newRow("2") << 2 << QByteArray("15.03.2019 14:05:07");
    QTest::newRow("3") << 3 << QByteArray("20190315140507");
    // Layouts 4, 5 and 6 write no text at all: the expected value is empty, so the very first
    // buffer byte must still be '#'. What counts for them is the returned minute count.
    QTest::newRow("4") << 4 << QByteArray();
    QTest::newRow("5") << 5 << QByteArray();
    QTest::newRow("6") << 6 << QByteArray();
    QTest::newRow("7") << 7 << QByteArray("140507250");
    QTest::newRow("8") << 8 << QByteArray("140507250000");
    QTest::newRow("9") << 9 << QByteArray("140507");
    QTest::newRow("10") << 10 << QByteArray("1405");
    QTest::newRow("11") << 11 << QByteArray("140507250000000");
    QTest::newRow("12") << 12 << QByteArray("15.03.2019 14:05:07,250");
    QTest::newRow("13") << 13 << QByteArray("20190315140507250");
    // The error text is the one output here that carries a terminator. The explicit size 19 keeps
    // that zero byte in the expected value: 18 characters plus the terminator.
    QTest::newRow("14") << 14 << QByteArray("zeitc2: unknown 14\0", 19);
    QTest::newRow("15") << 15 << QByteArray("201903151405072505074 11");
    // The parts are 20190315140507, the milliseconds 250 and the calendar text "5074 11" checked
    // in calendarText(). Layout 25 has the same build with the microseconds 250000.
    QTest::newRow("16") << 16 << QByteArray("15.03.2019 14:05:07,250000");
    QTest::newRow("17") << 17 << QByteArray("20190315140507250000");
    QTest::newRow("18") << 18 << QByteArray("15.03.2019");
    QTest::newRow("19") << 19 << QByteArray("20190315");
    QTest::newRow("20") << 20 << QByteArray("15.03.2019 14:05");
    QTest::newRow("21") << 21 << QByteArray("201903151405");
    QTest::newRow("22") << 22 << QByteArray("14:05:07,250");
    QTest::newRow("23") << 23 << QByteArray("14:05:07,250000");
    QTest::newRow("24") << 24 << QByteArray("14:05:07,250000000");
    QTest::newRow("25") << 25 << QByteArray("201903151405072500005074 11");
    for (int layout = 26; layout < 32; ++layout)
        QTest::addRow("%d", layout) << layout << "zeitc2: unknown " + QByteArray::number(layout) + '\0';
    // The layout is chosen by the low five bits: 34 & 31 is 2. For 46 that gives 14 and for -1 it
    // gives 31, both unknown, and the message then shows the number passed in.
    QTest::newRow("code taken modulo 32") << 32 + 2 << QByteArray("15.03.2019 14:05:07");
    QTest::newRow("unknown names the code as given") << 46 << QByteArray("zeitc2: unknown 46\0", 19);
    QTest::newRow("negative code") << -1 << QByteArray("zeitc2: unknown -1\0", 19);
}

void TstZwZeit::layouts()
{
    QFETCH(int, layout);
    QFETCH(QByteArray, expected);

    useZone(kCet);
    const qint64 unixTime = utc(2019, 3, 15, 13, 5, 7); // 14:05:07 CET
    ZwZone zone;
    QCOMPARE(zwzeitBreakDown(unixTime, &zone, nullptr), 0);
    // Offsets are seconds to subtract from UTC to get local time, so zones east of UTC have
    // negative ones.
    QCOMPARE(zone.offset, -3600);
    // zeitc2() expects seconds already shifted to local time, here unixTime + 3600, together with
    // the nanoseconds.
    ZwTime time = { unixTime - zone.offset, 250000000 };

    // One byte more than ZWZEIT_TEXT_SIZE, so that a guard byte remains even behind a text that
    // fills the whole size.
    QByteArray buffer(ZWZEIT_TEXT_SIZE + 1, '#');
    const qint64 minutes = zeitc2(layout, buffer.data(), &time, &zone);
    QCOMPARE(buffer.left(expected.size() + 1), expected + '#');
    // Layout 5 converts back to UTC: it returns a count 60 minutes lower and also changes the
    // caller's ZwTime, so a value passed to it is no longer local afterwards.
    if ((layout & 31) == 5) {
        QCOMPARE(minutes, qint64(1062019565 - 60)); // the UTC minute count
        QCOMPARE(time.seconds, unixTime);
    } else {
        QCOMPARE(minutes, qint64(1062019565));
    }
}

// Biases are minutes west of UTC, and the daylight bias is added on top: -60 and -60 make -120 in
// summer, the -7200 seconds of ruleTransitions(). In rows with result -1 the remaining columns are
// placeholders that parseTz() does not compare.
void TstZwZeit::parseTz_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("bias");
    QTest::addColumn<int>("daylightBias");
    QTest::addColumn<QVector<int>>("start"); // month, week, weekday, hour, minute
    QTest::addColumn<QVector<int>>("end");
    QTest::addColumn<QByteArray>("name");

    const QVector<int> none{ 0, 0, 0, 0, 0 };
    QTest::newRow("central europe") << QByteArray(kCet) << 0 << -60 << -60 << QVector<int>{ 3, 5, 0, 2, 0 }
                                    << QVector<int>{ 10, 5, 0, 3, 0 } << QByteArray("CET");
    QTest::newRow("no daylight time") << QByteArray("CET-1") << 0 << -60 << 0 << none << none << QByteArray("CET");
    // A daylight name without rules is accepted: the daylight bias is set, but both change dates
    // stay zero.
    QTest::newRow("daylight name without rules")
        << QByteArray("CET-1CEST") << 0 << -60 << -60 << none << none << QByteArray("CET");
    // Five hours west give 5 * 60 = 300. The start rule names 02:30, while the end rule has no
    // time and gets the default 02:00.
    QTest::newRow("west of utc with minutes")
        << QByteArray("EST5EDT,M3.2.0/2:30,M11.1.0") << 0 << 300 << -60 << QVector<int>{ 3, 2, 0, 2, 30 }
        << QVector<int>{ 11, 1, 0, 2, 0 } << QByteArray("EST");
    // The sign covers the minutes as well, so -3:30 becomes -(180 + 30) = -210. The angle brackets
    // allow a name with digits and a sign and are not part of it.
    QTest::newRow("quoted name, offset minutes")
        << QByteArray("<+0330>-3:30") << 0 << -210 << 0 << none << none << QByteArray("+0330");
    QTest::newRow("utc") << QByteArray("UTC0") << 0 << 0 << 0 << none << none << QByteArray("UTC");
    QTest::newRow("one rule only") << QByteArray("CET-1CEST,M3.5.0") << -1 << 0 << 0 << none << none << QByteArray();
    QTest::newRow("zone file name") << QByteArray(":Europe/Berlin") << -1 << 0 << 0 << none << none << QByteArray();
    QTest::newRow("no offset") << QByteArray("CET") << -1 << 0 << 0 << none << none << QByteArray();
    QTest::newRow("empty") << QByteArray("") << -1 << 0 << 0 << none << none << QByteArray();
    QTest::newRow("unclosed name") << QByteArray("<CET-1") << -1 << 0 << 0 << none << none << QByteArray();
    // The parser takes no explicit daylight offset, even one equal to the usual hour.
    // unusableRuleFallsBackToSystemZone() checks what happens with such a value afterwards.
    QTest::newRow("explicit daylight offset left to the system")
        << QByteArray("CET-1CEST-2,M3.5.0,M10.5.0/3") << -1 << 0 << 0 << none << none << QByteArray();
    QTest::newRow("one minute digit")
        << QByteArray("CET-1CEST,M3.5.0/2:3,M10.5.0") << -1 << 0 << 0 << none << none << QByteArray();
    QTest::newRow("month 13") << QByteArray("CET-1CEST,M13.5.0,M10.5.0") << -1 << 0 << 0 << none << none << QByteArray();
    QTest::newRow("trailing characters")
        << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3x") << -1 << 0 << 0 << none << none << QByteArray();
    QTest::newRow("offset out of range") << QByteArray("X-999") << -1 << 0 << 0 << none << none << QByteArray();
}

void TstZwZeit::parseTz()
{
    QFETCH(QByteArray, value);
    QFETCH(int, result);
    QFETCH(int, bias);
    QFETCH(int, daylightBias);
    QFETCH(QVector<int>, start);
    QFETCH(QVector<int>, end);
    QFETCH(QByteArray, name);

    ZwTzRule rule;
    // The rule is filled with a non-zero pattern first, so a field the parser forgets to set fails
    // the comparisons below and does not pass as a lucky zero.
    memset(&rule, 0x55, sizeof rule);
    QCOMPARE(zwzeitParseTz(value.constData(), &rule), result);
    if (result != 0)
        return;
    QCOMPARE(rule.bias, bias);
    QCOMPARE(rule.daylightBias, daylightBias);
    QCOMPARE(rule.standardBias, 0);
    const auto fields = [](const ZwTzDate &d) {
        return QVector<int>{ d.month, d.week, d.weekday, d.hour, d.minute };
    };
    // Each date is named after the time that begins on it: daylightDate holds the first rule of
    // the TZ value, standardDate the second.
    QCOMPARE(fields(rule.daylightDate), start);
    QCOMPARE(fields(rule.standardDate), end);
    QCOMPARE(QByteArray(rule.standardName), name);
}

// The consumed column counts the characters read. In "M3.5.0," it is 6, so the comma is left for
// the caller, which needs it to find the second rule.
void TstZwZeit::parseRule_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("consumed");
    QTest::addColumn<QVector<int>>("date");

    QTest::newRow("hour defaults to 2") << QByteArray("M3.5.0,") << 0 << 6 << QVector<int>{ 3, 5, 0, 2, 0 };
    QTest::newRow("hour and minutes") << QByteArray("M10.1.6/3:15") << 0 << 12 << QVector<int>{ 10, 1, 6, 3, 15 };
    QTest::newRow("missing weekday") << QByteArray("M3.5") << -1 << 0 << QVector<int>();
    QTest::newRow("slash without hour") << QByteArray("M3.5.0/") << -1 << 0 << QVector<int>();
    QTest::newRow("julian day form") << QByteArray("J60") << -1 << 0 << QVector<int>();
    QTest::newRow("week 6") << QByteArray("M3.6.0") << -1 << 0 << QVector<int>();
    QTest::newRow("weekday 7") << QByteArray("M3.5.7") << -1 << 0 << QVector<int>();
    QTest::newRow("minutes 60") << QByteArray("M3.5.0/2:60") << -1 << 0 << QVector<int>();
}

void TstZwZeit::parseRule()
{
    QFETCH(QByteArray, text);
    QFETCH(int, result);
    QFETCH(int, consumed);
    QFETCH(QVector<int>, date);

    ZwTzDate parsed{};
    const char *end = nullptr;
    QCOMPARE(zwzeitParseRule(text.constData(), &parsed, &end), result);
    // After a failure neither the end pointer nor the parsed date is looked at; just the result
    // code is checked.
    if (result == 0) {
        QCOMPARE(int(end - text.constData()), consumed);
        QCOMPARE((QVector<int>{ parsed.month, parsed.week, parsed.weekday, parsed.hour, parsed.minute }), date);
    }
}

// Each change is tested at the last second before it and at the change itself, so a limit that is
// off by one second or compared the wrong way shows up.
void TstZwZeit::ruleTransitions_data()
{
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<qint64>("unixTime");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("daylight");

    // Central Europe: 31.03.2019 02:00 CET and 27.10.2019 03:00 CEST are both 01:00 UTC.
    QTest::newRow("cet before start") << QByteArray(kCet) << utc(2019, 3, 31, 0, 59, 59) << -3600 << 0;
    QTest::newRow("cet at start") << QByteArray(kCet) << utc(2019, 3, 31, 1) << -7200 << 1;
    QTest::newRow("cet before end") << QByteArray(kCet) << utc(2019, 10, 27, 0, 59, 59) << -7200 << 1;
    QTest::newRow("cet at end") << QByteArray(kCet) << utc(2019, 10, 27, 1) << -3600 << 0;
    QTest::newRow("cet without rules") << QByteArray("CET-1") << utc(2019, 7, 1) << -3600 << 0;
    // Sydney: daylight time across the new year, 06.10.2019 02:00 and 07.04.2019 03:00 local.
    const QByteArray sydney("AEST-10AEDT,M10.1.0,M4.1.0/3");
    QTest::newRow("south in january") << sydney << utc(2019, 1, 1) << -39600 << 1;
    // The end rule is given in daylight time: 07.04.2019 03:00 at UTC+11 is 16:00 UTC on the day
    // before. The start, 06.10.2019 02:00, is still standard time at UTC+10 and also falls on
    // 16:00 UTC of the previous day.
    QTest::newRow("south before end") << sydney << utc(2019, 4, 6, 15, 59, 59) << -39600 << 1;
    QTest::newRow("south at end") << sydney << utc(2019, 4, 6, 16) << -36000 << 0;
    QTest::newRow("south before start") << sydney << utc(2019, 10, 5, 15, 59, 59) << -36000 << 0;
    QTest::newRow("south at start") << sydney << utc(2019, 10, 5, 16) << -39600 << 1;
    // New York, with the half hour in the start rule.
    const QByteArray newYork("EST5EDT,M3.2.0/2:30,M11.1.0");
    // 10.03.2019 02:30 at five hours west is 07:30 UTC.
    QTest::newRow("west before start") << newYork << utc(2019, 3, 10, 7, 29, 59) << 18000 << 0;
    QTest::newRow("west at start") << newYork << utc(2019, 3, 10, 7, 30) << 14400 << 1;
}

void TstZwZeit::ruleTransitions()
{
    QFETCH(QByteArray, tz);
    QFETCH(qint64, unixTime);
    QFETCH(int, offset);
    QFETCH(int, daylight);

    ZwTzRule rule;
    QCOMPARE(zwzeitParseTz(tz.constData(), &rule), 0);
    // Starting at -1, which is neither expected value, shows whether the call sets the flag at
    // all.
    int isDaylight = -1;
    QCOMPARE(zwzeitRuleOffset(&rule, unixTime, &isDaylight), offset);
    QCOMPARE(isDaylight, daylight);

    // The same instant now goes through the environment and the library's global state, and must
    // agree with the rule evaluated directly above.
    useZone(tz.constData());
    ZwLocalTime local;
    QCOMPARE(zwzeitLocalTime(unixTime, &local), 0);
    QCOMPARE(local.offset, offset);
    QCOMPARE(local.daylight, daylight);
    // Subtracting the offset and reading the result as UTC gives the local clock fields without
    // asking Qt for a zone.
    const QDateTime expected = QDateTime::fromSecsSinceEpoch(unixTime - offset, Qt::UTC);
    QCOMPARE(QDateTime(QDate(local.year, local.month, local.day), QTime(local.hour, local.minute, local.second), Qt::UTC),
             expected);
    QCOMPARE(local.weekday, expected.date().dayOfWeek());
    QCOMPARE(local.dayOfYear, expected.date().dayOfYear());
}

void TstZwZeit::ruleAgreesWithSystemZone_data()
{
    QTest::addColumn<QByteArray>("tz");
    QTest::newRow("central europe") << QByteArray(kCet);
    QTest::newRow("sydney") << QByteArray("AEST-10AEDT,M10.1.0,M4.1.0/3");
    QTest::newRow("new york") << QByteArray("EST5EDT,M3.2.0,M11.1.0");
    QTest::newRow("new zealand") << QByteArray("NZST-12NZDT,M9.5.0,M4.1.0/3");
    QTest::newRow("half-hour zone") << QByteArray("<+0530>-5:30");
}

void TstZwZeit::ruleAgreesWithSystemZone()
{
    // The C library reads the same POSIX value: both must agree on every quarter hour of
    // three years, transitions included.
    QFETCH(QByteArray, tz);
    ZwTzRule rule;
    QCOMPARE(zwzeitParseTz(tz.constData(), &rule), 0);
    qputenv("TZ", tz);
    // localtime_r() is not required to look at TZ itself, so tzset() must follow the change.
    // zwzeitInit() is not needed, as the rule is passed in directly.
    tzset();
    // Three years with one leap year are 1096 days, so this makes 105216 steps. The changes in
    // these zones fall on whole hours, so each one is hit exactly.
    for (qint64 t = utc(2019, 1, 1); t < utc(2022, 1, 1); t += 900) {
        const time_t systemTime = time_t(t);
        struct tm tm;
        QVERIFY(localtime_r(&systemTime, &tm));
        int daylight = 0;
        const int offset = zwzeitRuleOffset(&rule, t, &daylight);
        // tm_gmtoff counts seconds east of UTC, the opposite sign of the library's offset.
        if (offset != -tm.tm_gmtoff || daylight != (tm.tm_isdst > 0))
            QFAIL(qPrintable(QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(Qt::ISODate)));
    }
}

void TstZwZeit::givenTimeIsConvertedWithRule()
{
    // A winter and a summer time of the same zone: each gets its own offset, not that of now.
    useZone(kCet);
    int seconds = -1;
    // The result is in whole minutes, and the odd 42 seconds come back separately. The next call
    // shows that null is accepted when they are not wanted.
    QCOMPARE(zwzeitToMinutes(utc(2019, 1, 15, 11, 30, 42), &seconds),
             zwzeitDateToMinutes(2019, 1, 15) + 12 * 60 + 30);
    QCOMPARE(seconds, 42);
    QCOMPARE(zwzeitToMinutes(utc(2019, 7, 15, 11, 30), nullptr), zwzeitDateToMinutes(2019, 7, 15) + 13 * 60 + 30);

    char text[ZWZEIT_TEXT_SIZE];
    // 22:30 UTC in summer is already 00:30 of the next local day, so date and time must both come
    // from the shifted value. The New Year case carries this into the year.
    zwzeitFormatTime(2, text, utc(2019, 7, 15, 22, 30, 5));
    QCOMPARE(QByteArray(text, 19), QByteArray("16.07.2019 00:30:05"));
    zwzeitFormatTime(2, text, utc(2019, 12, 31, 23, 0, 0));
    QCOMPARE(QByteArray(text, 19), QByteArray("01.01.2020 00:00:00"));
}

void TstZwZeit::unusableRuleFallsBackToSystemZone()
{
    // This means the same as kCet but spells out the daylight offset, which zwzeitParseTz()
    // rejects. The local times must still be right, now from the system's own zone handling.
    const char *tz = "CET-1CEST-2,M3.5.0,M10.5.0/3";
    ZwTzRule rule;
    QCOMPARE(zwzeitParseTz(tz, &rule), -1);
    useZone(tz);
    ZwLocalTime local;
    zwzeitLocalTime(utc(2019, 7, 15, 11, 30), &local);
    QCOMPARE(local.offset, -7200);
    QCOMPARE(local.daylight, 1);
    QCOMPARE(local.hour, 13);
    QCOMPARE(zwzeitToMinutes(utc(2019, 1, 15, 11, 30), nullptr), zwzeitDateToMinutes(2019, 1, 15) + 12 * 60 + 30);
}

// The text holds the weekday, three digits for the day of the year, 'S' in daylight time or else a
// blank, and the week. 15.03.2019 is a Friday and day 31 + 28 + 15 = 74, in week 11.
void TstZwZeit::calendarText_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QByteArray>("calendar");

    QTest::newRow("winter day") << QDate(2019, 3, 15) << QByteArray("5074 11");
    QTest::newRow("summer day") << QDate(2019, 7, 1) << QByteArray("1182S27");
    QTest::newRow("tuesday january 1 is week 1") << QDate(2019, 1, 1) << QByteArray("2001 01");
    // Weeks follow ISO 8601: days before the Monday of week 1 count to the last week of the
    // previous year, and the last days of December may already be in week 1.
    QTest::newRow("friday january 1 is week 53") << QDate(2021, 1, 1) << QByteArray("5001 53");
    QTest::newRow("saturday january 1 is week 52") << QDate(2022, 1, 1) << QByteArray("6001 52");
    QTest::newRow("december 30 in week 1") << QDate(2019, 12, 30) << QByteArray("1364 01");
    QTest::newRow("december 31 in week 53") << QDate(2020, 12, 31) << QByteArray("4366 53");
    QTest::newRow("sunday january 1 after a leap year") << QDate(2017, 1, 1) << QByteArray("7001 52");
}

void TstZwZeit::calendarText()
{
    QFETCH(QDate, date);
    QFETCH(QByteArray, calendar);

    useZone(kCet);
    ZwZone zone;
    // 10:00 UTC is 11:00 or 12:00 local time in this zone, so the local date equals the one in the
    // row.
    zwzeitBreakDown(QDateTime(date, QTime(10, 0), Qt::UTC).toSecsSinceEpoch(), &zone, nullptr);
    QCOMPARE(QByteArray(zone.calendar), calendar);
    // Position 5 skips the weekday, the three digits and the daylight mark, leaving the week for
    // comparison with Qt's ISO week.
    QCOMPARE(QByteArray(zone.calendar).mid(5).toInt(), date.weekNumber());
    QCOMPARE(zone.yearStart, zwzeitDateToMinutes(date.year(), 1, 1));
    QCOMPARE(zone.firstWeekday, QDate(date.year(), 1, 1).dayOfWeek());
    QCOMPARE(zone.nextFirstWeekday, QDate(date.year() + 1, 1, 1).dayOfWeek());
    QCOMPARE(zone.dayOfYear, date.dayOfYear());
}

// Before 04:00 local time the refresh is due at the next full hour, which is later even when the
// time is exactly on an hour. From 04:00 on it is due at the next midnight.
void TstZwZeit::nextRefresh_data()
{
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("refreshHour"); // local hour of the refresh; 24 is the next midnight

    QTest::newRow("01:30 refreshes at 02:00") << 1 << 30 << 2;
    QTest::newRow("00:00 refreshes at 01:00") << 0 << 0 << 1;
    QTest::newRow("03:59 refreshes at 04:00") << 3 << 59 << 4;
    QTest::newRow("04:00 refreshes at midnight") << 4 << 0 << 24;
    QTest::newRow("10:00 refreshes at midnight") << 10 << 0 << 24;
}

void TstZwZeit::nextRefresh()
{
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, refreshHour);

    useZone(kCet);
    const qint64 midnight = utc(2019, 3, 14, 23); // 15.03.2019 00:00 CET
    ZwZone zone;
    zwzeitBreakDown(midnight + hour * 3600 + minute * 60, &zone, nullptr);
    // Adding plain hours to midnight works because no clock change falls on this day. On a change
    // day the local hour would be off by one.
    QCOMPARE(zone.nextRefresh, midnight + refreshHour * 3600);
}

void TstZwZeit::fixedClockFixesToday()
{
    useZone(kCet);
    // The second argument is in nanoseconds: layout 24 shows all nine digits, while zwzeitMicro()
    // gives 250000000 / 1000 = 250000.
    zwzeitFixClock(utc(2019, 3, 15, 13, 5, 7), 250000000);
    int year = 0, month = 0, day = 0;
    zwzeitToday(&year, &month, &day);
    QCOMPARE(QDate(year, month, day), QDate(2019, 3, 15));
    int seconds = -1;
    QCOMPARE(zwzeitNowMinutes(&seconds), qint64(1062019565));
    QCOMPARE(seconds, 7);
    char text[ZWZEIT_TEXT_SIZE];
    QCOMPARE(zwzeitNowFormatted(24, text), qint64(1062019565));
    QCOMPARE(QByteArray(text, 18), QByteArray("14:05:07,250000000"));
    QCOMPARE(zwzeitNowFormatted(24, nullptr), qint64(-1));
    int32_t micro[2];
    QCOMPARE(zwzeitMicro(micro), 0);
    QCOMPARE(micro[0], int32_t(utc(2019, 3, 15, 13, 5, 7)));
    QCOMPARE(micro[1], 250000);
    QCOMPARE(zwzeitMicro(nullptr), -1);

    // Moving the clock moves today at once.
    zwzeitFixClock(utc(2021, 7, 20, 22, 30), 0);
    zwzeitToday(&year, &month, &day);
    // 22:30 UTC on July 20 is 00:30 on July 21 in summer time, so today has to follow the local
    // date and not the UTC date.
    QCOMPARE(QDate(year, month, day), QDate(2021, 7, 21));
    QCOMPARE(zwzeitNowFormatted(2, text), zwzeitDateToMinutes(2021, 7, 21) + 30);
    QCOMPARE(QByteArray(text, 19), QByteArray("21.07.2021 00:30:00"));

    // Back on the system clock, today is today.
    zwzeitUseSystemClock();
    zwzeitToday(&year, &month, &day);
    const QDate now = QDate::currentDate();
    // One day of difference is allowed because midnight may pass between the two readings.
    QVERIFY(QDate(year, month, day).daysTo(now) <= 1 && now.daysTo(QDate(year, month, day)) <= 1);
}

void TstZwZeit::convertingOtherTimesKeepsToday()
{
    // A file time from another year must not become the date that partial dates are
    // completed from.
    useZone(kCet);
    zwzeitFixClock(utc(2019, 3, 15, 12), 0);
    int year = 0, month = 0, day = 0;
    zwzeitToday(&year, &month, &day);
    // Both conversions run between two readings of today. If either stored its date in the shared
    // state, the second reading would give 2015 or 2016.
    zwzeitToMinutes(utc(2015, 6, 1), nullptr);
    char text[ZWZEIT_TEXT_SIZE];
    zwzeitFormatTime(18, text, utc(2016, 8, 2));
    QCOMPARE(QByteArray(text, 10), QByteArray("02.08.2016"));
    zwzeitToday(&year, &month, &day);
    QCOMPARE(QDate(year, month, day), QDate(2019, 3, 15));
}

void TstZwZeit::hammerFromFourThreads()
{
    // One thread moves the clock between a winter and a summer time while three read the
    // time state: every text must belong wholly to one of the two, never a winter clock with
    // a summer offset.
    useZone(kCet);
    const qint64 winter = utc(2019, 3, 15, 12);
    const qint64 summer = utc(2021, 7, 20, 12);
    const QByteArray winterText("15.03.2019 13:00:00");
    const QByteArray summerText("20.07.2021 14:00:00");
    // The clock is fixed before any thread starts; otherwise a reader running ahead of the writer
    // would see the system time and count a fault.
    zwzeitFixClock(winter, 0);

    std::atomic<int> faults{ 0 };
    std::atomic<bool> done{ false };
    std::vector<std::unique_ptr<QThread>> threads;
    threads.emplace_back(QThread::create([&] {
        for (int i = 0; i < 4000; ++i) {
            zwzeitFixClock(i % 2 ? summer : winter, 0);
            // zwzeitInit() runs eight times amid the readers, so setting up the zone again must
            // not show them a half-filled state either.
            if (i % 500 == 0)
                zwzeitInit();
        }
        done = true;
    }));
    for (int reader = 0; reader < 3; ++reader) {
        threads.emplace_back(QThread::create([&] {
            char text[ZWZEIT_TEXT_SIZE];
            // Each reader makes at least 4000 rounds and goes on until the writer has finished, so
            // the writer has readers beside it up to its last change.
            for (int i = 0; i < 4000 || !done; ++i) {
                const qint64 minutes = zwzeitNowFormatted(2, text);
                const QByteArray stamp(text, 19);
                // The text and the returned count come from one call and must describe the same
                // instant: 13:00 local time for the winter text, 14:00 for the summer one.
                if (stamp == winterText)
                    faults += minutes != zwzeitDateToMinutes(2019, 3, 15) + 13 * 60;
                else if (stamp == summerText)
                    faults += minutes != zwzeitDateToMinutes(2021, 7, 20) + 14 * 60;
                else
                    ++faults;
                int year = 0, month = 0, day = 0;
                zwzeitToday(&year, &month, &day);
                const QDate today(year, month, day);
                // The clock may move between the calls of one round, so today need not match the
                // text just read. It must still be one of the two dates in full.
                faults += today != QDate(2019, 3, 15) && today != QDate(2021, 7, 20);
                // Conversions of a given time must not depend on where the clock stands, so this
                // result and the calendar text below have one right value each.
                faults += zwzeitToMinutes(summer, nullptr) != zwzeitDateToMinutes(2021, 7, 20) + 14 * 60;
                ZwZone zone;
                zwzeitBreakDown(winter, &zone, nullptr);
                faults += QByteArray(zone.calendar) != QByteArray("5074 11");
                const qint64 now = zwzeitNowMinutes(nullptr);
                faults += now != zwzeitDateToMinutes(2019, 3, 15) + 13 * 60
                          && now != zwzeitDateToMinutes(2021, 7, 20) + 14 * 60;
            }
        }));
    }
    for (auto &thread : threads)
        thread->start();
    for (auto &thread : threads)
        QVERIFY2(KrsTest::endsInTime(thread.get()), "a thread's conversions never ended");
    // The counter is compared here, after the threads have ended. They add to an atomic number
    // because a failing QCOMPARE merely returns from the function it stands in.
    QCOMPARE(faults.load(), 0);
}

KRS_TEST_CORE_MAIN(TstZwZeit)
#include "tst_zwzeit.moc"
