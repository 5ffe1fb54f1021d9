// The online-data transfer against the simulated instrument: every model, the
// progress rule, repeated blocks and the failure that keeps what arrived.
#include <gtest/gtest.h>

#include "SimExtra.h"
#include "SimLinkFixture.h"
#include "link/Reception.h"

namespace lmr::link {
namespace {

struct ViewRecorder final : ReceptionView {
  void Relayout() override { ++relayouts; }
  void RefreshPanes() override {}
  void Invalidate() override {}
  void ReloadLogic() override { ++logicReloads; }
  int relayouts = 0;
  int logicReloads = 0;
};

// The store holds exactly records 0..n-1 of the instrument's memory.
void ExpectMemoryInStore(test::SimLink& s, int64_t n) {
  const auto& info = s.doc.captureInfo;
  ASSERT_EQ(info.last, n - 1);
  const int protocol = info.settings.protocol;
  int64_t rewritten = 0;
  for (int64_t k = 0; k < n; ++k) {
    const auto& r = info.ring[k];
    uint32_t expected = sim::MemoryRecord(s.device.Config().seed, protocol, info.wideRecords, k);
    // A MODBUS frame mark rewrites records in place: they carry address 0.
    if (protocol == settings::kModbus && r.address == 0 && k != 0) {
      ++rewritten;
      continue;
    }
    ASSERT_EQ(r.code, expected) << k;
    ASSERT_EQ(r.address, static_cast<uint32_t>(k)) << k;
  }
  if (protocol == settings::kModbus) {
    EXPECT_GT(rewritten, n / 16);
  }
}

TEST(ReceptionTest, EveryModelTransfersItsWholeMemory) {
  struct Case {
    const char* config;
    bool wide;
  } cases[] = {{"model=100;fill=5;records=3000;block=700", false},
               {"model=100;fill=5;records=2000;correlation=1;block=300", true},
               {"model=120;fill=5;records=5000;block=1200", false},
               {"model=220;fill=5;records=4000;protocol=2", true},
               {"model=320;fill=5;records=4000;protocol=4;block=900", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    test::SimLink s(c.config);
    ASSERT_TRUE(s.Connect());
    ViewRecorder view;
    test::RecordingProgress pane;
    BlockDecoder decoder;
    EXPECT_TRUE(ReceiveOnlineDataCommand(s.link, s.doc, pane, view, decoder));
    EXPECT_EQ(s.doc.captureInfo.wideRecords, c.wide);
    ExpectMemoryInStore(s, s.device.Config().extra.records);
    EXPECT_EQ(s.link.transferFlag, 0);
    EXPECT_EQ(view.relayouts, 1);
    EXPECT_TRUE(s.prompter.messages.empty()) << s.prompter.Texts()[0];
    EXPECT_EQ(s.device.CountOf("BA"), 1);
  }
}

// The receive fills a capture of its own and leaves the document's alone
// (the window may be showing, searching or exporting it meanwhile); the
// document then takes the new one over whole, status readings included.
TEST(ReceptionTest, TheReceiveFillsACaptureOfItsOwnThatTheDocumentTakesOver) {
  test::SimLink s("model=220;fill=5;records=3000;block=500");
  ASSERT_TRUE(s.Connect());
  for (uint32_t k = 0; k < 10; ++k) capture::Append(s.doc.captureInfo, 0x10000000u | k, k);
  s.doc.captureInfo.device.etc.received1 = 77;
  const auto settingsBefore = s.doc.settings;
  test::RecordingProgress pane;
  BlockDecoder decoder;
  OnlineCapture received = ReceiveOnlineCapture(s.link, s.doc.settings, pane, decoder);
  ASSERT_TRUE(received.info);
  EXPECT_TRUE(received.complete);
  EXPECT_EQ(received.info->last, 3000 - 1);
  EXPECT_EQ(s.doc.captureInfo.last, 9);
  EXPECT_EQ(s.doc.captureInfo.ring[9].code, 0x10000009u);
  EXPECT_EQ(s.doc.captureInfo.device.etc.received1, 77);
  EXPECT_TRUE(s.doc.settings == settingsBefore);

  s.doc.AdoptCapture(*received.info, received.settings);
  ExpectMemoryInStore(s, 3000);
  EXPECT_TRUE(received.info->Empty());
  EXPECT_EQ(s.doc.captureInfo.device.etc.received1, 0);
  EXPECT_TRUE(s.doc.HasUnsavedRecords());
  EXPECT_EQ(s.doc.Title(), capture::kUntitled);
}

TEST(ReceptionTest, ProgressFollowsTheFilledShareUpTo100) {
  // A QM-10A at 2 % of its 900012 narrow items: 18000 records.
  test::SimLink s("model=100;fill=2;block=5000");
  ASSERT_TRUE(s.Connect());
  ViewRecorder view;
  test::RecordingProgress pane;
  BlockDecoder decoder;
  ASSERT_TRUE(ReceiveOnlineDataCommand(s.link, s.doc, pane, view, decoder));
  EXPECT_EQ(s.doc.captureInfo.last, 18000 - 1);
  ASSERT_FALSE(pane.positions.empty());
  EXPECT_EQ(pane.positions.front(), 27);  // 4999 of 18000 records
  EXPECT_EQ(pane.positions.back(), 99);   // 17999 of 18000
  EXPECT_FALSE(pane.shown);               // removed at the end
}

TEST(ReceptionTest, NoDataShowsTheMessageAndKeepsTheDocument) {
  test::SimLink s("model=120;fill=0");
  ASSERT_TRUE(s.Connect());
  ViewRecorder view;
  test::RecordingProgress pane;
  BlockDecoder decoder;
  EXPECT_FALSE(ReceiveOnlineDataCommand(s.link, s.doc, pane, view, decoder));
  EXPECT_EQ(s.prompter.Texts(), std::vector<std::string>{kMsgNoData});
  EXPECT_EQ(s.device.CountOf("BA"), 0);
}

TEST(ReceptionTest, DamagedBlockIsAskedForAgain) {
  test::SimLink s("model=220;fill=5;records=3000;block=1000");
  ASSERT_TRUE(s.Connect());
  capture::TakeOverSettings(s.doc.captureInfo, s.doc.settings);
  s.device.Reconfigure([](sim::SimConfig& c) { c.corrupt.count = 1; });
  test::RecordingProgress pane;
  BlockDecoder decoder;
  ASSERT_TRUE(ReceiveOnlineData(s.link, Owner::Window, 220, s.doc.captureInfo, pane, 5, decoder));
  EXPECT_EQ(s.device.CountOf("BR"), 1);
  ExpectMemoryInStore(s, 3000);
}

TEST(ReceptionTest, FourBadCopiesFailAndKeepWhatArrived) {
  test::SimLink s("model=120;fill=5;records=1000;block=100");
  ASSERT_TRUE(s.Connect());
  capture::TakeOverSettings(s.doc.captureInfo, s.doc.settings);
  bool injected = false;
  s.prompter.onPump = [&] {
    if (!injected && s.doc.captureInfo.last >= 299) {
      injected = true;
      s.device.Reconfigure([](sim::SimConfig& c) { c.corrupt.count = 4; });
    }
  };
  test::RecordingProgress pane;
  BlockDecoder decoder;
  EXPECT_FALSE(ReceiveOnlineData(s.link, Owner::Window, 120, s.doc.captureInfo, pane, 5, decoder));
  EXPECT_EQ(s.prompter.Texts(), std::vector<std::string>{kMsgCommFailed});
  EXPECT_EQ(s.device.CountOf("BR"), 3);
  // The block after 200..299 was already on its way when the faults began.
  ExpectMemoryInStore(s, 400);
}

// A transfer that fails while the block asked for last is still on its way
// (the instrument holds it until the link has given up and waits for the
// line to fall quiet): whatever follows, the whole command or the transfer
// alone, gets exactly the instrument's records, and its first request needs
// no second attempt.
TEST(ReceptionTest, BlockOnItsWayAfterAFailureIsNotTakenByWhatFollows) {
  for (bool wholeCommand : {true, false}) {
    SCOPED_TRACE(wholeCommand ? "the command again" : "the transfer again");
    test::SimLink s("model=120;fill=5;records=1000;block=100;seed=2");
    ASSERT_TRUE(s.Connect());
    capture::TakeOverSettings(s.doc.captureInfo, s.doc.settings);
    bool corrupted = false, held = false, released = false;
    s.prompter.onPump = [&] {
      if (!corrupted && s.doc.captureInfo.last >= 299) {
        corrupted = true;
        s.device.Reconfigure([](sim::SimConfig& c) { c.corrupt.count = 3; });
      }
      // The answer to the third "BR" (not sent yet) stays on the line.
      if (!held && s.device.CountOf("BR") == 2) {
        held = true;
        s.device.HoldReplies();
      }
    };
    // The transfer has timed out on it and waits for the line to fall quiet
    // (the only wait in which it sleeps): now the block arrives.
    s.clock.onSleep = [&] {
      if (!held || released) return;
      ASSERT_EQ(s.device.RepliesHeld(), 1u);
      released = true;
      s.device.ReleaseReplies();
    };
    test::RecordingProgress pane;
    BlockDecoder decoder;
    EXPECT_FALSE(
        ReceiveOnlineData(s.link, Owner::Window, 120, s.doc.captureInfo, pane, 5, decoder));
    s.prompter.onPump = nullptr;
    s.clock.onSleep = nullptr;
    ASSERT_TRUE(released);
    EXPECT_EQ(s.device.CountOf("BR"), 3);
    EXPECT_EQ(s.device.RepliesHeld(), 0u);
    s.device.ClearReceived();
    if (wholeCommand) {
      ViewRecorder view;
      EXPECT_TRUE(ReceiveOnlineDataCommand(s.link, s.doc, pane, view, decoder));
      EXPECT_EQ(s.device.CountOf("BC"), 1);
    } else {
      s.doc.OnNewDocument();
      capture::TakeOverSettings(s.doc.captureInfo, s.doc.settings);
      decoder = BlockDecoder{};
      EXPECT_TRUE(
          ReceiveOnlineData(s.link, Owner::Window, 120, s.doc.captureInfo, pane, 5, decoder));
      EXPECT_EQ(s.device.CountOf("BA"), 1);
    }
    EXPECT_EQ(s.device.CountOf("BR"), 0);
    ExpectMemoryInStore(s, 1000);
    EXPECT_EQ(s.prompter.Texts(), std::vector<std::string>{kMsgCommFailed});
  }
}

}  // namespace
}  // namespace lmr::link
