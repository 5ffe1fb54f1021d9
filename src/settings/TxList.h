// The transmit list's operations on the fifty entry headers and the shared
// cell pool: storing an entry repacks the pool, and the copy buffer that
// "コピー" fills and "ペースト" empties into an entry.
#pragma once

#include <array>
#include <span>

#include "settings/MeasurementSettings.h"

namespace lmr::settings {

using TxEntries = std::array<TxEntry, kTxEntryCount>;
using TxPool = std::array<DataCell, kTxCellCount>;

// Replaces entry `index` (0..49) with `cells` (at most 256 are kept) and
// moves the entries after it so the pool stays packed in entry order. Entries
// before it keep their places; the option bytes of every entry are kept.
void StoreTxEntry(TxEntries& entries, TxPool& pool, int index, int crcStart, int crcEnd,
                  std::span<const DataCell> cells);
void StoreTxEntry(MeasurementSettings& s, int index, int crcStart, int crcEnd,
                  std::span<const DataCell> cells);

// One copied entry; empty until something is copied.
struct TxCopyBuffer {
  int count = 0;
  int crcStart = 0;
  int crcEnd = 0;
  std::array<DataCell, kTxEntryMaxCells> cells{};
};

// The cells of entry `index` cut to the pool (a damaged record may point outside it).
std::span<const DataCell> EntryCells(const TxEntries& entries, const TxPool& pool, int index);
TxCopyBuffer CopyTxEntry(const TxEntries& entries, const TxPool& pool, int index);
void PasteTxEntry(TxEntries& entries, TxPool& pool, int index, const TxCopyBuffer& buffer);
void EraseTxEntry(TxEntries& entries, TxPool& pool, int index);

}  // namespace lmr::settings
