// Basic types shared by every library and the GUI.
#ifndef TVXTYPES_H
#define TVXTYPES_H

#include <stdint.h>
#include <stddef.h>

#if defined(__GNUC__)
#define TVX_EXPORT __attribute__((visibility("default")))
#else
#define TVX_EXPORT
#endif

#ifdef __cplusplus
#define TVX_EXTERN_C extern "C"
#else
#define TVX_EXTERN_C
#endif

// A platform thread id (0 = none).
typedef uint32_t tvx_thid;
// A window handle: a receiver registered with the platform layer (null = none).
typedef struct tvx_window *tvx_hwnd;
typedef uintptr_t tvx_wparam;
typedef intptr_t tvx_lparam;
typedef intptr_t tvx_lresult;

// Window message numbers: WM_USER is 1024 as on the original platform.
#define TVX_WM_USER 1024

#endif
