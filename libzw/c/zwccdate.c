/* Date and time letters of the field converter: date and time texts, binary times, minute
 * counts of the library calendar and the date structures of database interfaces. */
#include "zwccprivate.h"

#include "zwltoax.h"
#include "zwzeit.h"

#include <limits.h>
#include <string.h>

/* Translates between date and time representations by decoding the source field into a calendar
   date, a time of day, a minute count or a plain number, and then letting the destination letter
   choose the writer. zwccConvertDate enters by source letter, zwccDigitsToDate takes digit texts,
   and zwccWriteDateNumber takes values that are already numbers. The last two answer
   ZWCC_NOT_HANDLED for pairs they leave to their caller. The context carries source, destination
   and lengths through all steps, and results travel back as return codes. Minute destinations that
   receive just a date or just a time are read before they are written, so they must already hold a
   meaningful count. */
static const char zwccdateIdent[] __attribute__((used)) = "@(#) V1.0 2019-03-15 zwccdate.c";

/* Day numbers of the structure letters count from these. */
enum { DAY_OFFSET_D = 693975, DAY_OFFSET_J = 693976 };
/* The last minute of 31.12.9999: later counts have no date text. */
#define LAST_MINUTE (3652440LL * 1440 - 1)
/* Typed numbers stop growing here: every date or time part beyond it is wrong anyway. */
#define NUMBER_CAP 1000000000000LL

/* A calendar date; all zero is the empty date. */
typedef struct Date {
    /* Zero in all three parts is a legal value that travels through the conversions as "no date".
       A month of -1 comes from dateFromNumber and marks a number that cannot be a date. */
    int year;
    int month;
    int day;
} Date;

/* The hour is not limited to 23: a typed duration such as 100:30 is kept as hour 100. The 64-bit
   parts leave room for the later products with 60 and 10000. */
typedef struct TimeOfDay {
    int64_t hour;
    int64_t minute;
    int64_t second;
} TimeOfDay;

static int isEmpty(Date d)
{
    return d.year == 0 && d.month == 0 && d.day == 0;
}

/* Century years are leap years just when 400 divides them: 1900 has 28 days in February, 2000 has
   29. */
static int isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

/* The month must already be within 1 to 12, because it indexes the table. checkDate tests the
   range before it calls this. */
static int daysInMonth(int year, int month)
{
    static const int days[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

/* Checks a date and lowers a day beyond the month's end to its last day. */
static int checkDate(Date *d, int yearCode)
{
    /* Month 0 passes as part of the empty date; with a day or year beside it, as in 20240000, it
       is a wrong month. */
    if (d->month == 0)
        return d->day == 0 && d->year == 0 ? ZWCC_OK : ZWCC_MONTH;
    if (d->month < 1 || d->month > 12)
        return ZWCC_MONTH;
    if (d->day < 1 || d->day > 31)
        return ZWCC_DAY;
    /* The caller supplies the code, so that a bad year in typed or numeric input is reported
       differently from one in a structure. The empty date has already returned above and does not
       meet this limit. */
    if (d->year < 1000 || d->year > 9999)
        return yearCode;
    const int last = daysInMonth(d->year, d->month);
    /* 31.04.2024 becomes 30.04.2024 and 30.02.2023 becomes 28.02.2023. The caller's date is
       changed in place, so it must go on with the corrected value. */
    if (d->day > last)
        d->day = last;
    return ZWCC_OK;
}

/* The empty date is count 0 by convention and does not reach the calendar routine, which would be
   handed month 0 and day 0. */
static int64_t dateMinutes(Date d)
{
    return isEmpty(d) ? 0 : zwzeitDateToMinutes(d.year, d.month, d.day);
}

static int64_t dateNumber(Date d)
{
    /* The widening comes first so that the product is formed in 64 bits; 15.03.2024 gives
       20240315. */
    return (int64_t)d.year * 10000 + d.month * 100 + d.day;
}

/* yyyymmdd as a date; parts beyond int are cut to 0 so that the check refuses them */
static Date dateFromNumber(int64_t v)
{
    Date d = { 0, 0, 0 };
    /* A month of -1 cannot arise from the digits of a nonnegative number. checkDate turns it into
       ZWCC_MONTH, and writeStructureNumber tests for it directly where it does not run checkDate. */
    if (v < 0 || v / 10000 > INT_MAX)
        d.month = -1;
    else {
        d.year = (int)(v / 10000);
        d.month = (int)(v / 100 % 100);
        d.day = (int)(v % 100);
    }
    return d;
}

static Date dateOfMinutes(int64_t count)
{
    return dateFromNumber(zwzeitMinutesToYmd(count, 0));
}

static Date today(void)
{
    Date d;
    zwzeitToday(&d.year, &d.month, &d.day);
    return d;
}

/* For a positive b the result lies in 0 to b - 1, where the C remainder would follow the sign of
   a: -30 modulo 1440 gives 1410, which is 23:30 of the day before. */
static int64_t floorMod(int64_t a, int64_t b)
{
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

static void put2(unsigned char *p, int64_t v)
{
    zwccPutDigits(p, 2, zwccMagnitude(v));
}

/* ---- reading --------------------------------------------------------------------------- */

static void addDigit(int64_t *number, unsigned char ch)
{
    /* Further digits are dropped once the cap is reached, so the number stays below ten times the
       cap. An endless row of digits therefore cannot overflow, and it stays large enough for the
       range checks to refuse it as a date. */
    if (*number < NUMBER_CAP)
        *number = *number * 10 + (ch - '0');
}

/* 'D' and 'e': short forms completed from today's date. */
static int readDateText(const ZwccContext *c, Date *date)
{
    /* parts holds the numbers closed by a separator, n the one still being read. After the loop
       partCount tells which short form was typed. */
    int64_t parts[2] = { 0, 0 }, n = 0;
    int partCount = 0, digitSeen = 0;
    for (uint32_t i = 0; i < c->sourceLength; ++i) {
        const unsigned char ch = c->source[i];
        if (ch >= '0' && ch <= '9') {
            addDigit(&n, ch);
            digitSeen = 1;
        } else if (ch == ' ') {
            /* Leading blanks are skipped, but the first blank after a digit ends the text, and
               what follows it is not examined. */
            if (digitSeen)
                break;
        } else if (ch == '.' || ch == '/') {
            if (partCount == 2)
                return ZWCC_DATE_SEPARATORS;
            parts[partCount++] = n;
            n = 0;
        } else {
            return ZWCC_DATE_CHARACTER;
        }
    }
    const Date now = today();
    int64_t day = 0, month = 0, year = 0;
    /* A blank field, or a bare mask with separators and no digits, is the empty date and not an
       error. */
    if (!digitSeen) {
        *date = (Date){ 0, 0, 0 };
        return ZWCC_OK;
    }
    /* Without separators the size of the number selects the form: 15 is a day of this month, 1503
       is 15 March of this year, 150324 is 15.03.2024, and 15032024 is complete. Leading zeros do
       not matter, so 0503 is read as 503 and gives day 5, month 3. Zero stands for today. */
    if (partCount == 0) {
        if (n == 0) {
            day = now.day; month = now.month; year = now.year;
        } else if (n <= 31) {
            day = n; month = now.month; year = now.year;
        } else if (n <= 3112) {
            day = n / 100; month = n % 100; year = now.year;
        } else if (n <= 311299) {
            day = n / 10000; month = n / 100 % 100; year = 2000 + n % 100;
        } else {
            day = n / 1000000; month = n / 10000 % 100; year = n % 10000;
        }
    } else if (partCount == 1) {
        /* With one separator the second number holds the month and perhaps the year: 15.3 takes
           the current year, 15.324 splits into month 3 and year 2024, and 15.032024 gives the same
           date with a four-digit year. A missing day is filled from today. */
        day = parts[0] != 0 ? parts[0] : now.day;
        if (n == 0) {
            day = now.day; month = now.month; year = now.year;
        } else if (n <= 12) {
            month = n; year = now.year;
        } else if (n <= 1299) {
            month = n / 100; year = 2000 + n % 100;
        } else {
            month = n / 10000 % 100; year = n % 10000;
        }
    } else {
        day = parts[0]; month = parts[1]; year = n;
        /* The zero text 00.00.0000, which writeDateNumberText produces for the number 0, must read
           back as the empty date. This test therefore comes before the zero parts are completed
           from today. */
        if (day == 0 && month == 0 && year == 0) {
            *date = (Date){ 0, 0, 0 };
            return ZWCC_OK;
        }
        if (day == 0)
            day = now.day;
        if (month == 0)
            month = now.month;
        /* 24 becomes 2024. A year from 100 to 999 is left alone and then refused by checkDate. */
        if (year <= 99)
            year += 2000;
    }
    /* The upper bounds are tested while the parts are still 64 bits wide; narrowing a very long
       typed number to int first could turn it into a plausible date. checkDate then handles the
       lower bounds and the month's length. */
    if (month > 12)
        return ZWCC_MONTH;
    if (day > 31)
        return ZWCC_DAY;
    if (year > 9999)
        return ZWCC_YEAR;
    *date = (Date){ (int)year, (int)month, (int)day };
    return checkDate(date, ZWCC_YEAR);
}

/* 'A': mm/dd/yyyy without completion. */
static int readUsDate(const ZwccContext *c, Date *date)
{
    const unsigned char *p = c->source;
    const uint32_t n = c->sourceLength;
    uint32_t i = 0;
    /* Everything before the first digit is skipped, whatever it is, so a text without digits
       counts as the empty date. */
    while (i < n && !(p[i] >= '0' && p[i] <= '9'))
        ++i;
    if (i == n) {
        *date = (Date){ 0, 0, 0 };
        return ZWCC_OK;
    }
    int64_t values[3] = { 0, 0, 0 };
    for (int part = 0; part < 3; ++part) {
        /* The first two numbers must be followed directly by a slash, while text after the year is
           ignored. A part without digits stays 0, so 3//2024 fails in checkDate with ZWCC_DAY. No
           century is added either: 3/15/24 means year 24 and is refused. */
        while (i < n && p[i] >= '0' && p[i] <= '9')
            addDigit(&values[part], p[i++]);
        if (part < 2) {
            if (i == n || p[i] != '/')
                return ZWCC_DATE_CHARACTER;
            ++i;
        }
    }
    if (values[0] > 12)
        return ZWCC_MONTH;
    if (values[1] > 31)
        return ZWCC_DAY;
    if (values[2] > 9999)
        return ZWCC_YEAR;
    *date = (Date){ (int)values[2], (int)values[0], (int)values[1] };
    return checkDate(date, ZWCC_YEAR);
}

/* 'T' and 't'. */
static int readTimeText(const ZwccContext *c, TimeOfDay *time)
{
    /* 'T' accepts one separator (h:mm) or a comma for decimal hours; 't' accepts two separators
       (h:mm:ss) and no comma. */
    const int hoursText = c->sourceType == 'T';
    int64_t number = 0, hours = 0, minutes = 0, seconds = 0;
    int digits = 0, separators = 0, comma = 0;
    for (uint32_t i = 0; i < c->sourceLength; ++i) {
        const unsigned char ch = c->source[i];
        if (ch >= '0' && ch <= '9') {
            addDigit(&number, ch);
            ++digits;
        } else if (ch == ' ') {
            if (digits)
                break;
        } else if (ch == ',') {
            if (!hoursText || comma)
                return ZWCC_TIME_COMMA;
            comma = 1;
            hours = number;
            number = 0;
        } else if (ch == '.' || ch == ':') {
            if (comma || separators == (hoursText ? 1 : 2))
                return ZWCC_TIME_SEPARATOR;
            /* Each separator closes the number before it: the first stores the hours, the second
               the minutes. The number after the last separator is assigned below the loop. */
            if (separators == 0)
                hours = number;
            else
                minutes = number;
            ++separators;
            number = 0;
        } else {
            return ZWCC_TIME_CHARACTER;
        }
    }
    if (comma) {
        /* The number after the comma is taken as hundredths of an hour: 1,50 gives (50 * 60 + 5) /
           100 = 30 minutes, and 1,75 gives 45. A value of 100 or more reaches 60 minutes and is
           refused below. */
        minutes = (number * 60 + 5) / 100;
    } else if (separators == 1) {
        minutes = number;
    } else if (separators == 2) {
        seconds = number;
    } else if (digits > 2) {
        hours = number / 100;
        minutes = number % 100;
    } else {
        hours = number;
    }
    /* Hours have no upper limit, since the field may hold a duration. */
    if (minutes >= 60 || seconds >= 60)
        return ZWCC_MINUTE;
    *time = (TimeOfDay){ hours, minutes, seconds };
    return ZWCC_OK;
}

/* The width sits in the low four bits of the length. A single byte is read as unsigned, while
   wider values are signed. */
static int readBinaryTime(const ZwccContext *c, int64_t *value)
{
    const unsigned width = c->sourceLength & 0xF;
    if (!zwccIsWidth(width))
        return ZWCC_TARGET_LENGTH;
    const uint64_t raw = zwccReadUnsigned(c->source, width, 0);
    if (width == 1)
        *value = (int64_t)raw;
    else if (width == 8)
        *value = (int64_t)raw;
    else {
        /* Flipping the sign bit and subtracting it again extends the sign: for two bytes 0xFFF1
           becomes 0x7FF1, and less 0x8000 that is -15. */
        const uint64_t sign = (uint64_t)1 << (width * 8 - 1);
        *value = (int64_t)((raw ^ sign) - sign);
    }
    return ZWCC_OK;
}

/* Brings the five letters of this group to one minute count. 'd' and 'j' store days from their own
   base and are shifted to the library calendar; the others already hold the count. */
static int readMinuteCount(const ZwccContext *c, int64_t *count)
{
    uint64_t raw;
    switch (c->sourceType) {
    case 'd':
        if (!zwccIsWidth(c->sourceLength))
            return ZWCC_TARGET_LENGTH;
        raw = zwccReadUnsigned(c->source, c->sourceLength, 1);
        /* The limit is the largest day number for which adding the base and multiplying by 1440
           still fits into 64 signed bits, so the test must precede the arithmetic. */
        if (raw > (uint64_t)(INT64_MAX / 1440 - DAY_OFFSET_D))
            return ZWCC_DECIMALS;
        *count = ((int64_t)raw + DAY_OFFSET_D) * 1440;
        break;
    case 'j': {
        int64_t days, minutes;
        /* The eight-byte form holds a signed day number and a time in units of which 18000 make a
           minute: 1620000 is 90 minutes, and a started minute is cut off. The four-byte form holds
           unsigned days and the minutes themselves, two bytes each. */
        if (c->sourceLength == 8) {
            days = (int32_t)(uint32_t)zwccReadUnsigned(c->source, 4, 0);
            minutes = (int64_t)(zwccReadUnsigned(c->source + 4, 4, 0) / 18000);
        } else if (c->sourceLength == 4) {
            days = (int64_t)zwccReadUnsigned(c->source, 2, 0);
            minutes = (int64_t)zwccReadUnsigned(c->source + 2, 2, 0);
        } else {
            return ZWCC_TARGET_LENGTH;
        }
        *count = (days + DAY_OFFSET_J) * 1440 + minutes;
        break;
    }
    default: {
        const unsigned width = c->sourceLength & 0xF;
        if (!zwccIsWidth(width))
            return ZWCC_TARGET_LENGTH;
        raw = zwccReadUnsigned(c->source, width, 0);
        /* Counts are unsigned in the record but signed in here, so one with the top bit set at
           full width has no signed equivalent. */
        if (raw > (uint64_t)INT64_MAX)
            return ZWCC_DECIMALS;
        *count = (int64_t)raw;
        break;
    }
    }
    /* A count before the calendar's first day would wrap in the unsigned destinations; one
     * beyond the signed range would turn negative. */
    if (*count < 0)
        return ZWCC_DECIMALS;
    return ZWCC_OK;
}

/* 'J', 'O', 'a', 'o'. */
static int readStructure(const ZwccContext *c, Date *date, TimeOfDay *time)
{
    const unsigned char *p = c->source;
    *date = (Date){ 0, 0, 0 };
    *time = (TimeOfDay){ 0, 0, 0 };
    switch (c->sourceType) {
    case 'J':
        if (c->sourceLength < 7)
            return ZWCC_TARGET_LENGTH;
        /* Century and year of the century are each stored with 100 added, and the time parts with
           1 added: bytes 120 and 124 mean 2024, and an hour byte of 9 means 8. A zero byte is read
           as 0 and not as a negative part, which lets an all-zero field become the empty date at
           midnight. */
        date->year = (p[0] ? p[0] - 100 : 0) * 100 + (p[1] ? p[1] - 100 : 0);
        date->month = p[2];
        date->day = p[3];
        time->hour = p[4] ? p[4] - 1 : 0;
        time->minute = p[5] ? p[5] - 1 : 0;
        time->second = p[6] ? p[6] - 1 : 0;
        return ZWCC_OK;
    case 'O':
    case 'a':
        /* 'O' is the date alone in three two-byte parts. 'a' continues with hour, minute and
           second; its last four bytes are not read but still count towards the required length. */
        if (c->sourceLength < (c->sourceType == 'O' ? 6u : 16u))
            return ZWCC_TARGET_LENGTH;
        date->year = (int16_t)zwccReadUnsigned(p, 2, 0);
        date->month = (int)zwccReadUnsigned(p + 2, 2, 0);
        date->day = (int)zwccReadUnsigned(p + 4, 2, 0);
        if (c->sourceType == 'a') {
            time->hour = (int64_t)zwccReadUnsigned(p + 6, 2, 0);
            time->minute = (int64_t)zwccReadUnsigned(p + 8, 2, 0);
            time->second = (int64_t)zwccReadUnsigned(p + 10, 2, 0);
        }
        return ZWCC_OK;
    default: /* 'o' */
        if (c->sourceLength < 6)
            return ZWCC_TARGET_LENGTH;
        time->hour = (int64_t)zwccReadUnsigned(p, 2, 0);
        time->minute = (int64_t)zwccReadUnsigned(p + 2, 2, 0);
        time->second = (int64_t)zwccReadUnsigned(p + 4, 2, 0);
        return ZWCC_OK;
    }
}

/* ---- writing --------------------------------------------------------------------------- */

static unsigned minuteWidth(const ZwccContext *c)
{
    const unsigned width = c->destinationLength & 0xF;
    return width == 4 || width == 8 ? width : 0;
}

static int writeMinuteCount(ZwccContext *c, int64_t count)
{
    const unsigned width = minuteWidth(c);
    if (!width)
        return ZWCC_TARGET_LENGTH;
    zwccWriteUnsigned(c->destination, width, (uint64_t)count, 0);
    return ZWCC_OK;
}

/* The date replaced, the destination's time of day kept. The counts are unsigned fields:
 * their arithmetic wraps as they do. */
static int keepTime(ZwccContext *c, int64_t dateCount)
{
    const unsigned width = minuteWidth(c);
    if (!width)
        return ZWCC_TARGET_LENGTH;
    /* The old content supplies the time of day: if it is 7290 (day 5, 1:30) and the new date
       counts 14400, the field becomes 14400 + 90 = 14490. dateCount must be a whole number of
       days, or the time would shift. */
    const uint64_t old = zwccReadUnsigned(c->destination, width, 0);
    zwccWriteUnsigned(c->destination, width, (uint64_t)dateCount + old % 1440, 0);
    return ZWCC_OK;
}

/* The time of day replaced, the destination's date kept. */
static int keepDate(ZwccContext *c, int64_t minutes)
{
    const unsigned width = minuteWidth(c);
    if (!width)
        return ZWCC_TARGET_LENGTH;
    /* The counterpart of keepTime: an old 14490 with 60 new minutes becomes 14400 + 60 = 14460.
       Minutes of 1440 or more carry into a later day. */
    const uint64_t old = zwccReadUnsigned(c->destination, width, 0);
    zwccWriteUnsigned(c->destination, width, old - old % 1440 + (uint64_t)minutes, 0);
    return ZWCC_OK;
}

/* One-byte destinations are accepted just when allowByte is set, as zwccWriteDateNumber does; the
   conversions from texts, binary times and structures refuse them. */
static int writeSignedTime(ZwccContext *c, int64_t value, int allowByte)
{
    const unsigned width = c->destinationLength & 0xF;
    if (!zwccIsWidth(width) || (width == 1 && !allowByte))
        return ZWCC_TARGET_LENGTH;
    zwccWriteUnsigned(c->destination, width, (uint64_t)value, 0);
    return ZWCC_OK;
}

/* h:mm (or m:ss) right-aligned, blank-filled. */
static int writeTimeDigits(ZwccContext *c, int64_t value)
{
    /* The length is passed on as an int, so a larger one has to be refused before the cast. */
    if (c->destinationLength == 0 || c->destinationLength > INT_MAX)
        return ZWCC_TARGET_LENGTH;
    zwTimeDigits(value, (char *)c->destination, (int)c->destinationLength, 0x9200);
    return ZWCC_OK;
}

static int writeFullTime(ZwccContext *c, TimeOfDay t)
{
    if (c->destinationLength != 8)
        return ZWCC_TARGET_LENGTH;
    unsigned char *p = c->destination;
    put2(p, t.hour);
    p[2] = ':';
    put2(p + 3, t.minute);
    p[5] = ':';
    put2(p + 6, t.second);
    return ZWCC_OK;
}

/* 'D', 'e', 'A' of a nonempty date: dd.mm.yyyy, dd.mm.yy, dd.mm or mm/dd/yyyy, mm/dd/yy. */
static int writeDateText(ZwccContext *c, Date d, char separator)
{
    const uint32_t n = c->destinationLength;
    unsigned char *p = c->destination;
    const int us = c->destinationType == 'A';
    /* The five-character form without a year exists for 'D' and 'e' but not for 'A'. The year
       width follows from the length: 10 characters give four digits, 8 give the last two. */
    if (n != 10 && n != 8 && (us || n != 5))
        return ZWCC_TARGET_LENGTH;
    put2(p, us ? d.month : d.day);
    p[2] = (unsigned char)separator;
    put2(p + 3, us ? d.day : d.month);
    if (n == 5)
        return ZWCC_OK;
    p[5] = (unsigned char)separator;
    if (n == 10)
        zwccPutDigits(p + 6, 4, zwccMagnitude(d.year));
    else
        put2(p + 6, d.year % 100);
    return ZWCC_OK;
}

static int writeDateTextOfCount(ZwccContext *c, int64_t count)
{
    return writeDateText(c, dateOfMinutes(count), c->destinationType == 'A' ? '/' : '.');
}

/* 'Q': dd.mm.yyyy, and hh:mm at the right end of fields of 16 characters or more. */
static int writeDateAndTime(ZwccContext *c, int64_t count)
{
    const uint32_t n = c->destinationLength;
    char *p = (char *)c->destination;
    if (n < 10 || n > INT_MAX)
        return ZWCC_TARGET_LENGTH;
    zwzeitMinutesToDate(count, p, 10, 0xA400);
    /* The blanks must go in before the time, which overwrites the last five of them. From 16
       characters on, at least one blank remains between the ten of the date and the time. */
    memset(p + 10, ' ', n - 10);
    if (n >= 16)
        zwTimeDigits(floorMod(count, 1440), p + n - 5, 5, 0xA400);
    return ZWCC_OK;
}

/* The structures 'J', 'O', 'a', 'o', 'd', 'j' of a date (checked, or empty) and a time. */
static int writeStructure(ZwccContext *c, Date d, TimeOfDay t)
{
    unsigned char *p = c->destination;
    const uint32_t n = c->destinationLength;
    int year = d.year;
    switch (c->destinationType) {
    case 'J':
        if (n < 7)
            return ZWCC_TARGET_LENGTH;
        /* An empty date at midnight is stored as seven zero bytes. Without this exit the offsets
           below would turn it into a date in the year 2000. */
        if (isEmpty(d) && t.hour == 0 && t.minute == 0 && t.second == 0) {
            memset(p, 0, 7);
            return ZWCC_OK;
        }
        if (year < 100)
            year += 2000;
        /* The reverse of the offsets in readStructure: 2024 is stored as 120 and 124, and midnight
           as 1, 1, 1. Bytes after the seventh are left as they were. */
        p[0] = (unsigned char)(year / 100 + 100);
        p[1] = (unsigned char)(year % 100 + 100);
        p[2] = (unsigned char)d.month;
        p[3] = (unsigned char)d.day;
        p[4] = (unsigned char)(t.hour + 1);
        p[5] = (unsigned char)(t.minute + 1);
        p[6] = (unsigned char)(t.second + 1);
        return ZWCC_OK;
    case 'O':
    case 'a':
        if (n < (c->destinationType == 'O' ? 6u : 16u))
            return ZWCC_TARGET_LENGTH;
        /* Two-digit years are completed here: 49 becomes 2049 and 50 becomes 1950. Requiring a
           month and a day keeps the empty date, and with it a time without a date, at year 0. */
        if (year >= 0 && year <= 100 && d.month != 0 && d.day != 0)
            year += year < 50 ? 2000 : 1900;
        zwccWriteUnsigned(p, 2, (uint64_t)year, 0);
        zwccWriteUnsigned(p + 2, 2, (uint64_t)d.month, 0);
        zwccWriteUnsigned(p + 4, 2, (uint64_t)d.day, 0);
        if (c->destinationType == 'a') {
            zwccWriteUnsigned(p + 6, 2, (uint64_t)t.hour, 0);
            zwccWriteUnsigned(p + 8, 2, (uint64_t)t.minute, 0);
            zwccWriteUnsigned(p + 10, 2, (uint64_t)t.second, 0);
            /* The last four bytes carry no value from here, but must be cleared so that no old
               content of the record remains in them. */
            zwccWriteUnsigned(p + 12, 4, 0, 0);
        }
        return ZWCC_OK;
    case 'o':
        if (n < 6)
            return ZWCC_TARGET_LENGTH;
        zwccWriteUnsigned(p, 2, (uint64_t)t.hour, 0);
        zwccWriteUnsigned(p + 2, 2, (uint64_t)t.minute, 0);
        zwccWriteUnsigned(p + 4, 2, (uint64_t)t.second, 0);
        return ZWCC_OK;
    case 'd': {
        if (n != 4 && n != 8)
            return ZWCC_TARGET_LENGTH;
        /* Subtracting the base from the empty date's count of 0 would give a large negative day
           number, so the empty date is stored as day 0 instead. */
        const int64_t days = isEmpty(d) ? 0 : dateMinutes(d) / 1440 - DAY_OFFSET_D;
        zwccWriteUnsigned(p, n, (uint64_t)days, 1);
        return ZWCC_OK;
    }
    default: { /* 'j' */
        const int64_t days = isEmpty(d) ? 0 : dateMinutes(d) / 1440 - DAY_OFFSET_J;
        const int64_t minutes = t.hour * 60 + t.minute;
        /* Mirrors the two layouts read in readMinuteCount: 1:30 is stored as 90 * 18000 = 1620000
           in the long form and as 90 in the short one. Seconds are dropped. */
        if (n == 8) {
            zwccWriteUnsigned(p, 4, (uint64_t)days, 0);
            zwccWriteUnsigned(p + 4, 4, (uint64_t)(minutes * 18000), 0);
        } else if (n >= 4) {
            zwccWriteUnsigned(p, 2, (uint64_t)days, 0);
            zwccWriteUnsigned(p + 2, 2, (uint64_t)minutes, 0);
        } else {
            /* Four bytes would run past a shorter field. */
            return ZWCC_TARGET_LENGTH;
        }
        return ZWCC_OK;
    }
    }
}

static int isStructure(char type)
{
    return type == 'J' || type == 'O' || type == 'a' || type == 'o' || type == 'd' || type == 'j';
}

static TimeOfDay timeOfCount(int64_t count)
{
    const int64_t minutes = floorMod(count, 1440);
    return (TimeOfDay){ minutes / 60, minutes % 60, 0 };
}

/* ---- conversions by source ------------------------------------------------------------- */

static int fromDateText(ZwccContext *c)
{
    Date date;
    const int rc = c->sourceType == 'A' ? readUsDate(c, &date) : readDateText(c, &date);
    if (rc != ZWCC_OK)
        return rc;
    const char d = c->destinationType;
    /* 'u' is replaced completely and so gets midnight of the date, while 'V' changes the date and
       keeps the time already in the field. */
    if (d == 'u')
        return writeMinuteCount(c, dateMinutes(date));
    if (d == 'V')
        return keepTime(c, dateMinutes(date));
    if (isStructure(d))
        return writeStructure(c, date, (TimeOfDay){ 0, 0, 0 });
    return zwccWriteNumber(c, dateNumber(date), 0);
}

static int fromTimeText(ZwccContext *c)
{
    TimeOfDay time;
    const int rc = readTimeText(c, &time);
    if (rc != ZWCC_OK)
        return rc;
    /* Seconds have no place in a minute value and are dropped here; the structures and the hhmmss
       number below still use them. */
    const int64_t minutes = time.hour * 60 + time.minute;
    switch (c->destinationType) {
    case 'U':
    case 's':
        return writeSignedTime(c, minutes, 0);
    case 'u':
    case 'v':
        return keepDate(c, minutes);
    case 'J':
    case 'a':
    case 'o':
    case 'j':
        return writeStructure(c, (Date){ 0, 0, 0 }, time);
    default:
        /* The number keeps the precision of the source letter: 8:30:15 from 't' gives 83015, while
           8:30 from 'T' gives 830. */
        if (c->sourceType == 't')
            return zwccWriteNumber(c, time.hour * 10000 + time.minute * 100 + time.second, 0);
        return zwccWriteNumber(c, time.hour * 100 + time.minute, 0);
    }
}

static int fromBinaryTime(ZwccContext *c)
{
    int64_t w;
    int rc = readBinaryTime(c, &w);
    if (rc != ZWCC_OK)
        return rc;
    switch (c->destinationType) {
    case 'T':
        return writeTimeDigits(c, w);
    case 'U':
    case 's':
        return writeSignedTime(c, w, 0);
    case 'v':
        if ((c->destinationLength & 0xF) != 4)
            return ZWCC_TARGET_LENGTH;
        return keepDate(c, w);
    case 'o':
    case 'J':
    case 'a':
    case 'j':
        return writeStructure(c, (Date){ 0, 0, 0 }, timeOfCount(w));
    default:
        break;
    }
    if (c->sourceType == 'U') {
        int64_t hhmm;
        /* Eight-byte sources can hold more hours than fit after the multiplication by 100.
           Normally 90 minutes become 130, and -90 become -130, because quotient and remainder
           carry the same sign. */
        if (__builtin_mul_overflow(w / 60, (int64_t)100, &hhmm))
            return ZWCC_DECIMALS;
        return zwccWriteNumber(c, hhmm + w % 60, 0);
    }
    /* seconds become minutes with the destination's decimals */
    const int decimals = c->destinationDecimals > 0 ? c->destinationDecimals : 0;
    int64_t whole, part;
    /* Full minutes and remaining seconds are scaled separately so that the seconds alone are
       divided. With two decimals, 90 seconds give whole = 100 and part = 3000; (3000 + 30) / 60 =
       50 makes 150, which is 1.50 minutes. The 30 rounds half away from zero, hence the opposite
       sign for negative parts. */
    if (zwccRescale(w / 60, 0, decimals, &whole) != ZWCC_OK
        || zwccRescale(w % 60, 0, decimals, &part) != ZWCC_OK)
        return ZWCC_DECIMALS;
    part = part < 0 ? (part - 30) / 60 : (part + 30) / 60;
    c->sourceField->decimals = (signed char)decimals;
    /* The context's own copy has to follow the descriptor, so that both agree when the number is
       written. */
    c->sourceDecimals = decimals;
    return zwccWriteNumber(c, whole + part, decimals);
}

static int fromMinuteCount(ZwccContext *c)
{
    int64_t count;
    const int rc = readMinuteCount(c, &count);
    if (rc != ZWCC_OK)
        return rc;
    const char s = c->sourceType, d = c->destinationType;
    /* The count is split once for all branches: 14490 gives timeOfDay 90, datePart 14400 and hhmm
       130. */
    const int64_t timeOfDay = floorMod(count, 1440);
    const int64_t datePart = count - timeOfDay;
    const int64_t hhmm = timeOfDay / 60 * 100 + timeOfDay % 60;
    char *text = (char *)c->destination;
    const uint32_t n = c->destinationLength;
    /* Past 31.12.9999 a date has no four year digits: written as a date it would show the
     * wrong year. The count itself and its time of day still go where they are taken. */
    const int dateless = count > LAST_MINUTE;
    switch (d) {
    case '9':
        /* A 'v' source delivers its time of day alone here, so the year limit does not concern it. */
        if (dateless && s != 'v')
            return ZWCC_DECIMALS;
        if (n > INT_MAX)
            return ZWCC_TARGET_LENGTH;
        if (s == 'v') {
            zwccPutDigits(c->destination, n, (uint64_t)hhmm);
        } else if (s == 'u') {
            /* The decimals of the destination hold the time and the digits before them the date:
               12 digits with 4 decimals take yyyymmdd followed by hhmm. Decimals beyond the field
               length would put the start of the time before the field. */
            const int decimals = c->destinationDecimals;
            if (decimals < 0 || (uint32_t)decimals > n)
                return ZWCC_DECIMALS;
            if (n - (uint32_t)decimals > 0)
                zwzeitMinutesToDate(datePart, text, (int)(n - (uint32_t)decimals), 0x2400);
            zwccPutDigits(c->destination + n - decimals, (uint32_t)decimals, (uint64_t)hhmm);
        } else if (n > 0) {
            zwzeitMinutesToDate(s == 'V' ? datePart : count, text, (int)n, 0x2400);
        }
        return ZWCC_OK;
    case 'Q':
        if (s == 'v')
            return writeTimeDigits(c, timeOfDay);
        if (dateless)
            return ZWCC_DECIMALS;
        return writeDateAndTime(c, s == 'V' ? datePart : count);
    case 'T':
        return writeTimeDigits(c, timeOfDay);
    case 'D':
    case 'e':
    case 'A':
        if (dateless)
            return ZWCC_DECIMALS;
        return writeDateTextOfCount(c, count);
    case 'B':
    case 'P':
    case 'm': {
        const unsigned width = c->destinationLength & 0xF;
        if (width != 2 && width != 4 && width != 8)
            return ZWCC_TARGET_LENGTH;
        if (s == 'v')
            return zwccWriteNumber(c, hhmm, 0);
        if (dateless)
            return ZWCC_DECIMALS;
        const int64_t ymd = zwzeitMinutesToYmd(count, 0);
        /* With exactly four decimals the time goes behind the decimal point: 15.03.2024 1:30
           becomes 202403150130, meaning 20240315.0130. A 'V' source contributes the date alone,
           whatever the decimals are. */
        if (s != 'V' && c->destinationDecimals == 4)
            return zwccWriteNumber(c, ymd * 10000 + hhmm, 4);
        return zwccWriteNumber(c, ymd, 0);
    }
    case 'V':
        if (s == 'v')
            return ZWCC_MINUTES_TARGET;
        return keepTime(c, datePart);
    case 'u':
        /* What the source letter covers decides how much of the field is replaced: 'V' just the
           date, 'v' just the time, and the remaining letters the whole count. */
        if (s == 'V')
            return keepTime(c, datePart);
        if (s == 'v')
            return keepDate(c, timeOfDay);
        return writeMinuteCount(c, count);
    case 'v':
        if (s == 'V')
            return ZWCC_MINUTES_TARGET;
        return keepDate(c, timeOfDay);
    default:
        if (isStructure(d))
            return dateless ? ZWCC_DECIMALS : writeStructure(c, dateOfMinutes(count), timeOfCount(count));
        return zwccWriteNumber(c, count, 0);
    }
}

static int fromStructure(ZwccContext *c)
{
    Date date;
    TimeOfDay time;
    int rc = readStructure(c, &date, &time);
    if (rc != ZWCC_OK)
        return rc;
    const char d = c->destinationType;
    const int64_t minutes = time.hour * 60 + time.minute;
    /* Pure time destinations are served before the date check, so a structure whose date part is
       unusable can still deliver its time. */
    switch (d) {
    case 'T':
        return writeTimeDigits(c, minutes);
    case 't':
        return writeFullTime(c, time);
    case 'U':
    case 's':
        return writeSignedTime(c, minutes, 0);
    case 'v':
        return keepDate(c, minutes);
    default:
        break;
    }
    /* From here on the date is needed. The check may also lower the day to the month's end, so it
       has to run before any of the counts and numbers below are formed. */
    rc = checkDate(&date, ZWCC_STRUCTURE_YEAR);
    if (rc != ZWCC_OK)
        return rc;
    switch (d) {
    case 'u':
        return writeMinuteCount(c, dateMinutes(date) + minutes);
    case 'V':
        return keepTime(c, dateMinutes(date));
    case '9':
        /* A time other than midnight is appended as four decimals: 15.03.2024 8:30 becomes
           202403150830 with 4 decimals. At midnight the plain 20240315 is written. Seconds neither
           decide this nor appear. */
        if (time.hour != 0 || time.minute != 0)
            return zwccWriteNumber(c, dateNumber(date) * 10000 + time.hour * 100 + time.minute, 4);
        return zwccWriteNumber(c, dateNumber(date), 0);
    default:
        return zwccWriteNumber(c, dateNumber(date), 0);
    }
}

int zwccIsDateSource(char type)
{
    /* strchr also finds the terminating zero, so type 0 must be excluded first. The letters here
       have to match the cases of zwccConvertDate, whose default branch treats the rest as
       structures. */
    return type != 0 && strchr("DeATtUsuVvdjJOao", type) != NULL;
}

int zwccConvertDate(ZwccContext *c)
{
    switch (c->sourceType) {
    case 'D': case 'e': case 'A':
        return fromDateText(c);
    case 'T': case 't':
        return fromTimeText(c);
    case 'U': case 's':
        return fromBinaryTime(c);
    case 'u': case 'V': case 'v': case 'd': case 'j':
        return fromMinuteCount(c);
    default:
        return fromStructure(c);
    }
}

/* ---- digit texts straight into dates --------------------------------------------------- */

static int64_t digitsValue(const unsigned char *p, uint32_t n)
{
    int64_t value = 0;
    for (uint32_t i = 0; i < n; ++i)
        value = value * 10 + (p[i] >= '0' && p[i] <= '9' ? p[i] - '0' : 0);
    return value;
}

static int digitsToDateText(ZwccContext *c)
{
    const unsigned char *s = c->source;
    unsigned char *p = c->destination;
    const uint32_t n = c->destinationLength;
    const char separator = c->destinationType == 'e' ? '/' : '.';
    /* rest points at the month digits, after a year of four or two digits. From there both source
       lengths share the same offsets, and rest - 2 is the two-digit year in either case. */
    const unsigned char *year = s, *rest = s + (c->sourceLength == 8 ? 4 : 2);
    p[0] = rest[2];
    p[1] = rest[3];
    p[2] = (unsigned char)separator;
    p[3] = rest[0];
    p[4] = rest[1];
    if (n == 5)
        return ZWCC_OK;
    p[5] = (unsigned char)separator;
    if (n == 8) {
        memcpy(p + 6, rest - 2, 2);
    } else if (c->sourceLength == 8) {
        memcpy(p + 6, year, 4);
    } else {
        /* A two-digit year gets its century from its first digit: 240315 becomes 2024, 650315
           becomes 1965. digitsToMinutes draws the same line between 59 and 60, and the two must
           stay in step. */
        memcpy(p + 6, year[0] < '6' ? "20" : "19", 2);
        memcpy(p + 8, year, 2);
    }
    return ZWCC_OK;
}

static int digitsToTimeText(ZwccContext *c)
{
    const unsigned char *s = c->source;
    unsigned char *p = c->destination;
    p[0] = s[0];
    p[1] = s[1];
    p[2] = ':';
    p[3] = s[2];
    p[4] = s[3];
    if (c->destinationLength == 8) {
        p[5] = ':';
        /* Four source digits carry no seconds, so 00 is filled in; six digits going into a
           five-character field lose theirs. */
        p[6] = c->sourceLength == 6 ? s[4] : '0';
        p[7] = c->sourceLength == 6 ? s[5] : '0';
    }
    return ZWCC_OK;
}

static int digitsToMinutes(ZwccContext *c)
{
    const uint32_t sl = c->sourceLength;
    const unsigned char *s = c->source;
    const unsigned width = c->destinationLength & 0xF;
    if (c->destinationType == 'v') {
        if (sl != 4 || width != 4)
            return ZWCC_MINUTES_SOURCE_LENGTH;
        return keepDate(c, digitsValue(s, 2) * 60 + digitsValue(s + 2, 2));
    }
    Date date;
    /* -1 means that the digits contain no time. It has to differ from 0, because a given time of
       0000 must really set midnight. */
    int64_t minutes = -1;
    if (c->destinationType == 'V') {
        if (sl != 8 || width != 4)
            return ZWCC_MINUTES_LENGTH;
        date = dateFromNumber(digitsValue(s, 8));
    } else {
        if ((sl != 6 && sl != 8 && sl != 10 && sl != 12) || width != 4)
            return ZWCC_MINUTES_SOURCE_LENGTH;
        /* Lengths 6 and 10 begin with a two-digit year, 8 and 12 with a four-digit one; 10 and 12
           continue with hhmm. */
        const uint32_t dateDigits = sl == 6 || sl == 10 ? 6 : 8;
        int64_t number = digitsValue(s, dateDigits);
        if (dateDigits == 6)
            number += s[0] > '5' ? 19000000 : 20000000;
        date = dateFromNumber(number);
        if (sl > dateDigits)
            minutes = digitsValue(s + dateDigits, 2) * 60 + digitsValue(s + dateDigits + 2, 2);
    }
    /* The digits are taken as they are: the calendar counts a day past the month's end into
     * the next month. A month outside the year, or the year 0, has no count of its own and
     * would silently become the empty date. */
    if (!isEmpty(date)) {
        if (date.month < 1 || date.month > 12)
            return ZWCC_MONTH;
        if (date.year < 1)
            return ZWCC_YEAR;
    }
    /* Without time digits the destination keeps its time of day; with them the whole count is
       replaced. 20240315 changes just the date, 202403150000 sets midnight as well. */
    if (minutes < 0)
        return keepTime(c, dateMinutes(date));
    return writeMinuteCount(c, dateMinutes(date) + minutes);
}

/* ZWCC_NOT_HANDLED is returned before anything is written, so the caller can still convert another
   way. The minute letters do not fall back like this: a length that does not suit them is an
   error. */
int zwccDigitsToDate(ZwccContext *c)
{
    const uint32_t sl = c->sourceLength, dl = c->destinationLength;
    switch (c->destinationType) {
    case 'D':
    case 'e':
        if ((sl == 6 || sl == 8) && (dl == 10 || dl == 8 || dl == 5))
            return digitsToDateText(c);
        return ZWCC_NOT_HANDLED;
    case 'T':
    case 't':
        if ((sl == 4 || sl == 6) && (dl == 5 || dl == 8))
            return digitsToTimeText(c);
        return ZWCC_NOT_HANDLED;
    case 'V':
    case 'u':
    case 'v':
        return digitsToMinutes(c);
    default:
        return ZWCC_NOT_HANDLED;
    }
}

/* ---- the number rules ------------------------------------------------------------------ */

static int writeDateNumberText(ZwccContext *c, int64_t v)
{
    const uint32_t n = c->destinationLength;
    const int us = c->destinationType == 'A';
    /* Zero is shown as a date of zeros, since it has no day or month to print. A five-character
       field gets 00.00, and lengths other than 10 are cut at or blank-filled after the
       eight-character text. */
    if (v == 0) {
        if (n == 10) {
            memcpy(c->destination, us ? "00/00/0000" : "00.00.0000", 10);
        } else {
            const char *zero = us ? "00/00/00" : "00.00.00";
            const uint32_t k = n < 8 ? n : 8;
            memcpy(c->destination, zero, k);
            memset(c->destination + k, ' ', n - k);
        }
        return ZWCC_OK;
    }
    const uint64_t m = zwccMagnitude(v);
    /* The digits are spread over the mask without a calendar check, and sign and digits above the
       eighth are ignored: 20240315 gives 15.03.2024. */
    const Date d = { (int)(m / 10000 % 10000), (int)(m / 100 % 100), (int)(m % 100) };
    return writeDateText(c, d, us ? '/' : '.');
}

/* 'T' from a number hhmm: h:mm right-aligned. */
static int writeHoursMinutes(ZwccContext *c, int64_t v)
{
    const uint32_t n = c->destinationLength;
    if (n > 32)
        return ZWCC_TARGET_LENGTH;
    char text[32];
    /* The text is built backwards from the end of the buffer, with k at its first character. The
       do loop writes at least one hour digit, so 5 becomes 0:05. */
    int k = 32;
    uint64_t m = zwccMagnitude(v);
    text[--k] = (char)('0' + m % 10);
    text[--k] = (char)('0' + m / 10 % 10);
    text[--k] = ':';
    m /= 100;
    do {
        text[--k] = (char)('0' + m % 10);
        m /= 10;
    } while (m != 0 && k > 0);
    if (v < 0 && k > 0)
        text[--k] = '-';
    const uint32_t length = (uint32_t)(32 - k);
    /* A text that is too long loses characters on the left: 12345 is 123:45 and leaves 23:45 in
       five characters. */
    if (length >= n) {
        memcpy(c->destination, text + 32 - n, n);
    } else {
        memset(c->destination, ' ', n - length);
        memcpy(c->destination + n - length, text + k, length);
    }
    return ZWCC_OK;
}

static int writeStructureNumber(ZwccContext *c, int64_t v, int decimals)
{
    const char d = c->destinationType;
    TimeOfDay time = { 0, 0, 0 };
    if (d == 'o') {
        /* A time number may be hhmm or hhmmss. It counts as having seconds when it has five or
           more digits, comes from 't', or comes from a '9' field of at least five digits. So 830
           means 0:08:30 from 't' but 8:30 from a four-digit field, where it is first raised to
           83000. */
        const int seconds = zwccMagnitude(v) >= 10000 || c->sourceType == 't'
                            || (c->sourceType == '9' && c->sourceLength >= 5);
        if (!seconds)
            v *= 100;
        time = (TimeOfDay){ v / 10000, v / 100 % 100, v % 100 };
        return writeStructure(c, (Date){ 0, 0, 0 }, time);
    }
    if (d == 'J' && v == 0) {
        if (c->destinationLength < 7)
            return ZWCC_TARGET_LENGTH;
        memset(c->destination, 0, 7);
        return ZWCC_OK;
    }
    /* The decimals hold hhmm here: 202403150830 gives minute 30 and hour 8, and the division
       leaves the date 20240315. The branch after this one drops the same four digits for letters
       that take just the date. */
    if ((d == 'J' && decimals == 4) || (d == 'a' && decimals != 0)) {
        time.minute = v % 100;
        time.hour = v / 100 % 100;
        v /= 10000;
    } else if (decimals != 0 && d != 'J' && d != 'a') {
        v /= 10000;
    }
    Date date = dateFromNumber(v);
    /* 'd' and 'j' store a day count, which the calendar can form just from a valid date. The other
       letters store the parts as they are, so for them it is enough to refuse a number that
       dateFromNumber could not split. */
    if (d == 'd' || d == 'j') {
        const int rc = checkDate(&date, ZWCC_YEAR);
        if (rc != ZWCC_OK)
            return rc;
    } else if (date.month < 0) {
        return ZWCC_DECIMALS;
    }
    return writeStructure(c, date, time);
}

int zwccWriteDateNumber(ZwccContext *c, int64_t v, int decimals)
{
    const unsigned width = c->destinationLength & 0xF;
    int64_t scaled;
    switch (c->destinationType) {
    case 'D':
    case 'e':
    case 'A':
        return writeDateNumberText(c, v);
    case 'T':
        return writeHoursMinutes(c, v);
    case 't':
        if (c->destinationLength != 8)
            return ZWCC_TARGET_LENGTH;
        {
            const uint64_t m = zwccMagnitude(v);
            /* Sign and hours above two digits are cut off to fit the fixed hh:mm:ss mask. */
            return writeFullTime(c, (TimeOfDay){ (int64_t)(m / 10000 % 100),
                                                 (int64_t)(m / 100 % 100), (int64_t)(m % 100) });
        }
    case 'U':
        if (zwccRescale(v, decimals, c->destinationDecimals, &scaled) != ZWCC_OK)
            return ZWCC_DECIMALS;
        /* The number is read as hhmm once it is on the destination's scale: 130 becomes 1 * 60 +
           30 = 90 minutes. */
        return writeSignedTime(c, scaled / 100 * 60 + scaled % 100, 1);
    case 's': {
        int64_t seconds;
        if (__builtin_mul_overflow(v, (int64_t)60, &seconds))
            return ZWCC_DECIMALS;
        /* The number is taken as hundredths of a minute: 150 gives 9000, and (9000 + 50) / 100 =
           90 seconds. The 50 rounds half away from zero, so it changes sign with v. */
        seconds = v < 0 ? (seconds - 50) / 100 : (seconds + 50) / 100;
        return writeSignedTime(c, seconds, 1);
    }
    case 'V':
    case 'u': {
        if (width != 4)
            return ZWCC_TARGET_LENGTH;
        int64_t minutes = -1;
        /* More than eight digits mean that hhmm follows the date: 202403150830 gives 510 minutes
           and leaves 20240315. With a shorter number minutes stays -1, and the destination's time
           of day is kept. */
        if (c->destinationType == 'u' && v >= 100000000) {
            minutes = v / 100 % 100 * 60 + v % 100;
            v /= 10000;
        }
        Date date = dateFromNumber(v);
        const int rc = checkDate(&date, ZWCC_YEAR);
        if (rc != ZWCC_OK)
            return rc;
        if (minutes < 0)
            return keepTime(c, dateMinutes(date));
        return writeMinuteCount(c, dateMinutes(date) + minutes);
    }
    case 'v':
        if (width != 4)
            return ZWCC_TARGET_LENGTH;
        return keepDate(c, v);
    case 'J': case 'O': case 'a': case 'o': case 'd': case 'j':
        return writeStructureNumber(c, v, decimals);
    default:
        return ZWCC_NOT_HANDLED;
    }
}
