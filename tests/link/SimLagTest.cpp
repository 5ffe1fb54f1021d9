// The simulated instrument's answer time ("lag"), which the tests of late
// replies after a cancel or a failure rely on: a reply is not there before its
// time, replies keep their order, and what is on its way outlives a close and
// reopen of the device while what had arrived is purged by the opening.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "SimLinkFixture.h"
#include "link/Framing.h"

namespace lmr::link {
namespace {

constexpr int kLagMs = 400;

// Every byte the device hands out within `ms`.
std::string ReadFor(sim::VirtualAnalyzer& d, int ms) {
  std::string out;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  uint8_t buffer[256];
  while (std::chrono::steady_clock::now() < until) {
    uint32_t got = 0;
    EXPECT_EQ(d.Read(buffer, sizeof buffer, got), kFtOk);
    out.append(reinterpret_cast<const char*>(buffer), got);
  }
  return out;
}

void Send(sim::VirtualAnalyzer& d, std::string_view body) {
  const std::string bytes = PlainCommand(body);
  uint32_t written = 0;
  ASSERT_EQ(d.Write(reinterpret_cast<const uint8_t*>(bytes.data()),
                    static_cast<uint32_t>(bytes.size()), written),
            kFtOk);
}

void OpenWithShortReads(sim::VirtualAnalyzer& d) {
  ASSERT_EQ(d.OpenDevice(kDeviceDescription), kFtOk);
  ASSERT_EQ(d.SetTimeouts(5, 5), kFtOk);
}

TEST(SimulatorLagTest, RepliesComeLateInOrderAndOutliveAReopen) {
  // The same two replies from an instrument that answers at once.
  sim::VirtualAnalyzer prompt(test::ParseSim("model=220"));
  OpenWithShortReads(prompt);
  Send(prompt, "VER");
  Send(prompt, "VEF");
  const std::string expected = ReadFor(prompt, 50);
  ASSERT_FALSE(expected.empty());

  sim::VirtualAnalyzer d(test::ParseSim("model=220;lag=" + std::to_string(kLagMs)));
  OpenWithShortReads(d);
  Send(d, "VER");
  // A later reply that would come at once still waits behind the first.
  d.Reconfigure([](sim::SimConfig& c) { c.lagMs = 0; });
  Send(d, "VEF");
  uint32_t queued = 0;
  ASSERT_EQ(d.QueueStatus(queued), kFtOk);
  EXPECT_EQ(queued, 0u);
  EXPECT_EQ(d.OutputPending(), expected.size());  // on its way
  // Closed and opened again (with the opening's purge) before the replies
  // arrive: they still come, whole and in order.
  ASSERT_EQ(d.CloseDevice(), kFtOk);
  OpenWithShortReads(d);
  ASSERT_EQ(d.Purge(kFtPurgeRx), kFtOk);
  EXPECT_EQ(ReadFor(d, kLagMs + 300), expected);

  // What has arrived by the next opening is gone.
  d.Reconfigure([](sim::SimConfig& c) { c.lagMs = 30; });
  Send(d, "VER");
  // Closed once the reply has arrived.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  uint32_t arrived = 0;
  while (d.QueueStatus(arrived) == kFtOk && arrived == 0 &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  ASSERT_GT(arrived, 0u);
  ASSERT_EQ(d.CloseDevice(), kFtOk);
  OpenWithShortReads(d);
  EXPECT_EQ(ReadFor(d, 100), "");
}

TEST(SimulatorLagTest, LagIsAConfigurationKey) {
  std::string error;
  EXPECT_EQ(sim::SimConfig::Parse("lag=25", error)->lagMs, 25);
  for (const char* bad : {"lag=-1", "lag=x", "lag=60001"})
    EXPECT_FALSE(sim::SimConfig::Parse(bad, error)) << bad;
}

}  // namespace
}  // namespace lmr::link
