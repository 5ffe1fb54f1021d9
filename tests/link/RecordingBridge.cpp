// The recording bridge's D2XX table.
#include <chrono>
#include <thread>

#include "LinkFixture.h"

namespace lmr::test {
namespace {

using namespace lmr::link;

// OpenEx hands out this int's address as the device handle, so every successful open yields the
// same handle.
int g_token = 0;

// Counts every call, but stores the bytes only while the current bridge accepts writes; a refused
// write still returns success with zero bytes written.
FtStatus Write(FtHandle, void* buffer, FtDword n, FtDword* written) {
  auto* b = RecordingBridge::Current();
  ++b->writeCalls;
  *written = 0;
  if (!b->acceptWrites) return kFtOk;
  b->writes.emplace_back(static_cast<const char*>(buffer), n);
  *written = n;
  return kFtOk;
}
// Always delivers nothing; the 1 ms sleep makes each empty poll take real time.
FtStatus Read(FtHandle, void*, FtDword, FtDword* got) {
  *got = 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return kFtOk;
}
// Fails with device-not-found while the current bridge has openFails set.
FtStatus OpenEx(void*, FtDword, FtHandle* h) {
  if (RecordingBridge::Current()->openFails) return kFtDeviceNotFound;
  *h = &g_token;
  return kFtOk;
}
FtStatus Ok1(FtHandle) { return kFtOk; }
FtStatus Purge(FtHandle, FtUlong) { return kFtOk; }
FtStatus Timeouts(FtHandle, FtUlong, FtUlong) { return kFtOk; }
// Always reports an empty receive queue, after the same 1 ms sleep as Read.
FtStatus Queue(FtHandle, FtDword* q) {
  *q = 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return kFtOk;
}
FtStatus Latency(FtHandle, FtUchar) { return kFtOk; }
FtStatus Usb(FtHandle, FtUlong, FtUlong) { return kFtOk; }

}  // namespace

// Only write and openEx consult the bridge; close and resetDevice share Ok1, and the rest simply
// succeed.
link::D2xxApi RecordingBridge::Api() {
  link::D2xxApi api;
  api.write = Write;
  api.read = Read;
  api.openEx = OpenEx;
  api.close = Ok1;
  api.resetDevice = Ok1;
  api.purge = Purge;
  api.setTimeouts = Timeouts;
  api.getQueueStatus = Queue;
  api.setLatencyTimer = Latency;
  api.setUsbParameters = Usb;
  return api;
}

}  // namespace lmr::test
