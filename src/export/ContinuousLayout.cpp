// The continuous layout: the records cut into blocks of `lineLength`, each
// written as four data lines (SD over RD, byte over character) and the due
// control-line lines, every record taking its place in the block.
#include <fmt/format.h>

#include "export/ExportWriter.h"

namespace lmr::exporter::detail {
namespace {

using capture::CaptureInfo;

// Writes each record's cells in the block's data lines and says which records also take a state
// cell in the control-line lines. Draws and Put check the same kinds and limits (RD kinds off for
// SPI and I2C, error bytes above 4 dropped, I2C conditions only for I2C), so a record that takes a
// state cell is one Put also writes for.
class ContinuousCells {
 public:
  explicit ContinuousCells(const Job& job)
      : job_(job), texts_(job.options, job.csv), marks_(Marks::Get()) {}

  // Whether record `i` writes anything in the data lines (and so takes a
  // state cell in the control-line lines).
  bool Draws(int32_t i, uint32_t code) const {
    const uint32_t kind = capture::KindOf(code);
    // Bits 16 to 23 of the code: for code 0x00AB1234 this gives 0xAB.
    const uint32_t byte = (code >> 16) & 0xFF;
    const bool spiOrI2c = job_.variant == Variant::kSpi || job_.variant == Variant::kI2c;
    switch (kind) {
      case capture::kKindSdData:
      case capture::kKindLineChange:
        return true;
      case capture::kKindRdData:
        return !spiOrI2c;
      case capture::kKindSdError:
        // Error records with a byte above 4 draw nothing; Put returns on the same test.
        return byte <= 4;
      case capture::kKindRdError:
        return !spiOrI2c && byte <= 4;
      case capture::kKindIdleHead:
      case capture::kKindIdleCont: {
        // Idle and stamp records hold a piece of a larger item: the item's head record is found
        // through PlaceInItem, and nothing is drawn when it can't be placed.
        auto place = PlaceInItem(job_.info, i, kind);
        if (!place) return false;
        return capture::IdleUnitOf(capture::DecodeIdle(job_.info, place->head).unit) != nullptr;
      }
      case capture::kKindStampHead:
      case capture::kKindStampCont: {
        auto place = PlaceInItem(job_.info, i, kind);
        if (!place) return false;
        // CSV prints an unreadable stamp as zeros; text prints nothing.
        return job_.csv || capture::DecodeStamp(job_.info, place->head).Readable();
      }
      case capture::kKindI2cCondition:
        return job_.variant == Variant::kI2c;
      // Other kinds write no cell in any line, so in text output they take no column in the block.
      default:
        return false;
    }
  }

  // The cell of record `i` in data line `line` (0..3).
  void Put(Sink& out, int32_t i, uint32_t code, int line) const {
    const uint32_t kind = capture::KindOf(code);
    const uint32_t byte = (code >> 16) & 0xFF;
    const Variant v = job_.variant;
    const bool spiOrI2c = v == Variant::kSpi || v == Variant::kI2c;
    switch (kind) {
      case capture::kKindSdData:
        if (line == 0) {
          out.Put(texts_.Hex(byte));
        } else if (line == 1 && !spiOrI2c) {
          out.Put(texts_.ch[byte]);
        } else if (line == 2 && v == Variant::kSpi) {
          out.Put(texts_.Hex(code >> 8));  // the RD byte shifted in on the same clocks
        } else {
          out.Put(marks_.dot);
        }
        return;
      case capture::kKindRdData:
        // Nothing at all for SPI and I2C, matching Draws.
        if (spiOrI2c) return;
        if (line < 2) {
          out.Put(marks_.dot);
        } else {
          out.Put(line == 2 ? texts_.Hex(byte) : texts_.ch[byte]);
        }
        return;
      case capture::kKindSdError:
      case capture::kKindRdError: {
        if (byte > 4 || (kind == capture::kKindRdError && spiOrI2c)) return;
        const int markLine = kind == capture::kKindSdError ? 0 : 2;
        if (line == markLine) {
          out.Put(marks_.bang);
        } else if (line == markLine + 1) {
          out.Put(ErrorText(byte));
        } else {
          out.Put(marks_.dot);
        }
        return;
      }
      case capture::kKindIdleHead:
      case capture::kKindIdleCont:
        PutIdle(out, i, kind, line);
        return;
      case capture::kKindStampHead:
      case capture::kKindStampCont:
        PutStamp(out, i, kind, line);
        return;
      case capture::kKindI2cCondition:
        if (v != Variant::kI2c) return;
        if (line == 0 && (byte == 1 || byte == 2)) {
          out.Put(byte == 1 ? marks_.open : marks_.close);
        } else if (line > 0 && (byte == 1 || byte == 2 || line >= 2)) {
          out.Put(marks_.dot);
        }
        return;
      case capture::kKindLineChange:
        out.Put(marks_.dot);
        return;
      default:
        return;
    }
  }

 private:
  void PutIdle(Sink& out, int32_t i, uint32_t kind, int line) const {
    auto place = PlaceInItem(job_.info, i, kind);
    if (!place) return;
    const auto digits = capture::DigitsOfIdle(capture::DecodeIdle(job_.info, place->head));
    // A value with no digits writes nothing on any line.
    if (!digits) return;
    const int col = place->column;
    if (job_.csv) {
      if (col == 1 && line == 0) out.Put("IDLE");
      if (col == 1 && line == 1) out.Put(digits->Text());
      return;
    }
    static constexpr const char* kLabel[] = {" I", "DL", "E "};
    if (line == 0) {
      out.Put(kLabel[col]);
      return;
    }
    if (line == 3) {
      out.Put("  ");
      return;
    }
    for (int c = 2 * col; c < 2 * col + 2; ++c) PutIdleCharacter(out, *digits, line, c);
  }

  // Character c (0..5) of an idle item's six on line 1 or 2: the integer
  // digits on line 1 from character 1, the point and the fraction on line 2
  // ending at character 4. A fraction that starts at character 1 leaves no
  // room for its point, which then follows the integer digits. The first
  // digit also writes every higher digit of a value too large for five.
  static void PutIdleCharacter(Sink& out, const capture::IdleDigits& d, int line, int c) {
    const int integer = d.Unit().integerDigits;
    const int fractionStart = 5 - d.Unit().fractionDigits;
    const bool pointAbove = fractionStart == 1;
    if (line == 1 && c >= 1 && c <= integer) {
      PutNumber(out, d.Place(5 - c), 1);
    } else if (line == 2 && c >= fractionStart && c <= 4) {
      PutNumber(out, d.Place(4 - c), 1);
    } else if (line == 1 ? pointAbove && c == integer + 1 : !pointAbove && c == fractionStart - 1) {
      out.Put('.');
    } else {
      out.Put(' ');
    }
  }

  void PutStamp(Sink& out, int32_t i, uint32_t kind, int line) const {
    auto place = PlaceInItem(job_.info, i, kind);
    if (!place) return;
    const capture::StampDigits s = capture::DigitsOfStamp(job_.info, place->head);
    const int col = place->column;
    if (job_.csv) {
      if (col == 1 && line < 2) out.Put(CsvStampText(s, job_.cap.timeStampDisplay, line));
      return;
    }
    const capture::StampLines* lines = s.Lines();
    // A stamp without lines writes nothing, not even blanks.
    if (!lines) return;
    // Lines 0 and 1 carry the date, lines 2 and 3 the time.
    const bool date = lines->date, year = lines->year;
    const bool time = lines->time, hundredths = lines->hundredths;
    // The two-space default keeps every column two characters wide when a part is switched off.
    std::string cell = "  ";
    switch (line) {
      case 0:
        if (!date) break;
        if (col == 0 && year) cell = fmt::format(" {}", s.y1);
        if (col == 1 && year) cell = fmt::format("{}/", s.y0);
        if (col == 2) cell = fmt::format("{:02d}", s.Month());
        break;
      case 1:
        if (!date) break;
        if (col == 2) cell = fmt::format("/{}", s.d1);
        if (col == 3) cell = fmt::format("{} ", s.d0);
        break;
      case 2:
        if (!time) break;
        if (col == 0) cell = fmt::format(" {}", s.h1);
        if (col == 1) cell = fmt::format("{}:", s.h0);
        if (col == 2) cell = fmt::format("{:02d}", s.Minute());
        break;
      default:
        if (!time) break;
        if (hundredths) {
          if (col == 0) cell = " :";
          if (col == 1) cell = fmt::format("{:02d}", s.Second());
          if (col == 2) cell = fmt::format(".{}", s.f1);
          if (col == 3) cell = fmt::format("{} ", s.f0);
        } else {
          if (col == 2) cell = fmt::format(":{}", s.s1);
          if (col == 3) cell = fmt::format("{} ", s.s0);
        }
        break;
    }
    out.Put(cell);
  }

  const Job& job_;
  ByteTexts texts_;
  const Marks& marks_;
};

// The headers of the four data lines.
class BlockHeaders {
 public:
  explicit BlockHeaders(const Job& job) {
    const auto& sd = LineNameOf(job.cap, settings::kSlotSd);
    const auto& rd = LineNameOf(job.cap, settings::kSlotRd);
    const bool csv = job.csv;
    switch (job.variant) {
      case Variant::kQm10A:
        width_ = 7;
        after_[0] = csv ? ",SD," : " SD ";
        after_[1] = csv ? ",," : "    ";
        whole_[2] = csv ? ",RD," : "        RD ";
        whole_[3] = csv ? ",," : std::string(11, ' ');
        return;
      case Variant::kAsync:
      case Variant::kI2c:
        after_[0] = csv ? "," + sd.name + "," : " " + sd.name + std::string(PadOf(sd));
        break;
      case Variant::kSpi:
        after_[0] = csv ? "," + sd.name + "," : " " + sd.name + " ";
        break;
    }
    after_[1] = csv ? ",," : "     ";
    if (csv) {
      whole_[2] = "," + rd.name + ",";
      whole_[3] = ",,";
    } else if (job.variant == Variant::kI2c) {
      whole_[2] = whole_[3] = std::string(13, ' ');
    } else if (job.variant == Variant::kSpi) {
      whole_[2] = "         " + rd.name + " ";
      whole_[3] = std::string(rd.twoLetter == 1 ? 12 : 13, ' ');
    } else {
      whole_[2] = "         " + rd.name + std::string(PadOf(rd));
      whole_[3] = std::string(13, ' ');
    }
  }

  void Put(Sink& out, int line, int64_t blockNumber, int64_t recordNumber) const {
    if (line < 2) {
      PutNumber(out, line == 0 ? blockNumber : recordNumber, width_);
      out.Put(after_[line]);
    } else {
      out.Put(whole_[line]);
    }
  }

 private:
  int width_ = 8;
  std::string after_[2];
  std::string whole_[4];
};

}  // namespace

// Cuts the range into blocks of lineLength records, read from startIndex around the ring with
// NextIndex. A count of 250 with lineLength 100 gives blocks 1, 2 and 3 of 100, 100 and 50
// records, whose first numbers are firstNumber, firstNumber+100 and firstNumber+200.
void WriteContinuous(const Job& job) {
  const ContinuousCells cells(job);
  const BlockHeaders headers(job);
  LeadingTimes times(job);
  const std::vector<ControlLine> lines =
      ControlLinesFor(job.variant, job.cap, job.live, job.options, job.csv, false);
  const capture::CaptureRecord* ring = job.info.ring.Records();
  Sink& out = job.out;
  const int64_t lineLength = job.options.lineLength;

  int32_t blockStart = job.range.startIndex;
  int64_t blockNumber = 0;
  // Stops early once the sink has failed or the ticker reports a cancel.
  for (int64_t done = 0; done < job.range.count && !out.Failed() && !job.ticker.Cancelled();) {
    const int64_t n = std::min(lineLength, job.range.count - done);
    ++blockNumber;
    // Each line walks the block's records again: nothing is held per block.
    auto forEach = [&](auto&& fn) {
      int32_t i = blockStart;
      for (int64_t k = 0; k < n; ++k) {
        fn(i, ring[i].code);
        i = capture::NextIndex(i);
      }
      // The index after the block's last record, which becomes the next block's start.
      return i;
    };
    int32_t next = blockStart;
    times.Start(blockStart);
    for (int line = 0; line < 4; ++line) {
      if (line == 0) {
        times.PutFirst(out);
      } else {
        times.PutOther(out);
      }
      headers.Put(out, line, blockNumber, job.range.firstNumber + done);
      next = forEach([&](int32_t i, uint32_t code) {
        // In CSV every record gets its comma even when it writes no cell, so all lines of a block
        // have the same number of fields.
        if (job.csv) out.Put(',');
        cells.Put(out, i, code, line);
      });
      out.EndLine();
    }
    for (const ControlLine& line : lines) {
      times.PutOther(out);
      out.Put(line.label);
      forEach([&](int32_t i, uint32_t code) {
        if (job.csv) out.Put(',');
        // A state cell is written only for records that draw in the data lines; in CSV the others
        // still leave an empty field.
        if (cells.Draws(i, code)) {
          PutStateCell(out, job.variant, capture::KindOf(code), code, line.slot);
        }
      });
      out.EndLine();
    }
    // An empty line ends each block.
    out.EndLine();
    times.Pass(blockStart, n);
    blockStart = next;
    done += n;
    // Advance takes the running total, not the block's size.
    job.ticker.Advance(done);
  }
}

}  // namespace lmr::exporter::detail
