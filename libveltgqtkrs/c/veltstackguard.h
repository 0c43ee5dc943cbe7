/* How much of the calling thread's stack the recursive rules may use. Hostile input nests
 * expressions, blocks or comments deep enough to overflow any stack; the rules stop when half
 * of it is used, so that error reporting, recovery and the later stages keep the rest. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Non-zero when the caller stands in the lower half of its thread's stack. */
int veltStackExhausted(void);

#ifdef __cplusplus
}
#endif
