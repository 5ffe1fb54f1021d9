// The pieces both export layouts share: the buffered CR LF file sink, the
// cp932 texts of bytes and marks, the idle and stamp texts, the control-line
// selection and state cells, and the walk over the exported records.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/CaptureStore.h"
#include "capture/TimeFields.h"
#include "capture/TimeIndex.h"
#include "export/ExportCapture.h"
#include "export/ExportOptions.h"
#include "platform/Progress.h"

namespace lmr::exporter::detail {

// A fixed-size output buffer in front of a file; memory does not grow with
// the export.
class Sink {
 public:
  explicit Sink(std::FILE* file);
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void Put(std::string_view s) {
    if (s.size() > kSize - used_) {
      Spill(s);
      return;
    }
    std::memcpy(buffer_.get() + used_, s.data(), s.size());
    used_ += s.size();
  }
  void Put(char c) {
    if (used_ == kSize) Flush();
    buffer_[used_++] = c;
  }
  // Every line of an export file ends with CR LF.
  void EndLine() { Put(std::string_view("\r\n", 2)); }
  // Writes out what is buffered; false once any write failed.
  bool Flush();
  bool Failed() const { return failed_; }

 private:
  void Spill(std::string_view s);
  static constexpr size_t kSize = size_t{1} << 20;
  std::FILE* file_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  bool failed_ = false;
};

// Zero-padded decimal of at least `width` digits, as "%0*d" writes it.
void PutNumber(Sink& out, int64_t value, int width);
std::string Number(int64_t value, int width);

// The cp932 texts of the marks (always double-byte characters).
struct Marks {
  std::string dot;    // "・" empty cell
  std::string bang;   // "！" error mark
  std::string open;   // "［" I2C condition 1
  std::string close;  // "］" I2C condition 2
  static const Marks& Get();
};

// "PE", "FE", "PE" (the parity-and-framing error prints as PE), "BR", "OE";
// empty for other codes.
std::string_view ErrorText(uint32_t code);

// The idle or stamp item a record belongs to: its head and the record's
// column in it (0 for the head). Continuations are placed by looking back to
// their head, but never before the oldest record of the store.
struct ItemPlace {
  int32_t head;
  int column;
};
std::optional<ItemPlace> PlaceInItem(const capture::CaptureInfo& info, int32_t i, uint32_t kind);

// The CSV date (line 0) or time (line 1) of a stamp under the capture's
// `timeStampDisplay` m.
std::string CsvStampText(const capture::StampDigits& s, int32_t m, int line);

// One control-line line of the export.
struct ControlLine {
  int slot;           // settings slot 2..11 (RS .. EX4)
  std::string label;  // text label, or the CSV label piece
};

// The control-line lines due for the capture and options, with the labels of
// the continuous (`frame` false) or frame layout.
std::vector<ControlLine> ControlLinesFor(Variant variant, const settings::MeasurementSettings& cap,
                                         const settings::MeasurementSettings& live,
                                         const ExportOptions& options, bool csv, bool frame);

// The two state characters of record word `code` (of kind `kind`) for the
// line in `slot`.
void PutStateCell(Sink& out, Variant variant, uint32_t kind, uint32_t code, int slot);

// The capture's line name of a settings slot, and its pad (two spaces for a
// two-letter name, else one).
const settings::LineName& LineNameOf(const settings::MeasurementSettings& cap, int slot);
std::string_view PadOf(const settings::LineName& name);

// The records of one export: from the start position to the newest record.
struct Range {
  int32_t startIndex = 0;
  int64_t count = 0;
  int64_t firstNumber = 1;  // record number of the first record
};

// The texts of a byte: "%02X" and its character under the chosen table.
struct ByteTexts {
  ByteTexts(const ExportOptions& options, bool csv);
  std::array<std::array<char, 2>, 256> hex;
  std::array<std::string_view, 256> ch;
  std::string_view Hex(uint32_t b) const { return {hex[b & 0xFF].data(), 2}; }
};

// Reports progress in whole percent, at most once per percent, and looks at
// the cancel request each time.
class ProgressTicker {
 public:
  ProgressTicker(platform::Progress* progress, const std::atomic<bool>* cancel, int64_t total);
  void Advance(int64_t done) {
    if (done >= next_) Report(done);
  }
  bool Cancelled() const { return cancelled_; }

 private:
  void Report(int64_t done);
  platform::Progress* progress_;
  const std::atomic<bool>* cancel_;
  int64_t total_;
  int64_t next_ = 0;
  bool cancelled_ = false;
};

// Everything one layout needs.
struct Job {
  const capture::CaptureInfo& info;
  const settings::MeasurementSettings& cap;
  const settings::MeasurementSettings& live;
  const ExportOptions& options;
  Variant variant;
  bool csv;
  Range range;
  Sink& out;
  ProgressTicker& ticker;
};

// The time column of an export with the time option: before the first line
// of each block or row the time of its first record (absolute where a stamp
// gave one, else relative), before its other lines blanks (text) or an empty
// field (CSV). Without the option it writes nothing; in a capture without
// any time it writes only the blanks.
class LeadingTimes {
 public:
  explicit LeadingTimes(const Job& job);
  // The block or row whose first record is at ring index `i` begins.
  void Start(int32_t i);
  void PutFirst(Sink& out) const { Put(out, text_); }
  void PutOther(Sink& out) const { Put(out, {}); }
  // The `count` records from ring index `i` on are written.
  void Pass(int32_t i, int64_t count);

 private:
  void Put(Sink& out, std::string_view text) const;
  bool on_;
  bool csv_;
  bool hasTime_ = false;
  capture::TimeIndex index_;
  std::optional<capture::TimeWalker> walker_;
  std::string text_;
};

void WriteContinuous(const Job& job);
void WriteFrames(const Job& job);

}  // namespace lmr::exporter::detail
