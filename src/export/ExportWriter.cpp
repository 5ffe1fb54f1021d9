// Shared pieces of the export layouts.
#include "export/ExportWriter.h"

#include <fmt/format.h>

#include "capture/ByteTables.h"
#include "platform/Cp932.h"

namespace lmr::exporter::detail {

using capture::CaptureInfo;
using settings::MeasurementSettings;

// The 1 MiB buffer is allocated once here; Put copies into it, and data reaches the file only
// through Flush and Spill.
Sink::Sink(std::FILE* file) : file_(file), buffer_(new char[kSize]) {}

// After the first short write, later buffered data is dropped rather than written, but used_ is
// still reset so Put keeps finding room; callers learn of the failure from the return value or
// from Failed.
bool Sink::Flush() {
  if (used_ > 0 && !failed_) {
    if (std::fwrite(buffer_.get(), 1, used_, file_) != used_) failed_ = true;
  }
  used_ = 0;
  return !failed_;
}

// Reached only when `s` does not fit in the free space. The buffer is emptied first so output
// order holds; then a piece of kSize or more goes straight to the file, and a smaller one becomes
// the buffer's new start.
void Sink::Spill(std::string_view s) {
  Flush();
  if (s.size() >= kSize) {
    if (!failed_ && std::fwrite(s.data(), 1, s.size(), file_) != s.size()) failed_ = true;
    return;
  }
  std::memcpy(buffer_.get(), s.data(), s.size());
  used_ = s.size();
}

// Digits are collected lowest first, then written in reverse. The magnitude is taken in unsigned
// arithmetic so INT64_MIN has one too, and the sign counts against the width: -5 at width 3 gives
// "-05".
void PutNumber(Sink& out, int64_t value, int width) {
  char digits[24];
  int n = 0;
  bool negative = value < 0;
  uint64_t v = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (negative) out.Put('-');
  for (int pad = width - n - (negative ? 1 : 0); pad > 0; --pad) out.Put('0');
  while (n > 0) out.Put(digits[--n]);
}

// The string form of PutNumber: Number(42, 7) gives "0000042", the seven-digit form of the frame
// layout's row and record numbers.
std::string Number(int64_t value, int width) { return fmt::format("{:0{}d}", value, width); }

// Converted to cp932 once, on the first call; later calls return the same object.
const Marks& Marks::Get() {
  static const Marks marks{platform::ToCp932("・"), platform::ToCp932("！"),
                           platform::ToCp932("［"), platform::ToCp932("］")};
  return marks;
}

std::string_view ErrorText(uint32_t code) {
  static constexpr std::string_view kNames[] = {"PE", "FE", "PE", "BR", "OE"};
  return code <= 4 ? kNames[code] : std::string_view();
}

// Only idle records (head plus up to two continuations) and stamp records (head plus up to three)
// have a place. For example, a stamp continuation preceded by a continuation and then the head is
// placed at column 2 of that head.
std::optional<ItemPlace> PlaceInItem(const CaptureInfo& info, int32_t i, uint32_t kind) {
  uint32_t headKind = 0, contKind = 0;
  int maxColumn = 0;
  if (kind == capture::kKindIdleHead || kind == capture::kKindIdleCont) {
    headKind = capture::kKindIdleHead;
    contKind = capture::kKindIdleCont;
    maxColumn = 2;
  } else if (kind == capture::kKindStampHead || kind == capture::kKindStampCont) {
    headKind = capture::kKindStampHead;
    contKind = capture::kKindStampCont;
    maxColumn = 3;
  } else {
    return std::nullopt;
  }
  if (kind == headKind) return ItemPlace{i, 0};
  int32_t j = i;
  for (int column = 1; column <= maxColumn; ++column) {
    // Reaching the oldest record before the head, or meeting a record of another kind, leaves the
    // record without a place.
    if (j == info.first) return std::nullopt;
    j = capture::PrevIndex(j);
    uint32_t k = capture::Kind(info, j);
    if (k == headKind) return ItemPlace{j, column};
    if (k != contKind) return std::nullopt;
  }
  return std::nullopt;
}

std::string CsvStampText(const capture::StampDigits& s, int32_t m, int line) {
  const capture::StampLines* lines = capture::StampLinesOf(static_cast<uint32_t>(m));
  if (!lines) return {};
  // Empty when display mode m has no stamp lines or does not show the requested line; a date with
  // a year starts with a space, one without a year does not.
  if (line == 0) {
    if (!lines->date) return {};
    return lines->year ? fmt::format(" {}{}/{}{}/{}{}", s.y1, s.y0, s.m1, s.m0, s.d1, s.d0)
                       : fmt::format("{}{}/{}{}", s.m1, s.m0, s.d1, s.d0);
  }
  if (!lines->time) return {};
  std::string text = fmt::format(" {}{}: {}{}: {}{}", s.h1, s.h0, s.n1, s.n0, s.s1, s.s0);
  if (lines->hundredths) text += fmt::format(".{}{}", s.f1, s.f0);
  return text;
}

const settings::LineName& LineNameOf(const MeasurementSettings& cap, int slot) {
  // The line table runs RD, SD, RS, CS, ER, DR, CD, CI, EX1..EX4.
  static constexpr int kTableIndex[settings::kLineCount] = {1, 0, 2, 4, 3, 5, 6, 7, 8, 9, 10, 11};
  return cap.lineTable[kTableIndex[slot]];
}

std::string_view PadOf(const settings::LineName& name) { return name.twoLetter == 1 ? "  " : " "; }

std::vector<ControlLine> ControlLinesFor(Variant variant, const MeasurementSettings& cap,
                                         const MeasurementSettings& live,
                                         const ExportOptions& options, bool csv, bool frame) {
  std::vector<ControlLine> lines;
  // Nothing is written unless both the option and the capture's line correlation are 1.
  if (options.controlLines != 1 || cap.lineCorrelation != 1) return lines;
  using namespace settings;
  static constexpr const char* kQm10ANames[] = {"RS", "ER", "CS", "DR", "CD", "CI"};

  // RS, ER, CS, DR, CD and CI: the frame layout writes them for ASYNC and
  // MODBUS captures (the QM-10A variant too); the continuous layout always in
  // the QM-10A variant, by line interface in the ASYNC variant, never for SPI
  // and I2C. EX1..EX4 follow on every model but the QM-10A.
  const bool asyncProtocol = cap.protocol == kAsync || cap.protocol == kModbus;
  bool modemLines = false;
  bool onlyRsCs = false;
  if (frame) {
    modemLines = asyncProtocol;
  } else if (variant == Variant::kQm10A) {
    modemLines = true;
  } else if (variant == Variant::kAsync) {
    // A TTL interface shows only RS and CS; any interface other than RS-232C and TTL shows no
    // modem lines in the continuous layout.
    modemLines = cap.lineInterface == kRs232c || cap.lineInterface == kTtl;
    onlyRsCs = cap.lineInterface == kTtl;
  }
  std::vector<int> slots;
  if (modemLines) {
    for (int slot = kSlotRs; slot <= kSlotCi; ++slot) {
      if (!onlyRsCs || slot == kSlotRs || slot == kSlotCs) slots.push_back(slot);
    }
  }
  if (variant != Variant::kQm10A) {
    for (int slot = kSlotEx1; slot <= kSlotEx4; ++slot) slots.push_back(slot);
  }

  for (int slot : slots) {
    // A line is written only when the capture had it available and the live display shows it, both
    // coded 1.
    if (SlotCode(cap.lineAvailability, slot) != 1 || SlotCode(live.displayLines, slot) != 1)
      continue;
    std::string label;
    // In text, labels start with eight spaces in the frame layout and in the QM-10A variant, and
    // with nine in the continuous layout of the other variants. In CSV, labels carry a leading
    // comma only in the continuous layout.
    if (variant == Variant::kQm10A) {
      std::string name = kQm10ANames[slot - kSlotRs];
      if (csv) {
        label = frame ? name : "," + name;
      } else {
        label = "        " + name + " ";
      }
    } else {
      const LineName& line = LineNameOf(cap, slot);
      if (csv) {
        label = frame ? line.name : "," + line.name;
      } else if (frame) {
        // The expansion lines all take the pad of EX1.
        const LineName& padOf = slot >= kSlotEx1 ? LineNameOf(cap, kSlotEx1) : line;
        label = "        " + line.name + std::string(PadOf(padOf));
      } else {
        label = "         " + line.name + std::string(PadOf(line));
      }
    }
    lines.push_back({slot, std::move(label)});
  }
  return lines;
}

namespace {

char StateChar(Variant variant, uint32_t half, int bit, int slot) {
  // In the QM-10A variant each line has a two-bit code, RS in bits 0..1, ER in bits 2..3 and so
  // on: 1 prints '1', 3 a blank, and 0 or 2 '0'. Other variants read one bit per line.
  if (variant == Variant::kQm10A) {
    uint32_t code = (half >> (2 * (slot - settings::kSlotRs))) & 3;
    return code == 1 ? '1' : code == 3 ? ' ' : '0';
  }
  return (half >> bit) & 1 ? '1' : '0';
}

}  // namespace

void PutStateCell(Sink& out, Variant variant, uint32_t kind, uint32_t code, int slot) {
  uint32_t lo = capture::LoOf(code);
  // A line-change record's first character comes from the low 12 bits of its high half; for every
  // other kind both characters read the low half, so they match.
  uint32_t first = kind == capture::kKindLineChange ? capture::HiOf(code) & 0xFFF : lo;
  // With slots RS..EX4 numbered 2..11, EX1 (slot 8) reads bit 4 in the SPI and I2C records below
  // and bit 8 everywhere else.
  int bit = slot;
  // SPI and I2C data, error and condition records carry EX1..EX4 in bits 4..7.
  if ((variant == Variant::kSpi || variant == Variant::kI2c) &&
      (kind == capture::kKindSdData || kind == capture::kKindRdData ||
       kind == capture::kKindSdError || kind == capture::kKindRdError ||
       kind == capture::kKindI2cCondition))
    bit = slot - 4;
  out.Put(StateChar(variant, first, bit, slot));
  out.Put(StateChar(variant, lo, bit, slot));
}

ByteTexts::ByteTexts(const ExportOptions& options, bool csv) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Full-width cells use the full table whatever the file type; half-width cells use the single
  // table for CSV and the padded one for text.
  capture::ByteTable table = options.halfWidth == 0 ? capture::ByteTable::Full
                             : csv                  ? capture::ByteTable::Single
                                                    : capture::ByteTable::Padded;
  for (uint32_t b = 0; b < 256; ++b) {
    // Each hex entry is the two nibble digits, e.g. 0x3A gives '3' and 'A'.
    hex[b] = {kDigits[b >> 4], kDigits[b & 0xF]};
    ch[b] = capture::ByteText(table, static_cast<uint8_t>(b));
  }
}

ProgressTicker::ProgressTicker(platform::Progress* progress, const std::atomic<bool>* cancel,
                               int64_t total)
    : progress_(progress), cancel_(cancel), total_(total > 0 ? total : 1) {
  // The total was held at 1 or more above, so Report never divides by zero.
  if (progress_) {
    progress_->SetRange(0, 100);
    progress_->SetPosition(0);
  }
  // With neither a progress display nor a cancel flag, the threshold is out of reach and Advance
  // does not report; otherwise the first report falls at one percent of the total.
  next_ = progress_ || cancel_ ? total_ / 100 : INT64_MAX;
}

void ProgressTicker::Report(int64_t done) {
  int percent = static_cast<int>(done * 100 / total_);
  if (progress_) progress_->SetPosition(percent);
  cancelled_ = cancel_ != nullptr && cancel_->load(std::memory_order_relaxed);
  // The next threshold is the first count of the following percent: with total 250 and done 2,
  // percent is 0 and (0+1)*250/100 is 2, not past done, so it becomes 3. The cancel flag is read
  // only in this method, so cancellation is noticed only at these thresholds.
  next_ = (static_cast<int64_t>(percent) + 1) * total_ / 100;
  if (next_ <= done) next_ = done + 1;
}

namespace {

// Wide enough for the longest time text ("2024-01-31 23:59:59.123456789"),
// so that the lines of a text export stay in their columns.
constexpr size_t kTimeWidth = 29;

}  // namespace

// When the option is off, nothing is built and Put writes nothing. firstNumber is 1-based, so the
// walker starts at position firstNumber - 1.
LeadingTimes::LeadingTimes(const Job& job) : on_(job.options.time == 1), csv_(job.csv) {
  if (!on_) return;
  // One walk finds whether the capture has any time and places the first
  // record of the range without walking to it again.
  index_.Build(job.info);
  hasTime_ = index_.HasTime();
  if (hasTime_) walker_.emplace(index_.WalkerAt(job.info, job.range.firstNumber - 1));
}

void LeadingTimes::Start(int32_t i) {
  // Without a walker, text_ stays empty, so the first line gets only the blank column.
  if (walker_) text_ = capture::TimeText(walker_->TimeAt(i));
}

void LeadingTimes::Pass(int32_t i, int64_t count) {
  // Moves the walker over the records just written, so that the next Start finds its time from
  // here.
  if (walker_) walker_->Skip(i, count);
}

void LeadingTimes::Put(Sink& out, std::string_view text) const {
  // CSV writes the field and its comma even when the field is empty; text pads to kTimeWidth and
  // adds one separating space, so an empty time becomes 30 blanks.
  if (!on_) return;
  out.Put(text);
  if (csv_) {
    out.Put(',');
    return;
  }
  for (size_t pad = text.size(); pad < kTimeWidth; ++pad) out.Put(' ');
  out.Put(' ');
}

}  // namespace lmr::exporter::detail
