// The D2XX entry points over libftdi1.
#include "FtdiD2xx.h"
#include "link/D2xxExports.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace lmr::usb {
namespace {

using link::FtDword;
using link::FtHandle;
using link::FtStatus;
using link::FtUchar;
using link::FtUlong;
using Clock = std::chrono::steady_clock;

// libftdi keeps no receive queue of its own that can be asked for its size,
// so the backend reads ahead into one of these, up to this many bytes.
constexpr size_t kQueueLimit = 65536;
constexpr int kQueueReadSize = 4096;
// The vendor's description and serial buffers are 64 bytes.
constexpr size_t kListEntrySize = 64;

// One bridge this process holds open.
struct OpenBridge {
  std::unique_ptr<FtdiChannel> channel;
  // Receiving side: the read-ahead queue and the read time-out.
  std::mutex rxMutex;
  std::vector<uint8_t> queue;
  FtUlong readTimeoutMs = 0;  // 0: wait until the bytes asked for are there
  // Sending side.
  std::mutex txMutex;
  FtUlong writeTimeoutMs = 0;
  // Control requests (latency, baud rate, bit mode) leave both data streams
  // alone and only wait for one another.
  std::mutex controlMutex;
};

std::mutex g_mutex;
FtdiBus* g_installed = nullptr;
std::map<FtHandle, std::shared_ptr<OpenBridge>> g_open;

FtdiBus& Bus() { return g_installed != nullptr ? *g_installed : SystemFtdiBus(); }

std::shared_ptr<OpenBridge> FromHandle(FtHandle handle) {
  std::lock_guard lock(g_mutex);
  const auto it = g_open.find(handle);
  return it != g_open.end() ? it->second : nullptr;
}

bool TimedOut(FtUlong timeoutMs, Clock::time_point start) {
  return timeoutMs != 0 && Clock::now() - start >= std::chrono::milliseconds(timeoutMs);
}

// Opens the first of `matching` that opens. The failure reported is the most
// telling one: a device this user may not open, then one already in use.
FtStatus OpenFirst(FtdiBus& bus, const std::vector<size_t>& matching, FtHandle* handle) {
  FtStatus failure = link::kFtDeviceNotFound;
  for (size_t index : matching) {
    FtdiOpenError error = FtdiOpenError::kNone;
    std::unique_ptr<FtdiChannel> channel = bus.Open(index, error);
    if (channel) {
      auto bridge = std::make_shared<OpenBridge>();
      bridge->channel = std::move(channel);
      *handle = bridge.get();
      g_open.emplace(*handle, std::move(bridge));
      return link::kFtOk;
    }
    if (error == FtdiOpenError::kAccessDenied)
      failure = link::kFtAccessDenied;
    else if (error != FtdiOpenError::kGone && failure != link::kFtAccessDenied)
      failure = link::kFtDeviceNotOpened;
  }
  return failure;
}

void CopyEntry(char* target, const std::string& text) {
  const size_t n = std::min(text.size(), kListEntrySize - 1);
  std::memcpy(target, text.data(), n);
  target[n] = '\0';
}

const std::string& Field(const FtdiDevice& device, FtDword flags) {
  return (flags & link::kFtOpenBySerialNumber) ? device.serial : device.description;
}

// Moves up to `n` queued bytes to `out`.
FtDword TakeQueued(OpenBridge& b, uint8_t* out, FtDword n) {
  const FtDword take = static_cast<FtDword>(std::min<size_t>(n, b.queue.size()));
  std::memcpy(out, b.queue.data(), take);
  b.queue.erase(b.queue.begin(), b.queue.begin() + take);
  return take;
}

}  // namespace

void InstallBus(FtdiBus* bus) {
  std::lock_guard lock(g_mutex);
  g_installed = bus;
}

namespace ftd2xx {

FtStatus Open(int deviceNumber, FtHandle* handle) {
  if (handle == nullptr) return link::kFtInvalidParameter;
  *handle = nullptr;
  std::lock_guard lock(g_mutex);
  std::vector<FtdiDevice> found;
  if (Bus().FindAll(found) < 0) return link::kFtIoError;
  if (deviceNumber < 0 || static_cast<size_t>(deviceNumber) >= found.size())
    return link::kFtDeviceNotFound;
  return OpenFirst(Bus(), {static_cast<size_t>(deviceNumber)}, handle);
}

FtStatus OpenEx(void* arg1, FtDword flags, FtHandle* handle) {
  if (handle == nullptr || arg1 == nullptr) return link::kFtInvalidParameter;
  *handle = nullptr;
  if (flags != link::kFtOpenByDescription && flags != link::kFtOpenBySerialNumber)
    return link::kFtDeviceNotFound;
  const std::string wanted(static_cast<const char*>(arg1));
  std::lock_guard lock(g_mutex);
  std::vector<FtdiDevice> found;
  if (Bus().FindAll(found) < 0) return link::kFtIoError;
  std::vector<size_t> matching;
  for (size_t i = 0; i < found.size(); ++i)
    if (Field(found[i], flags) == wanted) matching.push_back(i);
  return OpenFirst(Bus(), matching, handle);
}

FtStatus ListDevices(void* arg1, void* arg2, FtDword flags) {
  std::vector<FtdiDevice> found;
  {
    std::lock_guard lock(g_mutex);
    if (Bus().FindAll(found) < 0) return link::kFtIoError;
  }
  const auto count = static_cast<FtDword>(found.size());
  if (flags & link::kFtListNumberOnly) {
    if (arg1 == nullptr) return link::kFtInvalidParameter;
    *static_cast<FtDword*>(arg1) = count;
    return link::kFtOk;
  }
  if (!(flags & (link::kFtOpenByDescription | link::kFtOpenBySerialNumber)))
    return link::kFtNotSupported;
  if (flags & link::kFtListAll) {
    if (arg1 == nullptr || arg2 == nullptr) return link::kFtInvalidParameter;
    // The caller's list of buffers ends with a null entry.
    char** list = static_cast<char**>(arg1);
    FtDword i = 0;
    for (; i < count && list[i] != nullptr; ++i) CopyEntry(list[i], Field(found[i], flags));
    *static_cast<FtDword*>(arg2) = i;
    return link::kFtOk;
  }
  if (flags & link::kFtListByIndex) {
    const auto index = reinterpret_cast<uintptr_t>(arg1);
    if (arg2 == nullptr) return link::kFtInvalidParameter;
    if (index >= count) return link::kFtDeviceNotFound;
    CopyEntry(static_cast<char*>(arg2), Field(found[index], flags));
    return link::kFtOk;
  }
  return link::kFtNotSupported;
}

FtStatus Close(FtHandle handle) {
  std::shared_ptr<OpenBridge> bridge;
  {
    std::lock_guard lock(g_mutex);
    const auto it = g_open.find(handle);
    if (it == g_open.end()) return link::kFtInvalidHandle;
    bridge = std::move(it->second);
    g_open.erase(it);
  }
  // A read or write still running on another thread keeps the bridge alive;
  // the device is released when the last of them returns.
  return link::kFtOk;
}

FtStatus Read(FtHandle handle, void* buffer, FtDword n, FtDword* got) {
  if (got == nullptr || (buffer == nullptr && n != 0)) return link::kFtInvalidParameter;
  *got = 0;
  const auto b = FromHandle(handle);
  if (!b) return link::kFtInvalidHandle;
  auto* out = static_cast<uint8_t*>(buffer);
  const auto start = Clock::now();
  std::unique_lock lock(b->rxMutex);
  FtDword have = TakeQueued(*b, out, n);
  // Back when `n` bytes are there or the read time-out has passed.
  while (have < n) {
    const int ask = static_cast<int>(std::min<FtDword>(n - have, 1u << 30));
    const int r = b->channel->ReadData(out + have, ask);
    if (r < 0) {
      *got = have;
      return link::kFtIoError;
    }
    have += static_cast<FtDword>(std::min(r, ask));
    if (have == n || TimedOut(b->readTimeoutMs, start)) break;
    // A real bridge answers an empty read after its latency period; this
    // keeps a bridge that answers at once from taking the whole processor,
    // and lets a purge or reset from another thread in.
    if (r == 0) {
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      lock.lock();
    }
  }
  *got = have;
  return link::kFtOk;
}

FtStatus Write(FtHandle handle, void* buffer, FtDword n, FtDword* written) {
  if (written == nullptr || (buffer == nullptr && n != 0)) return link::kFtInvalidParameter;
  *written = 0;
  const auto b = FromHandle(handle);
  if (!b) return link::kFtInvalidHandle;
  const auto* data = static_cast<const uint8_t*>(buffer);
  const auto start = Clock::now();
  std::unique_lock lock(b->txMutex);
  FtDword done = 0;
  while (done < n) {
    const int ask = static_cast<int>(std::min<FtDword>(n - done, 1u << 30));
    const int r = b->channel->WriteData(data + done, ask);
    if (r < 0) {
      *written = done;
      return link::kFtIoError;
    }
    done += static_cast<FtDword>(std::min(r, ask));
    if (done == n || TimedOut(b->writeTimeoutMs, start)) break;
    if (r == 0) {
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      lock.lock();
    }
  }
  *written = done;
  return link::kFtOk;
}

FtStatus ResetDevice(FtHandle handle) {
  const auto b = FromHandle(handle);
  if (!b) return link::kFtInvalidHandle;
  std::scoped_lock lock(b->rxMutex, b->txMutex);
  b->queue.clear();
  return b->channel->Reset() < 0 ? link::kFtIoError : link::kFtOk;
}

FtStatus Purge(FtHandle handle, FtUlong mask) {
  const auto b = FromHandle(handle);
  if (!b) return link::kFtInvalidHandle;
  bool failed = false;
  if (mask & link::kFtPurgeRx) {
    std::lock_guard lock(b->rxMutex);
    b->queue.clear();
    failed |= b->channel->PurgeRx() < 0;
  }
  if (mask & link::kFtPurgeTx) {
    std::lock_guard lock(b->txMutex);
    failed |= b->channel->PurgeTx() < 0;
  }
  return failed ? link::kFtIoError : link::kFtOk;
}

FtStatus SetTimeouts(FtHandle handle, FtUlong readMs, FtUlong writeMs) {
  const auto b = FromHandle(handle);
  if (!b) return link::kFtInvalidHandle;
  {
    std::lock_guard lock(b->rxMutex);
    b->readTimeoutMs = readMs;
  }
  std::lock_guard lock(b->txMutex);
  b->writeTimeoutMs = writeMs;
  return link::kFtOk;
}

FtStatus GetQueueStatus(FtHandle handle, FtDword* queued) {
  if (queued == nullptr) return link::kFtInvalidParameter;
  *queued = 0;
  const auto b = FromHandle(handle);
  if (!b) return link::kFtInvalidHandle;
  std::lock_guard lock(b->rxMutex);
  if (b->queue.size() < kQueueLimit) {
    uint8_t chunk[kQueueReadSize];
    const int ask = static_cast<int>(std::min<size_t>(sizeof chunk, kQueueLimit - b->queue.size()));
    const int r = b->channel->ReadData(chunk, ask);
    if (r < 0) return link::kFtIoError;
    b->queue.insert(b->queue.end(), chunk, chunk + std::min(r, ask));
  }
  *queued = static_cast<FtDword>(b->queue.size());
  return link::kFtOk;
}

FtStatus SetLatencyTimer(FtHandle handle, FtUchar ms) {
  const auto b = FromHandle(handle);
  if (!b) return link::kFtInvalidHandle;
  std::lock_guard lock(b->controlMutex);
  return b->channel->SetLatencyTimer(ms) < 0 ? link::kFtIoError : link::kFtOk;
}

FtStatus SetBaudRate(FtHandle handle, FtUlong baud) {
  const auto b = FromHandle(handle);
  if (!b) return link::kFtInvalidHandle;
  std::lock_guard lock(b->controlMutex);
  return b->channel->SetBaudRate(static_cast<int>(baud)) < 0 ? link::kFtIoError : link::kFtOk;
}

FtStatus SetUsbParameters(FtHandle handle, FtUlong in, FtUlong out) {
  const auto b = FromHandle(handle);
  if (!b) return link::kFtInvalidHandle;
  std::scoped_lock lock(b->rxMutex, b->txMutex);
  return b->channel->SetChunkSizes(in, out) < 0 ? link::kFtInvalidParameter : link::kFtOk;
}

FtStatus SetBitMode(FtHandle handle, FtUchar mask, FtUchar mode) {
  const auto b = FromHandle(handle);
  if (!b) return link::kFtInvalidHandle;
  std::lock_guard lock(b->controlMutex);
  return b->channel->SetBitMode(mask, mode) < 0 ? link::kFtIoError : link::kFtOk;
}

}  // namespace ftd2xx

link::D2xxApi FtdiD2xxApi() { return LMR_D2XX_TABLE(ftd2xx); }

}  // namespace lmr::usb
