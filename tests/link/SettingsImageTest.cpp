// The settings image: where fields lie in the blocks, what reading fixes,
// and the block order.
#include <gtest/gtest.h>

#include <memory>

#include "link/Framing.h"
#include "link/SettingsImage.h"

namespace lmr::test {
namespace {

using namespace lmr::link;
using settings::MeasurementSettings;

// A record reset to the given model's defaults, the starting point of every case below.
MeasurementSettings Defaults(int32_t model) {
  MeasurementSettings s;
  s.ResetToDefaults(model);
  return s;
}

// A record whose every field the framed image carries holds a value of its
// own (within the bytes the image gives it).
MeasurementSettings EveryFieldDistinct() {
  // Fields not assigned below keep model 320's defaults.
  MeasurementSettings s = Defaults(320);
  uint32_t seed = 1;
  // A linear congruential generator with a fixed seed, so every run builds the same record; the
  // low 8 bits of the state are dropped before taking the remainder.
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  auto u8 = [&] { return static_cast<uint8_t>(next(256)); };
  auto u16 = [&] { return static_cast<uint16_t>(next(65536)); };
  // 24 random bits shifted up by 7 and joined with 7 more give at most (2^24 - 1) * 128 + 127 =
  // 2^31 - 1, so the result is never negative.
  auto s32 = [&] { return static_cast<int32_t>(next(1u << 24) << 7 | next(128)); };
  s.variant = u8();
  s.protocol = u8();
  s.lineInterface = u8();
  s.operatingMode = u8();
  s.baudRate = s32();
  s.charFormat = u16();
  s.lineOptions = u16();
  s.ttlLevel = u8();
  s.spiOptions = u16();
  s.i2cOptions = u16();
  s.modbusOptions = u16();
  s.i2cAddress = u16();
  s.outputType = u8();
  s.simulationRole = u8();
  s.idleDisplay = u8();
  s.timeStampDisplay = u8();
  s.lineCorrelation = u8();
  s.lineDrawStyle = u8();
  s.displayMode = u8();
  s.keyMode = u8();
  s.charSize = u8();
  s.backlightOff = u8();
  s.backlightDim = u8();
  s.signalNameStyle = u8();
  s.touchBuzzer = u8();
  s.frameGapTime = s32();
  for (auto& c : s.frameCodes) c = {u8(), u8(), u8()};
  s.displayLines = static_cast<uint32_t>(s32());
  s.idleDisplayKind = u8();
  for (size_t k = 0; k < 4; ++k) {
    s.timers[k].setValue = s32();
    s.timers[k].unit = u8();
    // Casting a byte of 128 or more to int8_t gives a negative flag, the same value a
    // sign-extending read returns.
    s.timers[k].autoStart = static_cast<int8_t>(u8());
    s.counters[k].setValue = s32();
    s.counters[k].resetAtStart = static_cast<int8_t>(u8());
  }
  for (auto& t : s.triggers) {
    t.enabled = u8();
    t.condition = u8();
    for (auto& b : t.spare1) b = u8();
    for (auto& b : t.lineConditions) b = u8();
    for (auto& b : t.spare2) b = u8();
    t.action = u8();
    t.errorMask = u8();
    t.conditionValue = s32();
    // Values of 0x8000 and above become negative int16_t values, keeping the two bytes the image
    // carries.
    t.actionValue1 = static_cast<int16_t>(u16());
    t.actionValue2 = static_cast<int16_t>(u16());
    t.actionValue3 = static_cast<int16_t>(u16());
    t.txNumber = u8();
    t.matchLines = u8();
    for (auto& c : t.pattern) c = {u8(), u8()};
    for (auto& m : t.masks) m = {u8(), u8()};
    for (auto& r : t.ranges) r = {u8(), u8(), u8(), u8()};
    t.historyEnabled = u8();
    t.historyNumber = u8();
    t.historyExtra = u8();
  }
  s.laEnabled = u8();
  s.laSpare = u8();
  s.laSampleRate = s32();
  s.laRange = static_cast<int16_t>(u16());
  s.laTriggerSource = static_cast<int16_t>(u16());
  s.laTriggerCount = s32();
  for (auto& b : s.laLineConditions) b = u8();
  for (auto& e : s.txEntries) {
    e.start = static_cast<int16_t>(u16());
    e.count = static_cast<int16_t>(u16());
    for (auto& b : e.options) b = u8();
  }
  for (auto& c : s.txCells) c = {u8(), u8()};
  return s;
}

// Every field goes out and comes back through the blocks as one layout
// describes them; what the image does not carry is the reading record's.
TEST(SettingsImage, FramedImageCarriesEveryFieldBothWays) {
  const MeasurementSettings sent = EveryFieldDistinct();
  // The reader starts from model 120's defaults, so any field the image leaves alone shows up as a
  // difference from sent.
  auto read = std::make_unique<MeasurementSettings>(Defaults(120));
  // Each block in framed write order is built from sent and applied to read; a refused block fails
  // the test with its address.
  for (uint32_t a : ImageWriteOrder(ImageVariant::Framed))
    ASSERT_TRUE(ApplyImageBlock(ImageVariant::Framed, a, ImageBlockData(ImageVariant::Framed, a, sent),
                                *read))
        << a;
  // What read should hold: sent, except the fields set below, which the framed image does not
  // carry and which therefore keep read's starting defaults.
  auto expected = std::make_unique<MeasurementSettings>(sent);
  const MeasurementSettings untouched = Defaults(120);
  expected->backlightLevel = 0xFF;  // never sent: the filler comes back
  // These tables are not in the image and stay at model 120's defaults.
  expected->lineTable = untouched.lineTable;
  expected->lineAvailability = untouched.lineAvailability;
  expected->colorCodes = untouched.colorCodes;
  // Timer current values, spare and reserved bytes, and counter current values and spares are not
  // carried either.
  for (size_t k = 0; k < 4; ++k) {
    auto& t = expected->timers[k];
    const auto& u = untouched.timers[k];
    t.currentValue = u.currentValue;
    t.spare1 = u.spare1;
    t.reserved12 = u.reserved12;
    t.spare2 = u.spare2;
    t.reserved20 = u.reserved20;
    t.reserved22 = u.reserved22;
    expected->counters[k].currentValue = untouched.counters[k].currentValue;
    expected->counters[k].spare = untouched.counters[k].spare;
  }
  // Each trigger's spare3 and spare4 are not carried.
  for (size_t k = 0; k < expected->triggers.size(); ++k) {
    expected->triggers[k].spare3 = untouched.triggers[k].spare3;
    expected->triggers[k].spare4 = untouched.triggers[k].spare4;
  }
  // Entry CRC bounds are not carried; the entry 50 case below shows crcStart absent from its
  // bytes.
  for (size_t k = 0; k < expected->txEntries.size(); ++k) {
    expected->txEntries[k].crcStart = untouched.txEntries[k].crcStart;
    expected->txEntries[k].crcEnd = untouched.txEntries[k].crcEnd;
  }
  EXPECT_TRUE(*read == *expected);
  // Written again, the record read gives the same bytes.
  for (uint32_t a : ImageWriteOrder(ImageVariant::Framed))
    EXPECT_EQ(ImageBlockData(ImageVariant::Framed, a, *read), ImageBlockData(ImageVariant::Framed, a, sent))
        << a;
}

// Single fields at their documented byte offsets.
TEST(SettingsImage, FieldsLieAtTheirOffsets) {
  // Each case sets fields on a defaulted record, builds the block at address for the variant, and
  // compares the bytes starting at offset, multi-byte values being big-endian.
  struct Case {
    std::string name;
    ImageVariant variant;
    uint32_t address;
    std::function<void(MeasurementSettings&)> set;
    size_t offset;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"model low 16 bits", ImageVariant::Framed, 0, [](auto& s) { s.model = 0x00010078; }, 0,
       {0x00, 0x78}},
      {"baud rate", ImageVariant::Framed, 0, [](auto& s) { s.baudRate = 0x0001C200; }, 18,
       {0x00, 0x01, 0xC2, 0x00}},
      {"i2c address", ImageVariant::Framed, 0, [](auto& s) { s.i2cAddress = 0x0123; }, 33,
       {0x01, 0x23}},
      {"backlight level never sent", ImageVariant::Framed, 0,
       [](auto& s) { s.backlightLevel = 7; }, 77, {0xFF}},
      {"display lines", ImageVariant::Framed, 0, [](auto& s) { s.displayLines = 0x00AA5555; }, 96,
       {0x00, 0xAA, 0x55, 0x55}},
      {"timer 2 auto start", ImageVariant::Framed, 0,
       [](auto& s) {
         // Timers take 8 bytes each from offset 128, so timer 2 starts at 136: setValue 5 in four
         // bytes, unit 3, then autoStart -1 written as 0xFF and two 0xFF bytes after it.
         s.timers[1].setValue = 5;
         s.timers[1].unit = 3;
         s.timers[1].autoStart = -1;
       },
       136, {0, 0, 0, 5, 3, 0xFF, 0xFF, 0xFF}},
      {"counter 4", ImageVariant::Framed, 0, [](auto& s) { s.counters[3].resetAtStart = 0; }, 184,
       {0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF}},
      {"trigger 6 value", ImageVariant::Framed, 0,
       [](auto& s) { s.triggers[5].conditionValue = 0x01020304; }, 256 + 5 * 128 + 20,
       {1, 2, 3, 4}},
      {"trigger 8 history", ImageVariant::Framed, 0x400,
       [](auto& s) { s.triggers[7].historyNumber = 0x1FF; }, 128 + 89, {0xFF}},
      {"la trigger count", ImageVariant::Framed, 0x400,
       [](auto& s) { s.laTriggerCount = 999999; }, 266, {0x00, 0x0F, 0x42, 0x3F}},
      {"entry 50 header", ImageVariant::Framed, 0x1000,
       [](auto& s) {
         // Entries take 16 bytes each, so entry 50 starts at 49 * 16; start and count are two
         // bytes each, crcStart 9 appears nowhere, and the header ends in four 0xFF bytes.
         s.txEntries[49].start = 0x0102;
         s.txEntries[49].count = 3;
         s.txEntries[49].crcStart = 9;
       },
       49 * 16, {1, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"last pool cell", ImageVariant::Framed, 0x7C00,
       [](auto& s) { s.txCells[13823] = {8, 0x5A}; }, 1022, {8, 0x5A}},
      {"line code RS422 simulation", ImageVariant::Text, 0,
       [](auto& s) {
         // Interface and mode are carried together as one two-byte code at offset 16.
         s.lineInterface = settings::kRs422;
         s.operatingMode = 2;
       },
       16, {0, 4}},
      {"char format split", ImageVariant::Text, 0, [](auto& s) { s.charFormat = 0x02E7; }, 22,
       {0, 7, 0, 2, 0, 0, 0, 3}},
      {"text timer 1", ImageVariant::Text, 0, [](auto& s) { s.timers[0].setValue = 0x10; }, 96,
       {0, 0, 0, 0x10}},
      {"text trigger edges", ImageVariant::Text, 0,
       [](auto& s) { s.triggers[0].lineConditions = {1, 2, 3, 0, 0, 3, 4, 4, 4, 4}; }, 258,
       {0x04, 0x11, 0x08, 0x28}},
  };
  // Text cases build from model 100 defaults and framed ones from model 320.
  for (const auto& c : cases) {
    MeasurementSettings s = Defaults(c.variant == ImageVariant::Text ? 100 : 320);
    c.set(s);
    const auto data = ImageBlockData(c.variant, c.address, s);
    // The block must reach past the compared bytes before the slice is taken.
    ASSERT_GE(data.size(), c.offset + c.bytes.size()) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + c.offset, data.begin() + c.offset + c.bytes.size()),
              c.bytes)
        << c.name;
  }
}

// A write message is "SWE", the block address in hex (4 digits for text, 8 for framed) and then
// two hex digits per data byte: 1280 bytes for text block 0 and 1024 for framed block 0x1400.
TEST(SettingsImage, WriteMessageIsHeaderAddressAndHexData) {
  const MeasurementSettings s = Defaults(100);
  const std::string text = BuildImageBlock(ImageVariant::Text, 0, s);
  EXPECT_EQ(text.substr(0, 7), "SWE0000");
  EXPECT_EQ(text.size(), 7u + 2 * 1280);
  // Offset 7 + 32 is data byte 16, the line code seen in the RS422 case above.
  EXPECT_EQ(text.substr(7 + 32, 4), "0001") << "RS232C monitor";
  const std::string framed = BuildImageBlock(ImageVariant::Framed, 0x1400, Defaults(120));
  EXPECT_EQ(framed.substr(0, 11), "SWE00001400");
  EXPECT_EQ(framed.size(), 11u + 2 * 1024);
  // An address that carries no data gives the header alone.
  EXPECT_EQ(BuildImageBlock(ImageVariant::Framed, 0x8000, s), "SWE00008000");
  EXPECT_EQ(BuildImageBlock(ImageVariant::Text, 0x7400, s), "SWE7400");
}

// The framed write order has 30 blocks: the first three hold settings, the rest hold the cell
// pool; the framed read order ends with 0x8000, the page that applying ignores.
TEST(SettingsImage, BlockOrderAndSizes) {
  const auto framedWrite = ImageWriteOrder(ImageVariant::Framed);
  ASSERT_EQ(framedWrite.size(), 30u);
  EXPECT_EQ(framedWrite[2], 0x1000u);
  EXPECT_EQ(framedWrite[3], 0x1400u);
  EXPECT_EQ(framedWrite.back(), 0x7C00u);
  // 27 cell blocks of 512 cells carry the whole pool.
  EXPECT_EQ((framedWrite.size() - 3) * 512, static_cast<size_t>(settings::kTxCellCount));
  EXPECT_EQ(ImageReadOrder(ImageVariant::Framed).back(), 0x8000u);
  EXPECT_EQ(ImageReadOrder(ImageVariant::Text).size(), 27u);
  EXPECT_EQ(ImageReadOrder(ImageVariant::Text).back(), 0x7000u);
  // Block 0x400 is 928 bytes framed but 1024 as text; an address with no block has size 0.
  EXPECT_EQ(ImageBlockSize(ImageVariant::Framed, 0x400), 928u);
  EXPECT_EQ(ImageBlockSize(ImageVariant::Text, 0x400), 1024u);
  EXPECT_EQ(ImageBlockSize(ImageVariant::Text, 0x7400), 0u);
  EXPECT_EQ(ImageBlockSize(ImageVariant::Framed, 0x1200), 0u);
}

// A text entry takes 512 bytes of its block: a four-byte count, then from byte 128 up to 128
// two-byte cells with the operand second, then 0xFF filler from byte 384.
TEST(SettingsImage, TextEntryCarriesAtMost128Cells) {
  MeasurementSettings s = Defaults(100);
  s.txEntries[0] = {0, 300};
  for (int i = 0; i < 300; ++i) s.txCells[i] = {1, static_cast<uint8_t>(i)};
  s.txEntries[1] = {300, 2};
  const auto data = ImageBlockData(ImageVariant::Text, 0x1000, s);
  ASSERT_EQ(data.size(), 1024u);
  // The count is written in full as 300 even though only 128 cells follow.
  EXPECT_EQ(ReadBe32(data.data()), 300u);
  // Cell 127, the last one carried, holds operand 127.
  EXPECT_EQ(data[128 + 2 * 127 + 1], 127);
  EXPECT_EQ(data[384], 0xFF) << "filler after the 128 cells";
  EXPECT_EQ(ReadBe32(data.data() + 512), 2u);
  EXPECT_EQ(data[512 + 128 + 2 * 2], 0) << "cells past the count are zero";
}

// Source entries point at scattered cells, and read's entry 0 starts at 55; reading blocks 0x1000
// and 0x1400 must lay the cells out back to back from cell 0.
TEST(SettingsImage, TextEntriesArePackedWhenRead) {
  MeasurementSettings source = Defaults(100);
  const int counts[4] = {3, 2, 1, 1};
  const int16_t scatteredStarts[4] = {100, 40, 900, 7};
  for (int k = 0; k < 4; ++k) {
    source.txEntries[k] = {scatteredStarts[k], static_cast<int16_t>(counts[k])};
    for (int i = 0; i < counts[k]; ++i)
      source.txCells[scatteredStarts[k] + i] = {1, static_cast<uint8_t>(10 * k + i)};
  }
  MeasurementSettings read = Defaults(100);
  read.txEntries[0].start = 55;
  for (uint32_t a : {0x1000u, 0x1400u})
    ASSERT_TRUE(ApplyImageBlock(ImageVariant::Text, a, ImageBlockData(ImageVariant::Text, a, source), read));
  // With counts 3, 2, 1, 1, packed starts are running sums: 0, 3, 5, 6.
  const int16_t packed[4] = {0, 3, 5, 6};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(read.txEntries[k].start, packed[k]);
    EXPECT_EQ(read.txEntries[k].count, counts[k]);
    EXPECT_EQ(read.txCells[packed[k]].operand, 10 * k);
  }
}

// Reading the text block turns read into a QM-10A record whatever it held before: model 100,
// asynchronous protocol, and fixed values for several fields.
TEST(SettingsImage, TextReadFixesWhatTheQm10ACannotHold) {
  MeasurementSettings source = Defaults(100);
  source.lineInterface = settings::kRs422;
  source.operatingMode = 1;
  // 0xF4E7 sent into a record holding 0xA000 reads back as 0xA2E7: the low 12 bits come from the
  // image with bit 10 cleared and bit 9 set, and the top four bits stay as read had them.
  source.charFormat = 0xF4E7;  // bits 12-15 are never sent
  source.triggers[2].lineConditions = {3, 2, 1, 0, 0, 0, 0, 0, 0, 0};
  MeasurementSettings read = Defaults(320);
  read.protocol = settings::kI2c;
  read.charFormat = 0xA000;
  // 0xFFFF reads back as 0xFFE0, its low five bits cleared.
  read.spiOptions = 0xFFFF;
  read.triggers[2].lineConditions = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
  // actionValue3 is overwritten with 100 rather than taken from either record.
  read.triggers[2].actionValue3 = 5;
  read.simulationRole = 1;
  read.backlightDim = 5;
  ASSERT_TRUE(ApplyImageBlock(ImageVariant::Text, 0, ImageBlockData(ImageVariant::Text, 0, source), read));
  EXPECT_EQ(read.model, 100);
  EXPECT_EQ(read.protocol, settings::kAsync);
  EXPECT_EQ(read.lineInterface, settings::kRs422);
  EXPECT_EQ(read.operatingMode, 1);
  EXPECT_EQ(read.charFormat, 0xA2E7) << "data, stop and parity read, straight set, top bits kept";
  EXPECT_EQ(read.spiOptions, 0xFFE0);
  EXPECT_EQ(read.displayLines, 0x00005550u);
  EXPECT_EQ(read.laSampleRate, 100000);
  EXPECT_EQ(read.triggers[2].lineConditions, (std::array<uint8_t, 10>{3, 2, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(read.triggers[2].actionValue3, 100);
  EXPECT_EQ(read.simulationRole, 1) << "not in the image: kept";
  EXPECT_EQ(read.backlightDim, 5) << "not in the text image: kept";
}

// 927 bytes is one short of framed block 0x400's 928, so it is refused and the record is
// unchanged; a 0x8000 page is accepted but changes nothing.
TEST(SettingsImage, ShortBlocksAreRefusedAndUnknownPagesIgnored) {
  MeasurementSettings s = Defaults(120);
  const MeasurementSettings before = s;
  const std::vector<uint8_t> shortBlock(927, 0);
  EXPECT_FALSE(ApplyImageBlock(ImageVariant::Framed, 0x400, shortBlock, s));
  EXPECT_TRUE(s == before);
  const std::vector<uint8_t> page(1024, 0x11);
  EXPECT_TRUE(ApplyImageBlock(ImageVariant::Framed, 0x8000, page, s));
  EXPECT_TRUE(s == before);
  // A framed read sign-extends the one-byte timer and counter flags.
  auto data = ImageBlockData(ImageVariant::Framed, 0, s);
  // Byte 128 + 5 is timer 1's autoStart and byte 160 + 4 is counter 1's resetAtStart, since
  // counters take 8 bytes each from offset 160.
  data[128 + 5] = 0xFF;
  data[160 + 4] = 0x00;
  // Offset 77, written only as the 0xFF filler, is still read back into backlightLevel.
  data[77] = 9;
  ASSERT_TRUE(ApplyImageBlock(ImageVariant::Framed, 0, data, s));
  EXPECT_EQ(s.timers[0].autoStart, -1);
  EXPECT_EQ(s.counters[0].resetAtStart, 0);
  EXPECT_EQ(s.backlightLevel, 9);
}

}  // namespace
}  // namespace lmr::test
