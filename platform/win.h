// The one header that includes <windows.h>. The macros are pinned here so that every translation unit
// sees the same Win32 API surface (Unicode entry points, no min/max macros, Windows 7 and later).
#pragma once

#if defined(_WINDOWS_) || defined(_INC_WINDOWS)
#error "include platform/win.h instead of <windows.h>"
#endif

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif

#include <windows.h>

// Left out by WIN32_LEAN_AND_MEAN but used across the components.
#include <wincrypt.h>
#include <wininet.h>
#include <shellapi.h>
