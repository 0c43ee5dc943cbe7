/*
 * Tells recursive code when to stop, by comparing the address of the current frame with a floor
 * worked out once per thread and kept in threadFloor.
 */
#define _GNU_SOURCE
#include "veltstackguard.h"

#include <pthread.h>
#include <stddef.h>

enum {
    /* used when the thread's stack cannot be asked for */
    FALLBACK_BUDGET = 1024 * 1024,
    /* an unlimited stack counts as this large */
    LARGEST_STACK = 256 * 1024 * 1024
};

static _Thread_local const char *threadFloor;

static const char *computeFloor(const char *here)
{
    pthread_attr_t attributes;
    void *low = NULL;
    size_t size = 0;
    int asked = pthread_getattr_np(pthread_self(), &attributes) == 0;
    if (asked) {
        asked = pthread_attr_getstack(&attributes, &low, &size) == 0 && low != NULL && size > 0;
        pthread_attr_destroy(&attributes);
    }
    /* An address outside the reported range means the code runs on some other stack, so its bounds
       say nothing. */
    if (!asked || here < (const char *)low || here >= (const char *)low + size)
        return here - FALLBACK_BUDGET;
    const char *top = (const char *)low + size;
    if (size > LARGEST_STACK)
        size = LARGEST_STACK;
    /* Stacks grow downwards: 8 MiB puts the floor 4 MiB below the top, and anything above 256 MiB
       puts it 128 MiB below. */
    return top - size / 2;
}

__attribute__((noinline)) int veltStackExhausted(void)
{
    const char *here = (const char *)__builtin_frame_address(0);
    if (threadFloor == NULL)
        threadFloor = computeFloor(here);
    return here < threadFloor;
}
