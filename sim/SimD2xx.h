// The simulated instrument behind the D2XX entry points: the table that tests
// hand to the link in-process, and the device that libqmsim.so serves.
#pragma once

#include <memory>

#include "VirtualAnalyzer.h"
#include "link/D2xxApi.h"
#include "link/D2xxExports.h"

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
LMR_D2XX_ENTRY_POINTS
}  // namespace d2xx

}  // namespace lmr::sim
