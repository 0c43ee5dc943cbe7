/*
 * Supplies the clock and local calendar fields from the POSIX time functions, translating struct
 * tm into the ranges of ZwLocalTime. The macro must precede the includes to take effect.
 */
#define _DEFAULT_SOURCE /* tm_gmtoff, localtime_r, tzset, clock_gettime */

#include "zwsys.h"

#include <time.h>

static const char zwsysIdent[] __attribute__((used)) = "@(#) V1.0 2026-12-14 zwsys_unix.c";

void zwsysZoneReset(void)
{
    tzset();
}

void zwsysClock(int64_t *seconds, int32_t *nanoseconds)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    *seconds = (int64_t)now.tv_sec;
    *nanoseconds = (int32_t)now.tv_nsec;
}

int zwsysLocalTime(int64_t unixTime, ZwLocalTime *local)
{
    const time_t t = (time_t)unixTime;
    struct tm tm;
    /* localtime_r need not reread TZ, so a changed zone needs zwsysZoneReset first. On failure
       local stays untouched. */
    if (!localtime_r(&t, &tm))
        return -1;
    local->second = tm.tm_sec > 59 ? 59 : tm.tm_sec; /* a leap second stays in its minute */
    local->minute = tm.tm_min;
    local->hour = tm.tm_hour;
    local->day = tm.tm_mday;
    local->month = tm.tm_mon + 1;
    local->year = tm.tm_year + 1900;
    local->weekday = tm.tm_wday == 0 ? 7 : tm.tm_wday;
    local->dayOfYear = tm.tm_yday + 1;
    /* tm_gmtoff counts seconds east of UTC; here west is positive, so UTC+1 gives -3600. */
    local->offset = (int)-tm.tm_gmtoff;
    local->daylight = tm.tm_isdst > 0;
    return 0;
}
