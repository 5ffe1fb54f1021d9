// The D2XX entry points served over libftdi1: handles, time-outs, the queue
// that libftdi does not keep, opening by description or serial number and the
// device listing, on whatever FTDI bus is installed.
#pragma once

#include "LibFtdi.h"
#include "link/D2xxApi.h"

namespace lmr::usb {

// Puts `bus` in place of the system's FTDI bus (nullptr goes back to it); the
// caller keeps it alive while installed and while devices opened on it are open.
void InstallBus(FtdiBus* bus);

// The FT_* entry points over the installed bus.
link::D2xxApi FtdiD2xxApi();

namespace ftd2xx {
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
}  // namespace ftd2xx

}  // namespace lmr::usb
