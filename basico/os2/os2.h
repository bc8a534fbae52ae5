// OS/2-style base types shared by the library's calls. Both services were written
// against these names; the Linux layer keeps them so the callers read as designed.
#pragma once
#include <cstdint>

using APIRET = uint32_t;  // 0 success, anything else failure
using ULONG = uint32_t;
using USHORT = uint16_t;
using UCHAR = uint8_t;
using BYTE = uint8_t;
using HQUEUE = uint32_t;  // one end of a module queue
using HMTX = uint32_t;    // mutex semaphore
using HEV = uint32_t;     // event semaphore
using HFILE = int32_t;    // file handle of DosOpen
using HDIR = uint32_t;    // directory-search handle
using PID = uint32_t;
using TID = uint32_t;

constexpr APIRET NO_ERROR = 0;
