// The FTDI D2XX driver library as the program sees it: the entry points it
// calls, their types and constants, and the loader that resolves them at run
// time from a shared library (the vendor's libftd2xx.so, the program's own
// backend over libftdi1, or the simulator).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Prompter.h"

namespace lmr::link {

// The library's own types on Linux: a handle is an opaque pointer, DWORD and
// ULONG are 32-bit unsigned, UCHAR is a byte. Every entry point uses the C
// calling convention.
using FtHandle = void*;
using FtStatus = uint32_t;
using FtDword = uint32_t;
using FtUlong = uint32_t;
using FtUchar = uint8_t;

// Status codes.
inline constexpr FtStatus kFtOk = 0;
inline constexpr FtStatus kFtInvalidHandle = 1;
inline constexpr FtStatus kFtDeviceNotFound = 2;
inline constexpr FtStatus kFtDeviceNotOpened = 3;
inline constexpr FtStatus kFtIoError = 4;
inline constexpr FtStatus kFtInsufficientResources = 5;
inline constexpr FtStatus kFtInvalidParameter = 6;
inline constexpr FtStatus kFtInvalidArgs = 16;
inline constexpr FtStatus kFtNotSupported = 17;
inline constexpr FtStatus kFtOtherError = 18;
// Not one of the vendor's: the program's own libftdi1 backend returns it when
// a matching device is attached but this user may not open it.
inline constexpr FtStatus kFtAccessDenied = 0x1000;

// FT_OpenEx and FT_ListDevices flags.
inline constexpr FtDword kFtOpenBySerialNumber = 1;
inline constexpr FtDword kFtOpenByDescription = 2;
inline constexpr FtDword kFtOpenByLocation = 4;
inline constexpr FtDword kFtListNumberOnly = 0x80000000u;
inline constexpr FtDword kFtListByIndex = 0x40000000u;
inline constexpr FtDword kFtListAll = 0x20000000u;

// FT_Purge masks.
inline constexpr FtUlong kFtPurgeRx = 1;
inline constexpr FtUlong kFtPurgeTx = 2;

// FT_SetBitMode modes.
inline constexpr FtUchar kFtBitModeReset = 0x00;
inline constexpr FtUchar kFtBitModeCbusBitbang = 0x20;

extern "C" {
using FtOpenFn = FtStatus (*)(int deviceNumber, FtHandle* handle);
using FtOpenExFn = FtStatus (*)(void* arg1, FtDword flags, FtHandle* handle);
using FtListDevicesFn = FtStatus (*)(void* arg1, void* arg2, FtDword flags);
using FtCloseFn = FtStatus (*)(FtHandle handle);
using FtReadFn = FtStatus (*)(FtHandle handle, void* buffer, FtDword toRead, FtDword* got);
using FtWriteFn = FtStatus (*)(FtHandle handle, void* buffer, FtDword toWrite, FtDword* written);
using FtResetDeviceFn = FtStatus (*)(FtHandle handle);
using FtPurgeFn = FtStatus (*)(FtHandle handle, FtUlong mask);
using FtSetTimeoutsFn = FtStatus (*)(FtHandle handle, FtUlong readMs, FtUlong writeMs);
using FtGetQueueStatusFn = FtStatus (*)(FtHandle handle, FtDword* queued);
using FtSetLatencyTimerFn = FtStatus (*)(FtHandle handle, FtUchar ms);
using FtSetBaudRateFn = FtStatus (*)(FtHandle handle, FtUlong baud);
using FtSetUsbParametersFn = FtStatus (*)(FtHandle handle, FtUlong inSize, FtUlong outSize);
using FtSetBitModeFn = FtStatus (*)(FtHandle handle, FtUchar mask, FtUchar mode);
}

// The resolved entry points; an empty one was not found.
struct D2xxApi {
  FtWriteFn write = nullptr;
  FtReadFn read = nullptr;
  FtOpenFn open = nullptr;
  FtOpenExFn openEx = nullptr;
  FtListDevicesFn listDevices = nullptr;
  FtCloseFn close = nullptr;
  FtResetDeviceFn resetDevice = nullptr;
  FtPurgeFn purge = nullptr;
  FtSetTimeoutsFn setTimeouts = nullptr;
  FtGetQueueStatusFn getQueueStatus = nullptr;
  FtSetLatencyTimerFn setLatencyTimer = nullptr;
  FtSetBaudRateFn setBaudRate = nullptr;
  FtSetUsbParametersFn setUsbParameters = nullptr;
  FtSetBitModeFn setBitMode = nullptr;
};

// Where the library is looked for, in this order: the path in the environment
// variable LUMAREST_D2XX, the path chosen in the environment settings, the
// vendor's libftd2xx.so on the system's library path, then the program's own
// backend over libftdi1 installed with it. The current directory is never
// searched.
inline constexpr const char* kD2xxEnvVariable = "LUMAREST_D2XX";
inline constexpr const char* kD2xxSystemLibrary = "libftd2xx.so";
inline constexpr const char* kBundledBackendName = "libqmftdi.so";

struct D2xxSources {
  std::string environment;                  // LUMAREST_D2XX, empty when unset
  std::string configured;                   // the environment settings' choice
  std::string vendor = kD2xxSystemLibrary;  // the vendor's library
  std::string bundled;                      // the libftdi1 backend, empty when not installed
};
// The sources of this process: the environment variable, `configuredPath`,
// the vendor's library and the backend found beside the running program.
D2xxSources DefaultD2xxSources(const std::string& configuredPath);
std::vector<std::string> D2xxCandidates(const D2xxSources& sources);
// The libftdi1 backend beside the program: in the install's library folder,
// or in the build tree; empty when there is none.
std::string BundledBackendPath();

// One loaded library: the dlopen handle (none for an in-process table) and
// the resolved table. Releasing it closes the library.
class D2xxLibrary {
public:
  // Loads the first candidate of DefaultD2xxSources(configuredPath) that
  // opens. When none opens, or an entry point is missing, that is reported
  // once through `prompter`; the table then stays (partly) empty and the
  // program carries on without a device.
  static std::shared_ptr<D2xxLibrary> Load(const std::string& configuredPath,
                                           platform::Prompter& prompter);
  static std::shared_ptr<D2xxLibrary> LoadFirst(const std::vector<std::string>& candidates,
                                                platform::Prompter& prompter);
  // Loads exactly `path` (for tests and the command-line tool).
  static std::shared_ptr<D2xxLibrary> LoadFile(const std::string& path,
                                               platform::Prompter& prompter);
  // No library: every entry point empty, Loaded() false.
  static std::shared_ptr<D2xxLibrary> None();
  // A table that lives in this process (the in-process simulator).
  static std::shared_ptr<D2xxLibrary> FromTable(const D2xxApi& api);

  ~D2xxLibrary();
  D2xxLibrary(const D2xxLibrary&) = delete;
  D2xxLibrary& operator=(const D2xxLibrary&) = delete;

  const D2xxApi& Api() const { return api_; }
  bool Loaded() const { return handle_ != nullptr || fromTable_; }
  // The file that was loaded, empty for an in-process table or a failed load.
  const std::string& Path() const { return path_; }

private:
  D2xxLibrary() = default;

  void* handle_ = nullptr;
  bool fromTable_ = false;
  std::string path_;
  D2xxApi api_;
};

// The caption of the library's messages (the application's title).
inline constexpr const char* kAppCaption = "Lumarest";

}  // namespace lmr::link
