// The simulated instrument behind the D2XX entry points: the table that tests
// hand to the link in-process, and the device that libqmsim.so serves.
#pragma once

#include <memory>

#include "VirtualAnalyzer.h"
#include "link/D2xxApi.h"

namespace lmr::sim {

// Puts `device` on the simulated bus (nullptr unplugs the bus); the caller
// keeps it alive while it is installed.
void InstallDevice(VirtualAnalyzer* device);
// The device on the bus, created from QMSIM on first use when none was installed.
VirtualAnalyzer& BusDevice();
// Replaces the bus device by a new one built from `config` (libqmsim.so's
// control entry point and the command-line tool).
void ResetBusDevice(const SimConfig& config);

// The FT_* entry points of the simulated bus.
link::D2xxApi SimulatedD2xxApi();

namespace d2xx {
link::FtStatus Open(int deviceNumber, link::FtHandle* handle);
link::FtStatus OpenEx(void* arg1, link::FtDword flags, link::FtHandle* handle);
link::FtStatus ListDevices(void* arg1, void* arg2, link::FtDword flags);
link::FtStatus Close(link::FtHandle handle);
link::FtStatus Read(link::FtHandle handle, void* buffer, link::FtDword n, link::FtDword* got);
link::FtStatus Write(link::FtHandle handle, void* buffer, link::FtDword n, link::FtDword* written);
link::FtStatus ResetDevice(link::FtHandle handle);
link::FtStatus Purge(link::FtHandle handle, link::FtUlong mask);
link::FtStatus SetTimeouts(link::FtHandle handle, link::FtUlong readMs, link::FtUlong writeMs);
link::FtStatus GetQueueStatus(link::FtHandle handle, link::FtDword* queued);
link::FtStatus SetLatencyTimer(link::FtHandle handle, link::FtUchar ms);
link::FtStatus SetBaudRate(link::FtHandle handle, link::FtUlong baud);
link::FtStatus SetUsbParameters(link::FtHandle handle, link::FtUlong in, link::FtUlong out);
link::FtStatus SetBitMode(link::FtHandle handle, link::FtUchar mask, link::FtUchar mode);
}  // namespace d2xx

}  // namespace lmr::sim
