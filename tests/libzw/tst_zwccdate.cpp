// The date and time letters of the field converter, with today fixed at 15.03.2019 14:05 UTC.
#include "krstest.h"
#include "zwcctestrows.h"
#include "zwzeit.h"

#include <limits>

using namespace ZwccTest;

namespace {

// Checks how dates and times pass between text, plain numbers, minute counts and database
// structures, with the clock pinned so that incomplete dates have one result. The constants are
// minutes on a running day count, day number times 1440 plus the minute of the day; for this one
// 737513 * 1440. Each _data slot describes source bytes, both descriptors and the expected bytes
// or code, and verifyRow carries out the conversion. Letters that replace just the date or just
// the time also need the destination's earlier content, which their rows pass as the last
// argument.
const qint64 march15 = 1062018720;       // 15.03.2019 00:00
// 14 hours and 5 minutes are 845 minutes after midnight.
const qint64 march15At1405 = 1062019565; // 15.03.2019 14:05
// Mostly the earlier content of a destination: its date and its 600 minutes differ from the
// source's, so the expected value shows which half was kept.
const qint64 year2000At10 = 1051920600;  // 01.01.2000 10:00
const qint64 may1 = 1062086400;          // 01.05.2019 00:00
// Larger than 32 bits can hold, so the rows that use it need 8-byte fields.
const qint64 year10000 = 5259513600;     // 01.01.10000 00:00, past every date text
const qint64 fixedNow = 1552658700;      // 15.03.2019 14:05:00 UTC

// Packs the values as 2-byte little-endian numbers, the form in which the rows give O (year,
// month, day), o (hour, minute, second) and the first six parts of a.
QByteArray shorts(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes += le(v, 2);
    return bytes;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values)
        result += char(v);
    return result;
}

} // namespace

// The _data slots are grouped by the kind of source. secondsTakeTheDestinationDecimals stands
// apart because it checks the descriptor after the call, which needs a direct zwccConvert.
class TstZwccDate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void dateTextSources_data();
    void dateTextSources() { verifyRow(); }
    void timeTextSources_data();
    void timeTextSources() { verifyRow(); }
    void binaryTimeSources_data();
    void binaryTimeSources() { verifyRow(); }
    void minuteCountSources_data();
    void minuteCountSources() { verifyRow(); }
    void structureSources_data();
    void structureSources() { verifyRow(); }
    void digitTextsIntoDates_data();
    void digitTextsIntoDates() { verifyRow(); }
    void numbersIntoDates_data();
    void numbersIntoDates() { verifyRow(); }
    void secondsTakeTheDestinationDecimals();
};

// Missing days, months and years are taken from today, so the expected dates depend on this pinned
// clock.
void TstZwccDate::initTestCase()
{
    qputenv("TZ", "UTC0");
    zwzeitInit();
    zwzeitFixClock(fixedNow, 0);
}

// Ends the pinned time after the last row has run.
void TstZwccDate::cleanupTestCase()
{
    zwzeitUseSystemClock();
}

// Missing parts come from today. The number of digits and dots decides how the text is split:
// "0705" is day and month, and in "7.519" the part after the dot is month 5 and year 19.
void TstZwccDate::dateTextSources_data()
{
    addColumns();
    addRow("blank is the empty date", "          ", "D", "D10", "00.00.0000");
    addRow("0 is today", "0", "D", "D10", "15.03.2019");
    addRow("day of this month", "7", "D", "D10", "07.03.2019");
    addRow("ddmm", "0705", "D", "D10", "07.05.2019");
    addRow("ddmmyy", "070519", "D", "D10", "07.05.2019");
    addRow("ddmmyyyy", "07052019", "D", "D10", "07.05.2019");
    addRow("d.m", "7.5", "D", "D10", "07.05.2019");
    addRow("d.myy", "7.519", "D", "D10", "07.05.2019");
    addRow("d.myyyy", "7.52019", "D", "D10", "07.05.2019");
    // A day with just a dot behind it means today, so the 7 is not used; without the dot, "7" is
    // the seventh of this month.
    addRow("d. is today", "7.", "D", "D10", "15.03.2019");
    addRow("d.m.yy", "7.5.19", "D", "D10", "07.05.2019");
    addRow("d.m.yyyy", "7.5.1919", "D", "D10", "07.05.1919");
    addRow("0.0.0 is the empty date", "0.0.0", "D", "D10", "00.00.0000");
    // A year alone is enough to make it a date, and day and month come from today. With all three
    // parts 0 it is the empty date instead, as in the row above.
    addRow("missing day and month from today", "0.0.2020", "e", "D10", "15.03.2020");
    // A day past the end of its month is lowered to the last day as long as it is at most 31; day
    // 32 below is an error.
    addRow("31 April is lowered", "31.4.2019", "D", "D10", "30.04.2019");
    addRow("29 February 2019 is lowered", "29.2.2019", "D", "D10", "28.02.2019");
    addRow("29 February 2020 stays", "29.2.2020", "D", "D10", "29.02.2020");
    addRow("29 February 2000 stays: every 400 years", "29.02.2000", "D", "D10", "29.02.2000");
    addRow("29 February 1900 is lowered: not every 100 years", "29.2.1900", "D", "D10", "28.02.1900");
    // Two-digit years in this text form get 2000 added, so 99 is 2099. The digit text "990315" is
    // read as 1999 instead.
    addRow("d.m.yy is this century", "1.1.99", "D", "D10", "01.01.2099");
    addError("month 13", "1.13.2019", "D", "D10", ZWCC_MONTH);
    addError("day 32", "32.1.2019", "D", "D10", ZWCC_DAY);
    addError("year 999", "1.1.999", "D", "D10", ZWCC_YEAR);
    addError("year 99999", "1.1.99999", "D", "D10", ZWCC_YEAR);
    addError("third separator", "1.2.3.4", "D", "D10", ZWCC_DATE_SEPARATORS);
    addError("dashes", "1-2-2019", "D", "D10", ZWCC_DATE_CHARACTER);
    addError("30 digits", "123456789012345678901234567890", "D", "D10", ZWCC_MONTH);

    addRow("into u", "15.3.2019", "D", "u4", le(march15, 4));
    // V replaces the date and leaves the time: the destination held 10:00, so 600 minutes are
    // added to the new midnight.
    addRow("into V keeps the time of day", "15.3.2019", "D", "V4", le(march15 + 600, 4), ZWCC_OK,
           le(year2000At10, 4));
    addRow("into D8", "15.3.2019", "D", "D8", "15.03.19");
    addRow("into A", "15.3.2019", "D", "A10", "03/15/2019");
    addRow("into 9", "15.3.2019", "D", "98", "20190315");
    addRow("into O", "15.3.2019", "D", "O6", shorts({ 2019, 3, 15 }));
    // Counts days with 01.01.1900 as 1: 737513-693975 is 43538, stored big-endian.
    addRow("into d", "15.3.2019", "D", "d4", be(43538, 4));
    // Century and year are each stored plus 100, so 2019 is 120 and 119. Hour, minute and second
    // are stored plus 1, so midnight is 1, 1, 1.
    addRow("into J", "15.3.2019", "D", "J7", bytes({ 120, 119, 3, 15, 1, 1, 1 }));
    addError("into Q", "15.3.2019", "D", "Q16", ZWCC_TARGET_TYPE);

    addRow("US date", "03/15/2019", "A", "D10", "15.03.2019");
    addRow("US date after blanks, rest ignored", "  3/15/2019x", "A", "D10", "15.03.2019");
    addRow("US date without digits", "  //  ", "A", "D10", "00.00.0000");
    addError("US date with dashes", "03-15-2019", "A", "D10", ZWCC_DATE_CHARACTER);
    addError("US date cut after the day", "03/15", "A", "D10", ZWCC_DATE_CHARACTER);
    // The year is taken as it stands, so 19 is refused, while a date in D would become 2019.
    addError("US date has no century rule", "03/15/19", "A", "D10", ZWCC_YEAR);
}

// Times are counted in minutes for U and written as hhmm for plain numbers: "930" is 570 in U but
// stays 930 in B.
void TstZwccDate::timeTextSources_data()
{
    addColumns();
    addRow("hmm", "930", "T", "U4", le(570, 4));
    addRow("hours only", "9", "T", "U4", le(540, 4));
    // Behind a comma stand hundredths of an hour, not minutes: 9,50 is nine and a half hours, 570
    // minutes.
    addRow("hundredths of an hour", "9,50", "T", "U4", le(570, 4));
    addRow("text again", "930  ", "T", "T5", " 9:30");
    // s counts seconds, yet gets the 90 unchanged, without a factor of 60. Reading s into T also
    // shows 90 as 1:30, so a round trip keeps the text.
    addRow("into s stores the same number", "1:30", "T", "s2", le(90, 2));
    // u holds date and time, but a time text brings no date, so the day of the destination stays:
    // its midnight plus 495 minutes for 8:15.
    addRow("into u keeps the date", "8:15", "T", "u4", le(year2000At10 - 600 + 495, 4), ZWCC_OK,
           le(year2000At10, 4));
    addRow("t with seconds", "9:30:15", "t", "t8", "09:30:15");
    addRow("t into o", "9:30:15", "t", "o6", shorts({ 9, 30, 15 }));
    addRow("into B as hhmm", "930", "T", "B2", le(930, 2));
    addError("minutes of 75", "9:75", "T", "U4", ZWCC_MINUTE);
    // Seconds out of range share the code for minutes.
    addError("seconds of 60", "9:30:60", "t", "t8", ZWCC_MINUTE);
    addError("T with seconds", "9:30:00", "T", "U4", ZWCC_TIME_SEPARATOR);
    addError("comma in t", "9,5", "t", "U4", ZWCC_TIME_COMMA);
    addError("two commas", "9,5,0", "T", "U4", ZWCC_TIME_COMMA);
    addError("letter", "9h", "T", "U4", ZWCC_TIME_CHARACTER);
    addError("into U of width 1", "930", "T", "U1", ZWCC_TARGET_LENGTH);
}

void TstZwccDate::binaryTimeSources_data()
{
    addColumns();
    addRow("minutes into T", le(570, 2), "U", "T5", " 9:30");
    addRow("seconds into T", le(90, 2), "s", "T5", " 1:30");
    addRow("negative minutes into T", le(-90, 2), "U", "T6", " -1:30");
    addRow("minutes into 9 as hhmm", le(570, 2), "U", "94", "0930");
    // Into a number with decimals, seconds become minutes: 90 seconds are 1,50.
    addRow("seconds into minutes with decimals", le(90, 2), "s", "G6.2", " 1,50 ");
    addRow("into v keeps the date", le(570, 2), "U", "v4", le(year2000At10 - 600 + 570, 4), ZWCC_OK,
           le(year2000At10, 4));
    // Whole days are dropped: 570+1440 minutes still give 9:30.
    addRow("into o", le(570 + 1440, 4), "U", "o6", shorts({ 9, 30, 0 }));
    addRow("into U", le(570, 2), "U", "U8", le(570, 8));
    addError("into v of 8 bytes", le(570, 2), "U", "v8", ZWCC_TARGET_LENGTH);
    addError("of width 3", "\x01\x02\x03", "U", "T5", ZWCC_TARGET_LENGTH);
    // Hours times 100 plus minutes is larger than the plain count, so the largest 64-bit count
    // cannot be written as hhmm.
    addError("hhmm beyond 64 bits", le(std::numeric_limits<qint64>::max(), 8), "U", "B8",
             ZWCC_DECIMALS);
}

// u carries date and time, V its date part and v its time part of the same count. What a part
// lacks is shown as 0, or kept from the destination where that is a minute count.
void TstZwccDate::minuteCountSources_data()
{
    addColumns();
    const QByteArray now = le(march15At1405, 4);
    addRow("u into Q16", now, "u", "Q16", "15.03.2019 14:05");
    addRow("u into Q20, time at the right end", now, "u", "Q20", "15.03.2019     14:05");
    addRow("u into Q10", now, "u", "Q10", "15.03.2019");
    addRow("V into Q16 has no time", now, "V", "Q16", "15.03.2019 00:00");
    addRow("v into Q is the time", now, "v", "Q6", " 14:05");
    addError("Q shorter than a date", now, "u", "Q9", ZWCC_TARGET_LENGTH);
    addRow("into T", now, "u", "T5", "14:05");
    addRow("into D10", now, "u", "D10", "15.03.2019");
    addRow("into D8", now, "u", "D8", "15.03.19");
    addRow("into D5", now, "u", "D5", "15.03");
    addRow("into A8", now, "u", "A8", "03/15/19");
    addError("into D7", now, "u", "D7", ZWCC_TARGET_LENGTH);
    // 100 minutes do not reach day 1, so the date is the empty one.
    addRow("count below a day", le(100, 4), "u", "D10", "00.00.0000");
    // The date stands before the decimal point and hhmm in the four decimals: 20190315.1405.
    addRow("u into 9 with decimals", now, "u", "912.4", "201903151405");
    addRow("V into 9", now, "V", "98", "20190315");
    addRow("v into 9", now, "v", "94", "1405");
    addRow("u into B with 4 decimals", now, "u", "B8.4", le(201903151405, 8));
    addRow("V into B", now, "V", "B4", le(20190315, 4));
    addRow("v into B", now, "v", "B2", le(1405, 2));
    addError("into B of width 1", now, "u", "B1", ZWCC_TARGET_LENGTH);
    // G gets the raw minute count, while B and 9 get the digits of the date.
    addRow("into G is the count", now, "u", "G12", " 1062019565 ");
    // The day comes from the destination and the time from the source: 845 minutes on 01.01.2000.
    addRow("u into v keeps the date", now, "u", "v4", le(year2000At10 - 600 + 845, 4), ZWCC_OK,
           le(year2000At10, 4));
    addRow("V into u keeps the time", now, "V", "u4", le(march15 + 600, 4), ZWCC_OK,
           le(year2000At10, 4));
    // A pure time has no date to give, and in the next row a pure date has no time, so both are
    // refused instead of leaving the destination unchanged.
    addError("v into V", now, "v", "V4", ZWCC_MINUTES_TARGET);
    addError("V into v", now, "V", "v4", ZWCC_MINUTES_TARGET);
    addError("8 bytes beyond 9999", QByteArray(8, '\xFF'), "u", "D10", ZWCC_DECIMALS);
    // The limit at year 9999 applies when a date has to be written out. Copying the count or
    // printing it as a number passes, and a date text fails three rows below.
    addRow("past 9999 into u8 is copied", le(year10000 + 845, 8), "u", "u8", le(year10000 + 845, 8));
    addRow("past 9999 into G is the count", le(year10000, 8), "u", "G12", " 5259513600 ");
    addRow("d past 9999 into u8", be(3652440 - 693975, 4), "d", "u8", le(year10000, 8));
    addError("past 9999 into a date", le(year10000, 8), "u", "D10", ZWCC_DECIMALS);

    // Day 694341 is 01.01.1901, and 720 minutes are noon. The rows below store this one moment in
    // several database forms.
    const QByteArray noon1901 = le(694341LL * 1440 + 720, 4);
    // Days since 01.01.1900, then the time in 300ths of a second: 43200 seconds times 300 is
    // 12960000.
    addRow("into j8", noon1901, "u", "j8", le(365, 4) + le(12960000, 4));
    // The short form has 2 bytes for the days and 2 for the minutes.
    addRow("into j4", noon1901, "u", "j4", le(365, 2) + le(720, 2));
    // One more than the 365 of the rows above, because this count gives 01.01.1900 the number 1,
    // not 0.
    addRow("into d4", noon1901, "u", "d4", be(366, 4));
    addRow("into O", now, "u", "O6", shorts({ 2019, 3, 15 }));
    addRow("into a", now, "u", "a16", shorts({ 2019, 3, 15, 14, 5, 0 }) + le(0, 4));
    // With length 6 the short form is used and the last two bytes stay untouched.
    addRow("into j6 as into j4", noon1901, "u", "j6", le(365, 2) + le(720, 2) + "**");
    addError("into j2", noon1901, "u", "j2", ZWCC_TARGET_LENGTH);
    addRow("d into D", be(366, 4), "d", "D10", "01.01.1901");
    addRow("j into Q", le(365, 4) + le(12960000, 4), "j", "Q16", "01.01.1901 12:00");
}

void TstZwccDate::structureSources_data()
{
    addColumns();
    // 15.03.2019 14:05:00: 120 and 119 are 20 and 19 plus 100, and the last three bytes are hour,
    // minute and second plus 1.
    const QByteArray oracle = bytes({ 120, 119, 3, 15, 15, 6, 1 });
    addRow("J into u", oracle, "J", "u4", le(march15At1405, 4));
    addRow("J into T", oracle, "J", "T5", "14:05");
    addRow("J into t", oracle, "J", "t8", "14:05:00");
    addRow("J into 9 with the time", oracle, "J", "912.4", "201903151405");
    addRow("J into D", oracle, "J", "D10", "15.03.2019");
    addRow("zero J is the empty date", QByteArray(7, '\0'), "J", "u4", le(0, 4));
    addError("J of 6 bytes", oracle.left(6), "J", "u4", ZWCC_TARGET_LENGTH);
    addRow("O into u", shorts({ 2019, 3, 15 }), "O", "u4", le(march15, 4));
    addRow("O 31 April is lowered", shorts({ 2019, 4, 31 }), "O", "D10", "30.04.2019");
    addError("O year 999", shorts({ 999, 1, 1 }), "O", "u4", ZWCC_STRUCTURE_YEAR);
    addError("O month 13", shorts({ 2019, 13, 1 }), "O", "u4", ZWCC_MONTH);
    // Into a time field just the time is used. O has none, so the result is 0:00 and month 13 goes
    // unnoticed.
    addRow("O with a bad date into T is not checked", shorts({ 2019, 13, 1 }), "O", "T5", " 0:00");
    addRow("o into t", shorts({ 9, 30, 15 }), "o", "t8", "09:30:15");
    addRow("o into U", shorts({ 9, 30, 15 }), "o", "U2", le(570, 2));
    // The last four bytes, here 7, are less than a second and do not change the minute count.
    addRow("a into u", shorts({ 2019, 3, 15, 14, 5, 0 }) + le(7, 4), "a", "u4",
           le(march15At1405, 4));
}

// Here the length of the digit text decides its meaning: 6 or 8 digits are a date, 10 or 12 a date
// with time into u, 4 digits a time.
void TstZwccDate::digitTextsIntoDates_data()
{
    addColumns();
    addRow("yymmdd this century", "190315", "9", "D10", "15.03.2019");
    // 99 goes to 1999 and 19 to 2019, so this path has a century rule of its own, unlike "1.1.99"
    // as D.
    addRow("yymmdd last century", "990315", "9", "D10", "15.03.1999");
    addRow("yyyymmdd into D8", "20190315", "9", "D8", "15.03.19");
    addRow("into e uses slashes", "20190315", "9", "e10", "15/03/2019");
    addRow("into D5", "20190315", "9", "D5", "15.03");
    addError("other lengths go through the number", "20190315", "9", "D7", ZWCC_TARGET_LENGTH);
    addRow("hhmm into T", "0930", "9", "T5", "09:30");
    addRow("hhmmss into t", "093015", "9", "t8", "09:30:15");
    addRow("hhmm into t", "0930", "9", "t8", "09:30:00");
    addRow("into V keeps the time", "20190315", "9", "V4", le(march15 + 600, 4), ZWCC_OK,
           le(year2000At10, 4));
    addError("7 digits into V", "2019031", "9", "V4", ZWCC_MINUTES_LENGTH);
    addError("into V of width 2", "20190315", "9", "V2", ZWCC_MINUTES_LENGTH);
    addError("month 13 into V", "20191315", "9", "V4", ZWCC_MONTH);
    // The surplus day runs on into the next month, whereas the D text and the O structure lower 31
    // April to the 30th. The month is still checked, as the row above shows.
    addRow("31 April into V counts as 1 May", "20190431", "9", "V4", le(may1 + 600, 4), ZWCC_OK,
           le(year2000At10, 4));
    addRow("31 April into u counts as 1 May", "201904311405", "9", "u4", le(may1 + 845, 4));
    addRow("yyyymmddhhmm into u", "201903151405", "9", "u4", le(march15At1405, 4));
    addRow("yymmddhhmm into u", "1903151405", "9", "u4", le(march15At1405, 4));
    // Six digits hold no time, so the 600 minutes of the destination are kept; with 10 or 12
    // digits the time comes from the source.
    addRow("yymmdd into u keeps the time", "190315", "9", "u4", le(march15 + 600, 4), ZWCC_OK,
           le(year2000At10, 4));
    addError("7 digits into u", "2019031", "9", "u4", ZWCC_MINUTES_SOURCE_LENGTH);
    addRow("hhmm into v keeps the date", "1405", "9", "v4", le(year2000At10 - 600 + 845, 4),
           ZWCC_OK, le(year2000At10, 4));
    addError("5 digits into v", "14051", "9", "v4", ZWCC_MINUTES_SOURCE_LENGTH);
}

void TstZwccDate::numbersIntoDates_data()
{
    addColumns();
    const QByteArray date = le(20190315, 4);
    addRow("into D10", date, "B", "D10", "15.03.2019");
    addRow("into D8", date, "B", "D8", "15.03.19");
    addRow("into A10", date, "B", "A10", "03/15/2019");
    addError("into D9", date, "B", "D9", ZWCC_TARGET_LENGTH);
    addRow("0 into D10", le(0, 4), "B", "D10", "00.00.0000");
    addRow("0 into D6", le(0, 4), "B", "D6", "00.00.");
    // The empty date is written with a full year at length 10. At length 12 it is the 8-character
    // form, filled up with blanks.
    addRow("0 into D12", le(0, 4), "B", "D12", "00.00.00    ");
    addRow("0 into A10", le(0, 4), "B", "A10", "00/00/0000");
    // A plain number is read as hhmm, so 930 is 9:30. The leading zero becomes a blank, unlike
    // "0930" as digit text, which gives "09:30".
    addRow("hhmm into T", le(930, 4), "B", "T5", " 9:30");
    addRow("missing digits next to the colon", le(5, 4), "B", "T5", " 0:05");
    addError("into T of 33", le(930, 4), "B", "T33", ZWCC_TARGET_LENGTH);
    addRow("hhmmss into t", le(93015, 4), "B", "t8", "09:30:15");
    // The decimals are read as minutes here: 9,30 is 9 hours and 30 minutes, 570. In a T text the
    // comma means hundredths of an hour.
    addRow("hh,mm into U", "9,30", "G.2", "U2.2", le(570, 2));
    // 1.50 minutes are 90 seconds, the reverse of the row from s into G.
    addRow("hundredths of minutes into s", le(150, 4), "B.2", "s2", le(90, 2));
    addRow("into V keeps the time", date, "B", "V4", le(march15 + 600, 4), ZWCC_OK,
           le(year2000At10, 4));
    addRow("yyyymmddhhmm into u", le(201903151405, 8), "B", "u4", le(march15At1405, 4));
    // Into v the number is already a count of minutes, not hhmm: 600 is 10:00, where hhmm would
    // make it 6:00.
    addRow("minutes into v keep the date", le(600, 4), "B", "v4", le(march15 + 600, 4), ZWCC_OK,
           le(march15 + 5, 4));
    addError("month 13 into V", le(20191315, 4), "B", "V4", ZWCC_MONTH);
    addError("into u of width 2", date, "B", "u2", ZWCC_TARGET_LENGTH);
    addRow("into O", date, "B", "O6", shorts({ 2019, 3, 15 }));
    addRow("two-digit year into O", le(190315, 4), "B", "O6", shorts({ 2019, 3, 15 }));
    addRow("into d", date, "B", "d4", be(43538, 4));
    addError("month 13 into d", le(20191315, 4), "B", "d4", ZWCC_MONTH);
    addRow("with decimals into a", "201903151405", "9.4", "a16",
           shorts({ 2019, 3, 15, 14, 5, 0 }) + le(0, 4));
    addRow("hhmmss into o", le(93015, 4), "B", "o6", shorts({ 9, 30, 15 }));
    // Three digits are hours and minutes with seconds 0; the five digits 93015 above include the
    // seconds.
    addRow("hhmm into o", le(930, 4), "B", "o6", shorts({ 9, 30, 0 }));
    // The empty date is seven zero bytes, without the offsets a real date has, and J with seven
    // zero bytes reads back as 0.
    addRow("0 into J", le(0, 4), "B", "J7", QByteArray(7, '\0'));
    addRow("into J", date, "B", "J7", bytes({ 120, 119, 3, 15, 1, 1, 1 }));
}

// To turn seconds into minutes with decimals, the conversion sets the source descriptor to the
// destination's 2 decimals: 90 seconds are 1,50. The caller sees that change, so s2 is a copy of
// the predefined entry.
void TstZwccDate::secondsTakeTheDestinationDecimals()
{
    QByteArray seconds = le(90, 2);
    QByteArray out(6, '*');
    ZwccField s2 = zwccPredefined[ZWCC_FD_s2];
    ZwccField g{ 1, 6, 'G', 2, { 0, 0 } };
    QCOMPARE(zwccConvert(&s2, &g, seconds.constData(), out.data()), int(ZWCC_OK));
    QCOMPARE(int(s2.decimals), 2);
    QCOMPARE(out, QByteArray(" 1,50 "));
}

KRS_TEST_CORE_MAIN(TstZwccDate)
#include "tst_zwccdate.moc"
