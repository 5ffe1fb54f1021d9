// The firmware update against the simulated loader of both generations: the
// whole file arriving, the refusals, every error ending with its code and
// message, and cancelling.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include "SimD2xx.h"
#include "SimExtra.h"
#include "SimLinkFixture.h"
#include "link/Firmware.h"
#include "link/FirmwareFile.h"
#include "link/StoredFiles.h"

namespace lmr::link {
namespace {

// The steady clock, moved on past the loader's time-out each time the
// simulated loader holds a reply back, so the time-outs a test causes cost no
// real seconds; replies that do come are still read in real time.
class SkippingClock final : public platform::Clock {
 public:
  uint32_t NowMs() override { return platform::SystemClock().NowMs() + skipped.load(); }
  void SleepMs(uint32_t ms) override {
    if (onSleep) onSleep();
    platform::SystemClock().SleepMs(ms);
  }
  std::atomic<uint32_t> skipped{0};
  // Called before every sleep of the program (on its own thread), e.g. to
  // unplug the instrument in the middle of its restart pulse.
  std::function<void()> onSleep;
};

struct FirmwareRecorder final : FirmwareView {
  void SetStatus(const std::string& text) override {
    status.push_back(text);
    if (onStatus) onStatus(text);
  }
  void SetControlsEnabled(bool enabled) override { controlsEnabled = enabled; }
  void SetCancelEnabled(bool enabled) override { cancelEnabled = enabled; }
  void CancelBecomesFinish() override { finished = true; }
  std::vector<std::string> status;
  bool controlsEnabled = true;
  bool cancelEnabled = true;
  bool finished = false;
  std::function<void(const std::string&)> onStatus;
};

constexpr const char* kFirstGeneration = "model=120;version=0102.5";
constexpr const char* kSecondGeneration = "model=320;version=0201.0";
constexpr int kFirstFile = 10300;
constexpr int kSecondFile = 20200;

// An update file of three first-section lines, the "MK" record and
// `lines` - 3 further lines, sent over a link to the simulated instrument.
struct Update {
  Update(const std::string& config, int fileVersion, int lines = 14)
      : device(test::ParseSim(config)), loader(sim::Extra(device)) {
    sim::InstallDevice(&device);
    link = std::make_unique<CAnalyzerLink>(D2xxLibrary::FromTable(sim::SimulatedD2xxApi()),
                                           prompter, clock);
    for (int i = 0; i < 3; ++i) firstSection.push_back("S0" + std::to_string(i) + "ABCD");
    for (int i = 0; i < lines - 3; ++i)
      rest.push_back("S1" + std::to_string(i % 10) + "0123456789ABCDEF" + (i % 2 ? "7" : ""));
    std::vector<std::string> all = firstSection;
    all.push_back("SMK");
    all.insert(all.end(), rest.begin(), rest.end());
    WriteFile(MakeVkyFile(fileVersion, all));
    link->modelCode = device.Config().model;
    prompter.onPump = [this] {
      const int held = loader.loaderSilenced.load();
      if (skipPastSilence && held != seenHeld) {
        seenHeld = held;
        clock.skipped += kLoaderTimeoutMs + 1;
      }
      if (onPump) onPump();
    };
  }
  ~Update() {
    link->Close();
    sim::InstallDevice(nullptr);
  }
  void WriteFile(const std::vector<uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // The lines the loader keeps from a whole update: the file without "MK".
  std::vector<std::string> Expected() const {
    auto v = firstSection;
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
  }
  int Sent(const std::string& step) const {
    return static_cast<int>(std::count(loader.loaderLog.begin(), loader.loaderLog.end(), step));
  }
  CFirmwareUpdate::Outcome Run(bool powerCycle = false) {
    CFirmwareUpdate u(*link, view, progress);
    if (!u.Begin()) return CFirmwareUpdate::Outcome::NotStarted;
    u.file = file;
    u.powerCycle = powerCycle;
    update = &u;
    auto outcome = u.StartFirmwareUpdate();
    errorCode = u.errorCode;
    busyAfter = u.Busy();
    update = nullptr;
    return outcome;
  }

  sim::VirtualAnalyzer device;
  sim::SimExtraState& loader;
  SkippingClock clock;
  test::ScriptedPrompter prompter;
  std::unique_ptr<CAnalyzerLink> link;
  test::TempDir dir;
  std::filesystem::path file = dir / "update.vky";
  std::vector<std::string> firstSection, rest;
  FirmwareRecorder view;
  test::RecordingProgress progress;
  std::function<void()> onPump;
  CFirmwareUpdate* update = nullptr;  // while Run() runs
  int errorCode = -1;
  bool busyAfter = true;
  int seenHeld = 0;
  // Off for a test that moves the clock itself: a reply held back for good
  // must not push a time-out onto the wait before it.
  bool skipPastSilence = true;
};

// Runs `check` on an update whose simulator has `settings` added to each
// generation's (the first generation only when `firstToo`).
void InEachGeneration(const std::string& settings, bool firstToo,
                      const std::function<void(Update&)>& check) {
  for (bool first : {true, false}) {
    if (first && !firstToo) continue;
    SCOPED_TRACE(settings + (first ? " (first generation)" : " (second generation)"));
    Update u(std::string(first ? kFirstGeneration : kSecondGeneration) +
                 (settings.empty() ? "" : ";" + settings),
             first ? kFirstFile : kSecondFile);
    check(u);
  }
}

TEST(FirmwareUpdateTest, BothGenerationsSendTheWholeFile) {
  struct Case {
    const char* config;
    int fileVersion;
    const char* finalMessage;
  } cases[] = {{kFirstGeneration, kFirstFile,
                "更新完了、アナライザー初期化中\n初期化終了まで１分ほどお待ちください"},
               {kSecondGeneration, kSecondFile,
                "更新完了、アナライザー再起動中\n再起動完了までお待ちください"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    Update u(c.config, c.fileVersion);
    EXPECT_EQ(u.Run(), CFirmwareUpdate::Outcome::Finished);
    EXPECT_EQ(u.loader.loaderLines, u.Expected());
    EXPECT_EQ(u.loader.blocks, 2);  // eleven lines: a block of ten and a block of one
    EXPECT_TRUE(u.loader.loaderDone);
    EXPECT_TRUE(u.view.finished);
    EXPECT_EQ(u.prompter.Texts().back(), c.finalMessage);
    EXPECT_EQ(u.view.status.back(), "更新が終了しました");
    EXPECT_EQ(u.progress.positions.back(), 2);
    bool pulsed = !u.device.BitModes().empty();
    EXPECT_EQ(pulsed, c.fileVersion > kFirstGenerationLimit);
    EXPECT_EQ(u.errorCode, 0);
  }
}

TEST(FirmwareUpdateTest, PowerCyclePathWaitsForTheLoader) {
  Update u(std::string(kFirstGeneration) + ";loader=1", kFirstFile);
  EXPECT_EQ(u.Run(/*powerCycle=*/true), CFirmwareUpdate::Outcome::Finished);
  EXPECT_EQ(u.loader.loaderLines, u.Expected());
  EXPECT_EQ(u.device.CountOf("VER"), 0);  // no version check, no restart command
  EXPECT_EQ(u.device.CountOf("WST"), 0);
}

TEST(FirmwareUpdateTest, RefusalsEndBeforeAnythingReachesTheLoader) {
  struct Case {
    std::string config;
    int fileVersion;
    std::string message;
  } cases[] = {
      {kFirstGeneration, 20000, "別機種のファイルです。更新を中断します"},
      {"model=120;version=0201.0", kFirstFile, "別機種のファイルです。更新を中断します"},
      {std::string(kFirstGeneration) + ";loaderPower=210", kFirstFile,
       "別機種です。更新を中断します"},
      {std::string(kSecondGeneration) + ";loaderPower=150", kSecondFile,
       "別機種です。更新を中断します"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    Update u(c.config, c.fileVersion);
    EXPECT_EQ(u.Run(), CFirmwareUpdate::Outcome::Failed);
    EXPECT_EQ(u.prompter.Texts().back(), c.message);
    EXPECT_TRUE(u.loader.loaderLog.empty());
    EXPECT_FALSE(u.link->IsOpen());
    // Nothing is being prepared or updated any more.
    EXPECT_EQ(u.view.status.back(), "キャンセルしました");
  }
}

// A file that cannot be sent whole is refused before the question: nothing
// is asked, the instrument is not restarted, and the status says the update
// did not happen.
TEST(FirmwareUpdateTest, FileThatCannotBeSentWholeIsRefusedBeforeAsking) {
  const std::string text = "Lumarest capture, not an update file\n";
  const std::vector<std::vector<uint8_t>> files = {
      MakeVkyFile(kFirstFile, {"S00ABCD", "S01ABCD"}),  // no "MK" record
      std::vector<uint8_t>(text.begin(), text.end()),
  };
  for (const auto& bytes : files) {
    Update u(kFirstGeneration, kFirstFile);
    u.WriteFile(bytes);
    EXPECT_EQ(u.Run(), CFirmwareUpdate::Outcome::Failed);
    EXPECT_EQ(u.errorCode, 102);
    EXPECT_EQ(u.prompter.Texts(), std::vector<std::string>{"転送ファイルに誤りがあります 102"});
    EXPECT_EQ(u.view.status.back(), "キャンセルしました");
    EXPECT_EQ(u.device.CountOf("VER"), 0);
    EXPECT_EQ(u.device.CountOf("WST"), 0);
    EXPECT_TRUE(u.loader.loaderLog.empty());
    EXPECT_FALSE(u.link->IsOpen());
    EXPECT_TRUE(u.view.controlsEnabled);
  }
}

TEST(FirmwareUpdateTest, NoFileChosenAndCancelledQuestion) {
  Update u(kFirstGeneration, kFirstFile);
  CFirmwareUpdate update(*u.link, u.view, u.progress);
  update.file = "未選択";
  EXPECT_EQ(update.StartFirmwareUpdate(), CFirmwareUpdate::Outcome::NotStarted);
  EXPECT_EQ(u.prompter.Texts().back(), "ファイルが選択されていません");
  update.file = u.file;
  u.prompter.answers = {platform::Answer::Cancel};
  EXPECT_EQ(update.StartFirmwareUpdate(), CFirmwareUpdate::Outcome::Cancelled);
  EXPECT_EQ(u.device.CountOf("WST"), 0);
}

TEST(FirmwareUpdateTest, SameVersionIsUpdatedOnlyWhenConfirmed) {
  for (auto answer : {platform::Answer::Cancel, platform::Answer::Ok}) {
    Update u("model=120;version=0103.0", kFirstFile);
    u.prompter.answers = {platform::Answer::Ok, answer};
    EXPECT_EQ(u.Run(), answer == platform::Answer::Ok ? CFirmwareUpdate::Outcome::Finished
                                                      : CFirmwareUpdate::Outcome::Cancelled);
    ASSERT_GE(u.prompter.messages.size(), 2u);
    EXPECT_EQ(u.prompter.messages[1].text,
              "アナライザーとプログラムバージョンが同じです\n再更新しますか？");
    EXPECT_EQ(u.device.CountOf("WST"), answer == platform::Answer::Ok ? 1 : 0);
  }
}

enum class Ending { File, Timeout, Write };
enum class Kept { Nothing, FirstSection, All };

// The code, message, caption, icon and status of an error ending.
void ExpectErrorEnding(const Update& u, Ending ending, int code) {
  EXPECT_EQ(u.errorCode, code);
  const char* message = ending == Ending::File      ? "転送ファイルに誤りがあります "
                        : ending == Ending::Timeout ? "通信タイムアウトです "
                                                    : "書き込みに失敗しました、再度転送してください ";
  ASSERT_FALSE(u.prompter.messages.empty());
  const auto& shown = u.prompter.messages.back();
  EXPECT_EQ(shown.text, message + std::to_string(code));
  EXPECT_EQ(shown.caption, "確認");
  EXPECT_EQ(shown.icon, platform::Icon::Warning);
  ASSERT_FALSE(u.view.status.empty());
  EXPECT_EQ(u.view.status.back(),
            ending == Ending::Write ? "書き込みに失敗しました" : "キャンセルしました");
}

// The state after an update that did not finish: link closed, the dialog
// usable again.
void ExpectUsableAgain(const Update& u) {
  EXPECT_FALSE(u.link->IsOpen());
  EXPECT_FALSE(u.busyAfter);
  EXPECT_TRUE(u.view.controlsEnabled);
  EXPECT_TRUE(u.view.cancelEnabled);
  EXPECT_FALSE(u.view.finished);
}

// Every error ending: the loader's fault, the code and message the update
// ends with, and how far it got: what the program sent last and how often,
// the lines the loader kept and where the progress bar stayed.
TEST(FirmwareUpdateTest, EachErrorEndsWithItsCodeAndMessage) {
  struct Case {
    const char* fault;  // simulator settings added to the generation's
    int code;
    Ending ending;
    const char* lastSent;
    int times;
    Kept kept;
    int progress;
    bool firstGeneration = true;
  } cases[] = {
      {"loaderFault=xwpd:nak:4", 100, Ending::File, "xwpd", 4, Kept::Nothing, 0},
      {"loaderFault=xwpd:silent:4", 101, Ending::Timeout, "xwpd", 4, Kept::Nothing, 0},
      {"loaderFault=line:nak:4", 103, Ending::File, "line", 4, Kept::Nothing, 0},
      {"loaderFault=line:silent:4", 104, Ending::Timeout, "line", 4, Kept::Nothing, 0},
      {"loaderFault=block:nak:4", 105, Ending::File, "block", 4, Kept::FirstSection, 1},
      {"loaderFault=block:silent:4", 106, Ending::Timeout, "block", 4, Kept::FirstSection, 1},
      {"loaderFault=xend:wrong:4", 107, Ending::Timeout, "xend", 4, Kept::All, 2},
      {"loaderFault=xend:silent:4", 108, Ending::Timeout, "xend", 4, Kept::All, 2},
      {"writeFail=1", 109, Ending::Write, "ack", 1, Kept::All, 2},
      {"loaderFault=report:wrong:4", 110, Ending::Timeout, "nak", 4, Kept::All, 2},
      {"loaderFault=ini:extra:11", 112, Ending::Timeout, "ini", 1, Kept::All, 2},
      {"loaderFault=ini:silent:4", 113, Ending::Timeout, "ini", 4, Kept::All, 2},
      {"loaderFault=mpw00:extra:11", 114, Ending::Write, "mpw", 1, Kept::All, 2, false},
      {"loaderFault=mpw00:silent:4", 115, Ending::Timeout, "mpw", 4, Kept::All, 2, false},
      {"loaderFault=mpw02:wrong:1", 116, Ending::Write, "mpw", 1, Kept::All, 2, false},
  };
  for (const auto& c : cases) {
    InEachGeneration(c.fault, c.firstGeneration, [&](Update& u) {
    EXPECT_EQ(u.Run(), CFirmwareUpdate::Outcome::Failed);
    ExpectErrorEnding(u, c.ending, c.code);
    // How far it got.
    ASSERT_FALSE(u.loader.loaderLog.empty());
    EXPECT_EQ(u.loader.loaderLog.back(), c.lastSent);
    EXPECT_EQ(u.Sent(c.lastSent), c.times);
    std::vector<std::string> kept;
    if (c.kept == Kept::FirstSection) kept = u.firstSection;
    if (c.kept == Kept::All) kept = u.Expected();
    EXPECT_EQ(u.loader.loaderLines, kept);
    // Only after "INI" was the instrument's work done: the program gave up
    // waiting for its answer among the other replies.
    EXPECT_EQ(u.loader.loaderDone, c.code == 112);
    ASSERT_FALSE(u.progress.positions.empty());
    EXPECT_EQ(u.progress.positions.back(), c.progress);  // the bar stays
    ExpectUsableAgain(u);
    });
  }
}

// One fault fewer than ends the update: the repeats are taken, and the loader
// keeps every line exactly once.
TEST(FirmwareUpdateTest, FaultsBelowTheLimitsAreRidden) {
  struct Case {
    const char* fault;
    bool firstGeneration = true;
  } cases[] = {
      {"loaderFault=xwpd:nak:3"},
      {"loaderFault=line:silent:3"},
      {"loaderFault=block:nak:3,block:silent:0"},
      {"loaderFault=line:nak:2;loaderFault=block:silent:3"},
      {"loaderFault=xend:silent:3"},
      {"loaderFault=report:wrong:3"},
      {"loaderFault=ini:extra:10,ini:silent:3"},
      {"loaderFault=pow:extra:5"},  // other lines before the loader's announcement
      {"loaderFault=mpw00:extra:10,mpw00:silent:3", false},
  };
  for (const auto& c : cases) {
    InEachGeneration(c.fault, c.firstGeneration, [](Update& u) {
      EXPECT_EQ(u.Run(), CFirmwareUpdate::Outcome::Finished);
      EXPECT_EQ(u.errorCode, 0);
      EXPECT_EQ(u.loader.loaderLines, u.Expected());
      EXPECT_TRUE(u.loader.loaderDone);
    });
  }
}

// Cancelling at three points: while waiting for the loader to announce
// itself, during the first section and during the blocks. Nothing more
// reaches the loader, the link is closed and the bar stays where it was.
TEST(FirmwareUpdateTest, CancelEndsTheTransferWhereItIs) {
  struct Case {
    const char* name;
    bool powerCycle;
    std::function<bool(const Update&)> when;
    std::size_t linesKept;
    int progress;
  } cases[] = {
      // The instrument never restarts into its loader: only a cancel ends the wait.
      {"waiting for the loader", true,
       [](const Update& u) { return u.view.status.back() == "アナライザー再起動待ち"; }, 0, 0},
      {"first section", false, [](const Update& u) { return u.loader.loaderLines.size() == 2; },
       2, 0},
      {"blocks", false, [](const Update& u) { return u.loader.blocks == 1; }, 13, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InEachGeneration("", true, [&](Update& u) {
    std::size_t sentAtCancel = 0;
    u.onPump = [&] {
      if (u.update && !u.view.status.empty() && sentAtCancel == 0 && c.when(u)) {
        sentAtCancel = u.loader.loaderLog.size() + 1;
        u.update->RequestCancel();
      }
    };
    EXPECT_EQ(u.Run(c.powerCycle), CFirmwareUpdate::Outcome::Cancelled);
    ASSERT_NE(sentAtCancel, 0u);
    EXPECT_EQ(u.loader.loaderLog.size() + 1, sentAtCancel);  // nothing sent after it
    EXPECT_EQ(u.loader.loaderLines.size(), c.linesKept);
    EXPECT_EQ(u.Sent("xend"), 0);
    EXPECT_EQ(u.prompter.Texts().back(), "キャンセルしました\nアナライザーを再起動してください");
    EXPECT_EQ(u.view.status.back(), "キャンセルしました");
    const int bar = u.progress.positions.empty() ? 0 : u.progress.positions.back();
    EXPECT_EQ(bar, c.progress);
    EXPECT_FALSE(u.link->IsOpen());
    EXPECT_FALSE(u.busyAfter);
    EXPECT_TRUE(u.view.controlsEnabled);
    EXPECT_EQ(u.errorCode, 0);
    });
  }
}

// While the instrument writes its program memory a cancel is not taken: the
// update runs to its end.
TEST(FirmwareUpdateTest, CancelIsNotTakenWhileTheInstrumentWrites) {
  InEachGeneration("", true, [](Update& u) {
    u.view.onStatus = [&u](const std::string& text) {
      if (text.find("書込中") != std::string::npos && u.update) {
        EXPECT_FALSE(u.view.cancelEnabled);
        u.update->RequestCancel();
      }
    };
    EXPECT_EQ(u.Run(), CFirmwareUpdate::Outcome::Finished);
    EXPECT_TRUE(u.loader.loaderDone);
    EXPECT_EQ(u.view.status.back(), "更新が終了しました");
  });
}

// Thrown from a pump to end an update that would otherwise wait for good.
struct StillWaiting {};

CFirmwareUpdate::Outcome RunUnlessStuck(Update& u, bool powerCycle = false) {
  try {
    return u.Run(powerCycle);
  } catch (const StillWaiting&) {
    ADD_FAILURE() << "the update was still waiting";
    return CFirmwareUpdate::Outcome::NotStarted;
  }
}

// Link-clock time each pump moves on while a test waits with the update.
constexpr uint32_t kPumpStepMs = 50;

// The waits without a time-out (the loader's announcement, its report line
// after the write, "MPW02") last as long as the instrument stays on the bus,
// a minute here, and end with their error once it has left it.
TEST(FirmwareUpdateTest, WaitsWithoutTimeOutEndWhenTheInstrumentLeavesTheBus) {
  struct Case {
    const char* fault;
    std::function<bool(const Update&)> waiting;  // the update has reached the wait
    int code;
    Ending ending;
    const char* lastSent;  // nothing since, "" nothing at all
    Kept kept;
    bool firstGeneration = true;
  } cases[] = {
      {"loaderFault=pow:silent:1000000",
       [](const Update& u) { return !u.progress.positions.empty(); }, 101, Ending::Timeout, "",
       Kept::Nothing},
      {"loaderFault=report:silent:1",
       [](const Update& u) {
         return u.Sent("xend") > 0 && u.view.status.back().find("書込中") != std::string::npos;
       },
       110, Ending::Timeout, "xend", Kept::All},
      // Held back at every "MPW": an "MPW" repeated after its first reply was
      // read late still leads into the same wait.
      {"loaderFault=mpw02:silent:1000", [](const Update& u) { return u.Sent("mpw") > 0; }, 116,
       Ending::Write, "mpw", Kept::All, false},
  };
  for (const auto& c : cases) {
    InEachGeneration(c.fault, c.firstGeneration, [&](Update& u) {
      u.skipPastSilence = false;
      std::optional<uint32_t> since, unpluggedAt;
      std::size_t messagesAtStart = 0, messagesAtUnplug = 0;
      bool busyAtUnplug = false;
      int codeAtUnplug = -1;
      u.onPump = [&] {
        if (!u.update) return;
        if (!since) {
          if (!c.waiting(u)) return;
          since = u.clock.NowMs();
          messagesAtStart = u.prompter.messages.size();
        }
        u.clock.skipped += kPumpStepMs;
        const uint32_t now = u.clock.NowMs();
        if (unpluggedAt) {
          if (now - *unpluggedAt > 10'000) throw StillWaiting{};
          return;
        }
        if (now - *since < 60'000) return;
        busyAtUnplug = u.update->Busy();
        codeAtUnplug = u.update->errorCode;
        messagesAtUnplug = u.prompter.messages.size();
        u.device.Unplug();
        unpluggedAt = now;
      };
      EXPECT_EQ(RunUnlessStuck(u), CFirmwareUpdate::Outcome::Failed);
      // A minute on, the update was still waiting, nothing shown.
      ASSERT_TRUE(unpluggedAt);
      EXPECT_TRUE(busyAtUnplug);
      EXPECT_EQ(codeAtUnplug, 0);
      EXPECT_EQ(messagesAtUnplug, messagesAtStart);
      // Then the instrument left the bus.
      EXPECT_EQ(u.prompter.messages.size(), messagesAtStart + 1);
      ExpectErrorEnding(u, c.ending, c.code);
      EXPECT_EQ(u.loader.loaderLog.empty() ? "" : u.loader.loaderLog.back(), c.lastSent);
      EXPECT_EQ(u.loader.loaderLines, c.kept == Kept::All ? u.Expected()
                                                          : std::vector<std::string>{});
      EXPECT_FALSE(u.loader.loaderDone);
      ExpectUsableAgain(u);
    });
  }
}

// A cancel ends the waits for an instrument that never answers: one switched
// off and never on again, a second generation that does not come back after
// its restart, a loader that never announces itself. Nothing more reaches the
// instrument after it.
TEST(FirmwareUpdateTest, CancelEndsTheWaitForAnInstrumentThatNeverAnswers) {
  struct Case {
    const char* name;
    const char* settings;
    bool firstToo;
    bool powerCycle;
    std::function<void(Update&)> silence;
    std::function<bool(const Update&)> waiting;
  } cases[] = {
      {"switched off and never on again", "", true, true,
       [](Update& u) {
         u.view.onStatus = [&u](const std::string& text) {
           if (text == "アナライザー再起動待ち") u.device.Unplug();
         };
       },
       [](const Update& u) { return !u.device.Attached(); }},
      {"gone after the restart pulse", "", false, false,
       [](Update& u) {
         u.clock.onSleep = [&u] {
           if (!u.device.BitModes().empty() && u.device.Attached()) u.device.Unplug();
         };
       },
       [](const Update& u) { return !u.device.Attached(); }},
      {"loader never announces itself", "loaderFault=pow:silent:1000000", true, false,
       [](Update&) {}, [](const Update& u) { return !u.progress.positions.empty(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InEachGeneration(c.settings, c.firstToo, [&](Update& u) {
      u.skipPastSilence = false;
      c.silence(u);
      int pumpsWaiting = 0;
      std::size_t receivedAtCancel = 0, loaderLogAtCancel = 0, messagesAtCancel = 0;
      u.onPump = [&] {
        if (!u.update || !c.waiting(u)) return;
        u.clock.skipped += kPumpStepMs;
        ++pumpsWaiting;
        if (pumpsWaiting == 100) {  // five seconds of waiting
          receivedAtCancel = u.device.Received().size();
          loaderLogAtCancel = u.loader.loaderLog.size();
          messagesAtCancel = u.prompter.messages.size();
          u.update->RequestCancel();
        } else if (pumpsWaiting > 1000) {
          throw StillWaiting{};
        }
      };
      EXPECT_EQ(RunUnlessStuck(u, c.powerCycle), CFirmwareUpdate::Outcome::Cancelled);
      ASSERT_GE(pumpsWaiting, 100);
      EXPECT_EQ(u.device.Received().size(), receivedAtCancel);
      EXPECT_EQ(u.loader.loaderLog.size(), loaderLogAtCancel);
      EXPECT_EQ(u.Sent("xwpd"), 0);
      ASSERT_EQ(u.prompter.messages.size(), messagesAtCancel + 1);
      const auto& shown = u.prompter.messages.back();
      EXPECT_EQ(shown.text, "キャンセルしました\nアナライザーを再起動してください");
      EXPECT_EQ(shown.caption, "確認");
      EXPECT_EQ(shown.icon, platform::Icon::Warning);
      EXPECT_EQ(u.view.status.back(), "キャンセルしました");
      EXPECT_EQ(u.errorCode, 0);
      ExpectUsableAgain(u);
    });
  }
}

TEST(FirmwareUpdateTest, SimulatorRefusesMalformedLoaderFaults) {
  for (const char* bad :
       {"loaderFault=block:nak", "loaderFault=blok:nak:1", "loaderFault=block:late:1",
        "loaderFault=block:nak:-1", "loaderFault=block:nak:x", "loaderFaultrate=block:nak:1.5",
        "loaderFault=block:nak:1,"}) {
    std::string error;
    EXPECT_FALSE(sim::SimConfig::Parse(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  std::string error;
  auto c = sim::SimConfig::Parse("loaderFault=xwpd:nak:2,mpw02:wrong:1;loaderFaultrate=block:silent:0.5",
                                 error);
  ASSERT_TRUE(c) << error;
  ASSERT_EQ(c->extra.loaderFaults.size(), 3u);
  EXPECT_EQ(c->extra.loaderFaults[1].step, sim::LoaderStep::Mpw02);
  EXPECT_EQ(c->extra.loaderFaults[1].kind, sim::LoaderFaultKind::Wrong);
  EXPECT_EQ(c->extra.loaderFaults[1].count, 1);
  EXPECT_EQ(c->extra.loaderFaults[2].rate, 0.5);
}

}  // namespace
}  // namespace lmr::link
