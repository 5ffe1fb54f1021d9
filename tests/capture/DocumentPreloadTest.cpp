// A capture file read on a worker before the document exists and taken over
// by the document's open: the document ends up as a normal open of the file
// leaves it, with the same messages (each shown once) for a bad file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "capture/CaptureGenerator.h"
#include "capture/Document.h"
#include "support/Doubles.h"

namespace lmr::capture {
namespace {

using test::ScriptedPrompter;
using test::TempDir;

std::vector<CaptureRecord> Records(const CaptureInfo& info) {
  std::vector<CaptureRecord> v;
  if (info.last < 0) return v;
  for (int32_t i = info.first;; i = NextIndex(i)) {
    v.push_back(info.ring[i]);
    if (i == info.last) break;
  }
  return v;
}

// What an open leaves behind, taken before the next open reuses the store.
struct Outcome {
  CaptureReadResult result;
  std::vector<std::string> messages;
  std::vector<uint32_t> codes, addresses;
  std::vector<uint8_t> header;  // the header fields the file format carries
  CDevice device;
  CLogiAna logic;
  int32_t first = 0, last = -1;
  bool wrapped = false, wideRecords = false, holdsData = false;
  int headerVersion = 0, shownLineCount = 0;
  uint8_t captureFlags = 0;
  std::string title, path;
};

// A document under the same non-default live settings each time.
Outcome Open(const std::filesystem::path& file, std::unique_ptr<CapturePreload> preload) {
  ScriptedPrompter prompter;
  CLumarestDoc doc(prompter);
  doc.settings.displayLines = 3;
  doc.settings.charFormat = 0x5A5A;
  doc.OnNewDocument();
  if (preload) doc.ExpectPreload(std::move(preload));
  Outcome o;
  o.result = doc.OpenCapture(file);
  o.messages = prompter.Texts();
  for (const CaptureRecord& r : Records(doc.captureInfo)) {
    o.codes.push_back(r.code);
    o.addresses.push_back(r.address);
  }
  const CaptureInfo& info = doc.captureInfo;
  o.header = EncodeCaptureFilePrefix(info, 0);
  o.device = info.device;
  o.logic = info.logic;
  o.first = info.first;
  o.last = info.last;
  o.wrapped = info.wrapped;
  o.wideRecords = info.wideRecords;
  o.holdsData = doc.holdsData;
  o.headerVersion = info.headerVersion;
  o.shownLineCount = info.shownLineCount;
  o.captureFlags = info.captureFlags;
  o.title = doc.Title();
  o.path = doc.PathName().string();
  return o;
}

void ExpectSame(const Outcome& normal, const Outcome& preloaded) {
  EXPECT_EQ(preloaded.result.status, normal.result.status);
  EXPECT_EQ(preloaded.result.fileVersion, normal.result.fileVersion);
  EXPECT_EQ(preloaded.result.declaredRecords, normal.result.declaredRecords);
  EXPECT_EQ(preloaded.result.recordsRead, normal.result.recordsRead);
  EXPECT_EQ(preloaded.messages, normal.messages);
  EXPECT_EQ(preloaded.codes, normal.codes);
  EXPECT_EQ(preloaded.addresses, normal.addresses);
  EXPECT_EQ(preloaded.header, normal.header);
  EXPECT_EQ(preloaded.device, normal.device);
  EXPECT_EQ(preloaded.logic, normal.logic);
  EXPECT_EQ(preloaded.first, normal.first);
  EXPECT_EQ(preloaded.last, normal.last);
  EXPECT_EQ(preloaded.wrapped, normal.wrapped);
  EXPECT_EQ(preloaded.wideRecords, normal.wideRecords);
  EXPECT_EQ(preloaded.holdsData, normal.holdsData);
  EXPECT_EQ(preloaded.headerVersion, normal.headerVersion);
  EXPECT_EQ(preloaded.shownLineCount, normal.shownLineCount);
  EXPECT_EQ(preloaded.captureFlags, normal.captureFlags);
  EXPECT_EQ(preloaded.title, normal.title);
  EXPECT_EQ(preloaded.path, normal.path);
}

// Writes a generated capture through a document's save.
std::filesystem::path Save(const TempDir& dir, const std::string& name,
                           const GeneratorOptions& o) {
  ScriptedPrompter prompter;
  CLumarestDoc doc(prompter);
  doc.settings = GeneratorSettings(o);
  doc.OnNewDocument();
  GenerateCapture(doc.captureInfo, o);
  const std::filesystem::path file = dir / name;
  EXPECT_TRUE(doc.SaveCapture(file));
  return file;
}

// Two different captures: 3000 records, and 1200 from another seed.
std::pair<std::filesystem::path, std::filesystem::path> TwoCaptures(const TempDir& dir,
                                                                    const std::string& nameA,
                                                                    const std::string& nameB) {
  GeneratorOptions a, b;
  a.records = 3000;
  b.records = 1200;
  b.seed = 9;
  return {Save(dir, nameA, a), Save(dir, nameB, b)};
}

// A length-prefixed archive text.
std::string Text(const std::string& s) { return std::string(1, char(s.size())) + s; }

TEST(DocumentPreloadTest, TakesOverGoodCapturesAsANormalOpenReadsThem) {
  struct Case {
    const char* name;
    GeneratorOptions options;
  };
  GeneratorOptions async, spiWithSamples, lines, empty;
  async.records = 5000;
  spiWithSamples.protocol = settings::kSpi;
  spiWithSamples.records = 3000;
  spiWithSamples.logic = true;
  lines.records = 4000;
  lines.lineStates = true;
  lines.seed = 7;
  empty.records = 0;
  const Case cases[] = {{"async", async},
                        {"spi-with-samples", spiWithSamples},
                        {"line-states", lines},
                        {"empty", empty}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = Save(dir, std::string(c.name) + ".VKD", c.options);
    const Outcome normal = Open(file, nullptr);
    auto preload = std::make_unique<CapturePreload>(file);
    EXPECT_TRUE(preload->Wait());
    const Outcome preloaded = Open(file, std::move(preload));
    EXPECT_EQ(normal.result.status, CaptureReadStatus::kOk);
    EXPECT_EQ(normal.codes.size(), static_cast<size_t>(c.options.records));
    EXPECT_TRUE(normal.messages.empty());
    ExpectSame(normal, preloaded);
  }
}

// The open takes the preload's records rather than reading the file again:
// records rewritten in place with the file's times put back (so the file
// looks unchanged) are not seen.
TEST(DocumentPreloadTest, TheOpenTakesThePreloadsRecords) {
  TempDir dir;
  GeneratorOptions o;
  o.records = 2500;
  const auto file = Save(dir, "kept.VKD", o);
  const Outcome normal = Open(file, nullptr);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  auto preload = std::make_unique<CapturePreload>(file);
  ASSERT_TRUE(preload->Wait());
  {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(st.st_size) - 4000);
    f << std::string(2000, '\x55');
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  const Outcome preloaded = Open(file, std::move(preload));
  ExpectSame(normal, preloaded);
  // A normal open now sees the rewritten records.
  EXPECT_NE(Open(file, nullptr).codes, normal.codes);
}

TEST(DocumentPreloadTest, BadFilesGiveTheNormalOpensMessagesOnceAndItsDocument) {
  TempDir dir;
  GeneratorOptions o;
  o.records = 2000;
  const auto truncated = Save(dir, "truncated.VKD", o);
  std::filesystem::resize_file(truncated, std::filesystem::file_size(truncated) - 1000);
  const auto wrongFormat = dir / "wrong-format.VKD";
  std::ofstream(wrongFormat, std::ios::binary) << "not a capture at all";
  const auto wrongVersion = dir / "wrong-version.VKD";
  std::ofstream(wrongVersion, std::ios::binary) << Text(kCaptureStartMarker) + Text("0999");
  const auto folder = dir / "folder.VKD";
  std::filesystem::create_directory(folder);
  const auto missing = dir / "missing.VKD";
  // A FIFO: neither the preload nor the open waits for a writer.
  const auto fifo = dir / "fifo.VKD";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The header counts two records more than the file holds.
  const auto overCounted = Save(dir, "over-counted.VKD", o);
  {
    std::fstream f(overCounted, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(20 + 5 + 32);
    const auto n = static_cast<uint32_t>(o.records + 2);
    f.write(reinterpret_cast<const char*>(&n), 4);
  }
  for (const auto& file :
       {truncated, wrongFormat, wrongVersion, folder, missing, fifo, overCounted}) {
    SCOPED_TRACE(file.filename().string());
    const Outcome normal = Open(file, nullptr);
    const Outcome preloaded = Open(file, std::make_unique<CapturePreload>(file));
    EXPECT_EQ(normal.messages.size(), 1u);
    ExpectSame(normal, preloaded);
  }
  // A file that cannot be opened leaves the untitled, empty document.
  const Outcome gone = Open(missing, std::make_unique<CapturePreload>(missing));
  EXPECT_EQ(gone.title, kUntitled);
  EXPECT_TRUE(gone.path.empty());
  EXPECT_EQ(gone.last, -1);
  EXPECT_FALSE(gone.holdsData);
}

TEST(DocumentPreloadTest, APreloadOfAnotherFileIsDroppedAndTheAskedFileRead) {
  TempDir dir;
  const auto [fileA, fileB] = TwoCaptures(dir, "a.VKD", "b.VKD");
  const Outcome normal = Open(fileB, nullptr);
  const Outcome other = Open(fileB, std::make_unique<CapturePreload>(fileA));
  ExpectSame(normal, other);
  EXPECT_EQ(other.codes.size(), 1200u);
}

TEST(DocumentPreloadTest, AFileReplacedAfterItsPreloadIsReadAgain) {
  TempDir dir;
  const auto [file, replacement] = TwoCaptures(dir, "changing.VKD", "replacement.VKD");
  const Outcome normal = Open(replacement, nullptr);
  auto preload = std::make_unique<CapturePreload>(file);
  // Whether the worker is still reading or done, the open reads what is there now.
  std::filesystem::rename(replacement, file);
  Outcome preloaded = Open(file, std::move(preload));
  EXPECT_EQ(preloaded.codes.size(), 1200u);
  EXPECT_EQ(preloaded.codes, normal.codes);
  EXPECT_EQ(preloaded.header, normal.header);
  EXPECT_EQ(preloaded.messages, normal.messages);
}

}  // namespace
}  // namespace lmr::capture
