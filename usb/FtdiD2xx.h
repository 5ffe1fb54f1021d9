// The D2XX entry points served over libftdi1: handles, time-outs, the queue
// that libftdi does not keep, opening by description or serial number and the
// device listing, on whatever FTDI bus is installed.
#pragma once

#include "LibFtdi.h"
#include "link/D2xxApi.h"
#include "link/D2xxExports.h"

namespace lmr::usb {

// Puts `bus` in place of the system's FTDI bus (nullptr goes back to it); the
// caller keeps it alive while installed and while devices opened on it are open.
void InstallBus(FtdiBus* bus);

// The FT_* entry points over the installed bus.
link::D2xxApi FtdiD2xxApi();

namespace ftd2xx {
LMR_D2XX_ENTRY_POINTS
}  // namespace ftd2xx

}  // namespace lmr::usb
