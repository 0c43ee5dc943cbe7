// Whether this test program is built with AddressSanitizer: KRS_TEST_ASAN is defined then. Its
// allocator keeps freed blocks back and counts the heap its own way, which measuring tests allow for.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KRS_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KRS_TEST_ASAN 1
#endif
#endif
