// Fixtures of the link tests: a link to the in-process simulated instrument
// on a clock that lets simulated time pass only once every reply the
// instrument has produced has reached the receive ring, and a link to a
// recording bridge whose ring the test fills by hand.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SimD2xx.h"
#include "VirtualAnalyzer.h"
#include "link/CAnalyzerLink.h"
#include "support/Doubles.h"

namespace lmr::test {

inline std::string Bytes(std::string_view text) { return std::string(text); }
inline const std::string kTerm("\xFF\x00\xFF\x00", 4);

// Manual time for a link whose reader thread runs for real: before time
// moves on, the clock waits (in real time, bounded) until the device has
// nothing left to hand out and the reader has put everything into the ring.
class SyncClock final : public platform::Clock {
public:
  SyncClock(sim::VirtualAnalyzer& device, link::RxRing& ring)
      : device_(device), ring_(ring), ringBase_(Pushed()), deviceBase_(device.Delivered()) {}
  uint32_t NowMs() override { return now; }
  void SleepMs(uint32_t ms) override {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (device_.IsOpen() && device_.Attached() &&
           (device_.OutputPending() > 0 || Pushed() - ringBase_ < device_.Delivered() - deviceBase_) &&
           std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    now += ms;
  }
  uint32_t now = 1000;

private:
  uint64_t Pushed() const { return ring_.Stored() + ring_.Dropped(); }
  sim::VirtualAnalyzer& device_;
  link::RxRing& ring_;
  uint64_t ringBase_;
  uint64_t deviceBase_;
};

// A link to the simulated instrument through its in-process D2XX table.
// Start() puts an instrument of the given configuration on the bus.
class SimLinkTest : public ::testing::Test {
protected:
 SimLinkTest() = default;
 ~SimLinkTest() override {
   linkPtr.reset();
   sim::InstallDevice(nullptr);
  }
  void Start(sim::SimConfig config = {}) {
    linkPtr.reset();
    sim::InstallDevice(nullptr);
    devicePtr = std::make_unique<sim::VirtualAnalyzer>(std::move(config));
    sim::InstallDevice(devicePtr.get());
    clockPtr = std::make_unique<SyncClock>(*devicePtr, ring);
    linkPtr = std::make_unique<link::CAnalyzerLink>(
        link::D2xxLibrary::FromTable(sim::SimulatedD2xxApi()), prompter, *clockPtr, ring);
  }
  static sim::SimConfig Model(int32_t model) {
    sim::SimConfig c;
    c.model = model;
    if (model == settings::kModel10A) c.logic = false;
    return c;
  }
  sim::VirtualAnalyzer& Device() { return *devicePtr; }
  SyncClock& Clock() { return *clockPtr; }
  link::CAnalyzerLink& Link() {
    if (!linkPtr) Start();
    return *linkPtr;
  }
  // The command set of the model the instrument reported last.
  link::CommandSet& Commands() { return Link().CommandsFor(Link().modelCode); }
  // Enters remote mode on the instrument, as connecting does first.
  void EnterRemote() {
    ASSERT_TRUE(Commands().SetRemote(link::Owner::Window, true));
    Device().ClearReceived();
  }

  link::RxRing ring;
  ScriptedPrompter prompter;
  std::unique_ptr<sim::VirtualAnalyzer> devicePtr;
  std::unique_ptr<SyncClock> clockPtr;
  std::unique_ptr<link::CAnalyzerLink> linkPtr;
};

// A bridge that records what is written and delivers nothing: the test puts
// replies into the link's ring itself.
struct RecordingBridge {
  std::vector<std::string> writes;
  int writeCalls = 0;
  bool acceptWrites = true;
  bool openFails = false;
  static RecordingBridge*& Current() {
    static RecordingBridge* current = nullptr;
    return current;
  }
  static link::D2xxApi Api();
};

class RecordingLinkTest : public ::testing::Test {
protected:
 RecordingLinkTest() { RecordingBridge::Current() = &bridge; }
 ~RecordingLinkTest() override {
   link.reset();
   RecordingBridge::Current() = nullptr;
  }
  link::CAnalyzerLink& Link() {
    if (!link)
      link = std::make_unique<link::CAnalyzerLink>(
          link::D2xxLibrary::FromTable(RecordingBridge::Api()), prompter, clock, ring);
    return *link;
  }
  // Puts reply bytes into the ring as the reader would.
  void Arrive(std::string_view bytes) {
    ring.Push(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  }
  // Starts a command's reply wait in `set` as the command layer does.
  void ExpectReply(link::CommandSet& set) {
    Link().framePosition = 0;
    set.ResetReply();
    set.replyStart = clock.NowMs();
    set.replyTimeout = link::kDefaultReplyTimeoutMs;
  }

  RecordingBridge bridge;
  link::RxRing ring;
  ManualClock clock;
  ScriptedPrompter prompter;
  std::unique_ptr<link::CAnalyzerLink> link;
};

}  // namespace lmr::test
