// Transmit entries over the shared cell pool.
#include "settings/TxList.h"

#include <algorithm>
#include <memory>

namespace lmr::settings {

// An out-of-range index gives an empty span. The start is clamped into the pool, and the count is
// cut to the cells left after the start. A start past the end gives an empty span.
std::span<const DataCell> EntryCells(const TxEntries& entries, const TxPool& pool, int index) {
  if (index < 0 || index >= kTxEntryCount) return {};
  const TxEntry& e = entries[static_cast<size_t>(index)];
  int start = std::clamp<int>(e.start, 0, kTxCellCount);
  int count = std::clamp<int>(e.count, 0, kTxCellCount - start);
  return std::span<const DataCell>(pool).subspan(static_cast<size_t>(start),
                                                 static_cast<size_t>(count));
}

void StoreTxEntry(TxEntries& entries, TxPool& pool, int index, int crcStart, int crcEnd,
                  std::span<const DataCell> cells) {
  if (index < 0 || index >= kTxEntryCount) return;
  // Cells beyond kTxEntryMaxCells are dropped.
  cells = cells.first(std::min<size_t>(cells.size(), kTxEntryMaxCells));
  // The loop overwrites `pool` while later entries still need their old cells. Reading them from
  // this snapshot keeps a growing entry from overwriting cells that are not yet moved.
  auto scratch = std::make_unique<TxPool>(pool);
  int p = 0;
  // Every entry is rewritten in order from cell 0, with `p` as the running offset. For example,
  // entry 0 with 3 cells and a new entry 1 with 5 cells give starts 0 and 3, and entry 2 then
  // starts at 8.
  for (int k = 0; k < kTxEntryCount; ++k) {
    TxEntry& e = entries[static_cast<size_t>(k)];
    std::span<const DataCell> source;
    if (k == index) {
      source = cells;
      e.crcStart = static_cast<int16_t>(crcStart);
      e.crcEnd = static_cast<int16_t>(crcEnd);
    } else {
      source = EntryCells(entries, *scratch, k);
    }
    // The pool holds fifty full entries; only a damaged record can need more.
    size_t n = std::min<size_t>(source.size(), static_cast<size_t>(kTxCellCount - p));
    // Once the pool is full, the remaining entries get count 0 at the end position.
    std::copy_n(source.begin(), n, pool.begin() + p);
    e.start = static_cast<int16_t>(p);
    e.count = static_cast<int16_t>(n);
    p += static_cast<int>(n);
  }
}

void StoreTxEntry(MeasurementSettings& s, int index, int crcStart, int crcEnd,
                  std::span<const DataCell> cells) {
  StoreTxEntry(s.txEntries, s.txCells, index, crcStart, crcEnd, cells);
}

TxCopyBuffer CopyTxEntry(const TxEntries& entries, const TxPool& pool, int index) {
  TxCopyBuffer b;
  if (index < 0 || index >= kTxEntryCount) return b;
  auto cells = EntryCells(entries, pool, index);
  // The count is capped at the buffer's size.
  b.count = static_cast<int>(std::min<size_t>(cells.size(), kTxEntryMaxCells));
  std::copy_n(cells.begin(), b.count, b.cells.begin());
  b.crcStart = entries[static_cast<size_t>(index)].crcStart;
  b.crcEnd = entries[static_cast<size_t>(index)].crcEnd;
  return b;
}

void PasteTxEntry(TxEntries& entries, TxPool& pool, int index, const TxCopyBuffer& buffer) {
  StoreTxEntry(entries, pool, index, buffer.crcStart, buffer.crcEnd,
               std::span<const DataCell>(buffer.cells).first(static_cast<size_t>(buffer.count)));
}

void EraseTxEntry(TxEntries& entries, TxPool& pool, int index) {
  // An empty entry with CRC bounds 0; the entries after it move down to close the gap.
  StoreTxEntry(entries, pool, index, 0, 0, {});
}

}  // namespace lmr::settings
