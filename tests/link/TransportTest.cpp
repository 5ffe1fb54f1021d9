// The receive ring, the reader thread, opening and closing, timed writes,
// the device listing and the library loader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "LinkFixture.h"
#include "link/RxRing.h"

namespace lmr::test {
namespace {

using namespace lmr::link;

TEST(RxRing, WrapsAfterTheLastPositionAndKeepsOrder) {
  RxRing ring;
  // Both indices start two before the end, so a 5-byte push fills kRxRingSize-2, kRxRingSize-1, 0,
  // 1 and 2, leaving the write index at 3.
  ring.SetIndicesForTest(kRxRingSize - 2, kRxRingSize - 2);
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(ring.Push(bytes, 5), 5u);
  EXPECT_EQ(ring.WriteIndex(), 3u);
  EXPECT_EQ(RxRing::Next(kRxRingSize - 1), 0u);
  for (uint8_t expected : bytes) {
    uint8_t b = 0;
    ASSERT_TRUE(ring.Pop(b));
    EXPECT_EQ(b, expected);
  }
  EXPECT_TRUE(ring.Empty());
  EXPECT_EQ(ring.ReadIndex(), 3u);
}

TEST(RxRing, FullRingLosesTheNewestBytesAndCountsThem) {
  RxRing ring;
  std::vector<uint8_t> data(kRxRingSize + 10);
  // The pattern repeats every 251 bytes, so a byte out of place is unlikely to match by chance.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 251);
  // The ring accepts kRxRingSize - 1 bytes; the other 11 are refused and counted, and the bytes
  // already in it are kept.
  EXPECT_EQ(ring.Push(data.data(), static_cast<uint32_t>(data.size())), kRxRingSize - 1);
  EXPECT_EQ(ring.Dropped(), 11u);
  EXPECT_EQ(ring.Available(), kRxRingSize - 1);
  uint8_t b = 0;
  ASSERT_TRUE(ring.Pop(b));
  EXPECT_EQ(b, 0) << "unread bytes are never overwritten";
  ring.Discard();
  EXPECT_TRUE(ring.Empty());
}

// One producer and one consumer thread: every byte arrives once, in order.
// Built with -DLMR_TSAN=ON this is the ThreadSanitizer check of the ring.
TEST(RxRing, ProducerAndConsumerThreadsAgree) {
  RxRing ring;
  constexpr uint64_t kTotal = 3'000'000;  // several laps of the ring
  std::thread producer([&] {
    std::vector<uint8_t> chunk(kRxChunkSize);
    uint64_t sent = 0;
    uint32_t size = 1;
    while (sent < kTotal) {
      // Chunk sizes vary between 1 and 16000: starting from 1 they run 8, 57, 400 and on.
      size = size * 7 % 16000 + 1;
      // The last chunk is clipped to what remains of kTotal.
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(size, kTotal - sent));
      for (uint32_t i = 0; i < n; ++i) chunk[i] = static_cast<uint8_t>((sent + i) % 251);
      // Resend what did not fit, so the check below can expect every byte.
      uint32_t done = 0;
      while (done < n) {
        done += ring.Push(chunk.data() + done, n - done);
        // Yielding lets the consumer drain the ring before the rest of the chunk is pushed again.
        if (done < n) std::this_thread::yield();
      }
      sent += n;
    }
  });
  uint64_t received = 0;
  uint64_t wrong = 0;
  while (received < kTotal) {
    uint8_t b = 0;
    if (!ring.Pop(b)) {
      std::this_thread::yield();
      continue;
    }
    // Mismatches are counted here and checked once after the join.
    if (b != received % 251) ++wrong;
    ++received;
  }
  // Joined before the final checks, so the producer has finished all its pushes.
  producer.join();
  EXPECT_EQ(wrong, 0u);
  EXPECT_TRUE(ring.Empty());
}

TEST_F(SimLinkTest, OpeningTwiceReopensWithAnEmptyRing) {
  ASSERT_TRUE(Link().Open());
  EnterRemote();
  ASSERT_TRUE(Link().Framed().SetRunState(Owner::Window, 11));
  const uint8_t stale[3] = {'x', 'y', 'z'};
  // Stale bytes go straight into the ring the link reads from; the second Open must discard them.
  ring.Push(stale, 3);
  ASSERT_TRUE(Link().Open());
  EXPECT_TRUE(Link().IsOpen());
  EXPECT_TRUE(ring.Empty());
  EXPECT_TRUE(Device().IsOpen());
  Link().Close();
  EXPECT_FALSE(Link().IsOpen());
  EXPECT_FALSE(Device().IsOpen());
}

TEST_F(SimLinkTest, ReaderDeliversInBothReadModes) {
  ASSERT_TRUE(Link().Open());
  for (int mode : {kReadFixed, kReadQueued}) {
    Link().SetReadMode(mode);
    // Emptying the ring first keeps leftovers from the previous mode out of this reply.
    Link().EmptyRing();
    Link().WriteText(PlainCommand("VER"));
    std::string got;
    // Polls up to 2000 times, 1 ms apart, until the terminator has arrived.
    for (int i = 0; i < 2000 && got.find(kTerm) == std::string::npos; ++i) {
      uint8_t b = 0;
      if (ring.Pop(b))
        got.push_back(static_cast<char>(b));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(got, "ACK0102.50120" + kTerm) << "mode " << mode;
  }
}

TEST_F(RecordingLinkTest, WriteOfNothingDoesNotCallTheDriver) {
  ASSERT_TRUE(Link().Open());
  Link().WriteBytes(nullptr, 0);
  EXPECT_EQ(bridge.writeCalls, 0);
}

TEST_F(RecordingLinkTest, StalledDeviceEndsTheWriteAfterTheBudget) {
  ASSERT_TRUE(Link().Open());
  bridge.acceptWrites = false;
  const uint32_t start = clock.now;
  Link().WriteText("ENW014B");
  // The device takes no writes, so the write gives up once the manual clock has moved 501 ms, and
  // nothing reaches the driver.
  EXPECT_EQ(clock.now - start, 501u);
  EXPECT_TRUE(bridge.writes.empty());
}

TEST_F(RecordingLinkTest, TickWrapDuringAWriteRestartsTheBudget) {
  ASSERT_TRUE(Link().Open());
  bridge.acceptWrites = false;
  // Starting 99 ticks below the maximum, 100 ms bring the clock to 0; the budget then restarts and
  // the write ends at 501.
  clock.now = 0xFFFFFFFFu - 99;
  Link().WriteText("ENW014B");
  // 100 ms up to the wrap, then the full budget again from the wrap.
  EXPECT_EQ(clock.now, 501u);
}

TEST_F(RecordingLinkTest, OpenFailureIsQuietAndLeavesTheLinkClosed) {
  bridge.openFails = true;
  EXPECT_FALSE(Link().Open());
  EXPECT_FALSE(Link().IsOpen());
  // A failed Open shows no message; the caller decides what to report.
  EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(SimLinkTest, DeviceIsAttachedOnlyForTheExactDescription) {
  struct Case {
    std::string description;
    bool plugged;
    bool attached;
  };
  // Only an exact description match counts: a longer or shorter string, or an unplugged device, is
  // not attached. The debug output gives a count line, then one line per device.
  const Case cases[] = {
      {"Vornak USB Device 232H", true, true},
      {"Vornak USB Device 232HX", true, false},
      {"Vornak USB Device 23", true, false},
      {"Vornak USB Device 232H", false, false},
  };
  for (const auto& c : cases) {
    sim::SimConfig config;
    config.description = c.description;
    Start(config);
    if (!c.plugged) Device().Unplug();
    std::vector<std::string> lines;
    Link().debugOutput = [&](const std::string& line) { lines.push_back(line); };
    EXPECT_EQ(Link().IsDeviceAttached(), c.attached) << c.description;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.plugged ? "1 device(s) attached:\r\n" : "0 device(s) attached:\r\n");
    if (c.plugged) {
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[1], c.description + "\r\n");
    }
  }
}

// The listing closes an open link, and the device with it.
TEST_F(SimLinkTest, ListingStopsTheReaderBeforeClosingTheDevice) {
  ASSERT_TRUE(Link().Open());
  EXPECT_TRUE(Link().IsDeviceAttached());
  EXPECT_FALSE(Link().IsOpen()) << "the next command opens the link again";
  EXPECT_FALSE(Device().IsOpen());
}

TEST_F(SimLinkTest, CbusPulseDrivesLineOneThenRestoresTheNormalMode) {
  ASSERT_TRUE(Link().Open());
  const uint32_t start = Clock().now;
  Link().PulseCbusLine();
  // Two bit-mode calls are recorded: the pulse setting, then 0x00/0x00 for the normal mode.
  const std::vector<std::pair<uint8_t, uint8_t>> expected{{0x22, 0x20}, {0x00, 0x00}};
  EXPECT_EQ(Device().BitModes(), expected);
  // On the manual clock the pulse takes 400 ms. The busy indicator is shown and hidden in balance.
  EXPECT_EQ(Clock().now - start, 400u);
  EXPECT_EQ(prompter.busyDepth, 0);
  EXPECT_GE(prompter.busyCalls, 2);
}

TEST(D2xxLoader, MissingLibraryIsReportedOnceAndTheLinkCarriesOn) {
  ScriptedPrompter prompter;
  ManualClock clock;
  // A missing file is reported once by the loader, and a link is still built on the returned
  // library.
  auto lib = D2xxLibrary::LoadFile("/nonexistent/libftd2xx.so", prompter);
  EXPECT_FALSE(lib->Loaded());
  ASSERT_EQ(prompter.Texts(), std::vector<std::string>{"Error: Can't Load libftd2xx.so"});
  RxRing ring;
  CAnalyzerLink link(lib, prompter, clock, ring);
  // The loader has said it all: opening adds no entry-point message.
  EXPECT_FALSE(link.Open());
  EXPECT_EQ(link.LastOpenFailure(), OpenFailure::kNoLibrary);
  EXPECT_EQ(prompter.Texts().size(), 1u);
  // Pulsing reports its own missing entry point even though Open said nothing.
  link.PulseCbusLine();
  EXPECT_EQ(prompter.Texts().back(), "FT_SetSetBitMode is not valid!");
}

TEST(D2xxLoader, FirstMissingEntryPointIsNamed) {
  ScriptedPrompter prompter;
  // A library that exports none of the entry points.
  auto lib = D2xxLibrary::LoadFile("libm.so.6", prompter);
  EXPECT_TRUE(lib->Loaded());
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"Error: Can't Find FT_Write"});
  EXPECT_EQ(lib->Api().write, nullptr);
}

}  // namespace
}  // namespace lmr::test
