/*
 * Converts between Unix time, local time and the library's day and minute counts, and writes them
 * as fixed-width texts. A Unix time is clamped, its zone offset is taken from the parsed TZ rule
 * or else from the system, and zeitc2 formats the resulting local seconds. Functions about the
 * present share one cached zone record that refreshLocked renews when due; conversions of a given
 * time copy the rule and fill records of their own. One non-recursive lock guards the cache:
 * helpers named Locked need it held, while currentRule takes it and must be called without it.
 */
#include "zwzeit.h"

#include "zwltoax.h"
#include "zwsys.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char zwzeitIdent[] __attribute__((used)) = "@(#) V1.0 2026-12-14 zwzeit.c";

enum {
    SECONDS_PER_DAY = 86400,
    MINUTES_PER_DAY = 1440,
    UNIX_EPOCH_DAY = 719543 /* day number of 1970-01-01 */
};

/* 0001-01-01 00:00:00 and 9999-12-31 23:59:59 UTC: the range broken down. */
static const int64_t s_earliest = -62135596800LL;
static const int64_t s_latest = 253402300799LL;

/* Common-year values, indexed by month - 1; users add the leap day themselves from March on. */
static const int s_daysBeforeMonth[12] = { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334 };
static const int s_daysInMonth[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };

/* Global state: the zone record, the TZ rule, today's date and the test clock. The logger
 * stamps lines from every thread, so every access goes through the lock. */
static pthread_mutex_t s_lock = PTHREAD_MUTEX_INITIALIZER;
/* The zeroed nextRefresh makes the record due at the first reading of a time from 1970 on, even
   before zwzeitInit has run. */
static ZwZone s_zone;
/* Has meaning only while s_ruleUsable is set; otherwise the system zone is used. */
static ZwTzRule s_rule;
static int s_ruleUsable;
/* Local date of the last refresh, written together with s_zone so that both describe the same
   moment. */
static int s_todayYear;
static int s_todayMonth;
static int s_todayDay;
static int s_clockFixed;
static int64_t s_fixedSeconds;
static int32_t s_fixedNanoseconds;

/* C division rounds toward zero, which would put times before 1970 on the wrong day: -1 / 86400 is
   0, while floorDiv gives -1. */
static int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

/* For a positive b the result lies in 0 .. b - 1 even when a is negative: floorMod(-1, 60) is 59,
   where -1 % 60 is -1. */
static int64_t floorMod(int64_t a, int64_t b)
{
    return a - floorDiv(a, b) * b;
}

static int isLeap(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

/* The library's day-number formula without the year-0 rule. Before 1901 the year term
 * counts every fourth year as a leap year while the month term does not, which is why
 * 1900-12-31 is day 694339 and day 694340 belongs to no date. */
static int64_t dayFormula(int64_t year, int month, int64_t day)
{
    /* Counts the century years without a leap day. The sum is 4 * 3 + 3 = 15 for 1901, so c is 0
       there and becomes 1 in 2101; the clamp below leaves earlier years uncorrected. */
    int64_t c = 3 * ((year - 1) / 400) + ((year - 1) % 400) / 100 - 15;
    if (c < 0)
        c = 0;
    /* For 1970-01-01 this is 1 + 0 + 0 + 492 + 719050 - 0 = 719543. The leap day of the year
       itself comes in through the month term, hence year - 1 in the division by 4. */
    return day + s_daysBeforeMonth[month - 1] + (month > 2 && isLeap(year)) + (year - 1) / 4
           + 365 * year - c;
}

int64_t zwzeitDayNumber(int year, int month, int day)
{
    /* The month check protects the table index. The day is not checked and simply shifts the
       result: January 32 gives the number of February 1. */
    if (year <= 0 || month < 1 || month > 12)
        return 0;
    return dayFormula(year, month, day);
}

/* Finds the year by trying the day-number formula itself, so its irregular years before 1901 are
   followed too. Day 694340, which belongs to no date, comes back as 1901-01-01, just as 694341
   does. */
void zwzeitDayToDate(int64_t dayNumber, int64_t *year, int *month, int *day)
{
    if (dayNumber < 1) {
        *year = 0;
        *month = 0;
        *day = 0;
        return;
    }
    /* Estimate from 146097 days in 400 years: 719543 gives 1600 + 370 = 1970. The loops then move
       y until the day lies between January 1 of y and January 1 of y + 1. */
    int64_t y = (dayNumber / 146097) * 400 + (dayNumber % 146097) * 400 / 146097;
    while (dayFormula(y + 1, 1, 1) <= dayNumber)
        ++y;
    while (y > 0 && dayFormula(y, 1, 1) > dayNumber)
        --y;
    const int64_t dayOfYear = dayNumber - dayFormula(y, 1, 1); /* 0-based */
    const int leap = isLeap(y);
    int m = 12;
    /* In a leap year the 0-based day 59 is February 29 and day 60 is March 1, because the month
       starts shift by one from March on. */
    while (m > 1 && dayOfYear < s_daysBeforeMonth[m - 1] + (m > 2 && leap))
        --m;
    int64_t d = dayOfYear - s_daysBeforeMonth[m - 1] - (m > 2 && leap) + 1;
    if (m == 12 && d > 31) {
        /* A day the year term counts past December 31 belongs to the next year. */
        ++y;
        m = 1;
        d -= 31;
    }
    *year = y;
    *month = m;
    *day = (int)d;
}

int zwzeitWeekday(int64_t dayNumber)
{
    /* Subtracting 2 makes Monday 1: (719543 - 2) mod 7 is 4, the Thursday of 1970-01-01. Sunday
       has remainder 0 and becomes 7. */
    const int weekday = (int)floorMod(dayNumber - 2, 7);
    return weekday == 0 ? 7 : weekday;
}

int64_t zwzeitDateToMinutes(int year, int month, int day)
{
    return zwzeitDayNumber(year, month, day) * MINUTES_PER_DAY;
}

int64_t zwzeitMinutesToYmd(int64_t minutes, int flags)
{
    if (minutes < MINUTES_PER_DAY)
        return 0;
    int64_t year;
    int month, day;
    zwzeitDayToDate(minutes / MINUTES_PER_DAY, &year, &month, &day);
    /* The result is a number, so a leading zero is lost: 1 February 2026 is 1022026 day first and
       20260201 otherwise. */
    if (flags & ZWZEIT_DDMMYYYY)
        return (int64_t)day * 1000000 + month * 10000 + year;
    return year * 10000 + month * 100 + day;
}

/* Writes value as exactly width zero-filled digits. */
static char *putDigits(char *out, int64_t value, int width)
{
    zwDigits(value, out, width);
    return out + width;
}

char *zwzeitMinutesToDate(int64_t minutes, char *out, int length, int flags)
{
    if (!out || length <= 0)
        return out;
    const int64_t ymd = zwzeitMinutesToYmd(minutes, 0);
    const int64_t timeOfDay = minutes < 0 ? 0 : minutes % MINUTES_PER_DAY;
    /* Packs the time as decimal hhmm: minute 845 of the day becomes 14 * 100 + 5 = 1405. */
    const int64_t hhmm = timeOfDay / 60 * 100 + timeOfDay % 60;

    if (!(flags & ZWZEIT_DDMMYYYY)) {
        /* The low four bits of length choose the form, so 10 and 26 both write yymmddhhmm; ymd %
           1000000 drops the century. */
        if (length % 16 == 10) {
            ltoax(ymd % 1000000, out, 6, flags);
            ltoax(hhmm, out + 6, 4, flags);
        } else if (length % 16 == 12) {
            ltoax(ymd, out, 8, flags);
            ltoax(hhmm, out + 8, 4, flags);
        } else {
            ltoax(ymd, out, length, flags);
        }
        return out;
    }

    /* Day first: 'dd.mm.yyyy', or its short forms for fields too narrow for it. */
    char text[10];
    char *p = putDigits(text, ymd % 100, 2);
    *p++ = '.';
    p = putDigits(p, ymd / 100 % 100, 2);
    *p++ = '.';
    putDigits(p, ymd / 10000, 4);
    if (length < 10) {
        /* 'dd.mm.yy' for 8 and 9 characters, 'dd.mm' below, blank-padded */
        char shortText[8];
        memcpy(shortText, text, 6);
        memcpy(shortText + 6, text + 8, 2);
        /* 14.12.2026 becomes '14.12.26' in 8 characters and '14.12' in 5 to 7; narrower fields get
           as many bytes of that as fit. */
        const int shown = length >= 8 ? 8 : length >= 5 ? 5 : length;
        memcpy(out, shortText, (size_t)shown);
        memset(out + shown, ' ', (size_t)(length - shown));
        return out;
    }
    memcpy(out, text, 10);
    if (length > 10) {
        out[10] = ' ';
        if (length > 11) {
            /* Length 16 holds exactly the date, a blank and five characters of time. ZW_NUL_END is
               cleared for this inner part, and the memset fills whatever remains of the field. */
            const int width = length - 11 < 5 ? length - 11 : 5;
            zwTimeDigits(timeOfDay, out + 11, width, flags & ~ZW_NUL_END);
            memset(out + 11 + width, ' ', (size_t)(length - 11 - width));
        }
    }
    return out;
}

/* Days since 1970-01-01 of a proleptic Gregorian date, and back. */
static int64_t daysFromCivil(int64_t year, int month, int day)
{
    /* Years are taken to begin in March, which puts the leap day last and lets one month formula
       serve all twelve. 1970-01-01 thus counts as day 306 of 1969 and gives 719468 - 719468 = 0.
       Unlike dayFormula this count is Gregorian throughout; the two differ by a constant 719543
       only from 1901 on. */
    year -= month <= 2;
    const int64_t era = floorDiv(year, 400);
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

/* Inverse of daysFromCivil in the same March-based years; sets only the year, month and day of
   local. */
static void civilFromDays(int64_t days, ZwLocalTime *local)
{
    days += 719468;
    const int64_t era = floorDiv(days, 146097);
    const int64_t dayOfEra = days - era * 146097;
    /* Leap days are taken out before dividing by 365, so the last day of an era, 146096, stays in
       year 399 instead of spilling into year 400. */
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    local->day = (int)(dayOfYear - (153 * mp + 2) / 5 + 1);
    local->month = (int)(mp < 10 ? mp + 3 : mp - 9);
    local->year = (int)(yearOfEra + era * 400 + (local->month <= 2));
}

/* Breaks local seconds down into the calendar fields of local. */
static void splitLocalSeconds(int64_t localSeconds, ZwLocalTime *local)
{
    /* Second -1 becomes day -1 at 23:59:59, thanks to the floor division. The offset and daylight
       fields are left for the caller to set. */
    const int64_t days = floorDiv(localSeconds, SECONDS_PER_DAY);
    const int64_t secondOfDay = localSeconds - days * SECONDS_PER_DAY;
    civilFromDays(days, local);
    local->hour = (int)(secondOfDay / 3600);
    local->minute = (int)(secondOfDay / 60 % 60);
    local->second = (int)(secondOfDay % 60);
    const int weekday = (int)floorMod(days + 4, 7); /* 0 Sunday: 1970-01-01 was a Thursday */
    local->weekday = weekday == 0 ? 7 : weekday;
    local->dayOfYear = (int)(days - daysFromCivil(local->year, 1, 1) + 1);
}

/* Unix time (as local wall-clock seconds) of a rule's transition in a year. */
static int64_t transitionSeconds(int64_t year, const ZwTzDate *date)
{
    const int64_t first = daysFromCivil(year, date->month, 1);
    const int firstWeekday = (int)floorMod(first + 4, 7);
    /* October 2026 begins on a Thursday (4), so M10.5.0 gives 1 + 3 + 28 = 32, and the loop below
       steps back to Sunday the 25th. That is how week 5 comes to mean the last one. */
    int day = 1 + (date->weekday - firstWeekday + 7) % 7 + (date->week - 1) * 7;
    int monthLength = s_daysInMonth[date->month - 1] + (date->month == 2 && isLeap(year));
    while (day > monthLength)
        day -= 7;
    return (first + day - 1) * SECONDS_PER_DAY + date->hour * 3600 + date->minute * 60;
}

/* Must pass before transitionSeconds is called, because the month indexes s_daysInMonth there.
   Month 0, the mark of a missing transition, fails here and leaves the zone on standard time. */
static int validTransition(const ZwTzDate *date)
{
    return date->month >= 1 && date->month <= 12 && date->week >= 1 && date->week <= 5
           && date->weekday >= 0 && date->weekday <= 6 && date->hour >= 0 && date->hour <= 167
           && date->minute >= 0 && date->minute <= 59;
}

int zwzeitRuleOffset(const ZwTzRule *rule, int64_t unixTime, int *daylight)
{
    if (!rule)
        return 0;
    int inDaylight = 0;
    if (validTransition(&rule->daylightDate) && validTransition(&rule->standardDate)) {
        ZwLocalTime standard;
        /* The year comes from local standard time, not UTC, so that a time close to New Year is
           compared with the transitions of its own local year. */
        civilFromDays(floorDiv(unixTime - (int64_t)rule->bias * 60, SECONDS_PER_DAY), &standard);
        /* Each transition is stated on the clock in force before it, so the start is converted
           with the standard bias and the end with the daylight bias. For
           CET-1CEST,M3.5.0,M10.5.0/3 both 02:00 - 1 h and 03:00 - 2 h are 01:00 UTC. */
        const int64_t start = transitionSeconds(standard.year, &rule->daylightDate)
                              + (int64_t)(rule->bias + rule->standardBias) * 60;
        const int64_t end = transitionSeconds(standard.year, &rule->standardDate)
                            + (int64_t)(rule->bias + rule->daylightBias) * 60;
        if (start < end)
            inDaylight = unixTime >= start && unixTime < end;
        else
            inDaylight = unixTime >= start || unixTime < end; /* southern hemisphere */
    }
    /* For the same zone this gives -3600 in winter and (-60 - 60) * 60 = -7200 in summer. The
       daylight flag is set when the total differs from the plain bias. */
    const int offset = (rule->bias + (inDaylight ? rule->daylightBias : rule->standardBias)) * 60;
    if (daylight)
        *daylight = offset / 60 != rule->bias;
    return offset;
}

static int64_t clampTime(int64_t unixTime)
{
    return unixTime < s_earliest ? s_earliest : unixTime > s_latest ? s_latest : unixTime;
}

/* Local time of a Unix time under rule (NULL: the system zone). */
static void localTimeWith(const ZwTzRule *rule, int64_t unixTime, ZwLocalTime *local)
{
    unixTime = clampTime(unixTime);
    /* When the system cannot break the time down, the code below treats it as UTC with offset 0,
       so the caller still gets a filled record. */
    if (!rule && zwsysLocalTime(unixTime, local) == 0)
        return;
    int daylight = 0;
    const int offset = rule ? zwzeitRuleOffset(rule, unixTime, &daylight) : 0;
    splitLocalSeconds(unixTime - offset, local);
    local->offset = offset;
    local->daylight = daylight;
}

/* ISO week number from the day of year and the weekdays of this and next January 1. */
static int weekNumber(int dayOfYear, int firstWeekday, int nextFirstWeekday, int year)
{
    /* The second term counts a first week that holds the year's first Thursday. For 2026-12-14,
       day 348 with first weekday 4, the result is 350 / 7 + 1 = 51. */
    int week = (dayOfYear + firstWeekday - 2) / 7 + (firstWeekday < 5);
    if (week <= 0) {
        /* The last week of the previous year: it has 53 weeks when it began on a Thursday,
         * or on a Wednesday in a leap year. */
        const int previousLength = isLeap(year - 1) ? 366 : 365;
        /* Steps back from this January 1 by the length of the previous year. For 2021-01-01, a
           Friday, 5 - 1 - 366 leaves remainder 2 and so weekday 3; 2020 was a leap year, which
           makes it week 53. */
        const int previousFirst = (int)floorMod(firstWeekday - 1 - previousLength, 7) + 1;
        return previousFirst == 4 || (previousFirst == 3 && previousLength == 366) ? 53 : 52;
    }
    /* A next January 1 on Monday to Thursday pulls these days into its own week 1: 2024-12-31
       computes to 53 and becomes 1. */
    if (week == 53 && nextFirstWeekday <= 4)
        return 1;
    return week;
}

/* Writes only to the records passed in, so it serves both the cache, with the lock held, and
   callers' own records without it. */
static void breakDownWith(const ZwTzRule *rule, int64_t unixTime, ZwZone *zone, ZwLocalTime *out)
{
    ZwLocalTime local;
    localTimeWith(rule, unixTime, &local);
    const int64_t yearStartDay = zwzeitDayNumber(local.year, 1, 1);
    zone->yearStart = yearStartDay * MINUTES_PER_DAY;
    zone->firstWeekday = zwzeitWeekday(yearStartDay);
    zone->nextFirstWeekday = zwzeitWeekday(zwzeitDayNumber(local.year + 1, 1, 1));
    zone->dayOfYear = local.dayOfYear;
    zone->offset = local.offset;
    zone->daylight = local.daylight;

    /* 2026-12-14 in standard time gives "1348 51": Monday, day 348, a blank, week 51. zeitc2
       relies on these seven text bytes. */
    char *c = zone->calendar;
    c[0] = (char)('0' + local.weekday);
    zwDigits(local.dayOfYear, c + 1, 3);
    c[4] = local.daylight ? 'S' : ' ';
    zwDigits(weekNumber(local.dayOfYear, zone->firstWeekday, zone->nextFirstWeekday, local.year),
             c + 5, 2);
    c[7] = '\0';

    /* Refresh at the next local midnight, and hourly up to 04:00 so that a change of
     * daylight-saving time in the small hours is seen. */
    const int64_t t = clampTime(unixTime);
    const int64_t secondOfDay = (int64_t)local.hour * 3600 + local.minute * 60 + local.second;
    /* t - secondOfDay is local midnight under the present offset. At 02:15:30 the refresh falls
       2670 seconds later, at 03:00:00. */
    zone->nextRefresh = local.hour >= 4 ? t - secondOfDay + SECONDS_PER_DAY
                                        : t - secondOfDay + (int64_t)(local.hour + 1) * 3600;
    if (out)
        *out = local;
}

/* Call with s_lock held. */
static void readClockLocked(int64_t *seconds, int32_t *nanoseconds)
{
    if (s_clockFixed) {
        *seconds = s_fixedSeconds;
        *nanoseconds = s_fixedNanoseconds;
    } else {
        zwsysClock(seconds, nanoseconds);
    }
}

/* Breaks now down into the global record when its refresh time has come; today's date follows
 * the current time only. Call with s_lock held. */
static void refreshLocked(int64_t now)
{
    if (now < s_zone.nextRefresh)
        return;
    ZwLocalTime local;
    breakDownWith(s_ruleUsable ? &s_rule : NULL, now, &s_zone, &local);
    s_todayYear = local.year;
    s_todayMonth = local.month;
    s_todayDay = local.day;
}

int zwzeitInit(void)
{
    pthread_mutex_lock(&s_lock);
    zwsysZoneReset();
    const char *tz = getenv("TZ");
    /* A value such as Europe/Berlin has '/' where the offset digits are expected, so it does not
       parse and is left to the system zone. */
    s_ruleUsable = tz && *tz && zwzeitParseTz(tz, &s_rule) == 0;
    int64_t now;
    int32_t nanoseconds;
    readClockLocked(&now, &nanoseconds);
    ZwLocalTime local;
    localTimeWith(s_ruleUsable ? &s_rule : NULL, now, &local);
    /* Makes the record due at the next reading of a time from 1970 on, which fills the remaining
       fields; the offset and daylight flag are already set here. */
    s_zone.nextRefresh = 0;
    s_zone.offset = local.offset;
    s_zone.daylight = local.daylight;
    pthread_mutex_unlock(&s_lock);
    return 0;
}

int64_t zwzeitNowMinutes(int *seconds)
{
    int64_t now;
    int32_t nanoseconds;
    pthread_mutex_lock(&s_lock);
    readClockLocked(&now, &nanoseconds);
    refreshLocked(now);
    /* The offset is read before unlocking, since a refresh by another thread may change it. */
    const int64_t local = clampTime(now) - s_zone.offset;
    pthread_mutex_unlock(&s_lock);
    if (seconds)
        *seconds = (int)floorMod(local, 60);
    return floorDiv(local, 60) + ZWZEIT_MINUTES_1970;
}

/* Copies the usable TZ rule into rule; returns rule, or NULL for the system zone. */
static const ZwTzRule *currentRule(ZwTzRule *rule)
{
    /* The copy lets callers do their calendar work outside the lock. When NULL is returned, *rule
       has not been filled. */
    pthread_mutex_lock(&s_lock);
    const int usable = s_ruleUsable;
    if (usable)
        *rule = s_rule;
    pthread_mutex_unlock(&s_lock);
    return usable ? rule : NULL;
}

int64_t zwzeitToMinutes(int64_t unixTime, int *seconds)
{
    ZwTzRule rule;
    ZwLocalTime local;
    /* Uses the offset in force at unixTime, not the cached one of the present, so a summer time
       converted in winter keeps its daylight offset. */
    localTimeWith(currentRule(&rule), unixTime, &local);
    const int64_t localSeconds = clampTime(unixTime) - local.offset;
    if (seconds)
        *seconds = (int)floorMod(localSeconds, 60);
    return floorDiv(localSeconds, 60) + ZWZEIT_MINUTES_1970;
}

int64_t zwzeitNowFormatted(int layout, char *buffer)
{
    if (!buffer)
        return -1;
    int64_t now;
    int32_t nanoseconds;
    pthread_mutex_lock(&s_lock);
    readClockLocked(&now, &nanoseconds);
    refreshLocked(now);
    const ZwZone zone = s_zone;
    pthread_mutex_unlock(&s_lock);
    /* The fraction is cut to whole milliseconds: 123456789 becomes 123000000, so the microsecond
       layouts end in 000 here. Working on a copy of the zone allows formatting outside the lock. */
    ZwTime time = { clampTime(now) - zone.offset, nanoseconds / 1000000 * 1000000 };
    return zeitc2(layout, buffer, &time, &zone);
}

int64_t zwzeitFormatTime(int layout, char *buffer, int64_t unixTime)
{
    if (!buffer)
        return -1;
    ZwTzRule rule;
    ZwZone zone;
    /* A separate record keeps the global one and today's date tied to the current time. */
    breakDownWith(currentRule(&rule), unixTime, &zone, NULL);
    ZwTime time = { clampTime(unixTime) - zone.offset, 0 };
    return zeitc2(layout, buffer, &time, &zone);
}

int zwzeitLocalTime(int64_t unixTime, ZwLocalTime *local)
{
    if (!local)
        return -1;
    ZwTzRule rule;
    localTimeWith(currentRule(&rule), unixTime, local);
    return 0;
}

int zwzeitBreakDown(int64_t unixTime, ZwZone *zone, ZwLocalTime *local)
{
    if (!zone)
        return -1;
    ZwTzRule rule;
    breakDownWith(currentRule(&rule), unixTime, zone, local);
    return 0;
}

/* hh:mm:ss (colons) or hhmmss into out; returns the end. */
static char *putTime(char *out, int64_t secondOfDay, int colons)
{
    out = putDigits(out, secondOfDay / 3600, 2);
    if (colons)
        *out++ = ':';
    out = putDigits(out, secondOfDay / 60 % 60, 2);
    if (colons)
        *out++ = ':';
    return putDigits(out, secondOfDay % 60, 2);
}

/* Expects seconds that are already local; zone supplies only the calendar text and, for layout 5,
   the offset. The longest regular text is layout 25 with 8 + 6 + 6 + 7 = 27 bytes. */
int64_t zeitc2(int layout, char *buffer, ZwTime *time, const ZwZone *zone)
{
    if (!buffer || !time || !zone)
        return -1;
    const int code = layout & 31;
    const int64_t seconds = clampTime(time->seconds);
    const int64_t minutes = floorDiv(seconds, 60) + ZWZEIT_MINUTES_1970;
    const int64_t secondOfDay = floorMod(seconds, SECONDS_PER_DAY);
    const int64_t nanoseconds = floorMod(time->nanoseconds, 1000000000);
    const int64_t milliseconds = nanoseconds / 1000000;
    const int64_t microseconds = nanoseconds / 1000;
    char *p = buffer;

    switch (code) {
    case ZWZEIT_HH_MM_SS:
        putTime(p, secondOfDay, 1);
        break;
    case ZWZEIT_HH_MM:
        p = putDigits(p, secondOfDay / 3600, 2);
        *p++ = ':';
        putDigits(p, secondOfDay / 60 % 60, 2);
        break;
    case ZWZEIT_DATE_HH_MM_SS:
    case ZWZEIT_DATE_TIME_MILLI:
    case ZWZEIT_DATE_TIME_MICRO:
        /* 0xA400 contains the ZWZEIT_DDMMYYYY bit and so selects the day-first form; the 0x2400 of
           the yyyymmdd layouts does not. */
        zwzeitMinutesToDate(minutes, p, 10, 0xA400);
        p[10] = ' ';
        p = putTime(p + 11, secondOfDay, 1);
        if (code != ZWZEIT_DATE_HH_MM_SS) {
            *p++ = ',';
            if (code == ZWZEIT_DATE_TIME_MILLI)
                putDigits(p, milliseconds, 3);
            else
                putDigits(p, microseconds, 6);
        }
        break;
    case ZWZEIT_STAMP:
    case ZWZEIT_STAMP_MILLI:
    case ZWZEIT_STAMP_MILLI_ZONE:
    case ZWZEIT_STAMP_MICRO:
    case ZWZEIT_STAMP_MICRO_ZONE:
        zwzeitMinutesToDate(minutes, p, 8, 0x2400);
        /* The parts follow each other without separators: 14 bytes for the plain stamp, 17 with
           milliseconds, 20 with microseconds, and 7 more for the calendar text, whose NUL is not
           copied. */
        p = putTime(p + 8, secondOfDay, 0);
        if (code == ZWZEIT_STAMP_MILLI || code == ZWZEIT_STAMP_MILLI_ZONE)
            p = putDigits(p, milliseconds, 3);
        else if (code == ZWZEIT_STAMP_MICRO || code == ZWZEIT_STAMP_MICRO_ZONE)
            p = putDigits(p, microseconds, 6);
        if (code == ZWZEIT_STAMP_MILLI_ZONE || code == ZWZEIT_STAMP_MICRO_ZONE)
            memcpy(p, zone->calendar, 7);
        break;
    case ZWZEIT_NOTHING:
    case 6:
        break;
    case ZWZEIT_UTC_MINUTES:
        /* Undoes the subtraction made when the local time was built, so time->seconds becomes Unix
           time again. No other layout changes *time. */
        time->seconds = seconds + zone->offset;
        return floorDiv(time->seconds, 60) + ZWZEIT_MINUTES_1970;
    case ZWZEIT_HHMMSS_MILLI:
        putDigits(putTime(p, secondOfDay, 0), milliseconds, 3);
        break;
    case ZWZEIT_HHMMSS_MICRO:
        putDigits(putTime(p, secondOfDay, 0), microseconds, 6);
        break;
    case ZWZEIT_HHMMSS:
        putTime(p, secondOfDay, 0);
        break;
    case ZWZEIT_HHMM:
        putDigits(putDigits(p, secondOfDay / 3600, 2), secondOfDay / 60 % 60, 2);
        break;
    case ZWZEIT_HHMMSS_NANO:
        putDigits(putTime(p, secondOfDay, 0), nanoseconds, 9);
        break;
    case ZWZEIT_DATE:
        zwzeitMinutesToDate(minutes, p, 10, 0xA400);
        break;
    case ZWZEIT_YYYYMMDD:
        zwzeitMinutesToDate(minutes, p, 8, 0x2400);
        break;
    case ZWZEIT_DATE_HH_MM:
        zwzeitMinutesToDate(minutes, p, 16, 0xA400);
        break;
    case ZWZEIT_YYYYMMDDHHMM:
        zwzeitMinutesToDate(minutes, p, 12, 0x2400);
        break;
    case ZWZEIT_TIME_MILLI:
    case ZWZEIT_TIME_MICRO:
    case ZWZEIT_TIME_NANO:
        p = putTime(p, secondOfDay, 1);
        *p++ = ',';
        if (code == ZWZEIT_TIME_MILLI)
            putDigits(p, milliseconds, 3);
        else if (code == ZWZEIT_TIME_MICRO)
            putDigits(p, microseconds, 6);
        else
            putDigits(p, nanoseconds, 9);
        break;
    default:
        /* Reached by codes 14 and 26 to 31. The message shows the layout as passed, before
           masking, and the minute count is still returned. */
        snprintf(buffer, ZWZEIT_TEXT_SIZE, "zeitc2: unknown %d", layout);
        break;
    }
    return minutes;
}

int zwzeitMicro(int32_t *values)
{
    if (!values)
        return -1;
    int64_t seconds;
    int32_t nanoseconds;
    pthread_mutex_lock(&s_lock);
    readClockLocked(&seconds, &nanoseconds);
    pthread_mutex_unlock(&s_lock);
    /* Seconds above 2147483647, reached in January 2038, come out negative; the low 32 bits are
       kept as they are. */
    values[0] = (int32_t)(uint32_t)((uint64_t)seconds & 0xFFFFFFFFu);
    values[1] = nanoseconds / 1000000 * 1000;
    return 0;
}

void zwzeitToday(int *year, int *month, int *day)
{
    int64_t now;
    int32_t nanoseconds;
    pthread_mutex_lock(&s_lock);
    readClockLocked(&now, &nanoseconds);
    /* Refresh and copying share one hold of the lock, so year, month and day belong to the same
       date even around midnight. */
    refreshLocked(now);
    if (year)
        *year = s_todayYear;
    if (month)
        *month = s_todayMonth;
    if (day)
        *day = s_todayDay;
    pthread_mutex_unlock(&s_lock);
}

void zwzeitFixClock(int64_t unixTime, int32_t nanoseconds)
{
    pthread_mutex_lock(&s_lock);
    s_clockFixed = 1;
    s_fixedSeconds = unixTime;
    /* A value outside one second becomes 0, which keeps the fractions derived from it within their
       digits. */
    s_fixedNanoseconds = nanoseconds < 0 || nanoseconds > 999999999 ? 0 : nanoseconds;
    s_zone.nextRefresh = 0;
    pthread_mutex_unlock(&s_lock);
}

void zwzeitUseSystemClock(void)
{
    pthread_mutex_lock(&s_lock);
    s_clockFixed = 0;
    /* After a fixed time in the future the record would otherwise keep that date and offset until
       the real clock caught up. */
    s_zone.nextRefresh = 0;
    pthread_mutex_unlock(&s_lock);
}

/* Parsing TZ. */

static int isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

static int isDigit(char c)
{
    return c >= '0' && c <= '9';
}

/* Reads up to maxDigits digits (at least one) into *value; returns the end or NULL. */
static const char *readNumber(const char *p, int maxDigits, int *value)
{
    int n = 0;
    int digits = 0;
    /* The limit, at most 3 in the calls here, also keeps n from overflowing. Further digits stay
       unread at the returned position for the caller to judge. */
    while (isDigit(*p) && digits < maxDigits) {
        n = n * 10 + (*p++ - '0');
        ++digits;
    }
    if (digits == 0)
        return NULL;
    *value = n;
    return p;
}

/* Copies a zone name, keeping at most ZWZEIT_NAME_SIZE - 1 bytes. */
static void copyName(char *name, const char *from, size_t length)
{
    if (length > ZWZEIT_NAME_SIZE - 1)
        length = ZWZEIT_NAME_SIZE - 1;
    memcpy(name, from, length);
    name[length] = '\0';
}

int zwzeitParseRule(const char *text, ZwTzDate *date, const char **end)
{
    if (!text || !date)
        return -1;
    /* Without a time part the transition is at 02:00. The fields are gathered in parsed, so *date
       and *end stay unchanged on failure. */
    ZwTzDate parsed = { 0, 0, 0, 2, 0 };
    const char *p = text;
    if (*p++ != 'M')
        return -1;
    if (!(p = readNumber(p, 2, &parsed.month)) || *p++ != '.')
        return -1;
    if (!(p = readNumber(p, 1, &parsed.week)) || *p++ != '.')
        return -1;
    if (!(p = readNumber(p, 1, &parsed.weekday)))
        return -1;
    if (*p == '/') {
        /* Takes one digit only: after "/10" the end stands at the 0, which makes zwzeitParseTz
           refuse the value. */
        if (!(p = readNumber(p + 1, 1, &parsed.hour)))
            return -1;
        if (*p == ':') {
            if (!isDigit(p[1]) || !isDigit(p[2]))
                return -1;
            parsed.minute = (p[1] - '0') * 10 + (p[2] - '0');
            p += 3;
        }
    }
    if (parsed.month < 1 || parsed.month > 12 || parsed.week < 1 || parsed.week > 5
        || parsed.weekday > 6 || parsed.minute > 59)
        return -1;
    *date = parsed;
    if (end)
        *end = p;
    return 0;
}

int zwzeitParseTz(const char *value, ZwTzRule *rule)
{
    if (!value || !rule)
        return -1;
    ZwTzRule parsed;
    /* Zeroing leaves month 0 in both dates, so a value without transitions, such as UTC0, means a
       constant offset. *rule is written only once everything has parsed. */
    memset(&parsed, 0, sizeof parsed);
    const char *p = value;

    if (*p == '<') {
        const char *close = strchr(p, '>');
        if (!close)
            return -1;
        copyName(parsed.standardName, p + 1, (size_t)(close - p - 1));
        p = close + 1;
    } else {
        const char *start = p;
        while (isLetter(*p))
            ++p;
        copyName(parsed.standardName, start, (size_t)(p - start));
    }

    /* TZ marks zones ahead of UTC with '-', which agrees with bias being UTC minus local time:
       CET-1 gives -60 and IST-5:30 gives -330. */
    const int west = *p == '-';
    if (west)
        ++p;
    int hours, minutes = 0;
    if (!(p = readNumber(p, 3, &hours)) || hours > 167)
        return -1;
    if (*p == ':') {
        if (!(p = readNumber(p + 1, 2, &minutes)) || minutes > 59)
            return -1;
    }
    parsed.bias = (hours * 60 + minutes) * (west ? -1 : 1);

    /* Anything but the forms below (an explicit daylight offset, for one) is left to the
     * system zone, which reads TZ in full. */
    if (isLetter(*p)) {
        const char *start = p;
        while (isLetter(*p))
            ++p;
        copyName(parsed.daylightName, start, (size_t)(p - start));
        /* Daylight time is one hour ahead of standard time, which makes -120 minutes in all for
           CET-1CEST. */
        parsed.daylightBias = -60;
        if (*p == ',') {
            /* The first date starts daylight time and the second ends it. Passing p as the end as
               well is fine because it moves only after a successful parse. */
            if (zwzeitParseRule(p + 1, &parsed.daylightDate, &p) != 0 || *p != ',')
                return -1;
            if (zwzeitParseRule(p + 1, &parsed.standardDate, &p) != 0)
                return -1;
        }
    }
    /* Any remaining text refuses the whole value, so a rule is never used half read. */
    if (*p != '\0')
        return -1;
    *rule = parsed;
    return 0;
}
