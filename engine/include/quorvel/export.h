// Visibility of the engine's exports: every export is extern "C" and visible;
// everything else in the library is hidden.
#pragma once

#ifdef __cplusplus
#define QV_EXTERN_C extern "C"
#else
#define QV_EXTERN_C
#endif

#define QV_API QV_EXTERN_C __attribute__((visibility("default")))
