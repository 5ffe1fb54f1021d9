// libqmsim.so: the simulated instrument behind the same FT_* entry points as
// the vendor's D2XX library, so the program loads it exactly as it would
// load libftd2xx.so. It is configured by the QMSIM environment variable.
#include <string>

#include "../SimD2xx.h"

using lmr::link::FtDword;
using lmr::link::FtHandle;
using lmr::link::FtStatus;
using lmr::link::FtUchar;
using lmr::link::FtUlong;
namespace d2xx = lmr::sim::d2xx;

#define QMSIM_EXPORT extern "C" __attribute__((visibility("default")))

QMSIM_EXPORT FtStatus FT_Open(int n, FtHandle* h) { return d2xx::Open(n, h); }
QMSIM_EXPORT FtStatus FT_OpenEx(void* a, FtDword f, FtHandle* h) { return d2xx::OpenEx(a, f, h); }
QMSIM_EXPORT FtStatus FT_ListDevices(void* a, void* b, FtDword f) {
  return d2xx::ListDevices(a, b, f);
}
QMSIM_EXPORT FtStatus FT_Close(FtHandle h) { return d2xx::Close(h); }
QMSIM_EXPORT FtStatus FT_Read(FtHandle h, void* b, FtDword n, FtDword* got) {
  return d2xx::Read(h, b, n, got);
}
QMSIM_EXPORT FtStatus FT_Write(FtHandle h, void* b, FtDword n, FtDword* written) {
  return d2xx::Write(h, b, n, written);
}
QMSIM_EXPORT FtStatus FT_ResetDevice(FtHandle h) { return d2xx::ResetDevice(h); }
QMSIM_EXPORT FtStatus FT_Purge(FtHandle h, FtUlong m) { return d2xx::Purge(h, m); }
QMSIM_EXPORT FtStatus FT_SetTimeouts(FtHandle h, FtUlong r, FtUlong w) {
  return d2xx::SetTimeouts(h, r, w);
}
QMSIM_EXPORT FtStatus FT_GetQueueStatus(FtHandle h, FtDword* q) {
  return d2xx::GetQueueStatus(h, q);
}
QMSIM_EXPORT FtStatus FT_SetLatencyTimer(FtHandle h, FtUchar t) {
  return d2xx::SetLatencyTimer(h, t);
}
QMSIM_EXPORT FtStatus FT_SetBaudRate(FtHandle h, FtUlong b) { return d2xx::SetBaudRate(h, b); }
QMSIM_EXPORT FtStatus FT_SetUSBParameters(FtHandle h, FtUlong i, FtUlong o) {
  return d2xx::SetUsbParameters(h, i, o);
}
QMSIM_EXPORT FtStatus FT_SetBitMode(FtHandle h, FtUchar m, FtUchar mode) {
  return d2xx::SetBitMode(h, m, mode);
}

// Not part of the D2XX library: replaces the simulated instrument by one
// configured from `config` (QMSIM syntax). Returns 0, or 1 for a bad text.
QMSIM_EXPORT int qmsim_configure(const char* config) {
  std::string error;
  auto parsed = lmr::sim::SimConfig::Parse(config != nullptr ? config : "", error);
  if (!parsed) return 1;
  lmr::sim::ResetBusDevice(*parsed);
  return 0;
}
