// The document: a new capture, and open and save through the capture file
// (round trips keep records, settings and status; bad files leave it usable).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "capture/AutoSave.h"
#include "capture/CaptureGenerator.h"
#include "capture/Document.h"
#include "support/Doubles.h"

namespace lmr::capture {
namespace {

using test::ScriptedPrompter;
using test::TempDir;

// Lists the ring's codes in capture order, stepping from first with NextIndex until it reaches
// last, so a wrapped ring still reads in order. A negative last means an empty capture and gives
// an empty list, and first equal to last gives one code.
std::vector<uint32_t> Records(const CaptureInfo& info) {
  std::vector<uint32_t> v;
  if (info.last < 0) return v;
  for (int32_t i = info.first;; i = NextIndex(i)) {
    v.push_back(info.ring[i].code);
    if (i == info.last) break;
  }
  return v;
}

// The header fields a capture file carries.
void ExpectSameSnapshot(const settings::MeasurementSettings& a,
                        const settings::MeasurementSettings& b) {
  // Timers, counters and the line table are not compared here; tests that need them check them
  // separately.
  EXPECT_EQ(a.model, b.model);
  EXPECT_EQ(a.protocol, b.protocol);
  EXPECT_EQ(a.variant, b.variant);
  EXPECT_EQ(a.lineInterface, b.lineInterface);
  EXPECT_EQ(a.operatingMode, b.operatingMode);
  EXPECT_EQ(a.baudRate, b.baudRate);
  EXPECT_EQ(a.charFormat, b.charFormat);
  EXPECT_EQ(a.lineOptions, b.lineOptions);
  EXPECT_EQ(a.ttlLevel, b.ttlLevel);
  EXPECT_EQ(a.spiOptions, b.spiOptions);
  EXPECT_EQ(a.i2cOptions, b.i2cOptions);
  EXPECT_EQ(a.modbusOptions, b.modbusOptions);
  EXPECT_EQ(a.idleDisplay, b.idleDisplay);
  EXPECT_EQ(a.idleDisplayKind, b.idleDisplayKind);
  EXPECT_EQ(a.timeStampDisplay, b.timeStampDisplay);
  EXPECT_EQ(a.frameGapTime, b.frameGapTime);
  EXPECT_EQ(a.frameCodes, b.frameCodes);
  EXPECT_EQ(a.laEnabled, b.laEnabled);
  EXPECT_EQ(a.laSampleRate, b.laSampleRate);
  EXPECT_EQ(a.laTriggerCount, b.laTriggerCount);
  EXPECT_EQ(a.lineCorrelation, b.lineCorrelation);
}

// Writes the bytes in binary mode so nothing is translated, replacing any earlier file; an empty
// string leaves a zero-length file.
void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// A length-prefixed archive text.
std::string Text(const std::string& s) { return std::string(1, char(s.size())) + s; }

// Each test gets a fresh prompter, document and temporary folder. The prompter is declared before
// doc because doc is built with a reference to it, and members are initialized in declaration
// order.
class DocumentTest : public ::testing::Test {
 protected:
  // A document holding a generated capture.
  void Generate(const GeneratorOptions& o) {
    // The live settings must be in place before OnNewDocument copies them into the emptied
    // capture, and generating only afterwards keeps that step from wiping the new records. The
    // ASSERT only returns from this helper, not from the test.
    doc.settings = GeneratorSettings(o);
    ASSERT_TRUE(doc.OnNewDocument());
    GenerateCapture(doc.captureInfo, o);
  }

  ScriptedPrompter prompter;
  CLumarestDoc doc{prompter};
  // A per-test folder; every capture file these tests write is a path joined under it with /.
  TempDir dir;
};

TEST_F(DocumentTest, NewDocumentEmptiesTheCaptureUnderTheLiveSettings) {
  GeneratorOptions o;
  o.records = 500;
  Generate(o);
  // Set by hand so the checks below can show that a new document leaves it alone.
  doc.holdsData = true;
  doc.lineState.entries = {1, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1};
  // A current timer value and an auto-save chunk size away from the default, to show which device
  // state the new document keeps and which it resets.
  doc.captureInfo.device.timer.entries[0].currentValue = 77;
  doc.settings.protocol = settings::kAsync;
  doc.settings.model = settings::kModel22A;
  doc.settings.lineCorrelation = 1;
  // Timer set values 10 to 13 and counter set values 20 to 23, so each of the four slots can be
  // told apart after the copy.
  for (size_t k = 0; k < 4; ++k) {
    doc.settings.timers[k].setValue = int32_t(10 + k);
    doc.settings.counters[k].setValue = int32_t(20 + k);
  }
  doc.captureInfo.autoSaveChunk = 250000;

  ASSERT_TRUE(doc.OnNewDocument());

  EXPECT_EQ(doc.Title(), "無題");
  EXPECT_TRUE(doc.PathName().empty());
  EXPECT_TRUE(doc.holdsData) << "a new document leaves holdsData alone";
  // An empty ring reads last -1 and first 0, with nothing saved yet (saveLast -1).
  EXPECT_EQ(doc.captureInfo.last, -1);
  EXPECT_EQ(doc.captureInfo.first, 0);
  EXPECT_FALSE(doc.captureInfo.wrapped);
  EXPECT_EQ(doc.captureInfo.saveLast, -1);
  EXPECT_EQ(doc.captureInfo.autoSaveChunk, kDefaultAutoSaveChunk);
  EXPECT_EQ(doc.captureInfo.settings.model, settings::kModel22A);
  EXPECT_TRUE(doc.captureInfo.wideRecords) << "line correlation makes ASYNC records wide";
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(doc.captureInfo.device.timer.entries[k].setValue, int32_t(10 + k));
    EXPECT_EQ(doc.captureInfo.device.counter.entries[k].setValue, int32_t(20 + k));
  }
  EXPECT_EQ(doc.captureInfo.device.timer.entries[0].currentValue, 77)
      << "only the set values come from the settings";
  // RS, ER, RD, CS, DR, CD and CI are forgotten; SD and EXT1-4 stay.
  EXPECT_EQ(doc.lineState.entries,
            (std::array<int32_t, kLineStateCount>{1, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2, 1}));
  EXPECT_TRUE(prompter.messages.empty());
}

// OK in the settings dialog: the edited live settings become the capture's
// only while it holds no records; its line names follow the name style.
TEST_F(DocumentTest, EditedSettingsReachOnlyAnEmptyCapture) {
  // Runs once over a capture with 300 records and once over an empty one; Generate starts each
  // pass from a new document.
  for (bool holdsRecords : {true, false}) {
    SCOPED_TRACE(holdsRecords ? "capture with records" : "empty capture");
    GeneratorOptions o;
    o.records = holdsRecords ? 300 : 0;
    o.lineStates = true;
    Generate(o);
    // A copy of the capture's settings as generated, taken before the live settings are changed.
    auto recorded = std::make_unique<settings::MeasurementSettings>(doc.captureInfo.settings);
    // Both display fields must start non-zero, or setting them to 0 below would prove nothing.
    ASSERT_NE(recorded->idleDisplay, 0);
    ASSERT_NE(recorded->timeStampDisplay, 0);
    const bool wide = doc.captureInfo.wideRecords;
    // The live settings as the dialog leaves them: display fields off,
    // another protocol, frame codes and name style.
    doc.settings.idleDisplay = 0;
    doc.settings.timeStampDisplay = 0;
    doc.settings.protocol = settings::kModbus;
    doc.settings.lineCorrelation = 0;
    doc.settings.frameCodes[0] = {1, 0x02};
    doc.settings.signalNameStyle = 1;

    doc.SettingsEdited();

    const auto& shown = doc.captureInfo.settings;
    // With records, the capture keeps its recorded header, record width and all 300 records;
    // empty, it takes the edited display fields, protocol and frame codes.
    if (holdsRecords) {
      ExpectSameSnapshot(shown, *recorded);
      EXPECT_EQ(doc.captureInfo.wideRecords, wide);
      EXPECT_EQ(Records(doc.captureInfo).size(), 300u);
    } else {
      EXPECT_EQ(shown.idleDisplay, 0);
      EXPECT_EQ(shown.timeStampDisplay, 0);
      EXPECT_EQ(shown.protocol, settings::kModbus);
      EXPECT_EQ(shown.frameCodes, doc.settings.frameCodes);
    }
    // In both passes the capture's line table equals one rebuilt with name style 1, so the table
    // follows the edited style even when the rest of the settings stay as recorded.
    settings::MeasurementSettings named = shown;
    named.BuildLineTable(1);
    EXPECT_EQ(shown.lineTable, named.lineTable);
  }
}

// One saved-and-reopened capture: name becomes the test's suffix, protocol and model go to the
// generator, and lineStates and logic add line-change records and logic samples.
struct RoundTripCase {
  const char* name;
  int32_t protocol;
  int32_t model;
  bool lineStates;
  bool logic;
};

class DocumentRoundTrip : public DocumentTest,
                          public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(DocumentRoundTrip, SavedCaptureOpensEqual) {
  const auto& c = GetParam();
  GeneratorOptions o;
  o.records = 4000;
  o.protocol = c.protocol;
  o.model = c.model;
  o.lineStates = c.lineStates;
  o.logic = c.logic;
  // A fixed seed makes the saved capture the same on every run.
  o.seed = 11;
  Generate(o);
  auto file = dir / "capture.VKD";
  ASSERT_TRUE(doc.SaveCapture(file));
  EXPECT_EQ(doc.Title(), "capture.VKD");
  EXPECT_EQ(doc.PathName(), file);

  // A second document with its own prompter opens the file, so nothing can carry over from the
  // document that saved it.
  ScriptedPrompter p2;
  CLumarestDoc other{p2};
  CaptureReadResult r = other.OpenCapture(file);
  EXPECT_EQ(r.status, CaptureReadStatus::kOk);
  // Version 201 is both what the read reports and what the opened header holds.
  EXPECT_EQ(r.fileVersion, 201);
  EXPECT_TRUE(other.holdsData);
  EXPECT_EQ(other.Title(), "capture.VKD");
  EXPECT_EQ(other.captureInfo.headerVersion, 201);
  EXPECT_EQ(other.captureInfo.first, 0);
  EXPECT_EQ(other.captureInfo.last, 3999);
  EXPECT_EQ(Records(other.captureInfo), Records(doc.captureInfo));
  // Addresses are not stored, so after reading every record's address is 0 whatever the generator
  // gave.
  for (int32_t i = 0; i <= other.captureInfo.last; ++i)
    ASSERT_EQ(other.captureInfo.ring[i].address, 0u) << "the file does not keep addresses";
  ExpectSameSnapshot(other.captureInfo.settings, doc.captureInfo.settings);
  EXPECT_EQ(other.captureInfo.wideRecords, doc.captureInfo.wideRecords);
  EXPECT_EQ(other.captureInfo.captureFlags, doc.captureInfo.captureFlags);
  EXPECT_EQ(other.captureInfo.device, doc.captureInfo.device);
  // Logic samples are compared only when the case generated them.
  if (c.logic) {
    EXPECT_EQ(other.captureInfo.logic, doc.captureInfo.logic);
  }
  EXPECT_TRUE(p2.messages.empty());

  // Saving what was opened gives the same bytes again.
  auto again = dir / "again.VKD";
  ASSERT_TRUE(other.SaveCapture(again));
  // The four-iterator std::equal also fails when one file is longer than the other, so only a
  // byte-for-byte match passes.
  std::ifstream a(file, std::ios::binary), b(again, std::ios::binary);
  EXPECT_TRUE(
      std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {}));
}

// The lambda turns each case's name into the instantiated test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Captures, DocumentRoundTrip,
    ::testing::Values(RoundTripCase{"async", settings::kAsync, 120, false, false},
                      RoundTripCase{"tenALines", settings::kAsync, 100, true, false},
                      RoundTripCase{"spiLogic", settings::kSpi, 220, false, true},
                      RoundTripCase{"modbusLinesLogic", settings::kModbus, 320, true, true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(DocumentTest, EmptyDocumentSavesAFileWithoutRecords) {
  ASSERT_TRUE(doc.OnNewDocument());
  auto file = dir / "empty.VKD";
  ASSERT_TRUE(doc.SaveCapture(file));
  // Only fixed parts: 20 is Text of the 19-character start marker, 5 is Text of a four-digit
  // version, then 1024 and 18 further bytes, with no record bytes.
  EXPECT_EQ(std::filesystem::file_size(file), 20u + 5u + 1024u + 18u);

  // Records are generated first so that opening the empty file has something to replace.
  GeneratorOptions o;
  o.records = 50;
  Generate(o);
  CaptureReadResult r = doc.OpenCapture(file);
  EXPECT_EQ(r.status, CaptureReadStatus::kOk);
  EXPECT_TRUE(doc.holdsData);
  EXPECT_EQ(doc.captureInfo.last, -1);
  // RecordCount over first 0 and last -1 gives 0.
  EXPECT_EQ(RecordCount(doc.captureInfo, doc.captureInfo.first, doc.captureInfo.last), 0);
}

TEST_F(DocumentTest, RefusedFilesLeaveTheDocumentAsItWas) {
  struct Case {
    const char* name;
    std::string bytes;
    CaptureReadStatus status;
    const char* message;
  };
  // The unsupported-version file is padded with 1100 zero bytes so it is not refused for being
  // short; the wrong-marker and empty files are refused with the format message instead.
  const Case cases[] = {
      {"unsupported version", Text("<<## TOP Start ##>>") + Text("0300") + std::string(1100, '\0'),
       CaptureReadStatus::kUnsupportedVersion, kMsgWrongVersion},
      {"wrong start marker", Text("<<## TOP Begin ##>>") + Text("0201"),
       CaptureReadStatus::kWrongFormat, kMsgWrongFormat},
      {"empty file", "", CaptureReadStatus::kWrongFormat, kMsgWrongFormat},
  };
  GeneratorOptions o;
  o.records = 100;
  Generate(o);
  // Saving first gives the document a name and path, which each refusal must leave as they are.
  ASSERT_TRUE(doc.SaveCapture(dir / "kept.VKD"));
  // Set by hand so a refusal that cleared it would show.
  doc.holdsData = true;
  const auto kept = Records(doc.captureInfo);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared each pass so the one-message check counts only this file's refusal.
    prompter.messages.clear();
    auto file = dir / "refused.VKD";
    WriteBytes(file, c.bytes);
    const CaptureReadResult r = doc.OpenCapture(file);
    EXPECT_EQ(r.status, c.status);
    EXPECT_FALSE(r.Accepted());
    EXPECT_TRUE(doc.holdsData);
    EXPECT_EQ(Records(doc.captureInfo), kept);
    EXPECT_EQ(doc.Title(), "kept.VKD");
    EXPECT_EQ(doc.PathName(), dir / "kept.VKD");
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, c.message);
    EXPECT_EQ(prompter.messages[0].caption, "確認");
  }
}

TEST_F(DocumentTest, RecordsInNoFileAreUnsavedUntilSavedOrReplaced) {
  EXPECT_FALSE(doc.HasUnsavedRecords()) << "a new document holds nothing";
  GeneratorOptions o;
  o.records = 500;
  Generate(o);
  EXPECT_TRUE(doc.HasUnsavedRecords());
  ASSERT_TRUE(doc.SaveCapture(dir / "a.VKD"));
  EXPECT_FALSE(doc.HasUnsavedRecords());
  // One record appended after the save lies beyond what the file holds, which makes the document
  // unsaved again.
  Append(doc.captureInfo, 0x10410000u, 0);
  EXPECT_TRUE(doc.HasUnsavedRecords()) << "a record received after the save";
  // A new document holds no records, so nothing is unsaved.
  ASSERT_TRUE(doc.OnNewDocument());
  EXPECT_FALSE(doc.HasUnsavedRecords());
  doc.OpenCapture(dir / "a.VKD");
  EXPECT_FALSE(doc.HasUnsavedRecords()) << "the records of an opened file are in it";
}

TEST_F(DocumentTest, PeriodicAutomaticSavesWithoutAGapCountAsSaved) {
  AutoSaveSetup setup;
  setup.folder = dir.path();
  setup.prompter = &prompter;
  int64_t second = 1700000000;
  // Each call of now returns one second more than the last, so no two automatic saves in this test
  // see the same time.
  setup.now = [&second] { return std::time_t(second++); };
  ASSERT_TRUE(doc.OnNewDocument());
  CaptureInfo& info = doc.captureInfo;
  auto receive = [&](int n) {
    for (int k = 0; k < n; ++k) Append(info, 0x10410000u + static_cast<uint32_t>(k), 0);
  };
  receive(300);
  // The second argument 2 asks for a periodic chunk from 0 to last; the returned index is passed
  // back as the start of the next chunk request.
  int32_t from = RequestAutoSave(info, 2, 0, info.last, setup);
  EXPECT_FALSE(doc.HasUnsavedRecords()) << "every record is in the chunk";
  receive(200);
  EXPECT_TRUE(doc.HasUnsavedRecords()) << "the records after the last chunk";
  // A trigger save (1) leaves from as it was and does not count the 200 new records as saved.
  RequestAutoSave(info, 1, from, info.last, setup);
  EXPECT_TRUE(doc.HasUnsavedRecords()) << "a trigger save is not a chunk";
  from = RequestAutoSave(info, 2, from, info.last, setup);
  EXPECT_FALSE(doc.HasUnsavedRecords());

  // A chunk dropped for a missing folder leaves a gap no later chunk closes.
  receive(100);
  AutoSaveSetup missing = setup;
  missing.folder = dir / "gone";
  // This chunk's records are not written; the next chunk, written to the real folder, starts from
  // the returned from, and the unwritten records keep the document unsaved.
  from = RequestAutoSave(info, 2, from, info.last, missing);
  receive(100);
  RequestAutoSave(info, 2, from, info.last, setup);
  EXPECT_TRUE(doc.HasUnsavedRecords());
}

TEST_F(DocumentTest, FileThatCannotBeOpenedKeepsTheCurrentCapture) {
  GeneratorOptions o;
  o.records = 300;
  Generate(o);
  auto kept = Records(doc.captureInfo);
  ASSERT_TRUE(doc.SaveCapture(dir / "kept.VKD"));
  // Forced on so the checks below show a failed open does not clear it.
  doc.holdsData = true;

  // A FIFO is refused at once: its open would wait for a writer.
  const auto fifo = dir / "p.VKD";
  // A named pipe in the temporary folder, readable and writable by the owner only.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A missing file, a folder, the FIFO and a character device are each refused as unopenable, with
  // one message naming the path.
  for (auto bad : {dir / "missing.VKD", dir.path(), fifo, std::filesystem::path("/dev/null")}) {
    SCOPED_TRACE(bad.string());
    prompter.messages.clear();
    CaptureReadResult r = doc.OpenCapture(bad);
    EXPECT_EQ(r.status, CaptureReadStatus::kCannotOpen);
    EXPECT_TRUE(doc.holdsData);
    EXPECT_EQ(Records(doc.captureInfo), kept);
    EXPECT_EQ(doc.Title(), "kept.VKD");
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_NE(prompter.messages[0].text.find(bad.string()), std::string::npos)
        << "the message names the file";
  }
}

TEST_F(DocumentTest, TruncatedFileKeepsWhatWasRead) {
  GeneratorOptions o;
  o.records = 1000;
  Generate(o);
  auto full = Records(doc.captureInfo);
  auto file = dir / "cut.VKD";
  ASSERT_TRUE(doc.SaveCapture(file));
  // Cut the file in the middle of record 600.
  std::filesystem::resize_file(file, 20 + 5 + 1024 + 600 * 4 + 2);

  // The cut keeps 20+5+1024 fixed bytes, 600 whole 4-byte records (indices 0 to 599) and 2 bytes
  // of the next one, so the reader keeps last 599 and reports kTruncated.
  ScriptedPrompter p2;
  CLumarestDoc other{p2};
  CaptureReadResult r = other.OpenCapture(file);
  EXPECT_EQ(r.status, CaptureReadStatus::kTruncated);
  EXPECT_TRUE(other.holdsData);
  EXPECT_EQ(other.captureInfo.last, 599);
  auto got = Records(other.captureInfo);
  // What was read must match the start of the full capture, in order.
  EXPECT_TRUE(std::equal(got.begin(), got.end(), full.begin()));
  ASSERT_EQ(p2.messages.size(), 1u);
  EXPECT_NE(p2.messages[0].text.find(file.string()), std::string::npos);
}

TEST_F(DocumentTest, FailedSaveKeepsThePreviousFileAndName) {
  GeneratorOptions o;
  o.records = 200;
  Generate(o);
  auto file = dir / "first.VKD";
  ASSERT_TRUE(doc.SaveCapture(file));
  auto before = std::filesystem::file_size(file);

  // The folder does not exist, so the save fails and must keep the title, path and earlier file
  // unchanged.
  EXPECT_FALSE(doc.SaveCapture(dir / "no-such-folder" / "x.VKD"));
  EXPECT_EQ(doc.Title(), "first.VKD");
  EXPECT_EQ(doc.PathName(), file);
  EXPECT_EQ(std::filesystem::file_size(file), before);
  EXPECT_FALSE(prompter.messages.empty());
}

TEST_F(DocumentTest, ReadOnlyTargetIsRefusedWithAMessage) {
  GeneratorOptions o;
  o.records = 50;
  Generate(o);
  const auto file = dir / "locked.VKD";
  WriteBytes(file, "kept");
  // Owner-read-only permissions make the existing file unwritable; the refused save must leave its
  // 4 bytes untouched.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  EXPECT_FALSE(doc.SaveCapture(file));
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_NE(prompter.messages[0].text.find("読み取り専用"), std::string::npos);
  EXPECT_EQ(std::filesystem::file_size(file), 4u);
  // The title stays kUntitled because the document has never been saved.
  EXPECT_EQ(doc.Title(), kUntitled);

  // A folder in the target's place: the message says so.
  prompter.messages.clear();
  // The temporary folder itself as the save target.
  EXPECT_FALSE(doc.SaveCapture(dir.path()));
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_NE(prompter.messages[0].text.find("フォルダーのため保存できません"), std::string::npos)
      << prompter.messages[0].text;
  EXPECT_EQ(doc.Title(), kUntitled);
}

TEST_F(DocumentTest, NewCaptureWaitsForARunningAutomaticSave) {
  GeneratorOptions o;
  // A large capture, so the automatic save started below has a large range to write.
  o.records = 2000000;
  Generate(o);
  auto original = Records(doc.captureInfo);
  AutoSaveSetup setup;
  setup.folder = dir.path();
  setup.prompter = &prompter;
  // A fixed time, so AutoSavePath below names the same file the save wrote.
  setup.now = [] { return std::time_t{1700000000}; };
  // Starts a periodic chunk covering the whole capture.
  RequestAutoSave(doc.captureInfo, 2, doc.captureInfo.first, doc.captureInfo.last, setup);

  // A new capture under other traffic replaces the records at once.
  o.seed = 99;
  o.protocol = settings::kSpi;
  // Generate goes through OnNewDocument before replacing the records; autoSaveBusy false
  // afterwards shows the save had finished by then.
  Generate(o);
  EXPECT_FALSE(doc.captureInfo.autoSaveBusy);

  ScriptedPrompter p2;
  CLumarestDoc reader{p2};
  reader.OpenCapture(AutoSavePath(dir.path(), 1, setup.now()));
  // Comparing with == inside EXPECT_TRUE keeps a failure from printing millions of codes.
  EXPECT_TRUE(Records(reader.captureInfo) == original) << "the save kept its own records";
}

TEST_F(DocumentTest, LiveSettingsAreRememberedBetweenRuns) {
  EXPECT_FALSE(doc.ReadRememberedSettings(dir.path())) << "nothing remembered yet";
  // With nothing read, the live model stays at kModel12A.
  EXPECT_EQ(doc.settings.model, settings::kModel12A);

  doc.settings.baudRate = 38400;
  doc.settings.idleDisplay = 3;
  doc.settings.timers[2].setValue = 1234;
  ASSERT_TRUE(doc.WriteRememberedSettings(dir.path()));

  ScriptedPrompter p2;
  CLumarestDoc next{p2};
  EXPECT_TRUE(next.ReadRememberedSettings(dir.path()));
  EXPECT_EQ(next.settings.baudRate, 38400);
  EXPECT_EQ(next.settings.idleDisplay, 3);
  EXPECT_EQ(next.settings.timers[2].setValue, 1234);
  // A new document copies the remembered timer set value into the device state.
  ASSERT_TRUE(next.OnNewDocument());
  EXPECT_EQ(next.captureInfo.device.timer.entries[2].setValue, 1234);
  EXPECT_TRUE(p2.messages.empty());
}

}  // namespace
}  // namespace lmr::capture
