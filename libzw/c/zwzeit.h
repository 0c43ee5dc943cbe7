/* Time functions of the library: the library calendar (day numbers and minute counts), the
 * local time zone from TZ or the system, the current time as a minute count or a text in
 * one of the zeitc2 layouts, and conversions between dates, minute counts and date texts.
 *
 * A day number counts days: 1970-01-01 is 719543, 2000-01-01 is 730500. A minute count is
 * day number * 1440 + minutes of the day in local time; 0 stands for no date. The global
 * state (zone record, TZ rule, today's date) is guarded, so any thread may call these. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZWZEIT_MINUTES_1970 1036141920LL /* local midnight of 1970-01-01 */

enum {
    ZWZEIT_TEXT_SIZE = 32,   /* bytes every zeitc2 layout (and its error text) fits into */
    ZWZEIT_NAME_SIZE = 33,   /* zone name: 32 characters and a NUL */
    ZWZEIT_DDMMYYYY = 0x8000 /* date flag: day first ('dd.mm.yyyy', ddmmyyyy) */
};

/* zeitc2 layout codes (taken modulo 32); the comment gives what is written. */
enum {
    ZWZEIT_HH_MM_SS = 0,             /* hh:mm:ss */
    ZWZEIT_HH_MM = 1,                /* hh:mm */
    ZWZEIT_DATE_HH_MM_SS = 2,        /* dd.mm.yyyy hh:mm:ss */
    ZWZEIT_STAMP = 3,                /* yyyymmddhhmmss */
    ZWZEIT_NOTHING = 4,              /* nothing (6 too) */
    ZWZEIT_UTC_MINUTES = 5,          /* nothing; returns the UTC minute count */
    ZWZEIT_HHMMSS_MILLI = 7,         /* hhmmss mmm */
    ZWZEIT_HHMMSS_MICRO = 8,         /* hhmmss uuuuuu */
    ZWZEIT_HHMMSS = 9,               /* hhmmss */
    ZWZEIT_HHMM = 10,                /* hhmm */
    ZWZEIT_HHMMSS_NANO = 11,         /* hhmmss nnnnnnnnn */
    ZWZEIT_DATE_TIME_MILLI = 12,     /* dd.mm.yyyy hh:mm:ss,mmm */
    ZWZEIT_STAMP_MILLI = 13,         /* yyyymmddhhmmss mmm */
    ZWZEIT_STAMP_MILLI_ZONE = 15,    /* yyyymmddhhmmss mmm calendar text */
    ZWZEIT_DATE_TIME_MICRO = 16,     /* dd.mm.yyyy hh:mm:ss,uuuuuu */
    ZWZEIT_STAMP_MICRO = 17,         /* yyyymmddhhmmss uuuuuu */
    ZWZEIT_DATE = 18,                /* dd.mm.yyyy */
    ZWZEIT_YYYYMMDD = 19,            /* yyyymmdd */
    ZWZEIT_DATE_HH_MM = 20,          /* dd.mm.yyyy hh:mm */
    ZWZEIT_YYYYMMDDHHMM = 21,        /* yyyymmddhhmm */
    ZWZEIT_TIME_MILLI = 22,          /* hh:mm:ss,mmm */
    ZWZEIT_TIME_MICRO = 23,          /* hh:mm:ss,uuuuuu */
    ZWZEIT_TIME_NANO = 24,           /* hh:mm:ss,nnnnnnnnn */
    ZWZEIT_STAMP_MICRO_ZONE = 25     /* yyyymmddhhmmss uuuuuu calendar text */
};

/* A time for zeitc2: local seconds (Unix time minus the zone offset) and nanoseconds. */
typedef struct ZwTime {
    int64_t seconds;
    int32_t nanoseconds;
} ZwTime;

/* A time broken down into the calendar of its zone. */
typedef struct ZwLocalTime {
    int second;
    int minute;
    int hour;
    int day;
    int month;
    int year;
    int weekday;   /* 1 Monday .. 7 Sunday */
    int dayOfYear; /* 1-based */
    int offset;    /* UTC minus local time, seconds */
    int daylight;  /* 1 while daylight-saving time is in effect */
} ZwLocalTime;

/* The zone record: the calendar facts of the last time broken down into it. */
typedef struct ZwZone {
    int64_t yearStart;    /* minute count of January 1 */
    int firstWeekday;     /* weekday of that January 1 */
    int nextFirstWeekday; /* weekday of January 1 of the following year */
    int dayOfYear;
    int64_t nextRefresh;  /* Unix time at which the global record is broken down again */
    int offset;           /* UTC minus local time, seconds */
    int daylight;
    /* weekday digit, day of year (3 digits), 'S' in daylight-saving time else ' ', week
     * number (2 digits); NUL-ended */
    char calendar[8];
} ZwZone;

/* A transition of a zone rule: week 1-5 (5: the last) of the month, weekday 0 Sunday .. 6,
 * at hour:minute local time. month 0: no transition. */
typedef struct ZwTzDate {
    int month;
    int week;
    int weekday;
    int hour;
    int minute;
} ZwTzDate;

/* A zone rule as parsed from TZ: UTC = local time + bias (minutes); in daylight-saving time
 * the daylight bias is added as well. Daylight-saving time starts at daylightDate (local
 * standard time) and ends at standardDate (local daylight time). */
typedef struct ZwTzRule {
    int bias;
    int standardBias;
    int daylightBias;
    ZwTzDate standardDate;
    ZwTzDate daylightDate;
    char standardName[ZWZEIT_NAME_SIZE];
    char daylightName[ZWZEIT_NAME_SIZE];
} ZwTzRule;

/* Reads TZ (used when it parses, else the system zone) and resets the global record.
 * Called once at start-up; later calls read TZ again. Returns 0. */
int zwzeitInit(void);

/* Minute count of now; the seconds of the minute go through seconds when it is given. */
int64_t zwzeitNowMinutes(int *seconds);
/* Minute count of a Unix time in local time; seconds as above. */
int64_t zwzeitToMinutes(int64_t unixTime, int *seconds);
/* Writes now in a zeitc2 layout into buffer (ZWZEIT_TEXT_SIZE bytes); returns the minute
 * count, -1 without a buffer. The fraction has millisecond precision. */
int64_t zwzeitNowFormatted(int layout, char *buffer);
/* The same for a Unix time; the fraction is 0. */
int64_t zwzeitFormatTime(int layout, char *buffer, int64_t unixTime);
/* Writes time in a layout (above; nothing is NUL-ended, except the "zeitc2: unknown %d" text
 * of an unknown code) and returns its minute count; -1 for a missing argument. Layout 5
 * returns the UTC minute count and adds the zone offset to time->seconds. */
int64_t zeitc2(int layout, char *buffer, ZwTime *time, const ZwZone *zone);
/* values[0] := Unix time (low 32 bits), values[1] := microseconds of the second (millisecond
 * precision). Returns 0, -1 for a null pointer. */
int zwzeitMicro(int32_t *values);

/* Day number of a date; year 0 (or a year or month out of range) gives 0. */
int64_t zwzeitDayNumber(int year, int month, int day);
/* The date of a day number; day numbers below 1 give 0.0.0. */
void zwzeitDayToDate(int64_t dayNumber, int64_t *year, int *month, int *day);
/* Weekday of a day number: 1 Monday .. 7 Sunday. */
int zwzeitWeekday(int64_t dayNumber);
/* Minute count of 00:00 of a date; year 0 gives 0. */
int64_t zwzeitDateToMinutes(int year, int month, int day);
/* Writes the date of a minute count into length characters with ltoax flags: without
 * ZWZEIT_DDMMYYYY yyyymmdd (length mod 16 = 10: yymmddhhmm, 12: yyyymmddhhmm), with it
 * 'dd.mm.yyyy' and for longer fields a blank and the time of day ('dd.mm.yyyy hh:mm').
 * Returns out. */
char *zwzeitMinutesToDate(int64_t minutes, char *out, int length, int flags);
/* The date of a minute count as yyyymmdd, with ZWZEIT_DDMMYYYY as ddmmyyyy; 0 for a count
 * below one day. */
int64_t zwzeitMinutesToYmd(int64_t minutes, int flags);

/* Parses a POSIX-style TZ value such as "CET-1CEST,M3.5.0,M10.5.0/3". Returns 0, or -1 when
 * the value is missing or has no usable form. */
int zwzeitParseTz(const char *value, ZwTzRule *rule);
/* Parses one "Mm.w.d[/h[:mm]]" transition; *end (when given) is set behind it. 0 or -1. */
int zwzeitParseRule(const char *text, ZwTzDate *date, const char **end);
/* UTC offset (UTC minus local, seconds) of a Unix time under a rule; daylight when given. */
int zwzeitRuleOffset(const ZwTzRule *rule, int64_t unixTime, int *daylight);

/* Breaks a Unix time down into local time: with the TZ rule when it was usable, else with
 * the system zone. Times outside the years 1 to 9999 are clamped to them. Returns 0, -1
 * without a destination. */
int zwzeitLocalTime(int64_t unixTime, ZwLocalTime *local);
/* Breaks a Unix time down into a zone record (local time through local when given).
 * Returns 0, -1 without a record. */
int zwzeitBreakDown(int64_t unixTime, ZwZone *zone, ZwLocalTime *local);

/* Today's date in local time, from the current time. */
void zwzeitToday(int *year, int *month, int *day);

/* Test hooks: the current time of every function above becomes the given Unix time until
 * zwzeitUseSystemClock; the program never calls them. */
void zwzeitFixClock(int64_t unixTime, int32_t nanoseconds);
void zwzeitUseSystemClock(void);

#ifdef __cplusplus
}
#endif
