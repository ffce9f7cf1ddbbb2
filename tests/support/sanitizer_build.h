// Whether this code is built with a sanitizer that reserves shadow memory, which no limit on the
// address space leaves room for: the tests that set such a limit skip under it.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool UNDER_A_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool UNDER_A_SANITIZER = true;
#else
constexpr bool UNDER_A_SANITIZER = false;
#endif
#else
constexpr bool UNDER_A_SANITIZER = false;
#endif
