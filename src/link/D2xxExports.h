// The entry points of a library that stands in for the vendor's D2XX library,
// over a namespace of functions named Open … SetBitMode: their declarations,
// the table handed to the link in-process, and the exported FT_* names of the
// shared library.
#pragma once

#include "link/D2xxApi.h"

#define LMR_D2XX_EXPORT extern "C" __attribute__((visibility("default")))

// Declares Open … SetBitMode, the entry points a stand-in library defines,
// in the namespace where it is used.
#define LMR_D2XX_ENTRY_POINTS                                                                    \
  lmr::link::FtStatus Open(int deviceNumber, lmr::link::FtHandle* handle);                       \
  lmr::link::FtStatus OpenEx(void* arg1, lmr::link::FtDword flags, lmr::link::FtHandle* handle); \
  lmr::link::FtStatus ListDevices(void* arg1, void* arg2, lmr::link::FtDword flags);             \
  lmr::link::FtStatus Close(lmr::link::FtHandle handle);                                         \
  lmr::link::FtStatus Read(lmr::link::FtHandle handle, void* buffer, lmr::link::FtDword n,       \
                           lmr::link::FtDword* got);                                             \
  lmr::link::FtStatus Write(lmr::link::FtHandle handle, void* buffer, lmr::link::FtDword n,      \
                            lmr::link::FtDword* written);                                        \
  lmr::link::FtStatus ResetDevice(lmr::link::FtHandle handle);                                   \
  lmr::link::FtStatus Purge(lmr::link::FtHandle handle, lmr::link::FtUlong mask);                \
  lmr::link::FtStatus SetTimeouts(lmr::link::FtHandle handle, lmr::link::FtUlong readMs,         \
                                  lmr::link::FtUlong writeMs);                                   \
  lmr::link::FtStatus GetQueueStatus(lmr::link::FtHandle handle, lmr::link::FtDword* queued);    \
  lmr::link::FtStatus SetLatencyTimer(lmr::link::FtHandle handle, lmr::link::FtUchar ms);        \
  lmr::link::FtStatus SetBaudRate(lmr::link::FtHandle handle, lmr::link::FtUlong baud);          \
  lmr::link::FtStatus SetUsbParameters(lmr::link::FtHandle handle, lmr::link::FtUlong in,        \
                                       lmr::link::FtUlong out);                                  \
  lmr::link::FtStatus SetBitMode(lmr::link::FtHandle handle, lmr::link::FtUchar mask,            \
                                 lmr::link::FtUchar mode);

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
