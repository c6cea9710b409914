// OAK_UNDER_ASAN is defined when AddressSanitizer is built in: its allocator stands in
// for the C library's, and ends the process where a block cannot be had rather than
// return none.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define OAK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OAK_UNDER_ASAN 1
#endif
#endif
