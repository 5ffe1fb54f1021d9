// Capture-file commands: info, dump, convert and generate.
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "CaptureInput.h"
#include "Commands.h"
#include "SettingsJson.h"
#include "capture/CaptureGenerator.h"
#include "capture/Document.h"
#include "capture/TimeFields.h"
#include "capture/TimeIndex.h"

namespace lmr::cli {
namespace {

using capture::CaptureInfo;
using capture::CaptureReadStatus;
using capture::CLumarestDoc;
using Json = nlohmann::ordered_json;

// Indexes the names by protocol code 0..4, in the same order as the list in CaptureInput's
// message; any other code, negative ones included, gives "?".
const char* ProtocolName(int32_t p) {
  static constexpr const char* kNames[] = {"ASYNC", "SYNC", "SPI", "I2C", "MODBUS"};
  return p >= 0 && p <= 4 ? kNames[p] : "?";
}

// An interface code with no case here gives "?", not an error.
const char* InterfaceName(int32_t i) {
  switch (i) {
    case settings::kRs232c:
      return "RS232C";
    case settings::kRs422:
      return "RS422/485";
    case settings::kTtl:
      return "TTL";
    default:
      return "?";
  }
}

// Control-line names in settings slot order from RS on (slots 2..11).
constexpr std::array<const char*, 10> kControlLineNames{"RS", "ER",  "CS",  "DR",  "CD",
                                                        "CI", "EX1", "EX2", "EX3", "EX4"};
// Voltage entries are named by their position: entry k in DeviceJson takes the k-th name here.
constexpr std::array<const char*, 8> kVoltageLineNames{"SD", "RD", "RS", "ER",
                                                       "CS", "DR", "CD", "CI"};

// Percentages of a long read or write on a terminal's standard error; nothing
// when the output goes to a file or a pipe.
class TerminalProgress final : public platform::Progress {
 public:
  // Whether standard error is a terminal is decided once, at construction; when it is not,
  // SetPosition never prints, and the destructor prints nothing either.
  explicit TerminalProgress(const char* label) : label_(label), on_(::isatty(STDERR_FILENO)) {}
  ~TerminalProgress() override {
    // Each percentage starts with a carriage return and overwrites the last one, so the line is
    // closed only if something was printed; later messages then start on a fresh line.
    if (shown_) std::fputc('\n', stderr);
  }
  void SetRange(int low, int high) override {
    low_ = low;
    high_ = high;
  }
  void SetPosition(int pos) override {
    // An empty or inverted range is skipped, which also keeps the division from being by zero.
    // With range 0..200 and position 50, 50 * 100 / 200 prints 25%.
    if (!on_ || high_ <= low_) return;
    std::fprintf(stderr, "\r%s %3d%%", label_, (pos - low_) * 100 / (high_ - low_));
    shown_ = true;
  }

 private:
  const char* label_;
  bool on_;
  bool shown_ = false;
  int low_ = 0, high_ = 0;
};

// A command's document that may also be saved, with the terminal's progress.
struct Session : CommandCapture {
  bool Save(const std::string& file) {
    TerminalProgress progress("保存中");
    return doc->SaveCapture(file, &progress);
  }
};

// Opens `in` by the commands' rule (CaptureInput.h).
bool Open(Session& s, const std::string& in, bool partial) {
  // The progress lives only for this call, so its destructor ends the percentage line before the
  // command writes its own output.
  TerminalProgress progress("読み込み中");
  return s.Open(in, partial, &progress);
}

// The capture's settings: the leading groups of the record up to the line
// table, and the capture flags kept with them.
Json SnapshotJson(const CaptureInfo& info) {
  // Starts from every setting and removes the listed display and table keys; erasing a key the
  // JSON lacks is a no-op in nlohmann, so the list may name keys that are absent.
  Json j = SettingsToJson(info.settings);
  static constexpr const char* kNotPartOfTheCapture[] = {
      "lineDrawStyle", "displayLines", "displayMode",    "keyMode",    "charSize",
      "backlightDim",  "backlightOff", "backlightLevel", "colorCodes", "touchBuzzer",
      "triggers",      "timers",       "counters",       "txEntries",  "txCells"};
  for (const char* key : kNotPartOfTheCapture) j.erase(key);
  // Added after the erasing, so the flags always appear in the snapshot.
  j["captureFlags"] = info.captureFlags;
  return j;
}

Json DeviceJson(const capture::CDevice& d) {
  Json timers = Json::array(), counters = Json::array(), voltages = Json::array();
  for (const auto& t : d.timer.entries)
    timers.push_back({{"set", t.setValue}, {"current", t.currentValue}});
  for (const auto& c : d.counter.entries)
    counters.push_back({{"set", c.setValue}, {"current", c.currentValue}});
  // One JSON object per voltage entry, with its line name, minimum and maximum.
  for (size_t k = 0; k < d.voltage.entries.size(); ++k)
    voltages.push_back({{"line", kVoltageLineNames[k]},
                        {"minimum", d.voltage.entries[k].minimum},
                        {"maximum", d.voltage.entries[k].maximum}});
  return {{"timers", timers},
          {"counters", counters},
          {"received1", d.etc.received1},
          {"received2", d.etc.received2},
          {"errors",
           {{"PE", d.etc.peCount},
            {"FE", d.etc.feCount},
            {"PF", d.etc.pfCount},
            {"BR", d.etc.brCount},
            {"OE", d.etc.oeCount}}},
          {"triggerCounts", d.etc.triggerCounts},
          {"voltages", voltages}};
}

Json KindCounts(const CaptureInfo& info) {
  // The kind is the code's top four bits (code >> 28), so its value is 0..15 and sixteen counters
  // cover every kind.
  std::array<int64_t, 16> n{};
  int64_t count = capture::RecordCount(info, info.first, info.last);
  const capture::CaptureRecord* ring = info.ring.Records();
  int32_t i = info.first;
  // Walks the ring from the oldest record for `count` records, wrapping the index at the ring's
  // end: with first at kCaptureCapacity - 1, the second record read is at 0.
  for (int64_t k = 0; k < count; ++k) {
    ++n[ring[i].code >> 28];
    if (++i == capture::kCaptureCapacity) i = 0;
  }
  // Kinds 0, 10 and 12..15 have no name of their own and are summed as "none"; each other kind
  // gets its own key.
  int64_t none = n[0] + n[10] + n[12] + n[13] + n[14] + n[15];
  return {{"sdData", n[1]},       {"rdData", n[2]},
          {"sdError", n[3]},      {"rdError", n[4]},
          {"idleHead", n[5]},     {"idleContinuation", n[6]},
          {"stampHead", n[7]},    {"stampContinuation", n[8]},
          {"i2cCondition", n[9]}, {"lineChange", n[11]},
          {"none", none}};
}

// Why a capture shows no time.
constexpr const char* kNoTime =
    "no time: the line's clock is not recorded (SPI, I2C, or a speed the file does not know) "
    "and the capture holds no idle items or time stamps";

// The capture's first and last time and its duration, or why it has none.
Json TimeJson(const CaptureInfo& info) {
  // The index is built over the whole capture on every call, before any of the summary fields are
  // read.
  capture::TimeIndex index;
  index.Build(info);
  const capture::TimeSummary& sum = index.summary();
  Json j;
  j["base"] = index.base() == capture::TimeBase::kCharacters ? "characters and idle items"
                                                             : "idle items only";
  // Character time appears only when the index has it; its seconds are formatted to nine decimals,
  // that is, to the nanosecond.
  if (const auto& c = index.character())
    j["characterTime"] = {{"bits", c->bits},
                          {"baudRate", c->baudRate},
                          {"seconds", fmt::format("{:.9f}", c->Nanoseconds() / 1e9)}};
  j["idleItems"] = sum.idleItems;
  j["unreadableIdleItems"] = sum.unreadableIdle;
  j["stamps"] = sum.stamps;
  j["damagedStamps"] = sum.damagedStamps;
  j["clockSets"] = sum.clockSets;
  // An empty capture is checked first: with zero records, sum.records - 1 would be -1 and would
  // not name any record.
  if (sum.records == 0) {
    j["note"] = "no time: the capture holds no records";
    return j;
  }
  if (!index.HasTime()) {
    j["note"] = kNoTime;
    return j;
  }
  // Positions here count from the oldest record (0), so the span runs from the first record to the
  // last.
  const capture::TimeValue span = index.Span(info, 0, sum.records - 1);
  j["first"] = capture::TimeText(index.TimeOf(info, 0));
  j["last"] = capture::TimeText(index.TimeOf(info, sum.records - 1));
  // substr(1) drops the first character of the relative text before storing it as the duration.
  j["duration"] = capture::RelativeText(span).substr(1);
  j["durationAtLeast"] = span.minimum;
  // When any time between records is missing, the note says that first, last and duration are
  // lower bounds.
  if (span.minimum)
    j["note"] = "some time between records was not recorded: the times are lower bounds";
  return j;
}

int Info(const std::string& in, bool partial) {
  Session s;
  if (!Open(s, in, partial)) return kExitFailed;
  const capture::CaptureReadResult& r = s.read;
  // A cut-short file accepted with --partial is reported with "complete": false.
  const bool complete = r.status == CaptureReadStatus::kOk;
  const CaptureInfo& info = s.doc->captureInfo;
  // "records" counts what the ring holds from first to last, while "declaredRecords" comes from
  // the read result.
  Json j = {
      {"file", in},
      {"complete", complete},
      {"fileVersion", r.fileVersion},
      {"headerVersion", info.headerVersion},
      {"model", info.settings.model},
      {"modelName", settings::ModelName(info.settings.model)},
      {"protocol", ProtocolName(info.settings.protocol)},
      {"interface", InterfaceName(info.settings.lineInterface)},
      {"records", capture::RecordCount(info, info.first, info.last)},
      {"declaredRecords", r.declaredRecords},
      {"first", info.first},
      {"last", info.last},
      {"wrapped", info.wrapped},
      {"wideRecords", info.wideRecords},
      {"logicSamples", (info.captureFlags & 1) != 0},
      {"settings", SnapshotJson(info)},
      {"device", DeviceJson(info.device)},
      {"kinds", KindCounts(info)},
      {"time", TimeJson(info)},
  };
  // Dumps with a two-space indent and ensure_ascii off, so text goes out as UTF-8; the replace
  // handler puts U+FFFD in place of invalid UTF-8 bytes instead of throwing.
  std::string text = j.dump(2, ' ', false, Json::error_handler_t::replace);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  return kExitOk;
}

// How the line states of a record read, by the capture's model and protocol.
class LineText {
 public:
  // Line states are shown with data records only when the records are wide and line correlation is
  // on; bus layout covers SPI and I2C.
  explicit LineText(const CaptureInfo& info)
      : tenA_(info.settings.model == settings::kModel10A),
        busLayout_(info.settings.protocol == settings::kSpi ||
                   info.settings.protocol == settings::kI2c),
        monitored_(info.wideRecords && info.settings.lineCorrelation != 0) {}

  // Line states carried by a data, error or condition record.
  void OfData(fmt::memory_buffer& out, uint32_t lo) const {
    // Returns before writing " lines=", so unmonitored records get no line field at all.
    if (!monitored_) return;
    fmt::format_to(std::back_inserter(out), " lines=");
    if (tenA_) return TenA(out, lo);
    // SPI and I2C keep four line bits at bits 4..7 of lo; they are moved to bits 8..11. For
    // example, lo = 0x30 gives 3 << 8 = 0x300, which Slots reads as EX1,EX2.
    if (busLayout_) return Slots(out, ((lo >> 4) & 0xF) << 8);
    Slots(out, lo);
  }

  // One half of a line-change record.
  void OfChange(fmt::memory_buffer& out, uint32_t half) const {
    // Unlike OfData, this does not check `monitored_`, so line-change records always show their
    // states.
    if (tenA_) return TenA(out, half);
    Slots(out, half);
  }

 private:
  // One bit per slot: bit 2 RS .. bit 11 EX4; the names of the lines that are on.
  static void Slots(fmt::memory_buffer& out, uint32_t bits) {
    // Bits 0 and 1 are ignored; bit k+2 names line k. For example, bits 0x0C print "RS,ER", and no
    // bit set prints "-".
    bool any = false;
    for (int k = 0; k < 10; ++k) {
      if (!((bits >> (k + 2)) & 1)) continue;
      fmt::format_to(std::back_inserter(out), "{}{}", any ? "," : "", kControlLineNames[k]);
      any = true;
    }
    if (!any) fmt::format_to(std::back_inserter(out), "-");
  }

  // The QM-10A's six 2-bit codes: 1 on, 2 off, others no reading.
  static void TenA(fmt::memory_buffer& out, uint32_t bits) {
    // The six codes start at bit 0 and take the first six names. For example, bits 0x9 print
    // "RS:on,ER:off" and then "?" for CS through CI.
    for (int k = 0; k < 6; ++k) {
      uint32_t code = (bits >> (2 * k)) & 3;
      const char* state = code == 1 ? "on" : code == 2 ? "off" : "?";
      fmt::format_to(std::back_inserter(out), "{}{}:{}", k ? "," : "", kControlLineNames[k], state);
    }
  }

  bool tenA_;
  bool busLayout_;
  bool monitored_;
};

void DescribeRecord(fmt::memory_buffer& out, int64_t pos, int32_t i, const CaptureInfo& info,
                    const LineText& lines) {
  auto o = std::back_inserter(out);
  // The code is split into kind, hi and lo; the cases below read bit fields of hi and lo by kind.
  uint32_t code = info.ring[i].code;
  uint32_t kind = capture::KindOf(code), hi = capture::HiOf(code), lo = capture::LoOf(code);
  const bool wide = info.wideRecords;
  switch (kind) {
    case capture::kKindSdData:
    case capture::kKindRdData: {
      // The data byte is hi's low byte; printable ASCII (0x20..0x7E) is also shown as a quoted
      // character.
      uint32_t b = hi & 0xFF;
      fmt::format_to(o, "{}\t{}\t{:02X}", pos, kind == capture::kKindSdData ? "SD" : "RD", b);
      if (b >= 0x20 && b < 0x7F) fmt::format_to(o, " '{}'", static_cast<char>(b));
      // With wide SPI records, lo from bit 8 up is shown as the "in" byte.
      if (wide && info.settings.protocol == settings::kSpi)
        fmt::format_to(o, " in={:02X}", lo >> 8);
      // The Modbus frame field is hi's bits 9..11, printed only when nonzero.
      if (info.settings.protocol == settings::kModbus && ((hi >> 9) & 7))
        fmt::format_to(o, " frame={}", (hi >> 9) & 7);
      // Bit 8 of hi marks a break, for data and error records alike.
      if (hi & 0x100) fmt::format_to(o, " break");
      lines.OfData(out, lo);
      break;
    }
    case capture::kKindSdError:
    case capture::kKindRdError: {
      const char* name = capture::ErrorName(hi & 0xFF);
      fmt::format_to(o, "{}\t{}\t", pos, kind == capture::kKindSdError ? "SD-ERR" : "RD-ERR");
      // ErrorName gives no name for some codes; those print the raw code.
      if (name)
        fmt::format_to(o, "{}", name);
      else
        fmt::format_to(o, "code {}", hi & 0xFF);
      if (hi & 0x100) fmt::format_to(o, " break");
      lines.OfData(out, lo);
      break;
    }
    case capture::kKindIdleHead: {
      capture::IdleValue v = capture::DecodeIdle(info, i);
      fmt::format_to(o, "{}\tIDLE\t", pos);
      // Without readable digits, the raw unit code and value are printed instead.
      if (const auto d = capture::DigitsOfIdle(v))
        fmt::format_to(o, "{}.{:0{}} s (unit {}, value {})", d->Integer(), d->Fraction(),
                       d->Unit().fractionDigits, d->Unit().name, v.value);
      else
        fmt::format_to(o, "unreadable (unit code {}, value {})", v.unit, v.value);
      break;
    }
    case capture::kKindStampHead: {
      capture::StampValue v = capture::DecodeStamp(info, i);
      fmt::format_to(o, "{}\tSTAMP\t", pos);
      // A format with no known layout prints as unreadable. Otherwise the hundredths flag picks
      // between three date bytes with three time bytes, and two date bytes with four time bytes,
      // each printed as two hex digits.
      const capture::StampLines* shown = capture::StampLinesOf(v.format);
      if (shown && !shown->hundredths)
        fmt::format_to(o, "format {} {:02x}/{:02x}/{:02x} {:02x}:{:02x}:{:02x}", v.format,
                       v.date >> 16, (v.date >> 8) & 0xFF, v.date & 0xFF, v.time >> 24,
                       (v.time >> 16) & 0xFF, (v.time >> 8) & 0xFF);
      else if (shown)
        fmt::format_to(o, "format {} {:02x}/{:02x} {:02x}:{:02x}:{:02x}.{:02x}", v.format,
                       v.date >> 8, v.date & 0xFF, v.time >> 24, (v.time >> 16) & 0xFF,
                       (v.time >> 8) & 0xFF, v.time & 0xFF);
      else
        fmt::format_to(o, "unreadable (format {})", v.format);
      break;
    }
    case capture::kKindIdleCont:
    case capture::kKindStampCont:
      // Continuation records show only hi's low 12 bits, as three hex digits.
      fmt::format_to(o, "{}\t{}\t{:03X}", pos, kind == capture::kKindIdleCont ? "IDLE+" : "STAMP+",
                     hi & 0xFFF);
      break;
    case capture::kKindI2cCondition:
      // A condition value of 1 is labelled start, and any other value stop; the raw value follows
      // in parentheses.
      fmt::format_to(o, "{}\tI2C\t{} ({})", pos, (hi & 0xFF) == 1 ? "start" : "stop", hi & 0xFF);
      lines.OfData(out, lo);
      break;
    case capture::kKindLineChange:
      fmt::format_to(o, "{}\tLINE\tfirst=", pos);
      lines.OfChange(out, hi & 0xFFF);
      // The second half comes from lo and exists only in wide records.
      if (wide) {
        fmt::format_to(o, " second=");
        lines.OfChange(out, lo & 0xFFF);
      }
      break;
    default:
      // Kinds with no case here print their number and the whole raw code.
      fmt::format_to(o, "{}\tNONE\tkind {} {:08X}", pos, kind, code);
      break;
  }
}

// The time column of `dump --time`: ">=" before a time that some unrecorded
// time makes a lower bound, "clock-set" after a stamp where the clock jumped.
void DescribeTime(fmt::memory_buffer& out, int64_t pos, const capture::RecordTime& t) {
  // The absolute time is used when a stamp has been seen, else the relative time; its `minimum`
  // flag adds the ">=" prefix.
  const capture::TimeValue& shown = t.absolute ? t.absolute->time : t.relative;
  fmt::format_to(std::back_inserter(out), "\t{}{}", shown.minimum ? ">=" : "",
                 capture::TimeText(t));
  // "clock-set" is printed only on the stamp record itself, the one whose position equals the
  // absolute time's stampOffset.
  if (t.absolute && t.absolute->stampOffset == pos && t.absolute->clockSet)
    fmt::format_to(std::back_inserter(out), " clock-set");
}

int Dump(const std::string& in, int64_t from, int64_t count, bool partial, bool time) {
  Session s;
  if (!Open(s, in, partial)) return kExitFailed;
  const CaptureInfo& info = s.Info();
  int64_t total = capture::RecordCount(info, info.first, info.last);
  // A count of -1 means to the end; otherwise the end is clamped to the total. With total 100,
  // --from 90 and --count 20, the end is 100. When from is at or past the total, nothing is
  // printed.
  int64_t end = count < 0 ? total : std::min(total, from + count);
  LineText lines(info);
  std::optional<capture::TimeWalker> walker;
  if (time) {
    capture::TimeIndex index;
    index.Build(info);
    // The walker is built only when there is a record to walk. A capture without time is reported
    // once, and each line then gets "\t-".
    if (index.HasTime() && from < end) {
      walker.emplace(index.WalkerAt(info, from));
    } else if (!index.HasTime()) {
      Complain(kNoTime);
    }
  }
  fmt::memory_buffer out;
  for (int64_t pos = from; pos < end; ++pos) {
    // pos counts from the oldest record and is added in 64 bits, then wrapped into the ring: with
    // first = kCaptureCapacity - 1, pos 1 is index 0.
    int32_t i = static_cast<int32_t>((info.first + pos) % capture::kCaptureCapacity);
    DescribeRecord(out, pos, i, info, lines);
    if (walker) {
      // The record's time is read before Step advances the walker past that record; reversing the
      // two would shift every time by one record.
      DescribeTime(out, pos, walker->TimeAt(i));
      walker->Step(i);
    } else if (time) {
      fmt::format_to(std::back_inserter(out), "\t-");
    }
    out.push_back('\n');
    // Output is written in chunks of about 64 KiB, and a short write ends the command with
    // kExitFailed.
    if (out.size() >= 1 << 16) {
      if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return kExitFailed;
      out.clear();
    }
  }
  // Writes whatever remains after the last full chunk, which may be empty.
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return kExitFailed;
  return kExitOk;
}

int Convert(const std::string& in, const std::string& out, bool partial) {
  Session s;
  // A damaged file is rewritten only when asked: the copy lacks its tail.
  if (!Open(s, in, partial)) {
    // The extra note is only for a cut-short file refused for lack of --partial; other refusals
    // already gave their reason.
    if (s.read.status == CaptureReadStatus::kTruncated)
      Complain(fmt::format("「{}」は変換しませんでした。", out));
    return kExitFailed;
  }
  return s.Save(out) ? kExitOk : kExitFailed;
}

int Generate(const std::string& out, const capture::GeneratorOptions& o) {
  // Bad generator options are a usage error and are caught before any document is made.
  if (auto problem = capture::CheckGeneratorOptions(o)) {
    Complain(*problem);
    return kExitUsage;
  }
  Session s;
  // The settings come first, then OnNewDocument, and only after that is the ring filled by the
  // generator.
  s.doc->settings = capture::GeneratorSettings(o);
  s.doc->OnNewDocument();
  capture::GenerateCapture(s.doc->captureInfo, o);
  return s.Save(out) ? kExitOk : kExitFailed;
}

// All four subcommands share one Options. A count of -1 stands for "to the end", and a model of 0
// leaves the choice to the protocol.
struct Options {
  std::string in, out;
  int64_t from = 0;
  int64_t count = -1;
  std::string protocol = "async";
  int32_t model = 0;
  bool partial = false;
  bool time = false;
  capture::GeneratorOptions generator;
};

const Registrar kRegistrar([](CLI::App& app, Registry& registry) {
  // Each bound lambda holds the shared_ptr, so the options outlive this function until the chosen
  // command runs.
  auto o = std::make_shared<Options>();

  auto* info = app.add_subcommand("info", "Capture file summary as JSON");
  info->add_option("IN", o->in, "Capture file (.VKD)")->required();
  AddPartialFlag(info, o->partial);
  registry.Bind(info, [o] { return Info(o->in, o->partial); });

  auto* dump = app.add_subcommand("dump", "One line per record: index, kind and meaning");
  dump->add_option("IN", o->in, "Capture file (.VKD)")->required();
  dump->add_option("--from", o->from, "First record, counted from the oldest (0)")
      ->check(CLI::NonNegativeNumber);
  // Only non-negative counts are accepted, so -1 can only come from the default.
  dump->add_option("--count", o->count, "Number of records (default: to the end)")
      ->check(CLI::NonNegativeNumber);
  dump->add_flag("--time", o->time,
                 "Add each record's time: absolute after a time stamp, else \"+seconds\" "
                 "from the first record; \"-\" when the capture has no time");
  AddPartialFlag(dump, o->partial);
  registry.Bind(dump, [o] { return Dump(o->in, o->from, o->count, o->partial, o->time); });

  auto* convert = app.add_subcommand("convert", "Read any accepted version, write the current");
  convert->add_option("IN", o->in, "Capture file to read")->required();
  convert->add_option("OUT", o->out, "Capture file to write")->required();
  AddPartialFlag(convert, o->partial);
  registry.Bind(convert, [o] { return Convert(o->in, o->out, o->partial); });

  auto* gen = app.add_subcommand("generate", "Write a realistic generated capture");
  gen->add_option("OUT", o->out, "Capture file to write")->required();
  gen->add_option("--records", o->generator.records, "Number of records")
      ->required()
      ->check(CLI::NonNegativeNumber);
  gen->add_option("--protocol", o->protocol, "async, spi, i2c or modbus")
      ->check(CLI::IsMember({"async", "spi", "i2c", "modbus"}));
  gen->add_option("--model", o->model, "100, 120, 220 or 320 (default: by protocol)")
      ->check(CLI::IsMember({100, 120, 220, 320}));
  gen->add_option("--seed", o->generator.seed, "Seed; the same seed gives the same capture");
  gen->add_flag("--line-states", o->generator.lineStates, "Record control-line states");
  gen->add_flag("--logic", o->generator.logic, "Carry logic-analyzer samples");
  registry.Bind(gen, [o] {
    // --protocol is limited to the four names checked above, with "async" as the default, before
    // it is passed to ProtocolFromName.
    o->generator.protocol = *capture::ProtocolFromName(o->protocol);
    // The model and protocol are copied into the generator options at run time, after parsing has
    // filled them.
    o->generator.model = o->model;
    return Generate(o->out, o->generator);
  });
});

}  // namespace
}  // namespace lmr::cli
