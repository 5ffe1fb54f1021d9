// The entry points of a library that stands in for the vendor's D2XX library,
// over a namespace of functions named Open … SetBitMode: the table handed to
// the link in-process, and the exported FT_* names of the shared library.
#pragma once

#include "link/D2xxApi.h"

#define LMR_D2XX_EXPORT extern "C" __attribute__((visibility("default")))

// Defines FT_Open … FT_SetBitMode over `ns::Open` … `ns::SetBitMode`.
#define LMR_D2XX_EXPORTS(ns)                                                                   \
  LMR_D2XX_EXPORT lmr::link::FtStatus FT_Open(int n, lmr::link::FtHandle* h) {                 \
    return ns::Open(n, h);                                                                     \
  }                                                                                            \
  LMR_D2XX_EXPORT lmr::link::FtStatus FT_OpenEx(void* a, lmr::link::FtDword f,                 \
                                                lmr::link::FtHandle* h) {                      \
    return ns::OpenEx(a, f, h);                                                                \
  }                                                                                            \
  LMR_D2XX_EXPORT lmr::link::FtStatus FT_ListDevices(void* a, void* b, lmr::link::FtDword f) { \
    return ns::ListDevices(a, b, f);                                                           \
  }                                                                                            \
  LMR_D2XX_EXPORT lmr::link::FtStatus FT_Close(lmr::link::FtHandle h) { return ns::Close(h); } \
  LMR_D2XX_EXPORT lmr::link::FtStatus FT_Read(lmr::link::FtHandle h, void* b,                  \
                                              lmr::link::FtDword n, lmr::link::FtDword* got) { \
    return ns::Read(h, b, n, got);                                                             \
  }                                                                                            \
  LMR_D2XX_EXPORT lmr::link::FtStatus FT_Write(lmr::link::FtHandle h, void* b,                 \
                                               lmr::link::FtDword n, lmr::link::FtDword* w) {  \
    return ns::Write(h, b, n, w);                                                              \
  }                                                                                            \
  LMR_D2XX_EXPORT lmr::link::FtStatus FT_ResetDevice(lmr::link::FtHandle h) {                  \
    return ns::ResetDevice(h);                                                                 \
  }                                                                                            \
  LMR_D2XX_EXPORT lmr::link::FtStatus FT_Purge(lmr::link::FtHandle h, lmr::link::FtUlong m) {  \
    return ns::Purge(h, m);                                                                    \
  }                                                                                            \
  LMR_D2XX_EXPORT lmr::link::FtStatus FT_SetTimeouts(lmr::link::FtHandle h,                    \
                                                     lmr::link::FtUlong r,                     \
                                                     lmr::link::FtUlong w) {                   \
    return ns::SetTimeouts(h, r, w);                                                           \
  }                                                                                            \
  LMR_D2XX_EXPORT lmr::link::FtStatus FT_GetQueueStatus(lmr::link::FtHandle h,                 \
                                                        lmr::link::FtDword* q) {               \
    return ns::GetQueueStatus(h, q);                                                           \
  }                                                                                            \
  LMR_D2XX_EXPORT lmr::link::FtStatus FT_SetLatencyTimer(lmr::link::FtHandle h,                \
                                                         lmr::link::FtUchar t) {               \
    return ns::SetLatencyTimer(h, t);                                                          \
  }                                                                                            \
  LMR_D2XX_EXPORT lmr::link::FtStatus FT_SetBaudRate(lmr::link::FtHandle h,                    \
                                                     lmr::link::FtUlong b) {                   \
    return ns::SetBaudRate(h, b);                                                              \
  }                                                                                            \
  LMR_D2XX_EXPORT lmr::link::FtStatus FT_SetUSBParameters(                                     \
      lmr::link::FtHandle h, lmr::link::FtUlong i, lmr::link::FtUlong o) {                     \
    return ns::SetUsbParameters(h, i, o);                                                      \
  }                                                                                            \
  LMR_D2XX_EXPORT lmr::link::FtStatus FT_SetBitMode(lmr::link::FtHandle h,                     \
                                                    lmr::link::FtUchar m,                      \
                                                    lmr::link::FtUchar mode) {                 \
    return ns::SetBitMode(h, m, mode);                                                         \
  }

// A D2xxApi of `ns::Write` … `ns::SetBitMode`.
#define LMR_D2XX_TABLE(ns)                                                            \
  lmr::link::D2xxApi {                                                                \
    .write = ns::Write, .read = ns::Read, .open = ns::Open, .openEx = ns::OpenEx,     \
    .listDevices = ns::ListDevices, .close = ns::Close, .resetDevice = ns::ResetDevice, \
    .purge = ns::Purge, .setTimeouts = ns::SetTimeouts,                               \
    .getQueueStatus = ns::GetQueueStatus, .setLatencyTimer = ns::SetLatencyTimer,     \
    .setBaudRate = ns::SetBaudRate, .setUsbParameters = ns::SetUsbParameters,         \
    .setBitMode = ns::SetBitMode                                                      \
  }
