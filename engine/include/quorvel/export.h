// Visibility of the engine's exports: every export is extern "C" and visible;
// everything else in the library is hidden.
//
// No export throws: each catches every failure at its boundary and reports it
// through its result. C++ callers see the exports declared noexcept, and the
// engine's definitions must be so too.
#pragma once

#ifdef __cplusplus
#define QV_EXTERN_C extern "C"
#else
#define QV_EXTERN_C
#endif

#define QV_API QV_EXTERN_C __attribute__((visibility("default")))

#ifdef __cplusplus
#define QV_NOEXCEPT noexcept
#else
#define QV_NOEXCEPT
#endif
