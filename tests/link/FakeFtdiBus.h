// A fake libftdi for the libftdi1 backend: bridges on a pretend bus, each one
// either the simulated instrument or a scripted device, with partial
// transfers, refused permissions and unplugging.
#pragma once

#include <atomic>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "FtdiD2xx.h"
#include "VirtualAnalyzer.h"

namespace lmr::test {

struct FakeBridge {
  std::string description;
  std::string serial;
  bool accessible = true;
  // The instrument behind the bridge; without one the bridge sends `input`
  // and keeps what it is sent in `output`.
  sim::VirtualAnalyzer* analyzer = nullptr;
  std::string input;
  std::string output;
  int readLimit = 0;   // most bytes one libftdi read gives (0: no limit)
  int writeLimit = 0;  // most bytes one libftdi write takes (0: no limit, -1: none)
  int goneAfterReads = -1;  // unplugged after this many reads (-1: never)
  bool gone = false;
  bool open = false;
  std::atomic<int> reads = 0;  // counted on the link's reader and window threads
  std::atomic<int> writes = 0;
  int rxPurges = 0;
  std::vector<std::pair<uint8_t, uint8_t>> bitModes;

  bool Present() const { return !gone && (analyzer == nullptr || analyzer->Attached()); }
};

class FakeFtdiChannel final : public usb::FtdiChannel {
public:
  explicit FakeFtdiChannel(FakeBridge& b) : b_(b) {
    b_.open = true;
    if (b_.analyzer != nullptr) {
      b_.analyzer->OpenDevice(b_.analyzer->Description());
      // libftdi's read returns what is there; the backend keeps the time-outs.
      b_.analyzer->SetTimeouts(0, 0);
    }
  }
  ~FakeFtdiChannel() override {
    b_.open = false;
    if (b_.analyzer != nullptr) b_.analyzer->CloseDevice();
  }
  int ReadData(uint8_t* buffer, int size) override {
    if (b_.goneAfterReads >= 0 && b_.reads >= b_.goneAfterReads) b_.gone = true;
    ++b_.reads;
    if (!b_.Present()) return -1;
    const int n = b_.readLimit > 0 ? std::min(size, b_.readLimit) : size;
    if (b_.analyzer != nullptr) {
      uint32_t got = 0;
      if (b_.analyzer->Read(buffer, static_cast<uint32_t>(n), got) != link::kFtOk) return -1;
      return static_cast<int>(got);
    }
    const int take = std::min<int>(n, static_cast<int>(b_.input.size()));
    std::copy_n(b_.input.begin(), take, buffer);
    b_.input.erase(0, take);
    return take;
  }
  int WriteData(const uint8_t* data, int size) override {
    ++b_.writes;
    if (!b_.Present()) return -1;
    if (b_.writeLimit < 0) return 0;
    const int n = b_.writeLimit > 0 ? std::min(size, b_.writeLimit) : size;
    if (b_.analyzer != nullptr) {
      uint32_t written = 0;
      if (b_.analyzer->Write(data, static_cast<uint32_t>(n), written) != link::kFtOk) return -1;
      return static_cast<int>(written);
    }
    b_.output.append(reinterpret_cast<const char*>(data), n);
    return n;
  }
  int SetChunkSizes(unsigned, unsigned) override { return b_.Present() ? 0 : -1; }
  int SetLatencyTimer(uint8_t) override { return b_.Present() ? 0 : -1; }
  int SetBaudRate(int) override { return b_.Present() ? 0 : -1; }
  int SetBitMode(uint8_t mask, uint8_t mode) override {
    if (!b_.Present()) return -1;
    b_.bitModes.emplace_back(mask, mode);
    if (b_.analyzer != nullptr) b_.analyzer->SetBitMode(mask, mode);
    return 0;
  }
  int PurgeRx() override {
    if (!b_.Present()) return -1;
    ++b_.rxPurges;
    b_.input.clear();
    if (b_.analyzer != nullptr) b_.analyzer->Purge(link::kFtPurgeRx);
    return 0;
  }
  int PurgeTx() override {
    if (!b_.Present()) return -1;
    if (b_.analyzer != nullptr) b_.analyzer->Purge(link::kFtPurgeTx);
    return 0;
  }
  int Reset() override {
    if (!b_.Present()) return -1;
    if (b_.analyzer != nullptr) b_.analyzer->ResetDevice();
    return 0;
  }

private:
  FakeBridge& b_;
};

// Installed as the backend's bus for the fixture's life.
class FakeFtdiBus final : public usb::FtdiBus {
public:
  FakeFtdiBus() { usb::InstallBus(this); }
  ~FakeFtdiBus() override { usb::InstallBus(nullptr); }
  FakeFtdiBus(const FakeFtdiBus&) = delete;
  FakeFtdiBus& operator=(const FakeFtdiBus&) = delete;

  FakeBridge& Add(std::string description, std::string serial) {
    FakeBridge& b = bridges.emplace_back();
    b.description = std::move(description);
    b.serial = std::move(serial);
    return b;
  }

  int FindAll(std::vector<usb::FtdiDevice>& found) override {
    found.clear();
    listed_.clear();
    for (FakeBridge& b : bridges) {
      if (!b.Present()) continue;
      found.push_back({b.description, b.serial, b.accessible});
      listed_.push_back(&b);
    }
    return static_cast<int>(found.size());
  }
  std::unique_ptr<usb::FtdiChannel> Open(size_t index, usb::FtdiOpenError& error) override {
    error = usb::FtdiOpenError::kGone;
    if (index >= listed_.size() || !listed_[index]->Present()) return nullptr;
    FakeBridge& b = *listed_[index];
    if (!b.accessible) {
      error = usb::FtdiOpenError::kAccessDenied;
      return nullptr;
    }
    if (b.open) {
      error = usb::FtdiOpenError::kBusy;
      return nullptr;
    }
    error = usb::FtdiOpenError::kNone;
    return std::make_unique<FakeFtdiChannel>(b);
  }

  std::deque<FakeBridge> bridges;

private:
  std::vector<FakeBridge*> listed_;
};

}  // namespace lmr::test
