// The libftdi1 backend's own behaviour over a fake FTDI bus: choosing the
// instrument among several bridges, partial transfers, time-outs, the
// read-ahead queue, the CBUS pulse, a bridge that disappears, and a bridge
// this user may not open.
#include <gtest/gtest.h>

#include <chrono>

#include "FakeFtdiBus.h"
#include "LinkFixture.h"
#include "link/ConnectSequence.h"

namespace lmr::test {
namespace {

using namespace lmr::link;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Each test gets a fresh fake bus. bus is declared before api, so it is constructed first and
// destroyed last.
class FtdiBackend : public ::testing::Test {
protected:
  FtdiBackend() : api(usb::FtdiD2xxApi()) {}
  // Copies the description so openEx gets a pointer into a local string, checks the returned
  // status against expected, and returns the handle, which starts out null.
  FtHandle OpenByDescription(const char* description, FtStatus expected = kFtOk) {
    std::string text = description;
    FtHandle h = nullptr;
    EXPECT_EQ(api.openEx(text.data(), kFtOpenByDescription, &h), expected);
    return h;
  }

  FakeFtdiBus bus;
  D2xxApi api;
};

TEST_F(FtdiBackend, OpensTheExactDescriptionAmongSeveralBridges) {
  FakeBridge& uart = bus.Add("FT232R USB UART", "A9XK1");
  FakeBridge& near = bus.Add("Vornak USB Device 232", "V1");
  FakeBridge& instrument = bus.Add(kDeviceDescription, "QM1");
  FakeBridge& second = bus.Add(kDeviceDescription, "QM2");

  // Only bridges whose description equals the requested one are candidates, and of the two
  // instruments the one added first is opened.
  FtHandle h = OpenByDescription(kDeviceDescription);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(instrument.open);
  EXPECT_FALSE(uart.open || near.open || second.open);
  // The first one is held: the next opening takes the other instrument.
  FtHandle other = OpenByDescription(kDeviceDescription);
  EXPECT_TRUE(second.open);
  // A description that differs, here by a trailing space, reports kFtDeviceNotFound.
  OpenByDescription("Vornak USB Device 232H ", kFtDeviceNotFound);

  FtDword count = 0;
  // The count includes bridges that are already held open: four here.
  ASSERT_EQ(api.listDevices(&count, nullptr, kFtListNumberOnly), kFtOk);
  EXPECT_EQ(count, 4u);
  char names[4][64] = {};
  char* list[5] = {names[0], names[1], names[2], names[3], nullptr};
  // With kFtListAll the caller passes a null-terminated array of buffers; each is filled with a
  // bridge's description, in the order the bridges were added.
  ASSERT_EQ(api.listDevices(list, &count, kFtListAll | kFtOpenByDescription), kFtOk);
  EXPECT_STREQ(names[1], "Vornak USB Device 232");
  EXPECT_STREQ(names[3], kDeviceDescription);
  char serial[64] = {};
  // With kFtListByIndex the index travels in the pointer argument, so 2 selects the third bridge
  // and its serial, QM1, is written out.
  ASSERT_EQ(api.listDevices(reinterpret_cast<void*>(uintptr_t{2}), serial,
                            kFtListByIndex | kFtOpenBySerialNumber),
            kFtOk);
  EXPECT_STREQ(serial, "QM1");

  EXPECT_EQ(api.close(h), kFtOk);
  EXPECT_EQ(api.close(other), kFtOk);
  EXPECT_FALSE(instrument.open || second.open) << "closing gives the bridge back";
  std::string wanted = "QM2";
  // Opening by serial number reaches the second instrument directly once it has been given back.
  ASSERT_EQ(api.openEx(wanted.data(), kFtOpenBySerialNumber, &h), kFtOk);
  EXPECT_TRUE(second.open);
  EXPECT_EQ(api.close(h), kFtOk);
}

TEST_F(FtdiBackend, PartialTransfersAddUpWithinTheTimeOuts) {
  FakeBridge& b = bus.Add(kDeviceDescription, "");
  b.input = "0123456789";
  // The fake hands out at most 3 bytes per read and takes at most 4 per write, so the backend must
  // loop: the 14-byte write takes 4 calls of 4, 4, 4 and 2 bytes.
  b.readLimit = 3;
  b.writeLimit = 4;
  FtHandle h = OpenByDescription(kDeviceDescription);
  ASSERT_EQ(api.setTimeouts(h, 200, 200), kFtOk);
  char buffer[16] = {};
  FtDword got = 0;
  ASSERT_EQ(api.read(h, buffer, 8, &got), kFtOk);
  EXPECT_EQ(std::string(buffer, got), "01234567");
  std::string text = "ENW01 and more";
  FtDword written = 0;
  ASSERT_EQ(api.write(h, text.data(), static_cast<FtDword>(text.size()), &written), kFtOk);
  EXPECT_EQ(written, text.size());
  EXPECT_EQ(b.output, text);
  EXPECT_EQ(b.writes, 4);

  // Fewer bytes than asked: back after the read time-out with what there is.
  ASSERT_EQ(api.setTimeouts(h, 20, 20), kFtOk);
  // Only "89" is left of the ten input bytes; the read returns them with kFtOk once the 20 ms read
  // time-out has passed.
  auto start = Clock::now();
  ASSERT_EQ(api.read(h, buffer, sizeof buffer, &got), kFtOk);
  EXPECT_EQ(std::string(buffer, got), "89");
  EXPECT_GE(Clock::now() - start, milliseconds(20));
  EXPECT_LT(Clock::now() - start, milliseconds(400));
  // A bridge that takes nothing: back after the write time-out, nothing sent.
  b.writeLimit = -1;
  start = Clock::now();
  ASSERT_EQ(api.write(h, text.data(), static_cast<FtDword>(text.size()), &written), kFtOk);
  EXPECT_EQ(written, 0u);
  EXPECT_GE(Clock::now() - start, milliseconds(20));
  EXPECT_LT(Clock::now() - start, milliseconds(400));
  EXPECT_EQ(api.close(h), kFtOk);
}

TEST_F(FtdiBackend, QueueCountsWhatArrivedAndPurgeDropsIt) {
  FakeBridge& b = bus.Add(kDeviceDescription, "");
  b.input = "ACK0102.50";
  FtHandle h = OpenByDescription(kDeviceDescription);
  ASSERT_EQ(api.setTimeouts(h, 5, 5), kFtOk);
  FtDword queued = 0;
  // Asking for the queue status pulls the 10 pending bytes into the read-ahead queue; that is why
  // replacing input afterwards does not lose them.
  ASSERT_EQ(api.getQueueStatus(h, &queued), kFtOk);
  EXPECT_EQ(queued, 10u);
  // Queued bytes come first, in order.
  b.input = "XY";
  char buffer[16];
  FtDword got = 0;
  ASSERT_EQ(api.read(h, buffer, 12, &got), kFtOk);
  EXPECT_EQ(std::string(buffer, got), "ACK0102.50XY");

  b.input = "stale";
  ASSERT_EQ(api.getQueueStatus(h, &queued), kFtOk);
  EXPECT_EQ(queued, 5u);
  // The purge reaches the bridge once and empties the queue, so the next read returns 0 bytes
  // after the 5 ms time-out.
  ASSERT_EQ(api.purge(h, kFtPurgeRx | kFtPurgeTx), kFtOk);
  EXPECT_EQ(b.rxPurges, 1);
  ASSERT_EQ(api.getQueueStatus(h, &queued), kFtOk);
  EXPECT_EQ(queued, 0u);
  ASSERT_EQ(api.read(h, buffer, 4, &got), kFtOk);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(api.close(h), kFtOk);
}

TEST_F(FtdiBackend, ABridgeThatDisappearsMidReadFailsTheRead) {
  FakeBridge& b = bus.Add(kDeviceDescription, "");
  b.input = "AB";
  // The bridge vanishes after one read that delivered "AB"; the read reports kFtIoError but still
  // leaves those bytes in buffer and got.
  b.goneAfterReads = 1;
  FtHandle h = OpenByDescription(kDeviceDescription);
  ASSERT_EQ(api.setTimeouts(h, 100, 100), kFtOk);
  char buffer[8];
  FtDword got = 0;
  EXPECT_EQ(api.read(h, buffer, sizeof buffer, &got), kFtIoError);
  EXPECT_EQ(std::string(buffer, got), "AB") << "what came before is still handed over";
  FtDword queued = 0;
  // Once the bridge is gone, queue status and writes fail too, while closing the handle still
  // succeeds. The bridge has also left the bus, so opening finds nothing and the count is 0.
  EXPECT_EQ(api.getQueueStatus(h, &queued), kFtIoError);
  std::string text = "x";
  FtDword written = 0;
  EXPECT_EQ(api.write(h, text.data(), 1, &written), kFtIoError);
  EXPECT_EQ(api.close(h), kFtOk);
  OpenByDescription(kDeviceDescription, kFtDeviceNotFound);
  ASSERT_EQ(api.listDevices(&queued, nullptr, kFtListNumberOnly), kFtOk);
  EXPECT_EQ(queued, 0u);
}

// The link over the backend: a pulse on CBUS line 1 for the firmware loader,
// and an instrument taken away while the reader runs.
TEST_F(FtdiBackend, LinkPulsesTheCbusLineAndSurvivesAnUnplug) {
  sim::VirtualAnalyzer device;
  FakeBridge& b = bus.Add(kDeviceDescription, "QM1");
  // The fake bridge forwards to the simulated instrument, which records the same bit-mode calls.
  b.analyzer = &device;
  ScriptedPrompter prompter;
  CAnalyzerLink link(D2xxLibrary::FromTable(api), prompter, platform::SystemClock());
  ASSERT_TRUE(link.Open());
  link.PulseCbusLine();
  // The pulse is two bit-mode calls, and both the bridge and the instrument record this exact pair
  // sequence.
  const std::vector<std::pair<uint8_t, uint8_t>> pulse{{0x22, 0x20}, {0x00, 0x00}};
  EXPECT_EQ(b.bitModes, pulse);
  EXPECT_EQ(device.BitModes(), pulse);
  // The reader meets the missing instrument (and goes on trying) before the
  // link closes.
  device.Unplug();
  // The reader thread keeps reading after the unplug; the test waits in real time, up to 20 s, for
  // two more read calls.
  const int readsBefore = b.reads;
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (b.reads < readsBefore + 2 && Clock::now() < until) std::this_thread::yield();
  EXPECT_GE(b.reads, readsBefore + 2);
  link.Close();
  // Close gives the bridge back. Reopening then fails with kNoDevice, and the user is shown no
  // message.
  EXPECT_FALSE(b.open);
  EXPECT_FALSE(link.Open());
  EXPECT_EQ(link.LastOpenFailure(), OpenFailure::kNoDevice);
  EXPECT_TRUE(prompter.messages.empty());
}

// An instrument this user may not open: one message, naming the udev rule.
TEST_F(FtdiBackend, RefusedPermissionGivesThePermissionMessageOnce) {
  bus.Add("FT232R USB UART", "A9XK1");
  // An inaccessible bridge makes opening it return kFtAccessDenied; the other bridge on the bus
  // does not match the description.
  bus.Add(kDeviceDescription, "QM1").accessible = false;
  OpenByDescription(kDeviceDescription, kFtAccessDenied);
  ScriptedPrompter prompter;
  CAnalyzerLink link(D2xxLibrary::FromTable(api), prompter, platform::SystemClock());
  capture::CLumarestDoc doc(prompter);
  // Connect fails, the link records kNoPermission, and exactly one message is shown: the
  // permission message, which names the rule file.
  const ConnectResult result = Connect(doc, link);
  EXPECT_FALSE(result.connected);
  EXPECT_EQ(link.LastOpenFailure(), OpenFailure::kNoPermission);
  ASSERT_EQ(prompter.Texts(), std::vector<std::string>{kMsgNoPermission});
  EXPECT_NE(std::string(kMsgNoPermission).find("70-lumarest.rules"), std::string::npos);
}

}  // namespace
}  // namespace lmr::test
