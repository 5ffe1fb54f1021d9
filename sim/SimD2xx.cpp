// The FT_* entry points served by the simulated instrument.
#include "SimD2xx.h"
#include "link/D2xxExports.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace lmr::sim {
namespace {

// Guards g_installed and g_owned only. Device methods run after the lock is released.
std::mutex g_busMutex;
// Either g_owned's device or one passed to InstallDevice, which its caller owns.
VirtualAnalyzer* g_installed = nullptr;
// Set only by BusDevice and ResetBusDevice. InstallDevice leaves it alone, so an owned device
// stays alive after another one is installed.
std::unique_ptr<VirtualAnalyzer> g_owned;

// The device behind a handle: only the bus device's own handle is valid.
VirtualAnalyzer* FromHandle(link::FtHandle handle) {
  std::lock_guard lock(g_busMutex);
  // A handle is the device's address. A handle obtained before ResetBusDevice or InstallDevice no
  // longer matches and yields nullptr, so every call on it returns kFtInvalidHandle.
  return handle != nullptr && handle == g_installed ? g_installed : nullptr;
}

}  // namespace

// After nullptr every handle is invalid, and the next BusDevice call creates a new device from
// QMSIM.
void InstallDevice(VirtualAnalyzer* device) {
  std::lock_guard lock(g_busMutex);
  g_installed = device;
}

// Creates the device on first use. The returned reference is used after the lock is dropped.
VirtualAnalyzer& BusDevice() {
  std::lock_guard lock(g_busMutex);
  if (g_installed == nullptr) {
    g_owned = std::make_unique<VirtualAnalyzer>(SimConfig::FromEnvironment());
    g_installed = g_owned.get();
  }
  return *g_installed;
}

// The new device is built before locking, so its constructor runs unlocked. Replacing g_owned
// destroys the previous owned device.
void ResetBusDevice(const SimConfig& config) {
  auto device = std::make_unique<VirtualAnalyzer>(config);
  std::lock_guard lock(g_busMutex);
  g_owned = std::move(device);
  g_installed = g_owned.get();
}

namespace d2xx {

link::FtStatus Open(int deviceNumber, link::FtHandle* handle) {
  if (handle == nullptr) return link::kFtInvalidParameter;
  // BusDevice runs before the number check, so even a failed Open creates the device. Only device
  // number 0 exists.
  VirtualAnalyzer& d = BusDevice();
  // The device is opened with its own description; refusals such as an unattached device are
  // decided inside OpenDevice.
  if (deviceNumber != 0) return link::kFtDeviceNotFound;
  const link::FtStatus s = d.OpenDevice(d.Description());
  *handle = s == link::kFtOk ? &d : nullptr;
  return s;
}

link::FtStatus OpenEx(void* arg1, link::FtDword flags, link::FtHandle* handle) {
  if (handle == nullptr || arg1 == nullptr) return link::kFtInvalidParameter;
  VirtualAnalyzer& d = BusDevice();
  *handle = nullptr;
  // The bridge has no serial number worth naming; it is found by description.
  if (flags != link::kFtOpenByDescription) return link::kFtDeviceNotFound;
  const link::FtStatus s = d.OpenDevice(static_cast<const char*>(arg1));
  if (s == link::kFtOk) *handle = &d;
  return s;
}

link::FtStatus ListDevices(void* arg1, void* arg2, link::FtDword flags) {
  VirtualAnalyzer& d = BusDevice();
  // The count is 1 while the device reports itself attached and 0 otherwise. It decides which of
  // the three flag forms below find a name.
  const link::FtDword count = d.Attached() ? 1 : 0;
  if (flags & link::kFtListNumberOnly) {
    if (arg1 == nullptr) return link::kFtInvalidParameter;
    *static_cast<link::FtDword*>(arg1) = count;
    return link::kFtOk;
  }
  if ((flags & link::kFtListAll) && (flags & link::kFtOpenByDescription)) {
    if (arg1 == nullptr || arg2 == nullptr) return link::kFtInvalidParameter;
    char** list = static_cast<char**>(arg1);
    if (count == 1 && list[0] != nullptr) {
      const std::string name = d.Description();
      // Copies at most 64 bytes, terminator included. A 70-character description is cut after 63
      // characters by the next line.
      std::memcpy(list[0], name.c_str(), std::min<size_t>(name.size() + 1, 64));
      list[0][63] = '\0';
    }
    *static_cast<link::FtDword*>(arg2) = count;
    return link::kFtOk;
  }
  if ((flags & link::kFtListByIndex) && (flags & link::kFtOpenByDescription)) {
    // In this form the index travels in the pointer value itself, not behind it.
    const auto index = reinterpret_cast<uintptr_t>(arg1);
    if (arg2 == nullptr) return link::kFtInvalidParameter;
    if (index >= count) return link::kFtDeviceNotFound;
    const std::string name = d.Description();
    std::memcpy(arg2, name.c_str(), std::min<size_t>(name.size() + 1, 64));
    return link::kFtOk;
  }
  // Any other flag combination is refused.
  return link::kFtNotSupported;
}

link::FtStatus Close(link::FtHandle handle) {
  VirtualAnalyzer* d = FromHandle(handle);
  return d != nullptr ? d->CloseDevice() : link::kFtInvalidHandle;
}

link::FtStatus Read(link::FtHandle handle, void* buffer, link::FtDword n, link::FtDword* got) {
  VirtualAnalyzer* d = FromHandle(handle);
  // Arguments are checked before the handle, so a bad handle with a null got gives
  // kFtInvalidParameter. got is zeroed before the handle check, so it reads 0 on kFtInvalidHandle.
  if (got == nullptr || (buffer == nullptr && n != 0)) return link::kFtInvalidParameter;
  *got = 0;
  if (d == nullptr) return link::kFtInvalidHandle;
  uint32_t g = 0;
  const link::FtStatus s = d->Read(static_cast<uint8_t*>(buffer), n, g);
  *got = g;
  return s;
}

link::FtStatus Write(link::FtHandle handle, void* buffer, link::FtDword n,
                     link::FtDword* written) {
  VirtualAnalyzer* d = FromHandle(handle);
  if (written == nullptr || (buffer == nullptr && n != 0)) return link::kFtInvalidParameter;
  *written = 0;
  if (d == nullptr) return link::kFtInvalidHandle;
  uint32_t w = 0;
  const link::FtStatus s = d->Write(static_cast<const uint8_t*>(buffer), n, w);
  *written = w;
  return s;
}

link::FtStatus ResetDevice(link::FtHandle handle) {
  VirtualAnalyzer* d = FromHandle(handle);
  return d != nullptr ? d->ResetDevice() : link::kFtInvalidHandle;
}

link::FtStatus Purge(link::FtHandle handle, link::FtUlong mask) {
  VirtualAnalyzer* d = FromHandle(handle);
  return d != nullptr ? d->Purge(mask) : link::kFtInvalidHandle;
}

link::FtStatus SetTimeouts(link::FtHandle handle, link::FtUlong readMs, link::FtUlong writeMs) {
  VirtualAnalyzer* d = FromHandle(handle);
  return d != nullptr ? d->SetTimeouts(readMs, writeMs) : link::kFtInvalidHandle;
}

link::FtStatus GetQueueStatus(link::FtHandle handle, link::FtDword* queued) {
  VirtualAnalyzer* d = FromHandle(handle);
  if (queued == nullptr) return link::kFtInvalidParameter;
  *queued = 0;
  if (d == nullptr) return link::kFtInvalidHandle;
  uint32_t q = 0;
  const link::FtStatus s = d->QueueStatus(q);
  *queued = q;
  return s;
}

link::FtStatus SetLatencyTimer(link::FtHandle handle, link::FtUchar) {
  VirtualAnalyzer* d = FromHandle(handle);
  // The latency value is ignored. Only the name of the setting reaches the device's Configure, and
  // the same holds for the baud rate and USB parameters below.
  return d != nullptr ? d->Configure("latency") : link::kFtInvalidHandle;
}

link::FtStatus SetBaudRate(link::FtHandle handle, link::FtUlong) {
  VirtualAnalyzer* d = FromHandle(handle);
  return d != nullptr ? d->Configure("baud") : link::kFtInvalidHandle;
}

link::FtStatus SetUsbParameters(link::FtHandle handle, link::FtUlong, link::FtUlong) {
  VirtualAnalyzer* d = FromHandle(handle);
  return d != nullptr ? d->Configure("usb") : link::kFtInvalidHandle;
}

link::FtStatus SetBitMode(link::FtHandle handle, link::FtUchar mask, link::FtUchar mode) {
  VirtualAnalyzer* d = FromHandle(handle);
  return d != nullptr ? d->SetBitMode(mask, mode) : link::kFtInvalidHandle;
}

}  // namespace d2xx

// Expands the entry-point table over the functions of the d2xx namespace above.
link::D2xxApi SimulatedD2xxApi() { return LMR_D2XX_TABLE(d2xx); }

}  // namespace lmr::sim
