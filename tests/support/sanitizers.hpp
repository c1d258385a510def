// Which sanitizer the tests were built with, or whether they run under an
// emulator, for the few checks that measure what these change themselves:
// address space, memory and threads.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define NORMAL_AREA_ADDRESS_SANITIZER 1
#endif
#if defined(__SANITIZE_THREAD__)
#define NORMAL_AREA_THREAD_SANITIZER 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NORMAL_AREA_ADDRESS_SANITIZER 1
#endif
#if __has_feature(thread_sanitizer)
#define NORMAL_AREA_THREAD_SANITIZER 1
#endif
#endif

#if defined(NORMAL_AREA_ADDRESS_SANITIZER)
inline constexpr bool under_address_sanitizer = true;
#else
inline constexpr bool under_address_sanitizer = false;
#endif
#if defined(NORMAL_AREA_THREAD_SANITIZER)
inline constexpr bool under_thread_sanitizer = true;
#else
inline constexpr bool under_thread_sanitizer = false;
#endif

// A cross build's tests run under qemu-user, whose own threads come and go
// beside the program's.
#if defined(NORMAL_AREA_EMULATOR)
inline constexpr bool under_emulation = true;
#else
inline constexpr bool under_emulation = false;
#endif
