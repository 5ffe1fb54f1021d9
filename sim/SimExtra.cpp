// The instrument's capture memory, its stored files, the configuration keys
// of the multi-command conversations and the replies "ACK", "NAK" and "ESC"
// that continue or end them.
#include "SimExtra.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "VirtualAnalyzer.h"
#include "capture/CaptureStore.h"
#include "link/DataBlock.h"
#include "link/SettingsImage.h"

namespace lmr::sim {

namespace {
template <typename T>
bool Number(std::string_view v, T& out) {
  // Same whole-string rule as the configuration parser: trailing text or overflow fails.
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  return ec == std::errc() && p == v.data() + v.size();
}
bool Flag(std::string_view v, bool& out) {
  // out is written even for an invalid value. Only the return value tells whether it was "0" or
  // "1".
  out = v == "1";
  return v == "0" || v == "1";
}

// "STEP:KIND:VALUE[,STEP:KIND:VALUE...]": a count, or with `rate` a probability.
bool LoaderFaults(std::string_view v, bool rate, std::vector<LoaderFault>& out) {
  static constexpr std::pair<std::string_view, LoaderStep> kSteps[] = {
      {"pow", LoaderStep::Pow},       {"xwpd", LoaderStep::Xwpd},   {"line", LoaderStep::Line},
      {"block", LoaderStep::Block},   {"xend", LoaderStep::Xend},   {"report", LoaderStep::Report},
      {"mpw00", LoaderStep::Mpw00},   {"mpw02", LoaderStep::Mpw02}, {"ini", LoaderStep::Ini}};
  static constexpr std::pair<std::string_view, LoaderFaultKind> kKinds[] = {
      {"nak", LoaderFaultKind::Nak},
      {"wrong", LoaderFaultKind::Wrong},
      {"silent", LoaderFaultKind::Silent},
      {"extra", LoaderFaultKind::Extra}};
  // Each comma-separated item needs a step, a kind and a number separated by colons.
  // "block:nak:2,xend:silent:1" appends two faults. Items are appended as they pass, so they stay
  // in out when a later item fails.
  for (;;) {
    const std::size_t comma = v.find(',');
    const std::string_view item = v.substr(0, comma);
    const std::size_t a = item.find(':');
    // Without a first colon b stays npos, so the item is rejected.
    const std::size_t b = a == item.npos ? a : item.find(':', a + 1);
    if (b == item.npos) return false;
    LoaderFault f;
    bool step = false, kind = false;
    for (auto [name, value] : kSteps)
      if (item.substr(0, a) == name) f.step = value, step = true;
    for (auto [name, value] : kKinds)
      if (item.substr(a + 1, b - a - 1) == name) f.kind = value, kind = true;
    // Everything after the second colon is the number, so "line:nak:1:2" gives "1:2" and fails.
    const std::string number(item.substr(b + 1));
    bool good = !number.empty();
    if (rate) {
      char* end = nullptr;
      f.rate = std::strtod(number.c_str(), &end);
      good = good && end == number.c_str() + number.size() && f.rate >= 0.0 && f.rate <= 1.0;
    } else {
      good = good && Number(std::string_view(number), f.count) && f.count >= 0;
    }
    if (!step || !kind || !good) return false;
    out.push_back(f);
    if (comma == std::string_view::npos) return true;
    v = v.substr(comma + 1);
  }
}

// Deterministic bit scrambling: equal inputs give equal outputs, so generated records depend only
// on the seed and the index.
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

settings::MeasurementSettings MemorySettings(VirtualAnalyzer& d) {
  settings::MeasurementSettings s;
  // Model defaults come first. A general image block in memory, when present, overrides them in
  // the current dialect's layout.
  s.ResetToDefaults(d.Config().model);
  const auto variant = d.TextDialect() ? link::ImageVariant::Text : link::ImageVariant::Framed;
  auto it = d.memory.find(link::kImageGeneral);
  if (it != d.memory.end()) link::ApplyImageBlock(variant, it->first, it->second, s);
  return s;
}
}  // namespace

bool ApplyExtraKey(SimExtraConfig& c, std::string_view key, std::string_view value, bool& ok) {
  // Returns true once the key is recognised and reports its value's validity in ok. "loaderFault"
  // and "loaderFaultrate" append to the same list, so repeated keys add to it.
  if (key == "records")
    ok = Number(value, c.records) && c.records >= 0;
  else if (key == "protocol")
    ok = Number(value, c.protocol) && c.protocol >= 0 && c.protocol <= 4;
  else if (key == "correlation")
    ok = Number(value, c.correlation) && c.correlation >= 0;
  else if (key == "block")
    ok = Number(value, c.block) && c.block >= 0;
  else if (key == "live")
    ok = Number(value, c.live) && c.live > 0;
  else if (key == "liveTotal")
    ok = Number(value, c.liveTotal) && c.liveTotal >= 0;
  else if (key == "trigger")
    ok = Number(value, c.trigger) && c.trigger >= 0;
  else if (key == "overflow")
    ok = Number(value, c.overflow) && c.overflow >= 0;
  else if (key == "files")
    ok = Number(value, c.files) && c.files >= 0 && c.files <= 9999;
  else if (key == "fileRecords")
    ok = Number(value, c.fileRecords) && c.fileRecords >= 0;
  else if (key == "fileVersion")
    ok = Number(value, c.fileVersion) && c.fileVersion >= 0;
  else if (key == "fileName")
    ok = !(c.fileName = std::string(value)).empty() && c.fileName.size() <= 12;
  else if (key == "loader")
    ok = Flag(value, c.loader);
  else if (key == "loaderPower")
    ok = Number(value, c.loaderPower) && c.loaderPower >= 0;
  else if (key == "writeFail")
    ok = Flag(value, c.writeFail);
  else if (key == "loaderFault" || key == "loaderFaultrate")
    ok = LoaderFaults(value, key == "loaderFaultrate", c.loaderFaults);
  else
    return false;
  return true;
}

SimExtraState& Extra(VirtualAnalyzer& d) {
  // Created on first use and shared through the pointer.
  if (!d.extra) d.extra = std::make_shared<SimExtraState>();
  return *d.extra;
}

int MemoryProtocol(VirtualAnalyzer& d) { return MemorySettings(d).protocol; }

bool MemoryWide(VirtualAnalyzer& d) { return capture::UsesWideRecords(MemorySettings(d)); }

int64_t MemoryRecords(VirtualAnalyzer& d) {
  const auto& c = d.Config();
  // A non-negative "records" value wins. Otherwise capacity times fill percent, truncated: a
  // capacity of 1000 at 50 % gives 500.
  if (c.extra.records >= 0) return c.extra.records;
  return static_cast<int64_t>(link::InstrumentCapacity(c.model, MemoryWide(d))) * c.fill / 100;
}

// Record k depends only on seed and k. The kind and value go in the upper 16 bits. The lower 16
// bits hold 12 random bits for wide records and are 0 otherwise.
uint32_t MemoryRecord(uint64_t seed, int32_t protocol, bool wide, int64_t k) {
  const uint64_t r = Mix(seed * 0x100000001B3ull ^ static_cast<uint64_t>(k));
  const uint32_t lo = wide ? static_cast<uint32_t>(r >> 40) & 0x0FFF : 0;
  const uint32_t byte = static_cast<uint32_t>(r) & 0xFF;
  // Slots 0 to 11 of every 16 are data, 12 is an error, 13 an idle head and 14 and 15 idle
  // continuations. k=29 gives slot 13. Under kModbus every slot is data.
  const int slot = static_cast<int>(k % 16);
  uint32_t hi;
  if (protocol == settings::kModbus || slot < 12) {
    // Bit 8 of r picks the direction of the data kind. The kind takes the top four bits and the
    // random byte the low eight.
    hi = ((r >> 8) & 1 ? capture::kKindRdData : capture::kKindSdData) << 12 | byte;
  } else if (slot == 12) {
    // Error codes stay in 0 to 4.
    hi = ((r >> 8) & 1 ? capture::kKindRdError : capture::kKindSdError) << 12 | byte % 5;
  } else if (slot == 13) {
    hi = capture::kKindIdleHead << 12 | 1 << 8 | (byte & 0x0F);  // 1 ms units
  } else {
    hi = capture::kKindIdleCont << 12 | (static_cast<uint32_t>(r >> 16) & 0x0FFF);
  }
  return hi << 16 | lo;
}

// File 0 uses a configured name, padded with spaces or cut to 8 characters (text) or 12 (framed).
// Other files get "CAP00007" or "CAP0007.VKD " for file 7.
std::string StoredFileName(VirtualAnalyzer& d, int file) {
  if (file == 0 && !d.Config().extra.fileName.empty()) {
    std::string name = d.Config().extra.fileName;
    name.resize(d.TextDialect() ? 8 : 12, ' ');
    return name;
  }
  char name[16];
  if (d.TextDialect())
    std::snprintf(name, sizeof name, "CAP%05d", file);
  else
    std::snprintf(name, sizeof name, "CAP%04d.VKD ", file);
  return name;
}

std::vector<uint16_t> StoredFileImage(VirtualAnalyzer& d, int file) {
  const auto& c = d.Config();
  const bool text = d.TextDialect();
  const auto s = MemorySettings(d);
  const bool wide = capture::UsesWideRecords(s);
  const bool logic = !text && c.logic;
  // The header is 128 words in the text dialect, and 512 words in the framed one plus 16384 logic
  // words when logic samples are on. Records follow it.
  std::vector<uint16_t> image(text ? 128 : 512 + (logic ? 16384 : 0), 0);
  // The QM-10A keeps its files in its own older layout (versions 2 to 4).
  const int v = c.extra.fileVersion >= 0 ? c.extra.fileVersion : text ? 4 : 201;
  // One decimal digit per word, most significant first: 201 fills words 0 to 3 with 0, 2, 0, 1 on
  // the fixed base.
  const int digits[4] = {v / 1000 % 10, v / 100 % 10, v / 10 % 10, v % 10};
  for (int i = 0; i < 4; ++i)
    image[static_cast<std::size_t>(i)] = static_cast<uint16_t>(0xA030 + digits[i]);
  if (text) {
    image[16] = wide ? 1 : 0;
  } else {
    // The logic flag goes in bit 8 and the wide flag in bit 0.
    image[8] = static_cast<uint16_t>((logic ? 0x0100 : 0) | (wide ? 1 : 0));
    // The protocol sits in the high byte of word 9.
    image[9] = static_cast<uint16_t>(s.protocol << 8);
    // The settings header as a capture file keeps it: model at byte 8, the
    // record count at byte 32.
    image[4] = static_cast<uint16_t>(d.Config().model);
    const uint32_t count = static_cast<uint32_t>(c.extra.fileRecords);
    // The count is split into the low half in word 16 and the high half in word 17.
    image[16] = static_cast<uint16_t>(count & 0xFFFF);
    image[17] = static_cast<uint16_t>(count >> 16);
    // Each logic word holds its own index, truncated to 16 bits.
    for (std::size_t i = 512; i < image.size(); ++i) image[i] = static_cast<uint16_t>(i);
  }
  for (int k = 0; k < c.extra.fileRecords; ++k) {
    // Each file gets its own seed offset, so files differ from each other and from capture memory.
    // A record adds one word, or two when wide.
    uint32_t code =
        MemoryRecord(c.seed + 7919u * static_cast<uint64_t>(file + 1), s.protocol, wide, k);
    image.push_back(static_cast<uint16_t>(code >> 16));
    if (wide) image.push_back(static_cast<uint16_t>(code));
  }
  return image;
}

void ContinueFileTransfer(VirtualAnalyzer& d, bool again, std::string& reply);
void ContinueListing(VirtualAnalyzer& d, std::string& reply);
void ContinueScreen(VirtualAnalyzer& d, std::string& reply);

namespace {
// ACK continues whichever conversation is active. With none, the reply is left as it was.
void Ack(VirtualAnalyzer& d, std::string_view, std::string& reply) {
  SimExtraState& x = Extra(d);
  switch (x.conversation) {
    case Conversation::Listing:
      ContinueListing(d, reply);
      break;
    case Conversation::File:
      ContinueFileTransfer(d, false, reply);
      break;
    case Conversation::Screen:
      ContinueScreen(d, reply);
      break;
    default:
      break;
  }
}
// Only a file transfer repeats on NAK (again = true). Other conversations ignore it.
void Nak(VirtualAnalyzer& d, std::string_view, std::string& reply) {
  if (Extra(d).conversation == Conversation::File) ContinueFileTransfer(d, true, reply);
}
// Ends any conversation and sends no reply.
void Escape(VirtualAnalyzer& d, std::string_view, std::string&) {
  Extra(d).conversation = Conversation::None;
}
}  // namespace

void RegisterTransferCommands(CommandTable& table);
void RegisterFileCommands(CommandTable& table);
void RegisterLoaderCommands(CommandTable& table);

void RegisterExtraCommands(CommandTable& table) {
  // These three need neither remote mode nor a checksum.
  table.Add("ACK", {.checksummed = false, .needsRemote = false, .handler = Ack});
  table.Add("NAK", {.checksummed = false, .needsRemote = false, .handler = Nak});
  table.Add("ESC", {.checksummed = false, .needsRemote = false, .handler = Escape});
  RegisterTransferCommands(table);
  RegisterFileCommands(table);
  RegisterLoaderCommands(table);
}

}  // namespace lmr::sim

namespace lmr::sim {

void ApplyMemoryConfig(VirtualAnalyzer& d) {
  const auto& c = d.Config().extra;
  // Does nothing unless a protocol or a correlation was configured.
  if (c.protocol < 0 && c.correlation < 0) return;
  settings::MeasurementSettings s = MemorySettings(d);
  if (c.protocol >= 0) {
    // Protocol defaults are applied first, then the protocol itself is set.
    s.ApplyProtocolDefaults(d.Config().model, c.protocol, s.lineInterface);
    s.protocol = c.protocol;
  }
  if (c.correlation >= 0) s.lineCorrelation = static_cast<uint16_t>(c.correlation);
  const auto variant = d.TextDialect() ? link::ImageVariant::Text : link::ImageVariant::Framed;
  // Writes the general image back, replacing any block already stored there.
  d.memory[link::kImageGeneral] = link::ImageBlockData(variant, link::kImageGeneral, s);
}

uint16_t ScreenPixel(bool scroll, int x, int y) {
  // Scrolling shifts the pattern by 100 rows, so scrolled (x, y) equals unscrolled (x, y+100).
  // x=1, y=0 without scrolling gives 131. Values wrap at 16 bits.
  return static_cast<uint16_t>((x * 131 + (y + (scroll ? 100 : 0)) * 977) & 0xFFFF);
}

}  // namespace lmr::sim
