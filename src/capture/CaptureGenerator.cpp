// Generates captures as the instrument records them: message traffic of both
// directions separated by idle items, with stamps, errors, line changes and
// the per-protocol details (SPI's shifted-in byte, I2C conditions, MODBUS
// frame codes), written straight into the ring without per-record allocation.
#include "capture/CaptureGenerator.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>

#include "capture/TimeFields.h"

namespace lmr::capture {

using settings::MeasurementSettings;

namespace {

// splitmix64: fast, and the same sequence for the same seed on every machine.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed ^ 0x6A09E667F3BCC908ull) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in 0 .. n-1.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(((Next() >> 32) * n) >> 32); }
  bool OneIn(uint32_t n) { return Below(n) == 0; }

 private:
  uint64_t state_;
};

uint32_t Bcd(uint32_t v) { return ((v / 10) << 4) | (v % 10); }

// The generator's clock runs in units of 0.1 ms, the finest idle resolution
// (an idle unit's `tenthsOfMs` is its length in clock ticks).
constexpr uint64_t kTicksPerSecond = 10000;
constexpr uint64_t kTicksPerDay = kTicksPerSecond * 86400;

// I2C condition codes as this program writes them: 1 start, 2 stop.
constexpr uint32_t kI2cStart = 1;
constexpr uint32_t kI2cStop = 2;

// MODBUS frame codes in hi bits 9-11: the first byte of a frame, and the two
// bytes the instrument marks when it has checked the frame's CRC.
constexpr uint32_t kFrameStart = 1;
constexpr uint32_t kFrameGood = 4;
constexpr uint32_t kFrameBad = 5;

uint16_t ModbusCrc(const uint8_t* bytes, int n) {
  uint16_t crc = 0xFFFF;
  for (int i = 0; i < n; ++i) {
    crc ^= bytes[i];
    for (int b = 0; b < 8; ++b)
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

class Generator {
 public:
  Generator(const GeneratorOptions& o, const MeasurementSettings& s, bool wide, CaptureRing& ring)
      : rng_(o.seed),
        total_(o.records),
        protocol_(o.protocol),
        model100_(s.model == settings::kModel10A),
        wide_(wide),
        lineStates_(o.lineStates),
        ring_(ring.Records()) {
    uint32_t cap = model100_ ? (wide ? kInstrumentCapacity10AWide : kInstrumentCapacity10ANarrow)
                             : (wide ? kInstrumentCapacityWide : kInstrumentCapacityNarrow);
    addressCapacity_ = cap;
    address_ = rng_.Below(cap);
    int32_t baud = s.baudRate > 0 ? s.baudRate : 9600;
    // Ten bit times per character on an asynchronous line; SPI and I2C clock
    // bytes far faster than the clock's resolution.
    byteTicks_ = (protocol_ == settings::kSpi || protocol_ == settings::kI2c)
                     ? 1
                     : std::max<uint64_t>(1, 10 * kTicksPerSecond / static_cast<uint64_t>(baud));
    using namespace std::chrono;
    baseDay_ = sys_days{year{2020} / January / 1} + days{static_cast<int>(o.seed % 3650)};
    clock_ = (o.seed * 7919 % 86400) * kTicksPerSecond;
    SetUpLines();
  }

  GeneratorSummary Run() {
    while (produced_ < total_) Transaction();
    return summary_;
  }

  int64_t Produced() const { return produced_; }
  uint32_t Lines() const { return lines_; }

 private:
  // The control lines that move in this capture, in settings slot order.
  void SetUpLines() {
    using namespace settings;
    if (protocol_ == kSpi || protocol_ == kI2c) {
      movable_ = {kSlotEx1, kSlotEx2, kSlotEx3, kSlotEx4};
      movableCount_ = 4;
    } else {
      movable_ = {kSlotRs, kSlotEr,  kSlotCs,  kSlotDr,  kSlotCd,
                  kSlotCi, kSlotEx1, kSlotEx2, kSlotEx3, kSlotEx4};
      movableCount_ = model100_ ? 6 : 10;
    }
    // ER and DR on, as a terminal that is ready.
    lines_ = (1u << kSlotEr) | (1u << kSlotDr);
    lineLo_ = LineBitsOfData(lines_);
  }

  // Line states as data, error and condition records carry them.
  uint32_t LineBitsOfData(uint32_t lines) const {
    if (!lineStates_) return 0;
    if (model100_) return TenALineCodes(lines);
    if (protocol_ == settings::kSpi || protocol_ == settings::kI2c)
      return ((lines >> settings::kSlotEx1) & 0xF) << 4;
    return lines & 0xFFC;
  }

  // Line states as line-change records carry them (slot layout on every
  // model but the QM-10A).
  uint32_t LineBitsOfChange(uint32_t lines) const {
    return model100_ ? TenALineCodes(lines) : (lines & 0xFFC);
  }

  // The QM-10A's six 2-bit codes for RS, ER, CS, DR, CD, CI: 1 on, 2 off.
  static uint32_t TenALineCodes(uint32_t lines) {
    uint32_t v = 0;
    for (int k = 0; k < 6; ++k) {
      uint32_t on = (lines >> (settings::kSlotRs + k)) & 1u;
      v |= (on ? 1u : 2u) << (2 * k);
    }
    return v;
  }

  bool Fits(int64_t n) const { return produced_ + n <= total_; }

  void Put(uint32_t hi, uint32_t lo) {
    if (produced_ >= total_) return;
    uint32_t code = wide_ ? ((hi << 16) | (lo & 0xFFFF)) : (hi << 16);
    CaptureRecord& r = ring_[index_];
    r.code = code;
    r.address = address_;
    if (++index_ == kCaptureCapacity) index_ = 0;
    if (++address_ == addressCapacity_) address_ = 0;
    ++produced_;
  }

  // One data record of `kind` (SD or RD data).
  void Data(uint32_t kind, uint32_t byte, bool rowBreak, uint32_t frameCode = 0,
            uint32_t shiftedIn = 0) {
    if (!Fits(1)) return;
    uint32_t hi = (kind << 12) | (frameCode << 9) | (rowBreak ? 0x100u : 0u) | (byte & 0xFF);
    Put(hi, lineLo_ | (shiftedIn << 8));
    if (kind == kKindSdData) {
      ++summary_.sdData;
      // One SPI record carries the byte shifted in from the other side as well.
      if (protocol_ == settings::kSpi) ++summary_.rdData;
    } else {
      ++summary_.rdData;
    }
    clock_ += byteTicks_;
  }

  void Error(bool sd, uint32_t code, bool rowBreak) {
    if (!Fits(1)) return;
    uint32_t kind = sd ? kKindSdError : kKindRdError;
    Put((kind << 12) | (rowBreak ? 0x100u : 0u) | code, lineLo_);
    ++summary_.errors[code];
    clock_ += byteTicks_;
  }

  void Condition(uint32_t code) {
    if (!Fits(1)) return;
    Put((kKindI2cCondition << 12) | code, lineLo_);
    ++summary_.conditions;
  }

  void Idle() {
    if (!Fits(3)) return;
    uint32_t unit = 1 + static_cast<uint32_t>(idleCount_++ % 4);
    // Mostly milliseconds to a second; now and then minutes or hours, so
    // that every part of the 32-bit value is used.
    uint64_t gap = 20ull << rng_.Below(10);
    gap += rng_.Below(static_cast<uint32_t>(gap));
    if (rng_.OneIn(200)) gap = kTicksPerSecond * (60 + rng_.Below(3 * 3600));
    clock_ += gap;
    uint64_t v64 = std::max<uint64_t>(1, gap / IdleUnitOf(unit)->tenthsOfMs);
    uint32_t v = static_cast<uint32_t>(std::min<uint64_t>(v64, 0xFFFFFFFFull));
    Put((kKindIdleHead << 12) | (unit << 8) | (v >> 24), 0);
    Put((kKindIdleCont << 12) | ((v >> 12) & 0xFFF), 0);
    Put((kKindIdleCont << 12) | (v & 0xFFF), 0);
    ++summary_.idleItems;
  }

  void Stamp() {
    if (!Fits(4)) return;
    uint32_t f = 1 + static_cast<uint32_t>(stampCount_++ % 5);
    using namespace std::chrono;
    year_month_day ymd{baseDay_ + days{static_cast<int>(clock_ / kTicksPerDay)}};
    uint64_t t = clock_ % kTicksPerDay;
    uint32_t yy = Bcd(static_cast<uint32_t>(static_cast<int>(ymd.year()) % 100));
    uint32_t mo = Bcd(static_cast<unsigned>(ymd.month()));
    uint32_t dd = Bcd(static_cast<unsigned>(ymd.day()));
    uint32_t hh = Bcd(static_cast<uint32_t>(t / (3600 * kTicksPerSecond)));
    uint32_t mi = Bcd(static_cast<uint32_t>(t / (60 * kTicksPerSecond) % 60));
    uint32_t ss = Bcd(static_cast<uint32_t>(t / kTicksPerSecond % 60));
    uint32_t ff = Bcd(static_cast<uint32_t>(t % kTicksPerSecond / 100));
    constexpr uint32_t head = kKindStampHead << 12, cont = kKindStampCont << 12;
    if (StampLinesOf(f)->hundredths) {
      Put(head | (f << 8) | (mo << 2) | (dd >> 4), 0);
      Put(cont | ((dd & 0xF) << 8) | (hh << 2) | (mi >> 5), 0);
      Put(cont | ((mi & 0x1F) << 7) | ss, 0);
      Put(cont | (ff << 4), 0);
    } else {
      Put(head | (f << 8) | yy, 0);
      Put(cont | (mo << 6) | dd, 0);
      Put(cont | (hh << 6) | (mi >> 1), 0);
      Put(cont | ((mi & 1) << 11) | (ss << 4), 0);
    }
    ++summary_.stampItems;
  }

  void LineChange() {
    if (!Fits(1)) return;
    int slot = movable_[rng_.Below(static_cast<uint32_t>(movableCount_))];
    lines_ ^= 1u << slot;
    // A second line now and then follows within the same time slot.
    uint32_t firstHalf = lines_;
    if (rng_.OneIn(4)) lines_ ^= 1u << movable_[rng_.Below(static_cast<uint32_t>(movableCount_))];
    Put((kKindLineChange << 12) | LineBitsOfChange(firstHalf), LineBitsOfChange(lines_));
    lineLo_ = LineBitsOfData(lines_);
    ++summary_.lineChanges;
  }

  // A byte of a text line the way terminals and instruments talk.
  uint8_t TextByte() {
    static constexpr char kText[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ,.:=+-";
    return static_cast<uint8_t>(kText[rng_.Below(sizeof(kText) - 1)]);
  }

  // Any byte: mostly text, some half-width katakana, some binary.
  uint8_t AnyByte() {
    uint32_t r = rng_.Below(10);
    if (r < 6) return TextByte();
    if (r < 8) return static_cast<uint8_t>(0xA1 + rng_.Below(0xDF - 0xA1 + 1));
    return static_cast<uint8_t>(rng_.Below(256));
  }

  // During the first transactions every kind of event is forced, so that even
  // a short capture shows every error code, idle unit and stamp format.
  bool Early(int64_t n) const { return txn_ < n; }

  // The position inside a message of `n` bytes at which a line error replaces
  // a byte, or -1.
  int ErrorPosition(int n) {
    if (!(Early(12) || rng_.OneIn(40))) return -1;
    return static_cast<int>(rng_.Below(static_cast<uint32_t>(n)));
  }

  // Error codes take turns; an error belongs to the side that was sending.
  void NextError(bool sd, bool rowBreak) {
    uint32_t code = static_cast<uint32_t>(errorCount_++ % 5);
    Error(sd, code, rowBreak);
  }

  // On SPI and I2C both sides are clocked together: the side of an error takes
  // turns after every round of codes.
  bool BusErrorSide() const { return (errorCount_ / 5) % 2 == 0; }

  void Transaction() {
    if (Early(5) || rng_.OneIn(48)) Stamp();
    Idle();
    if (lineStates_ && (Early(3) || rng_.OneIn(6))) LineChange();
    switch (protocol_) {
      case settings::kSpi:
        SpiTransfer();
        break;
      case settings::kI2c:
        I2cTransfer();
        break;
      case settings::kModbus:
        ModbusFrame();
        break;
      default:
        AsyncMessage();
        break;
    }
    ++txn_;
  }

  // Requests go out on SD, answers come back on RD; each ends with CR LF.
  void AsyncMessage() {
    bool sd = txn_ % 2 == 0;
    uint32_t kind = sd ? kKindSdData : kKindRdData;
    int n = 3 + static_cast<int>(rng_.Below(22));
    int err = ErrorPosition(n);
    for (int i = 0; i < n; ++i) {
      bool rowBreak = i == 0;
      if (i == err) {
        NextError(sd, rowBreak);
        continue;
      }
      uint8_t b = i == n - 2 ? 0x0D : i == n - 1 ? 0x0A : sd ? TextByte() : AnyByte();
      Data(kind, b, rowBreak);
    }
  }

  // Each clock of a transfer shifts a byte out (SD) and one in (RD).
  void SpiTransfer() {
    int n = 2 + static_cast<int>(rng_.Below(15));
    int err = ErrorPosition(n);
    uint8_t command = static_cast<uint8_t>(rng_.Below(256));
    for (int i = 0; i < n; ++i) {
      bool rowBreak = i == 0;
      if (i == err) {
        NextError(BusErrorSide(), rowBreak);
        continue;
      }
      uint8_t out = i == 0 ? command : static_cast<uint8_t>(rng_.Below(256));
      uint8_t in = i == 0 ? 0xFF : AnyByte();
      Data(kKindSdData, out, rowBreak, 0, in);
    }
  }

  // Writes and register reads (start, address, register, repeated start,
  // address with the read bit, data from the device, stop).
  void I2cTransfer() {
    uint8_t device = static_cast<uint8_t>(0x50 + rng_.Below(8));
    bool read = rng_.OneIn(2);
    int n = 1 + static_cast<int>(rng_.Below(12));
    int err = ErrorPosition(n);
    Condition(kI2cStart);
    Data(kKindSdData, static_cast<uint8_t>(device << 1), true);
    Data(kKindSdData, static_cast<uint8_t>(rng_.Below(256)), false);
    if (read) {
      Condition(kI2cStart);
      Data(kKindSdData, static_cast<uint8_t>((device << 1) | 1), false);
    }
    for (int i = 0; i < n; ++i) {
      if (i == err) {
        NextError(BusErrorSide(), false);
        continue;
      }
      Data(read ? kKindRdData : kKindSdData, AnyByte(), false);
    }
    Condition(kI2cStop);
  }

  // RTU frames: a read-holding-registers request on SD, the answer on RD.
  void ModbusFrame() {
    bool sd = txn_ % 2 == 0;
    std::array<uint8_t, 64> f{};
    int n = 0;
    f[n++] = static_cast<uint8_t>(1 + rng_.Below(16));
    f[n++] = 0x03;
    int regs = 1 + static_cast<int>(rng_.Below(8));
    if (sd) {
      uint32_t start = rng_.Below(0x10000);
      f[n++] = static_cast<uint8_t>(start >> 8);
      f[n++] = static_cast<uint8_t>(start);
      f[n++] = 0;
      f[n++] = static_cast<uint8_t>(regs);
    } else {
      f[n++] = static_cast<uint8_t>(2 * regs);
      for (int i = 0; i < 2 * regs; ++i) f[n++] = static_cast<uint8_t>(rng_.Below(256));
    }
    uint16_t crc = ModbusCrc(f.data(), n);
    bool bad = Early(4) ? txn_ == 1 : rng_.OneIn(16);
    if (bad) crc ^= 0x5A5A;
    f[n++] = static_cast<uint8_t>(crc);
    f[n++] = static_cast<uint8_t>(crc >> 8);
    uint32_t kind = sd ? kKindSdData : kKindRdData;
    int err = ErrorPosition(n - 2);
    for (int i = 0; i < n; ++i) {
      bool rowBreak = i == 0;
      if (i == err) {
        NextError(sd, rowBreak);
        continue;
      }
      uint32_t frameCode = i == 0 ? kFrameStart : i >= n - 2 ? (bad ? kFrameBad : kFrameGood) : 0;
      Data(kind, f[static_cast<size_t>(i)], rowBreak, frameCode);
    }
  }

  Rng rng_;
  int64_t total_;
  int32_t protocol_;
  bool model100_;
  bool wide_;
  bool lineStates_;
  CaptureRecord* ring_;
  int32_t index_ = 0;
  uint32_t address_ = 0;
  uint32_t addressCapacity_ = 1;
  int64_t produced_ = 0;
  uint64_t byteTicks_ = 1;
  std::chrono::sys_days baseDay_;
  uint64_t clock_ = 0;
  uint32_t lines_ = 0;
  uint32_t lineLo_ = 0;
  std::array<int, 10> movable_{};
  int movableCount_ = 0;
  int64_t txn_ = 0;
  int64_t idleCount_ = 0;
  int64_t stampCount_ = 0;
  int64_t errorCount_ = 0;
  GeneratorSummary summary_;
};

// Logic-analyzer samples of the same kind of traffic: each character is ten
// samples on its data line (start bit, eight data bits, stop bit) and its
// event is marked at the stop bit; the trigger sits at the first quarter.
void GenerateLogic(CLogiAna& logic, uint64_t seed, uint32_t lines) {
  Rng rng(seed ^ 0x1F83D9ABFB41BD6Bull);
  uint32_t level = (lines & 0xFFC) | 3u;  // both data lines idle high
  int i = 0;
  auto put = [&](uint32_t word0) {
    if (i >= kLogicSampleCount) return;
    logic.samples[static_cast<size_t>(i)] = LogicSample{word0, level << 20};
    ++i;
  };
  while (i < kLogicSampleCount) {
    int gap = 3 + static_cast<int>(rng.Below(40));
    for (int k = 0; k < gap; ++k) put(0);
    if (rng.OneIn(8)) level ^= 1u << (settings::kSlotRs + rng.Below(6));
    bool sd = rng.OneIn(2);
    uint32_t bit = sd ? 1u : 2u;
    int n = 1 + static_cast<int>(rng.Below(8));
    for (int c = 0; c < n; ++c) {
      uint32_t byte = rng.Below(256);
      bool error = rng.OneIn(30);
      level &= ~bit;
      put(0);
      for (int b = 0; b < 8; ++b) {
        level = (byte >> b) & 1u ? (level | bit) : (level & ~bit);
        put(0);
      }
      level |= bit;
      uint32_t event = error ? 7u : 6u;
      uint32_t value = error ? rng.Below(5) : byte;
      put(sd ? (event << 20) | (value << 12) : (event << 8) | value);
    }
  }
  logic.samples[kLogicSampleCount / 4].word0 |= 1u << 29;
  logic.samples[kLogicSampleCount - 1].word0 |= 1u << 30;
}

void FillDevice(CDevice& d, const MeasurementSettings& s, const GeneratorSummary& sum,
                uint64_t seed) {
  Rng rng(seed ^ 0xA54FF53A5F1D36F1ull);
  d = CDevice{};
  for (size_t k = 0; k < 4; ++k) {
    auto& t = d.timer.entries[k];
    t.setValue = s.timers[k].setValue;
    t.currentValue = static_cast<int32_t>(rng.Below(static_cast<uint32_t>(t.setValue) + 1));
    auto& c = d.counter.entries[k];
    c.setValue = s.counters[k].setValue;
    c.currentValue = static_cast<int32_t>(rng.Below(static_cast<uint32_t>(c.setValue) + 1));
  }
  auto clamp = [](int64_t v) { return static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX)); };
  d.etc.received1 = clamp(sum.sdData);
  d.etc.received2 = clamp(sum.rdData);
  d.etc.peCount = clamp(sum.errors[kErrPE]);
  d.etc.feCount = clamp(sum.errors[kErrFE]);
  d.etc.pfCount = clamp(sum.errors[kErrPF]);
  d.etc.brCount = clamp(sum.errors[kErrBR]);
  d.etc.oeCount = clamp(sum.errors[kErrOE]);
  for (auto& n : d.etc.triggerCounts) n = static_cast<uint16_t>(rng.Below(100));
  bool ttl = s.lineInterface == settings::kTtl;
  int16_t high = ttl ? static_cast<int16_t>(s.ttlLevel * 100) : 6000;
  for (auto& v : d.voltage.entries) {
    v.minimum =
        static_cast<int16_t>(ttl ? rng.Below(120) : -(5400 + static_cast<int>(rng.Below(1200))));
    v.maximum = static_cast<int16_t>(high - static_cast<int16_t>(rng.Below(600)));
  }
}

bool ModelSpeaks(int32_t model, int32_t protocol) {
  switch (protocol) {
    case settings::kAsync:
      return true;
    case settings::kSpi:
    case settings::kI2c:
      return model == settings::kModel22A || model == settings::kModel32A;
    case settings::kModbus:
      return model == settings::kModel32A;
    default:
      return false;
  }
}

const char* ProtocolName(int32_t protocol) {
  static constexpr const char* kNames[] = {"ASYNC", "SYNC", "SPI", "I2C", "MODBUS"};
  return protocol >= 0 && protocol <= 4 ? kNames[protocol] : "?";
}

}  // namespace

std::optional<int32_t> ProtocolFromName(const std::string& name) {
  if (name == "async") return settings::kAsync;
  if (name == "spi") return settings::kSpi;
  if (name == "i2c") return settings::kI2c;
  if (name == "modbus") return settings::kModbus;
  return std::nullopt;
}

int32_t DefaultModelFor(int32_t protocol) {
  switch (protocol) {
    case settings::kSpi:
    case settings::kI2c:
      return settings::kModel22A;
    case settings::kModbus:
      return settings::kModel32A;
    default:
      return settings::kModel12A;
  }
}

std::optional<std::string> CheckGeneratorOptions(const GeneratorOptions& o) {
  if (o.records < 0) return fmt::format("レコード数が不正です: {}", o.records);
  if (o.protocol != settings::kAsync && o.protocol != settings::kSpi &&
      o.protocol != settings::kI2c && o.protocol != settings::kModbus)
    return fmt::format("プロトコルが不正です: {}", o.protocol);
  int32_t model = o.model == 0 ? DefaultModelFor(o.protocol) : o.model;
  if (model != settings::kModel10A && model != settings::kModel12A &&
      model != settings::kModel22A && model != settings::kModel32A)
    return fmt::format("機種が不正です: {}", o.model);
  if (!ModelSpeaks(model, o.protocol))
    return fmt::format("{} は {} に対応していません", settings::ModelName(model),
                       ProtocolName(o.protocol));
  if (o.logic && model == settings::kModel10A)
    return fmt::format("{} にはロジックアナライザーがありません", settings::ModelName(model));
  return std::nullopt;
}

MeasurementSettings GeneratorSettings(const GeneratorOptions& o) {
  int32_t model = o.model == 0 ? DefaultModelFor(o.protocol) : o.model;
  bool serialBus = o.protocol == settings::kSpi || o.protocol == settings::kI2c;
  int32_t iface = serialBus ? settings::kTtl : settings::kRs232c;
  MeasurementSettings s;
  s.ResetToDefaults(model);
  s.ApplyProtocolDefaults(model, o.protocol, iface);
  s.model = model;
  s.protocol = o.protocol;
  s.lineInterface = iface;
  s.operatingMode = 1;
  s.idleDisplay = 1;
  s.timeStampDisplay = 1;
  s.lineCorrelation = o.lineStates ? 1 : 0;
  if (o.protocol == settings::kModbus)
    s.modbusOptions = static_cast<uint16_t>((s.modbusOptions & ~3u) | 1u);
  s.laEnabled = o.logic ? 0xFF : 0;
  for (size_t k = 0; k < 4; ++k) {
    s.timers[k].setValue = static_cast<int32_t>(1000 * (k + 1));
    s.counters[k].setValue = static_cast<int32_t>(100 * (k + 1));
  }
  s.BuildLineTable(s.signalNameStyle);
  s.BuildLineAvailability();
  return s;
}

GeneratorSummary GenerateCapture(CaptureInfo& info, const GeneratorOptions& o) {
  MeasurementSettings live = GeneratorSettings(o);
  Clear(info);
  TakeOverSettings(info, live);
  info.settings.BuildLineTable(live.signalNameStyle);
  info.settings.BuildLineAvailability();
  info.shownLineCount =
      settings::ShownLineCount(info.settings.protocol, info.settings.lineInterface,
                               live.displayLines, info.settings.lineAvailability);
  info.captureFlags = o.logic ? 1 : 0;

  Generator g(o, info.settings, info.wideRecords, info.ring);
  GeneratorSummary sum = g.Run();
  int64_t n = g.Produced();
  if (n > 0) {
    info.last = static_cast<int32_t>((n - 1) % kCaptureCapacity);
    info.wrapped = n > kCaptureCapacity;
    info.first = info.wrapped ? NextIndex(info.last) : 0;
  }
  FillDevice(info.device, live, sum, o.seed);
  info.logic = CLogiAna{};
  if (o.logic) GenerateLogic(info.logic, o.seed, g.Lines());
  return sum;
}

}  // namespace lmr::capture
