// Capture files: the current layout byte for byte, round trips, every older
// version built by hand from its layout, and files that end early or lie about
// their size.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "capture/CaptureFile.h"
#include "support/Doubles.h"

namespace lmr::capture {
namespace {

using platform::Icon;

// Little-endian byte builder for hand-made files.
struct Bytes {
  // The file's bytes in order. Each method appends to the end and returns the builder, so calls
  // chain.
  std::vector<uint8_t> b;
  // A text is stored as one length byte followed by its bytes, the form the markers and version
  // strings take in the file.
  Bytes& Text(std::string_view s) {
    b.push_back(static_cast<uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& U16(uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  Bytes& U32(uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
    return *this;
  }
  Bytes& Raw(const std::vector<uint8_t>& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
  // Each of the four characters becomes a 16-bit word 0xA000 plus the character, so "0201" turns
  // into 30 A0 32 A0 30 A0 31 A0, the bytes the layout test expects at the header's start.
  Bytes& HeaderVersion(std::string_view four) {
    for (char c : four) U16(0xA000u + static_cast<uint8_t>(c));
    return *this;
  }
};

// Put16 and Put32 overwrite bytes of an already sized header in little-endian order and never grow
// it.
void Put16(std::vector<uint8_t>& h, size_t off, uint32_t v) {
  h[off] = static_cast<uint8_t>(v);
  h[off + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& h, size_t off, uint32_t v) {
  for (int k = 0; k < 4; ++k) h[off + k] = static_cast<uint8_t>(v >> (8 * k));
}
// The top byte is widened to uint32_t before the shift by 24. A byte promoted to int and shifted
// into the sign bit would overflow for values from 0x80.
uint32_t Get32(const std::vector<uint8_t>& f, size_t off) {
  return f[off] | (f[off + 1] << 8) | (f[off + 2] << 16) | (uint32_t{f[off + 3]} << 24);
}

// The stream iterators take the whole file as raw bytes, whitespace included.
std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Walks from the oldest record to the newest with NextIndex, so a wrapped store comes out in time
// order and an empty one gives nothing. Every store checked with this has been filled by a file
// read, which leaves the address 0 although AppendWords stored 77.
std::vector<uint32_t> StoreWords(const CaptureInfo& info) {
  std::vector<uint32_t> out;
  if (info.Empty()) return out;
  for (int32_t i = info.first;; i = NextIndex(i)) {
    out.push_back(info.ring[i].code);
    EXPECT_EQ(info.ring[i].address, 0u);
    if (i == info.last) break;
  }
  return out;
}

// Header of versions 200 and 201 after the marker and the file version: the
// 1024 bytes with a few fields set.
std::vector<uint8_t> CurrentHeader(std::string_view version, uint32_t n, uint8_t flags = 0) {
  // The tests read these offsets: 0 to 7 the header version, 8 the model, 17 the capture flags, 19
  // the protocol, 32 the record count, 36 the value 4096, 64 the line interface and 66 the baud
  // rate. Bytes 97 to 99 hold the idle display, the stamp display and the idle display kind.
  std::vector<uint8_t> h(kCaptureHeaderBytes, 0);
  for (int k = 0; k < 4; ++k) Put16(h, 2 * k, 0xA000u + static_cast<uint8_t>(version[k]));
  Put16(h, 8, 220);
  h[17] = flags;
  h[19] = settings::kSpi;
  Put32(h, 32, n);
  Put32(h, 36, 4096);
  h[64] = 3;
  Put32(h, 66, 115200);
  h[97] = 2;
  h[98] = 5;
  h[99] = 3;
  return h;
}

// The 248 bytes of the QM-10A header (after its header version).
std::vector<uint8_t> OldHeader(int hv, uint32_t n) {
  // Sixteen-bit word k sits at byte 2k. The record count takes the last four of the 248 bytes, at
  // byte 244.
  std::vector<uint8_t> h(kOldCaptureHeaderBytes, 0);
  auto w = [&](int k, uint32_t v) { Put16(h, 2 * static_cast<size_t>(k), v); };
  w(0, 3);  // RS422 monitor
  w(1, 7);  // data bits
  w(2, 2);  // parity
  w(3, 1);  // stop bits
  w(4, 0xFFFE);
  // Header version 2 keeps the speed as a code in word 5, which the speed-code test varies. Later
  // versions spread the rate over words 5 to 8, one byte each, giving 0x0001C200, which is 115200.
  if (hv == 2) {
    w(5, 23);  // 115200
  } else {
    w(5, 0x00), w(6, 0x01), w(7, 0xC2), w(8, 0x00);  // 115200 big-endian in low bytes
  }
  w(12, 0x15);
  w(14, 0x12);
  w(15, 0x23);
  w(20, 1), w(21, 2);
  w(22, 0x0001), w(23, 0x0D07);  // SD start: present, code 0D, spare 07
  w(28, 0x0001), w(29, 0x0A00);  // RD end
  Put32(h, 244, n);
  return h;
}

// Each test starts from a cleared store. ReadBytes reads a buffer under the name "test.VKD", which
// any message then quotes.
class CaptureFileTest : public testing::Test {
 protected:
  void SetUp() override { Clear(*info); }

  CaptureReadResult ReadBytes(const std::vector<uint8_t>& bytes) {
    return ReadCaptureBytes(bytes, "test.VKD", *info, prompter);
  }
  // Every word is appended with the address 77, which a saved and read-back file no longer
  // carries.
  void AppendWords(const std::vector<uint32_t>& words) {
    for (uint32_t w : words) Append(*info, w, 77);
    FinishBatch(*info);
  }
  // The save range is set to the store's first and last index, so the whole store is written.
  bool Save(const std::filesystem::path& p) {
    info->saveFirst = info->first;
    info->saveLast = info->last;
    return WriteCaptureFile(p, *info, prompter);
  }

  std::unique_ptr<CaptureInfo> info = std::make_unique<CaptureInfo>();
  test::ScriptedPrompter prompter;
  test::TempDir dir;
};

// The 32A model is written as 320 at header offset 8. The last line condition sits at 365, the
// voltage entry's maximum at 334, and every byte from 366 to 1023 must be zero.
TEST_F(CaptureFileTest, CurrentLayoutByteForByte) {
  info->settings.model = settings::kModel32A;
  info->settings.protocol = settings::kModbus;
  info->settings.baudRate = 1843200;
  info->settings.laLineConditions[15] = 0x5A;
  info->device.voltage.entries[7].maximum = -1234;
  const std::vector<uint32_t> words = {0x10410000u, 0x20420123u, 0xB0011234u};
  AppendWords(words);
  // The same capture is saved without and with flag 1. Only with the flag do 32768 bytes of logic
  // samples follow the header, 4096 pairs of 32-bit words, so the last pair starts at 32760.
  for (uint8_t flags : {0, 1}) {
    SCOPED_TRACE(int(flags));
    info->captureFlags = flags;
    info->logic.samples[4095] = {0x40000000u, 0xFFF00000u};
    auto path = dir / "layout.VKD";
    ASSERT_TRUE(Save(path));
    auto f = ReadAll(path);
    const size_t samples = flags ? 32768 : 0;
    // The file holds 20 bytes of start marker, 5 of version text, the header, the samples, four
    // bytes per record and 18 of end marker. Without samples these three records make 1079 bytes.
    ASSERT_EQ(f.size(), 20 + 5 + 1024 + samples + 4 * words.size() + 18);
    // Each marker is a length byte and its text: 0x13 counts the 19 characters of the start
    // marker, and 0x11 the 17 of the end marker.
    EXPECT_EQ(std::string(f.begin(), f.begin() + 20), "\x13<<## TOP Start ##>>");
    EXPECT_EQ(std::string(f.begin() + 20, f.begin() + 25),
              "\x04"
              "0201");
    // The version text is plain ASCII, while the header repeats the version in its 0xA0-tagged
    // form.
    const size_t h = 25;
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + h, f.begin() + h + 8),
              (std::vector<uint8_t>{0x30, 0xA0, 0x32, 0xA0, 0x30, 0xA0, 0x31, 0xA0}));
    EXPECT_EQ(f[h + 8] | (f[h + 9] << 8), 320);
    EXPECT_EQ(f[h + 17], flags);
    EXPECT_EQ(f[h + 19], settings::kModbus);
    EXPECT_EQ(Get32(f, h + 32), words.size());
    EXPECT_EQ(Get32(f, h + 36), 4096u);
    EXPECT_EQ(Get32(f, h + 66), 1843200u);
    EXPECT_EQ(f[h + 365], 0x5A);
    EXPECT_EQ(static_cast<int16_t>(f[h + 334] | (f[h + 335] << 8)), -1234);
    for (size_t k = 366; k < 1024; ++k) ASSERT_EQ(f[h + k], 0) << k;
    if (flags) {
      EXPECT_EQ(Get32(f, h + 1024 + 32760), 0x40000000u);
    }
    // Records follow the samples directly, as the words were appended.
    for (size_t k = 0; k < words.size(); ++k)
      EXPECT_EQ(Get32(f, h + 1024 + samples + 4 * k), words[k]);
    EXPECT_EQ(std::string(f.end() - 18, f.end()), "\x11<<## TOP End ##>>");
  }
}

TEST_F(CaptureFileTest, RoundTripKeepsHeaderDeviceSamplesAndRecords) {
  // Some settings take odd values, such as a negative baud rate or a negative logic range. The
  // final comparison shows the header stores them as given.
  auto& s = info->settings;
  s.model = settings::kModel22A;
  s.protocol = settings::kI2c;
  s.variant = 3;
  s.lineInterface = settings::kTtl;
  s.operatingMode = 2;
  s.baudRate = -5;
  s.charFormat = 0xBEEF;
  s.lineOptions = 0x1234;
  s.ttlLevel = 18;
  s.spiOptions = 0x0102;
  s.i2cOptions = 0x0304;
  s.modbusOptions = 0x0506;
  s.i2cAddress = 0x0708;
  s.outputType = 2;
  s.simulationRole = 1;
  s.idleDisplay = 4;
  s.timeStampDisplay = 5;
  s.idleDisplayKind = 1;
  s.frameGapTime = 123456;
  s.frameCodes[2] = {1, 0x3A, 9};
  s.laEnabled = 1;
  s.laSpare = 7;
  s.laSampleRate = 2000000;
  s.laRange = -3;
  s.laTriggerSource = 11;
  s.laTriggerCount = 99;
  for (int k = 0; k < 16; ++k) s.laLineConditions[k] = static_cast<uint8_t>(k * 7);
  s.lineCorrelation = 1;
  info->captureFlags = 1;
  auto& d = info->device;
  d.timer.entries[1].setValue = 1000;
  d.timer.entries[1].currentValue = 999;
  d.timer.entries[1].carried[2] = static_cast<int32_t>(0xABCD0000u);
  d.counter.entries[3] = {5, 6, -1, 0};
  d.etc = {1, 2, 3, 4, 5, 6, 7, 0, {8, 9, 10, 11, 12, 13, 14, 15}};
  d.voltage.entries[2] = {0, -5000, 5000};
  for (int k = 0; k < kLogicSampleCount; ++k)
    info->logic.samples[k] = {static_cast<uint32_t>(k), ~static_cast<uint32_t>(k)};
  std::vector<uint32_t> words;
  // Multiplying by 2654435761 spreads the 200,000 words over all 32 bits, so a byte written out of
  // place would show.
  for (uint32_t k = 0; k < 200000; ++k) words.push_back(k * 2654435761u);
  AppendWords(words);
  auto path = dir / "round.VKD";
  ASSERT_TRUE(Save(path));

  auto back = std::make_unique<CaptureInfo>();
  // Display lines and the line table are not in the file. Setting them in the target before the
  // read shows that the read leaves them as they were.
  back->settings.displayLines = 0x00123456;  // not carried by the file
  back->settings.lineTable[0].name = "keep";
  auto r = ReadCaptureFile(path, *back, prompter);
  EXPECT_EQ(r.status, CaptureReadStatus::kOk);
  EXPECT_EQ(r.fileVersion, 201);
  EXPECT_EQ(back->headerVersion, 201);
  EXPECT_TRUE(prompter.messages.empty());
  EXPECT_EQ(StoreWords(*back), words);
  EXPECT_EQ(back->first, 0);
  EXPECT_EQ(back->last, 199999);
  // 200,000 records fit the ring without wrapping and start at index 0.
  EXPECT_FALSE(back->wrapped);
  EXPECT_TRUE(back->wideRecords);
  EXPECT_EQ(back->captureFlags, 1);
  EXPECT_EQ(back->device, info->device);
  EXPECT_EQ(back->logic, info->logic);
  EXPECT_EQ(back->settings.displayLines, 0x00123456u);
  EXPECT_EQ(back->settings.lineTable[0].name, "keep");
  // Everything the header carries, compared by restoring the uncarried fields.
  auto expected = info->settings;
  expected.displayLines = back->settings.displayLines;
  expected.lineTable = back->settings.lineTable;
  EXPECT_TRUE(back->settings == expected);
}

TEST_F(CaptureFileTest, EmptyStoreSavesNoRecordsAndReadsBackEmpty) {
  // An empty store gives 20 + 5 + 1024 + 18 = 1067 bytes, with a record count of 0 at offset 57.
  auto path = dir / "empty.VKD";
  ASSERT_TRUE(Save(path));
  auto f = ReadAll(path);
  EXPECT_EQ(f.size(), 20u + 5 + 1024 + 18);
  EXPECT_EQ(Get32(f, 25 + 32), 0u);
  AppendWords({0x10000000u});  // something to be cleared by the read
  auto r = ReadCaptureFile(path, *info, prompter);
  EXPECT_EQ(r.status, CaptureReadStatus::kOk);
  // After the read the empty form is first 0 and last -1.
  EXPECT_EQ(info->last, -1);
  EXPECT_EQ(info->first, 0);
  EXPECT_FALSE(info->wrapped);
}

// Header version 200 did not carry the idle display kind.
TEST_F(CaptureFileTest, Version200HeaderIgnoresIdleDisplayKind) {
  // Both headers carry kind 3 at offset 99. For header 0200 that byte is not taken, and the kind
  // becomes 0 rather than the 9 set before.
  for (auto [version, kind] : {std::pair{"0200", 0}, std::pair{"0201", 3}}) {
    SCOPED_TRACE(version);
    info->settings.idleDisplayKind = 9;
    Bytes f;
    f.Text(kCaptureStartMarker).Text(version).Raw(CurrentHeader(version, 2)).U32(0x10410000u);
    f.U32(0x20420000u).Text(kCaptureEndMarker);
    auto r = ReadBytes(f.b);
    EXPECT_EQ(r.status, CaptureReadStatus::kOk);
    EXPECT_EQ(info->settings.idleDisplayKind, kind);
    EXPECT_EQ(info->settings.model, 220);
    EXPECT_EQ(info->settings.lineInterface, 3);
    EXPECT_EQ(info->settings.baudRate, 115200);
    EXPECT_EQ(info->settings.idleDisplay, 2);
    EXPECT_EQ(info->settings.timeStampDisplay, 5);
    EXPECT_EQ(StoreWords(*info), (std::vector<uint32_t>{0x10410000u, 0x20420000u}));
  }
}

// Versions 4 and 110 have no samples after the header even with the flag set.
TEST_F(CaptureFileTest, Version4And110HaveNoSamples) {
  // The header is built with capture flag 1, yet the record follows it directly. Had samples been
  // read, the single record would count as sample bytes and the store would not hold 0x10410000.
  for (const char* v : {"0004", "0110"}) {
    SCOPED_TRACE(v);
    Bytes f;
    f.Text(kCaptureStartMarker).Text(v).Raw(CurrentHeader("0201", 1, 1)).U32(0x10410000u);
    f.Text(kCaptureEndMarker);
    auto r = ReadBytes(f.b);
    EXPECT_EQ(r.status, CaptureReadStatus::kOk);
    EXPECT_EQ(StoreWords(*info), (std::vector<uint32_t>{0x10410000u}));
  }
}

// One older header case: the file and header version texts, the number the header builder takes,
// and what the read must give for the speed, the two displays, the frame gap and the frame codes.
struct OldCase {
  const char* fileVersion;
  const char* headerVersion;
  int hv;
  int32_t baud;
  int32_t idleDisplay, timeStampDisplay, frameGap;
  bool frameCodes;
};

TEST_F(CaptureFileTest, OlderInstrumentHeaders) {
  const OldCase cases[] = {
      {"0004", "0002", 2, 115200, 1, 1, -1, false},
      {"0004", "0003", 3, 115200, 1, 1, -1, false},
      {"0004", "0004", 4, 115200, 2, 3, 65538, true},
      {"0110", "0110", 110, 115200, 2, 3, 65538, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headerVersion);
    // The store and several settings get non-default values before each read, so the checks below
    // show what the old header replaces.
    Clear(*info);
    info->settings.frameGapTime = -1;
    info->settings.frameCodes[1] = {1, 2, 3};
    info->settings.spiOptions = 0xFFFF;
    info->settings.charFormat = 0xF000;
    info->device.etc.received1 = 55;
    info->settings.laSampleRate = 7;
    Bytes f;
    f.Text(kCaptureStartMarker).Text(c.fileVersion).HeaderVersion(c.headerVersion);
    f.Raw(OldHeader(c.hv, 2)).U32(0x10410000u).U32(0x50000000u).Text(kCaptureEndMarker);
    auto r = ReadBytes(f.b);
    EXPECT_EQ(r.status, CaptureReadStatus::kOk);
    const auto& s = info->settings;
    EXPECT_EQ(info->headerVersion, c.hv);
    EXPECT_EQ(s.model, 100);
    EXPECT_EQ(s.protocol, settings::kAsync);
    EXPECT_EQ(s.variant, 1);
    EXPECT_EQ(s.lineInterface, 2);
    EXPECT_EQ(s.operatingMode, 1);
    // The top bits 0xF000 set before the read survive, and the low bits are built from the data,
    // parity and stop-bit words.
    EXPECT_EQ(s.charFormat, 0xF000 | 7 | (1 << 4) | (2 << 6) | (1 << 9));
    EXPECT_EQ(s.lineOptions & 3, 2);
    EXPECT_EQ(s.baudRate, c.baud);
    EXPECT_EQ(s.lineCorrelation, 5);
    EXPECT_EQ(s.idleDisplay, c.idleDisplay);
    EXPECT_EQ(s.timeStampDisplay, c.timeStampDisplay);
    // For header versions 2 and 3 the gap equals the -1 set before the read. From version 4 it is
    // 65538, which is 1·65536 + 2, matching words 20 and 21.
    EXPECT_EQ(s.frameGapTime, c.frameGap);
    // TTL level 33, SPI options 0xFFE0 from the preset 0xFFFF, a logic rate of 100000 over the
    // preset 7 and a trigger count of 1 are what every old header case yields.
    EXPECT_EQ(s.ttlLevel, 33);
    EXPECT_EQ(s.spiOptions, 0xFFE0);
    EXPECT_EQ(s.laSampleRate, 100000);
    EXPECT_EQ(s.laTriggerCount, 1);
    // The device block returns to its default although received1 was 55, and the capture flags
    // read 0.
    EXPECT_EQ(info->device, CDevice{});
    EXPECT_EQ(info->captureFlags, 0);
    // From header version 4, the SD start words give frame code 0 and the RD end words give code
    // 3. The preset code 1 is cleared in every case, including versions 2 and 3.
    if (c.frameCodes) {
      EXPECT_EQ(s.frameCodes[0], (settings::FrameCode{1, 0x0D, 0x07}));
      EXPECT_EQ(s.frameCodes[3], (settings::FrameCode{1, 0x0A, 0x00}));
      EXPECT_EQ(s.frameCodes[1], (settings::FrameCode{0, 0, 0}));
    } else {
      EXPECT_EQ(s.frameCodes[1], (settings::FrameCode{0, 0, 0}));
    }
    EXPECT_TRUE(info->wideRecords);  // line correlation on
    EXPECT_EQ(StoreWords(*info), (std::vector<uint32_t>{0x10410000u, 0x50000000u}));
  }
}

TEST_F(CaptureFileTest, OldestSpeedCodes) {
  // Code 10 gives 110, 17 gives 9600, 18 gives 14400, 27 gives 1843200 and 0 gives 0, while 28 and
  // 500 lie past the codes and give 9600.
  for (auto [code, baud] : {std::pair{0, 0},
                            {10, 110},
                            {17, 9600},
                            {18, 14400},
                            {27, 1843200},
                            {28, 9600},
                            {500, 9600}}) {
    // The count is 0 and no records or marker follow; only the speed is checked, not the status.
    auto h = OldHeader(2, 0);
    Put16(h, 10, static_cast<uint32_t>(code));
    Bytes f;
    f.Text(kCaptureStartMarker).Text("0004").HeaderVersion("0002").Raw(h);
    ReadBytes(f.b);
    EXPECT_EQ(info->settings.baudRate, baud) << code;
  }
}

// Versions 100 to 102 wrote stamps as a head and four continuations.
TEST_F(CaptureFileTest, OldStampRecordsAreConverted) {
  // The stamp head 0x7AB3 becomes 0x71AB, and the continuations 0x8CD5, 0x8EF7 and 0x89A1 become
  // 0x83CD, 0x85EF and 0x8790. The data words around them are copied unchanged.
  const std::vector<uint32_t> old = {
      0x10410000u,  // data, copied
      0x7AB30000u,  // stamp head
      0x8CD50000u, 0x8EF70000u, 0x89A10000u,
      0x81230000u,  // fourth continuation: dropped
      0x20420000u,
  };
  const std::vector<uint32_t> converted = {0x10410000u, 0x71AB0000u, 0x83CD0000u,
                                           0x85EF0000u, 0x87900000u, 0x20420000u};
  for (const char* v : {"0100", "0101", "0102"}) {
    SCOPED_TRACE(v);
    info->settings.idleDisplayKind = 2;
    Bytes f;
    f.Text(kCaptureStartMarker).Text(v).HeaderVersion("0004");
    f.Raw(OldHeader(4, static_cast<uint32_t>(old.size())));
    for (uint32_t w : old) f.U32(w);
    f.Text(kCaptureEndMarker);
    auto r = ReadBytes(f.b);
    EXPECT_EQ(r.status, CaptureReadStatus::kOk);
    // recordsRead counts the seven words in the file, one more than the store holds, because the
    // dropped continuation is read but not stored.
    EXPECT_EQ(r.recordsRead, old.size());
    // Every record is converted and the store ends at the last one written.
    EXPECT_EQ(StoreWords(*info), converted);
    EXPECT_EQ(info->settings.timeStampDisplay, 3);  // a stamp was seen: kept
    EXPECT_EQ(info->settings.idleDisplay, 0);       // no idle record
    // The kind preset to 2 becomes 0 after reading these files.
    EXPECT_EQ(info->settings.idleDisplayKind, 0);
  }
  // Idle records keep the idle display; no stamp clears the stamp display.
  Bytes f;
  f.Text(kCaptureStartMarker).Text("0101").HeaderVersion("0004").Raw(OldHeader(4, 3));
  // Three records and no end marker follow; only the two display settings are checked.
  f.U32(0x51000000u).U32(0x60000000u).U32(0x60000000u);
  ReadBytes(f.b);
  EXPECT_EQ(info->settings.idleDisplay, 2);
  EXPECT_EQ(info->settings.timeStampDisplay, 0);
}

struct RefusedCase {
  const char* what;
  std::vector<uint8_t> file;
  CaptureReadStatus status;
  const char* message;
};

TEST_F(CaptureFileTest, RefusedFilesLeaveTheStoreEmpty) {
  // Each case first appends two records, so the empty store afterwards shows that the refused read
  // cleared it. The cases are a different start text, file version 0300, and file version 0101
  // with a 0200 or 0110 header, while the stamp test reads 0101 with header 0004.
  const RefusedCase cases[] = {
      {"wrong marker", Bytes().Text("<<## TOP Begin ##>>").Text("0201").b,
       CaptureReadStatus::kWrongFormat, kMsgWrongFormat},
      {"unknown version",
       Bytes().Text(kCaptureStartMarker).Text("0300").Raw(CurrentHeader("0201", 1)).U32(1).b,
       CaptureReadStatus::kUnsupportedVersion, kMsgWrongVersion},
      {"101 with a 200 header",
       Bytes()
           .Text(kCaptureStartMarker)
           .Text("0101")
           .Raw(CurrentHeader("0200", 1))
           .U32(0x10000000)
           .b,
       CaptureReadStatus::kUnsupportedVersion, kMsgWrongVersion},
      {"101 with a 110 header",
       Bytes()
           .Text(kCaptureStartMarker)
           .Text("0101")
           .HeaderVersion("0110")
           .Raw(OldHeader(110, 1))
           .U32(0x10000000)
           .b,
       CaptureReadStatus::kUnsupportedVersion, kMsgWrongVersion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AppendWords({0x10000000u, 0x20000000u});
    prompter.messages.clear();
    auto r = ReadBytes(c.file);
    EXPECT_EQ(r.status, c.status);
    EXPECT_FALSE(r.Accepted());
    EXPECT_EQ(info->last, -1);
    // Every refusal shows exactly one message, with the confirm caption and the warning icon.
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, c.message);
    EXPECT_EQ(prompter.messages[0].caption, platform::kCaptionConfirm);
    EXPECT_EQ(prompter.messages[0].icon, Icon::Warning);
  }
}

// A header of an unknown version inside an accepted file: nothing more is
// read, the store stays empty and no message is shown.
TEST_F(CaptureFileTest, UnknownHeaderVersionReadsNothingMore) {
  Bytes f;
  // File version 0201 is accepted, but its header says 777. The read reports success, records 777
  // as the header version and stores no record, although one follows.
  f.Text(kCaptureStartMarker).Text("0201").Raw(CurrentHeader("0777", 1)).U32(0x10000000u);
  auto r = ReadBytes(f.b);
  EXPECT_EQ(r.status, CaptureReadStatus::kOk);
  EXPECT_EQ(info->headerVersion, 777);
  EXPECT_EQ(info->last, -1);
}

TEST_F(CaptureFileTest, FileEndingEarlyKeepsWhatWasRead) {
  std::vector<uint32_t> words;
  for (uint32_t k = 0; k < 100; ++k) words.push_back(0x10000000u | k);
  AppendWords(words);
  // With flag 1 the saved file puts 32768 sample bytes between header and records. The first
  // sample pair tells whether the samples were read.
  info->captureFlags = 1;
  info->logic.samples[0] = {0xAAAA5555u, 0x12345678u};
  auto path = dir / "full.VKD";
  ASSERT_TRUE(Save(path));
  const auto full = ReadAll(path);
  // Byte offset where the records start: 25 for marker and version, then the header, then the
  // samples.
  const size_t records = 25 + 1024 + 32768;
  struct Cut {
    size_t size;
    int64_t records;  // records expected in the store
    bool samples;     // the first sample pair was read
  };
  // Cuts at 10 and 22 end inside the start marker and the version text, and the next four inside
  // the header or the samples. 4·37 + 2 leaves 37 whole records and half of the 38th, which is not
  // kept. records + 400 holds every record but no end marker.
  const Cut cuts[] = {
      {0, 0, false},
      {10, 0, false},
      {22, 0, false},
      {25 + 100, 0, false},
      {25 + 1023, 0, false},
      {25 + 1024 + 3, 0, false},
      {records, 0, true},
      {records + 4 * 37 + 2, 37, true},
      {records + 400, 100, true},  // the end marker is missing: cut short, all records kept
  };
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.size);
    auto cutPath = dir / "cut.VKD";
    WriteAll(cutPath, std::vector<uint8_t>(full.begin(), full.begin() + c.size));
    prompter.messages.clear();
    // The samples are reset before each read, so the check below sees only what this read filled.
    info->logic = CLogiAna{};
    auto r = ReadCaptureFile(cutPath, *info, prompter);
    if (c.size == 0) {
      // An empty file is not a capture file at all.
      EXPECT_EQ(r.status, CaptureReadStatus::kWrongFormat);
      EXPECT_FALSE(r.Accepted());
      ASSERT_EQ(prompter.messages.size(), 1u);
      EXPECT_EQ(prompter.messages[0].text, kMsgWrongFormat);
      EXPECT_EQ(info->last, -1);
      continue;
    }
    // Any cut shorter than the whole file reads as truncated yet accepted, with one message naming
    // the path. Even a cut inside the start marker counts as a capture file, while zero bytes do
    // not.
    const bool truncated = c.size < full.size();
    EXPECT_EQ(r.status, truncated ? CaptureReadStatus::kTruncated : CaptureReadStatus::kOk);
    EXPECT_TRUE(r.Accepted());
    EXPECT_EQ(info->last + 1, c.records);
    // A cut 3 bytes into the samples gives no samples at all: the block is taken whole or not.
    EXPECT_EQ(info->logic.samples[0].word0, c.samples ? 0xAAAA5555u : 0u);
    if (truncated) {
      ASSERT_EQ(prompter.messages.size(), 1u);
      EXPECT_NE(prompter.messages[0].text.find(cutPath.string()), std::string::npos)
          << prompter.messages[0].text;
    } else {
      EXPECT_TRUE(prompter.messages.empty());
    }
    auto expect = std::vector<uint32_t>(words.begin(), words.begin() + c.records);
    EXPECT_EQ(StoreWords(*info), expect);
  }
}

// The records end where the end marker begins. A header that counts more
// records than the file holds never turns the marker's bytes into records:
// the file is cut short, holding exactly its real records; bytes after a
// complete capture and its marker are not looked at.
TEST_F(CaptureFileTest, RecordsEndWhereTheEndMarkerBegins) {
  // Four records, followed by the end marker or not, and then optional extra bytes.
  const std::vector<uint32_t> words = {0x10410000u, 0x20420000u, 0x10430000u, 0x233C3C11u};
  struct Case {
    const char* what;
    uint32_t declared;  // the header's record count
    bool marker;        // the end marker follows the records
    std::string after;  // bytes after that
    CaptureReadStatus status;
    const char* message;  // part of the message shown, if any
  };
  // A count above four stops at the marker with the first message text. A count of 3 reads three
  // records and then meets the fourth word where the marker belongs, so it is reported with the
  // second text, as are 30 'x' bytes in the marker's place.
  const auto kCut = CaptureReadStatus::kTruncated;
  const Case cases[] = {
      {"complete", 4, true, "", CaptureReadStatus::kOk, nullptr},
      {"bytes after the marker", 4, true, "trailing bytes", CaptureReadStatus::kOk, nullptr},
      {"count + 1", 5, true, "", kCut, "途中"},
      {"count + 2", 6, true, "", kCut, "途中"},
      {"count + 3", 7, true, "", kCut, "途中"},
      {"count + 4", 8, true, "", kCut, "途中"},
      {"count + 4, bytes after", 8, true, "more than enough bytes", kCut, "途中"},
      {"count + 5", 9, true, "", kCut, "途中"},
      {"count + 9", 13, true, "", kCut, "途中"},
      {"no marker", 4, false, "", kCut, "途中"},
      {"other bytes where the marker belongs", 4, false, std::string(30, 'x'), kCut,
       "内容が正しくありません"},
      {"count - 1", 3, true, "", kCut, "内容が正しくありません"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes f;
    f.Text(kCaptureStartMarker).Text("0201").Raw(CurrentHeader("0201", c.declared));
    for (uint32_t w : words) f.U32(w);
    if (c.marker) f.Text(kCaptureEndMarker);
    f.b.insert(f.b.end(), c.after.begin(), c.after.end());
    prompter.messages.clear();
    auto r = ReadBytes(f.b);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.Accepted());
    // held is the smaller of the declared count and the four records present, so no count turns
    // the marker's bytes into records.
    const size_t held = std::min<size_t>(c.declared, words.size());
    EXPECT_EQ(r.recordsRead, held);
    EXPECT_EQ(StoreWords(*info), std::vector<uint32_t>(words.begin(), words.begin() + held));
    if (c.message) {
      ASSERT_EQ(prompter.messages.size(), 1u);
      EXPECT_NE(prompter.messages[0].text.find("test.VKD"), std::string::npos);
      EXPECT_NE(prompter.messages[0].text.find(c.message), std::string::npos)
          << prompter.messages[0].text;
    } else {
      EXPECT_TRUE(prompter.messages.empty());
    }
  }
}

// The same for the QM-10A's older files, whose records are converted.
TEST_F(CaptureFileTest, OlderFilesEndAtTheirEndMarkerToo) {
  // With the count raised by 2, the two converted records are kept and the read ends truncated at
  // the marker. With the exact count it is complete.
  for (uint32_t extra : {0u, 2u}) {
    SCOPED_TRACE(extra);
    Bytes f;
    f.Text(kCaptureStartMarker).Text("0101").HeaderVersion("0004");
    f.Raw(OldHeader(4, 2 + extra)).U32(0x10410000u).U32(0x20420000u).Text(kCaptureEndMarker);
    auto r = ReadBytes(f.b);
    EXPECT_EQ(r.status, extra ? CaptureReadStatus::kTruncated : CaptureReadStatus::kOk);
    EXPECT_EQ(StoreWords(*info), (std::vector<uint32_t>{0x10410000u, 0x20420000u}));
  }
}

// A count far beyond the data: the read stops at the data, quickly and
// without an allocation of that size.
TEST_F(CaptureFileTest, HugeRecordCountIsBoundedByTheData) {
  // Three counts far past the two records, the last one beyond the ring's capacity. Each read
  // keeps the two records, reports the declared count unchanged and ends truncated.
  for (uint32_t n : {0xFFFFFFFFu, 0x80000000u, static_cast<uint32_t>(kCaptureCapacity) + 1}) {
    Bytes f;
    f.Text(kCaptureStartMarker).Text("0201").Raw(CurrentHeader("0201", n));
    f.U32(0x10410000u).U32(0x20420000u);
    auto r = ReadBytes(f.b);
    EXPECT_EQ(r.status, CaptureReadStatus::kTruncated);
    EXPECT_EQ(r.declaredRecords, n);
    EXPECT_EQ(r.recordsRead, 2u);
    EXPECT_EQ(StoreWords(*info), (std::vector<uint32_t>{0x10410000u, 0x20420000u}));
  }
  // A version text whose length escape claims gigabytes.
  Bytes f;
  f.Text(kCaptureStartMarker);
  // The read ends as truncated at the end of the data instead of taking the claimed length.
  f.b.insert(f.b.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'x'});
  EXPECT_EQ(ReadBytes(f.b).status, CaptureReadStatus::kTruncated);
  // Bytes that are not the start marker, however short, are no capture file.
  f.b = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'x'};
  // The same bytes without the marker before them are rejected as a wrong format, and so are three
  // bytes of other text.
  EXPECT_EQ(ReadBytes(f.b).status, CaptureReadStatus::kWrongFormat);
  f.b = {'n', 'o', 't'};
  EXPECT_EQ(ReadBytes(f.b).status, CaptureReadStatus::kWrongFormat);
}

TEST_F(CaptureFileTest, MissingFileAndUnwritableTarget) {
  // A missing file and a folder both give kCannotOpen, are not accepted and show one message; for
  // the missing file the message carries its name.
  auto r = ReadCaptureFile(dir / "absent.VKD", *info, prompter);
  EXPECT_EQ(r.status, CaptureReadStatus::kCannotOpen);
  EXPECT_FALSE(r.Accepted());
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_NE(prompter.messages[0].text.find("absent.VKD"), std::string::npos);

  prompter.messages.clear();
  EXPECT_EQ(ReadCaptureFile(dir.path(), *info, prompter).status, CaptureReadStatus::kCannotOpen);
  ASSERT_EQ(prompter.messages.size(), 1u);

  prompter.messages.clear();
  AppendWords({0x10000000u});
  // Saving into a folder that does not exist fails with one message naming the file, and none of
  // the folders on the way is created.
  EXPECT_FALSE(Save(dir / "no" / "such" / "folder.VKD"));
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_NE(prompter.messages[0].text.find("folder.VKD"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

// The whole ring: a wrapped store saves all of it from the oldest record, and a
// file holding more records than the ring keeps the newest.
TEST_F(CaptureFileTest, FullRingAndMoreRecordsThanTheRing) {
  const uint32_t cap = static_cast<uint32_t>(kCaptureCapacity);
  auto word = [](uint32_t k) { return 0x10000000u | k; };
  // Appending five more than the capacity wraps the ring and pushes the oldest five out, so the
  // oldest kept record, word(5), sits at index 5.
  for (uint32_t k = 0; k < cap + 5; ++k) Append(*info, word(k), k);
  FinishBatch(*info);
  ASSERT_TRUE(info->wrapped);
  ASSERT_EQ(info->first, 5);
  auto path = dir / "ring.VKD";
  ASSERT_TRUE(Save(path));
  // The save writes all cap records from word(5) to word(cap + 4), with no samples since the flags
  // are 0.
  EXPECT_EQ(std::filesystem::file_size(path), 25u + 1024 + 4ull * cap + 18);

  // Reading back lays the records out from index 0 without a wrap: word(5) at 0 and word(cap + 4)
  // at cap - 1.
  auto r = ReadCaptureFile(path, *info, prompter);
  EXPECT_EQ(r.status, CaptureReadStatus::kOk);
  EXPECT_EQ(info->first, 0);
  EXPECT_EQ(info->last, kCaptureCapacity - 1);
  EXPECT_FALSE(info->wrapped);
  EXPECT_EQ(info->ring[0].code, word(5));
  EXPECT_EQ(info->ring[kCaptureCapacity - 1].code, word(cap + 4));

  // Hand-made: cap + 3 records.
  auto big = dir / "big.VKD";
  {
    std::ofstream out(big, std::ios::binary);
    // The prefix holds marker, version and header, with a count of cap + 3 matching the records
    // written after it.
    auto prefix = EncodeCaptureFilePrefix(*info, cap + 3);
    out.write(reinterpret_cast<const char*>(prefix.data()),
              static_cast<std::streamsize>(prefix.size()));
    std::vector<uint32_t> block;
    // Words go out in blocks of 2^20, so the test never holds cap + 3 words at once. The last
    // block is written at k = cap + 2 whatever its size.
    for (uint32_t k = 0; k < cap + 3; ++k) {
      block.push_back(word(k));
      if (block.size() == 1 << 20 || k == cap + 2) {
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size() * 4));
        block.clear();
      }
    }
    const auto marker = Bytes().Text(kCaptureEndMarker).b;
    out.write(reinterpret_cast<const char*>(marker.data()),
              static_cast<std::streamsize>(marker.size()));
  }
  // Reading cap + 3 records into cap slots puts record k at index k mod cap. The newest, word(cap
  // + 2), lands at 2 and the oldest kept, word(3), at 3, so the first three are lost and the store
  // is full.
  r = ReadCaptureFile(big, *info, prompter);
  EXPECT_EQ(r.status, CaptureReadStatus::kOk);
  EXPECT_EQ(r.recordsRead, cap + 3ull);
  EXPECT_TRUE(info->wrapped);
  EXPECT_EQ(info->last, 2);
  EXPECT_EQ(info->first, 3);
  EXPECT_EQ(info->ring[info->first].code, word(3));
  EXPECT_EQ(info->ring[info->last].code, word(cap + 2));
  EXPECT_EQ(RecordCount(*info, info->first, info->last), kCaptureCapacity);
}

}  // namespace
}  // namespace lmr::capture
