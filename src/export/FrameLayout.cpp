// The frame layout: one group of lines per row, rows cut at direction
// changes, row-break flags, idle and stamp items and `lineLength` cells, with
// the idle and time columns at the start of each row.
#include <fmt/format.h>

#include <algorithm>

#include "export/ExportWriter.h"

namespace lmr::exporter::detail {
namespace {

enum class Side { kNone, kSd, kRd };

// One row: its records and what its header lines show.
struct Row {
  int32_t start = 0;
  int64_t records = 0;
  int64_t number = 0;        // record number shown in line 2
  Side label = Side::kNone;  // set by the row's first data or error record
  int32_t idleHead = -1;     // the last idle item of the row
  int32_t stampHead = -1;    // the last stamp item of the row
  int cells = 0;
};

class FrameWriter {
 public:
  explicit FrameWriter(const Job& job)
      : job_(job),
        texts_(job.options, job.csv),
        marks_(Marks::Get()),
        lines_(ControlLinesFor(job.variant, job.cap, job.live, job.options, job.csv, true)),
        idleBlank_(job.cap.idleDisplay != 0 ? 8 : 0, ' '),
        timeBlank_(capture::StampLinesOf(static_cast<uint32_t>(job.cap.timeStampDisplay)) ? 10 : 0,
                   ' ') {
    const auto& sd = LineNameOf(job.cap, settings::kSlotSd);
    const auto& rd = LineNameOf(job.cap, settings::kSlotRd);
    const bool csv = job.csv;
    switch (job.variant) {
      case Variant::kQm10A:
        sdLabel_ = csv ? "SD" : " SD ";
        rdLabel_ = csv ? "RD" : " RD ";
        break;
      case Variant::kAsync: {
        std::string pad = job.cap.signalNameStyle == 1 ? "  " : " ";
        sdLabel_ = csv ? sd.name : " " + sd.name + pad;
        rdLabel_ = csv ? rd.name : " " + rd.name + pad;
        break;
      }
      case Variant::kSpi:
        sdLabel_ = csv ? sd.name + " " : " " + sd.name + " ";
        rdLabel_ = csv ? rd.name + " " : " " + rd.name + " ";
        break;
      case Variant::kI2c:
        sdLabel_ = csv ? sd.name : " " + sd.name + " ";
        rdLabel_ = csv ? rd.name : " " + rd.name + " ";
        break;
    }
    // The SPI variant's second label names the RD line.
    spiSecondLabel_ = csv ? rd.name + " " : " " + rd.name + " ";
  }

  void Run() {
    LeadingTimes times(job_);
    int32_t i = job_.range.startIndex;
    int64_t done = 0;
    int64_t rowNumber = 0;
    while (done < job_.range.count && !job_.out.Failed() && !job_.ticker.Cancelled()) {
      Row row = Cut(i, done);
      times.Start(row.start);
      WriteRow(row, ++rowNumber, times);
      times.Pass(row.start, row.records);
      for (int64_t k = 0; k < row.records; ++k) i = capture::NextIndex(i);
      done += row.records;
      job_.ticker.Advance(done);
    }
  }

 private:
  bool SpiOrI2c() const { return job_.variant == Variant::kSpi || job_.variant == Variant::kI2c; }

  // Whether a record takes a column (and a state cell) in its row.
  bool IsCell(uint32_t code) const {
    const uint32_t kind = capture::KindOf(code);
    const uint32_t byte = (code >> 16) & 0xFF;
    switch (kind) {
      case capture::kKindSdData:
      case capture::kKindLineChange:
        return true;
      case capture::kKindRdData:
        return !SpiOrI2c();
      case capture::kKindSdError:
        return byte <= 4;
      case capture::kKindRdError:
        return !SpiOrI2c() && byte <= 4;
      case capture::kKindI2cCondition:
        // Every condition takes a column, even one that shows no mark.
        return job_.variant == Variant::kI2c;
      default:
        return false;
    }
  }

  // The records of the row that begins at index `i` (`done` records of the
  // range lie before it).
  Row Cut(int32_t i, int64_t done) const {
    Row row;
    row.start = i;
    row.number = job_.range.firstNumber + done;
    Side side = Side::kNone;
    const int64_t left = job_.range.count - done;
    const capture::CaptureRecord* ring = job_.info.ring.Records();
    for (; row.records < left; i = capture::NextIndex(i)) {
      const uint32_t code = ring[i].code;
      const uint32_t kind = capture::KindOf(code);
      if (kind >= capture::kKindIdleHead && kind <= capture::kKindStampCont) {
        // An idle or stamp item starts a new row once the row holds a cell.
        if (row.cells > 0) break;
        const int64_t number = job_.range.firstNumber + done + row.records;
        if (kind == capture::kKindIdleHead) {
          if (row.stampHead < 0) row.number = number;
          row.idleHead = i;
        } else if (kind == capture::kKindStampHead) {
          if (row.idleHead < 0) row.number = number;
          row.stampHead = i;
        } else if (auto place = PlaceInItem(job_.info, i, kind)) {
          // The range began inside an item whose head lies before it.
          int32_t& head = kind == capture::kKindIdleCont ? row.idleHead : row.stampHead;
          if (head < 0) head = place->head;
        }
        ++row.records;
        continue;
      }
      const bool sd = kind == capture::kKindSdData || kind == capture::kKindSdError;
      const bool rd =
          (kind == capture::kKindRdData || kind == capture::kKindRdError) && !SpiOrI2c();
      if (sd || rd) {
        const Side mine = sd ? Side::kSd : Side::kRd;
        const bool rowBreak = (code & (1u << 24)) != 0;
        if (row.cells > 0 && (rowBreak || (side != Side::kNone && side != mine))) break;
        side = mine;
        if (row.label == Side::kNone) row.label = mine;
      }
      ++row.records;
      if (IsCell(code) && ++row.cells >= job_.options.lineLength) break;
    }
    return row;
  }

  std::string IdleText(int32_t head, int line) const {
    if (line == 0) return job_.csv ? "IDLE" : " IDLE   ";
    const auto digits = capture::DigitsOfIdle(capture::DecodeIdle(job_.info, head));
    if (!digits) return {};
    return job_.csv ? digits->Text() : " " + digits->Text() + " ";
  }

  // Ten characters a line: the date line, then the time line. A time with
  // hundredths is too wide for its line, so its hour ends the date line.
  std::string TimeText(int32_t head, int line) const {
    const capture::StampDigits s = capture::DigitsOfStamp(job_.info, head);
    if (job_.csv) return CsvStampText(s, job_.cap.timeStampDisplay, line);
    const capture::StampLines* lines = s.Lines();
    std::string text;
    if (lines && line == 0) {
      if (lines->date && lines->year) {
        text = fmt::format(" {:02d}/{:02d}/{:02d} ", s.Year(), s.Month(), s.Day());
      } else if (lines->date) {
        text = fmt::format(" {:02d}/{:02d}", s.Month(), s.Day());
      }
      if (lines->hundredths) {
        text.resize(std::max<size_t>(text.size(), 6), ' ');
        text += fmt::format(" {:02d} ", s.Hour());
      }
    } else if (lines && lines->time) {
      text = lines->hundredths
                 ? fmt::format(":{:02d}:{:02d}.{:02d} ", s.Minute(), s.Second(), s.Hundredths())
                 : fmt::format(" {:02d}:{:02d}:{:02d} ", s.Hour(), s.Minute(), s.Second());
    }
    text.resize(std::max<size_t>(text.size(), 10), ' ');
    return text;
  }

  // The idle and time columns of line 1 or 2 of a row: the item's text, the
  // blank column once the row holds a cell, else nothing.
  std::string IdleColumn(const Row& row, int line) const {
    if (row.idleHead >= 0) return IdleText(row.idleHead, line);
    return row.cells > 0 ? idleBlank_ : std::string();
  }
  std::string TimeColumn(const Row& row, int line) const {
    if (row.stampHead >= 0) return TimeText(row.stampHead, line);
    return row.cells > 0 ? timeBlank_ : std::string();
  }

  void PutCell(Sink& out, uint32_t code, int line) const {
    const uint32_t kind = capture::KindOf(code);
    const uint32_t byte = (code >> 16) & 0xFF;
    switch (kind) {
      case capture::kKindSdData:
      case capture::kKindRdData:
        if (line == 0) {
          out.Put(texts_.Hex(byte));
        } else if (line == 1 && !SpiOrI2c()) {
          out.Put(texts_.ch[byte]);
        } else if (line == 2) {
          out.Put(texts_.Hex(code >> 8));  // SPI: the RD byte of the same clocks
        } else {
          out.Put(marks_.dot);
        }
        return;
      case capture::kKindSdError:
      case capture::kKindRdError:
        out.Put(line == 0   ? std::string_view(marks_.bang)
                : line == 1 ? ErrorText(byte)
                            : std::string_view(marks_.dot));
        return;
      case capture::kKindI2cCondition:
        if (byte == 1 || byte == 2) {
          out.Put(line == 0 ? (byte == 1 ? marks_.open : marks_.close) : marks_.dot);
        }
        return;
      case capture::kKindLineChange:
        out.Put(marks_.dot);
        return;
      default:
        return;
    }
  }

  // The cells of one line over the row's records. In CSV every record from
  // the row's first cell on adds a field, so a record that draws nothing
  // leaves an empty one.
  template <typename PutFn>
  void PutCells(const Row& row, PutFn&& put) const {
    Sink& out = job_.out;
    const capture::CaptureRecord* ring = job_.info.ring.Records();
    bool started = false;
    int32_t i = row.start;
    for (int64_t k = 0; k < row.records; ++k, i = capture::NextIndex(i)) {
      const uint32_t code = ring[i].code;
      const bool cell = IsCell(code);
      started = started || cell;
      if (job_.csv && started) out.Put(',');
      if (cell) put(code);
    }
  }

  void PutPieces(std::initializer_list<std::string_view> pieces) const {
    bool first = true;
    for (std::string_view p : pieces) {
      if (job_.csv && !first) job_.out.Put(',');
      job_.out.Put(p);
      first = false;
    }
  }

  void WriteRow(const Row& row, int64_t rowNumber, const LeadingTimes& times) const {
    Sink& out = job_.out;
    const std::string_view label = row.label == Side::kSd   ? std::string_view(sdLabel_)
                                   : row.label == Side::kRd ? std::string_view(rdLabel_)
                                                            : std::string_view("     ");
    const int cellLines = job_.variant == Variant::kSpi ? 4 : 2;
    for (int line = 0; line < cellLines; ++line) {
      if (line == 0) {
        times.PutFirst(out);
      } else {
        times.PutOther(out);
      }
      switch (line) {
        case 0:
          PutPieces({Number(rowNumber, 7), label, IdleColumn(row, 0), TimeColumn(row, 0)});
          break;
        case 1:
          PutPieces({Number(row.number, 7), job_.csv ? "" : "     ", IdleColumn(row, 1),
                     TimeColumn(row, 1)});
          break;
        case 2:
          PutPieces({"       ", spiSecondLabel_, idleBlank_, timeBlank_});
          break;
        default:
          if (job_.csv) {
            out.Put("       ,,");
            PutPieces({idleBlank_, timeBlank_});
          } else {
            PutPieces({"            ", idleBlank_, timeBlank_});
          }
          break;
      }
      PutCells(row, [&](uint32_t code) { PutCell(out, code, line); });
      out.EndLine();
    }
    for (const ControlLine& line : lines_) {
      times.PutOther(out);
      if (job_.csv) {
        PutPieces({"", line.label, idleBlank_, timeBlank_});
      } else {
        PutPieces({line.label, idleBlank_, timeBlank_});
      }
      PutCells(row, [&](uint32_t code) {
        PutStateCell(out, job_.variant, capture::KindOf(code), code, line.slot);
      });
      out.EndLine();
    }
    out.EndLine();
  }

  const Job& job_;
  ByteTexts texts_;
  const Marks& marks_;
  std::vector<ControlLine> lines_;
  std::string idleBlank_;
  std::string timeBlank_;
  std::string sdLabel_;
  std::string rdLabel_;
  std::string spiSecondLabel_;
};

}  // namespace

void WriteFrames(const Job& job) { FrameWriter(job).Run(); }

}  // namespace lmr::exporter::detail
