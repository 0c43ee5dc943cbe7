/* The operating-system services the time functions need: the clock and the system zone. */
#pragma once

#include "zwzeit.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the system zone follow the current TZ value. */
void zwsysZoneReset(void);
/* The real-time clock as Unix seconds and nanoseconds. */
void zwsysClock(int64_t *seconds, int32_t *nanoseconds);
/* Breaks a Unix time down in the system zone (offset and daylight flag included).
 * Returns 0, or -1 when the system cannot convert the time. */
int zwsysLocalTime(int64_t unixTime, ZwLocalTime *local);

#ifdef __cplusplus
}
#endif
