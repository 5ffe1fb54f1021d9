// MODBUS frames, RTU or ASCII: delimited by the instrument's frame marks, a
// change of direction, the RTU silence or the ASCII colon and line end, each
// with its check code recomputed, and each answer paired with its request.
#include "decode/StreamDecoder.h"
#include "platform/HexDigits.h"
#include "search/CheckCodes.h"

namespace lmr::decode {
namespace {

using capture::HiOf;
using capture::KindOf;

// Frame codes in hi bits 9-11 of MODBUS data records: 1 the first byte of a
// frame (captures this program generates), 4 and 5 the bytes the instrument
// marks after it checked a frame good or bad.
constexpr uint32_t kCodeStart = 1;
constexpr uint32_t kCodeGood = 4;
constexpr uint32_t kCodeBad = 5;
// A MODBUS ASCII frame has no silence rule; a second without a character
// ends one that never saw its line end.
constexpr int64_t kAsciiTimeoutNs = 1000000000;

// One class per frame kind, so the record loop carries no test of it.
template <bool kAscii>
class ModbusDecoder final : public StreamDecoder<ModbusDecoder<kAscii>> {
  using Base = StreamDecoder<ModbusDecoder<kAscii>>;
  using Base::Begin;
  using Base::clean_;
  using Base::EmitOpen;
  using Base::msg_;
  using Base::open_;
  using Base::settings_;

 public:
  explicit ModbusDecoder(const DecodeSettings& s) : Base(s) {}

  void Record(int32_t index, uint32_t code) {
    const uint32_t kind = KindOf(code);
    switch (kind) {
      case capture::kKindSdData:
      case capture::kKindRdData:
        Data(index, kind - capture::kKindSdData, HiOf(code));
        break;
      case capture::kKindSdError:
      case capture::kKindRdError:
        Error(index, kind - capture::kKindSdError, HiOf(code));
        break;
      default:
        break;
    }
  }

  void Gap(int64_t ns) {
    const int64_t limit = kAscii ? kAsciiTimeoutNs : settings_.modbusSilenceNs;
    // An idle item of unknown length or any gap at least the limit ends the frame.
    if (ns >= 0 && ns < limit) return;
    if (open_) Close();
    clean_ = true;
  }

  // RTU bytes that only feed the frame and its check: the byte that opens a
  // frame once the one before is closed, the open frame's bytes of its side
  // with no row break and no frame code, and then the check bytes the
  // instrument marked. Whatever may end a frame goes through Data.
  int32_t Skip(const capture::CaptureRecord* r, int32_t i, int32_t end) {
    if constexpr (kAscii) {
      return i;
    } else {
      if (!open_) {
        const uint32_t top = r[i].code >> 24;
        const uint32_t kind = top >> 4, frameCode = (top >> 1) & 7u;
        if (kind - capture::kKindSdData >= 2u || frameCode == kCodeGood || frameCode == kCodeBad)
          return i;
        Open(i, kind - capture::kKindSdData);
        msg_.last = i;
        FrameByte(static_cast<uint8_t>(r[i].code >> 16));
        ++i;
      } else if (count_ < 1 || markRun_ || closeNext_) {
        return i;
      }
      const uint32_t want = (capture::kKindSdData + dir_) << 4;
      // The function code right after the address.
      if (count_ == 1) {
        if (i >= end || (r[i].code >> 24) != want) return i;
        FrameByte(static_cast<uint8_t>(r[i].code >> 16));
        msg_.last = i++;
      }
      const int32_t from = i;
      uint16_t crc = crc_;
      for (; end - i >= 4; i += 4) {
        const uint32_t c0 = r[i].code, c1 = r[i + 1].code, c2 = r[i + 2].code, c3 = r[i + 3].code;
        if (((c0 >> 24) ^ want) | ((c1 >> 24) ^ want) | ((c2 >> 24) ^ want) | ((c3 >> 24) ^ want))
          break;
        crc = search::Crc16Update4(crc, static_cast<uint8_t>(c0 >> 16), static_cast<uint8_t>(c1 >> 16),
                                   static_cast<uint8_t>(c2 >> 16), static_cast<uint8_t>(c3 >> 16));
      }
      for (; i < end && (r[i].code >> 24) == want; ++i)
        crc = search::Crc16Update(crc, static_cast<uint8_t>(r[i].code >> 16));
      if (i != from) {
        crc_ = crc;
        count_ += i - from;
        msg_.last = i - 1;
      }
      // The marked check bytes of the same side.
      const uint32_t good = want | (kCodeGood << 1), bad = want | (kCodeBad << 1);
      for (; i < end; ++i) {
        const uint32_t top = r[i].code >> 24;
        if (top != good && top != bad) break;
        if (msg_.Mark() != kMarkBad)
          msg_.flags = static_cast<uint8_t>((msg_.flags & 0x3F) |
                                            ((top == good ? kMarkGood : kMarkBad) << kFlagMarkShift));
        markRun_ = true;
        msg_.last = i;
        FrameByte(static_cast<uint8_t>(r[i].code >> 16));
      }
      return i;
    }
  }

  void End() {
    if (!open_) return;
    // A frame the instrument marked, or whose check closes it, is whole.
    const bool whole =
        kAscii ? sawLineEnd_ : (markRun_ || closeNext_ || (count_ >= 4 && crc_ == 0));
    if (!whole) msg_.flags |= kFlagCutAtEnd;
    Close();
  }

 private:
  void Data(int32_t index, uint32_t dir, uint32_t hi) {
    const uint8_t byte = static_cast<uint8_t>(hi);
    const uint32_t frameCode = (hi >> 9) & 7u;
    const bool marked = frameCode == kCodeGood || frameCode == kCodeBad;
    if (open_) {
      bool starts = dir != dir_ || (hi & 0x100u) || frameCode == kCodeStart || closeNext_ ||
                    (kAscii && (byte == ':' || sawLineEnd_ || (markRun_ && !marked)));
      // RTU: the instrument marks two records as it learns a frame's end,
      // the check bytes or the two before the newest. A frame whose check
      // already closes ends before this byte; otherwise this is its last.
      if (!starts && !kAscii && markRun_ && !marked) {
        if (count_ >= 4 && crc_ == 0)
          starts = true;
        else
          closeNext_ = true;
      }
      if (starts) Close();
    }
    if (!open_) Open(index, dir);
    msg_.last = index;
    if (marked) {
      const uint8_t mark = frameCode == kCodeGood ? kMarkGood : kMarkBad;
      if (msg_.Mark() != kMarkBad)
        msg_.flags = static_cast<uint8_t>((msg_.flags & 0x3F) | (mark << kFlagMarkShift));
    }
    markRun_ = marked;
    if (kAscii)
      AsciiChar(byte);
    else
      FrameByte(byte);
  }

  // A line error in place of a character: after a frame the marks or its
  // check have closed, or with a row break, it is the next frame's.
  void Error(int32_t index, uint32_t dir, uint32_t hi) {
    if (open_ && (dir != dir_ || (hi & 0x100u) || closeNext_ || sawLineEnd_ ||
                  (markRun_ && count_ >= 4 && crc_ == 0)))
      Close();
    if (!open_) Open(index, dir);
    msg_.last = index;
    msg_.flags |= kFlagErrorInside;
    markRun_ = false;
    // The character is lost: the frame's length still counts it.
    if (kAscii)
      hexBad_ = true;
    else
      ++count_;
  }

  void Open(int32_t index, uint32_t dir) {
    dir_ = dir;
    Begin(index, static_cast<uint8_t>(DirectionFlags(dir) | (clean_ ? 0 : kFlagCutAtStart)));
    count_ = 0;
    crc_ = search::kCrc16Init;
    markRun_ = closeNext_ = false;
    sawColon_ = sawLineEnd_ = hexBad_ = pendingCr_ = false;
    nibble_ = -1;
    lrcSum_ = 0;
  }

  void FrameByte(uint8_t byte) {
    if (count_ == 0) msg_.address = byte;
    if (count_ == 1) msg_.function = byte;
    ++count_;
    crc_ = search::Crc16Update(crc_, byte);
  }

  void AsciiChar(uint8_t c) {
    if (sawColon_ && pendingCr_ && c == '\n') {
      sawLineEnd_ = true;
      return;
    }
    pendingCr_ = false;
    // A colon always opens a frame (Data closes the one before it).
    if (c == ':') {
      sawColon_ = true;
      return;
    }
    if (c == '\r') {
      pendingCr_ = true;
      if (nibble_ >= 0) hexBad_ = true;
      return;
    }
    const int v = platform::HexDigitValue(c);
    if (v < 0 || !sawColon_) {
      hexBad_ = true;
      return;
    }
    if (nibble_ < 0) {
      nibble_ = v;
      return;
    }
    FrameByte(static_cast<uint8_t>(nibble_ << 4 | v));
    lrcSum_ = static_cast<uint8_t>(lrcSum_ + (nibble_ << 4 | v));
    nibble_ = -1;
  }

  void Close() {
    clean_ = true;
    if (kAscii) {
      // The LRC byte itself makes the sum of all bytes 0.
      if (hexBad_ || !sawLineEnd_ || count_ < 3 || lrcSum_ != 0) msg_.flags |= kFlagBadCheck;
    } else if (count_ < 4 || crc_ != 0) {
      msg_.flags |= kFlagBadCheck;
    }
    Pair();
    const int64_t n = EmitOpen();
    // Broadcasts (address 0) get no answer; once a pair has shown which side
    // is the master, only its frames are requests.
    const bool mayAsk = masterDir_ < 0 || dir_ == static_cast<uint32_t>(masterDir_);
    if (msg_.partner < 0 && msg_.address != 0 && count_ >= 2 && mayAsk)
      pending_[dir_] = {n, msg_.address, static_cast<uint8_t>(msg_.function & 0x7F)};
  }

  // An answer comes from the other side, with the request's address and
  // function code (with bit 7 set for an exception).
  void Pair() {
    if (count_ < 2 || dir_ == static_cast<uint32_t>(masterDir_)) return;
    Pending& req = pending_[dir_ ^ 1u];
    if (req.number >= 0 && req.address == msg_.address && req.function == (msg_.function & 0x7F)) {
      msg_.partner = static_cast<int32_t>(req.number);
      req.number = -1;
      masterDir_ = static_cast<int32_t>(dir_ ^ 1u);
      pending_[dir_].number = -1;
    }
  }

  struct Pending {
    int64_t number = -1;
    uint16_t address = 0;
    uint8_t function = 0;
  };

  uint32_t dir_ = 0;
  int count_ = 0;
  uint16_t crc_ = search::kCrc16Init;
  bool markRun_ = false;
  bool closeNext_ = false;
  bool sawColon_ = false, sawLineEnd_ = false, hexBad_ = false, pendingCr_ = false;
  int nibble_ = -1;
  uint8_t lrcSum_ = 0;
  Pending pending_[2];
  int32_t masterDir_ = -1;
};

}  // namespace

std::unique_ptr<Decoder> MakeModbusDecoder(const DecodeSettings& s) {
  if (s.protocol == Protocol::kModbusAscii) return std::make_unique<ModbusDecoder<true>>(s);
  return std::make_unique<ModbusDecoder<false>>(s);
}

}  // namespace lmr::decode
