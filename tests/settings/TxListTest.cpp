// The transmit pool's packing on store, copy, paste and erase; line selection.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "settings/LineSelect.h"
#include "settings/TxList.h"

namespace lmr::settings {
namespace {

// Each byte becomes a cell whose first field is 1, which is the form StoreTxEntry is given here
// and the form Cells() returns.
std::vector<DataCell> Bytes(std::initializer_list<uint8_t> bytes) {
  std::vector<DataCell> out;
  for (uint8_t b : bytes) out.push_back({1, b});
  return out;
}

struct TxFixture : ::testing::Test {
  std::unique_ptr<MeasurementSettings> s = std::make_unique<MeasurementSettings>();
  // EntryCells gives a range over the shared pool txCells; copying it into a vector lets EXPECT_EQ
  // compare it with Bytes().
  std::vector<DataCell> Cells(int index) {
    auto c = EntryCells(s->txEntries, s->txCells, index);
    return {c.begin(), c.end()};
  }
};

TEST_F(TxFixture, EntriesArePackedInOrder) {
  StoreTxEntry(*s, 0, 0, 0, Bytes({1, 2, 3}));
  // Entry 1 stays empty, so it starts at 3, right after entry 0's cells 0-2, and entry 2 also
  // starts at 3. The fourth argument of StoreTxEntry lands in crcEnd.
  StoreTxEntry(*s, 2, 0, 1, Bytes({7, 8}));
  EXPECT_EQ(s->txEntries[0].start, 0);
  EXPECT_EQ(s->txEntries[1].start, 3);
  EXPECT_EQ(s->txEntries[2].start, 3);
  EXPECT_EQ(s->txEntries[2].crcEnd, 1);
  // A header field is set by hand so the test can check that repacking moves only the cells and
  // keeps the rest of the header.
  s->txEntries[2].options[0] = 9;
  StoreTxEntry(*s, 0, 0, 0, Bytes({1, 2, 3, 4, 5}));  // entry 3 moves from 3-4 to 5-6
  EXPECT_EQ(s->txEntries[2].start, 5);
  EXPECT_EQ(Cells(2), Bytes({7, 8}));
  EXPECT_EQ(s->txEntries[2].options[0], 9);
  // Shrinking entry 0 to one cell pulls entry 2 back to start 1, with its bytes intact.
  StoreTxEntry(*s, 0, 0, 0, Bytes({1}));
  EXPECT_EQ(s->txEntries[2].start, 1);
  EXPECT_EQ(Cells(2), Bytes({7, 8}));
  // Entry 49 starts after every cell stored before it: 1 cell of entry 0 plus 2 of entry 2 makes
  // start 3.
  EXPECT_EQ(s->txEntries[49].start, 3);
}

TEST_F(TxFixture, CopyPasteAndErase) {
  StoreTxEntry(*s, 0, 1, 2, Bytes({0x41, 0x42}));
  TxCopyBuffer empty;
  // A default-constructed buffer holds nothing, so pasting it clears entry 0.
  PasteTxEntry(s->txEntries, s->txCells, 0, empty);  // paste before any copy empties
  EXPECT_EQ(s->txEntries[0].count, 0);
  StoreTxEntry(*s, 0, 1, 2, Bytes({0x41, 0x42}));
  // The copy carries the check range as well as the bytes: entry 0 was stored with crcStart 1, and
  // the pasted entry 5 has crcStart 1 too.
  TxCopyBuffer b = CopyTxEntry(s->txEntries, s->txCells, 0);
  PasteTxEntry(s->txEntries, s->txCells, 5, b);
  EXPECT_EQ(Cells(5), Bytes({0x41, 0x42}));
  EXPECT_EQ(s->txEntries[5].crcStart, 1);
  // Once entry 0 is empty and entries 1-4 hold nothing, entry 5 packs down to start 0.
  EraseTxEntry(s->txEntries, s->txCells, 0);
  EXPECT_EQ(s->txEntries[0].count, 0);
  EXPECT_EQ(s->txEntries[5].start, 0);
  EXPECT_EQ(Cells(5), Bytes({0x41, 0x42}));
}

TEST_F(TxFixture, DamagedHeadersAreCutToThePool) {
  // This header points far into the pool and claims 200 cells. The next store repacks the pool,
  // cuts entry 0 to 24 cells and places entry 1 right after it.
  s->txEntries[0].start = 13800;
  s->txEntries[0].count = 200;
  StoreTxEntry(*s, 1, 0, 0, Bytes({5}));
  EXPECT_EQ(s->txEntries[0].start, 0);
  EXPECT_EQ(s->txEntries[0].count, 24);
  EXPECT_EQ(s->txEntries[1].start, 24);
}

TEST(LineSelectRules, EnabledBoxesNoteAndResult) {
  MeasurementSettings s;
  s.ResetToDefaults(kModel12A);
  s.lineInterface = kRs422;
  s.BuildLineTable(0);
  LineSelectForm f;
  f.Load(s.model, s.lineInterface, s.protocol, s.lineTable, 0x00AA5555);
  // On model 12A with RS422, only the slots from kSlotEx1 onward can be changed.
  for (int slot = 0; slot < kLineCount; ++slot) EXPECT_EQ(f.enabled[slot], slot >= kSlotEx1);
  EXPECT_EQ(f.note, "TXD、RXDは有効固定");
  // Every box is cleared first, so only EX2 among the changeable slots ends up checked.
  f.checked.fill(false);
  f.checked[kSlotEx2] = true;
  // SD and RD keep their codes, EX2 becomes 1, everything else 0.
  EXPECT_EQ(f.Result(), 0x5u | (1u << (2 * kSlotEx2)));

  // On model 10A with RS232C and ASYNC, no box can be changed and no note is shown.
  f.Load(kModel10A, kRs232c, kAsync, s.lineTable, 0x00AA5555);
  EXPECT_EQ(f.note, "");
  EXPECT_EQ(std::count(f.enabled.begin(), f.enabled.end(), true), 0);
  // Under I2C on TTL with model 22A, CS can be changed and RS cannot.
  f.Load(kModel22A, kTtl, kI2c, s.lineTable, 0);
  EXPECT_TRUE(f.enabled[kSlotCs]);
  EXPECT_FALSE(f.enabled[kSlotRs]);
  EXPECT_EQ(f.note, "SDAは有効固定、SCLはロジアナ画面のみ");
}

}  // namespace
}  // namespace lmr::settings
