// Reading and writing capture files.
#include "capture/CaptureFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Archive.h"
#include "platform/ByteLayout.h"
#include "platform/Paths.h"

namespace lmr::capture {
namespace {

using platform::ArchiveError;
using platform::ArchiveReader;
using platform::ArchiveWriter;
using platform::LittleEndian;
using settings::MeasurementSettings;

// Records move between the ring and the file in blocks of this many words:
// large enough that system calls cost nothing, small enough to stay in cache.
constexpr size_t kBlockWords = 64 * 1024;

// ---------------------------------------------------------------------------
// Reading

// Thrown when the file ends early: inside its markers, its records, or
// before a header field (the archive's own error says why it ended).
using Truncated = platform::LayoutTruncated;

// Capture files are little-endian.
using HeaderWriter = platform::LayoutWriter<std::endian::little>;
using Block = platform::LayoutReader<std::endian::little>;

// Up to `n` bytes; fewer only where the data ends (the archive then records why).
size_t ReadUpTo(ArchiveReader& ar, uint8_t* dst, size_t n) {
  size_t got = 0;
  while (got < n) {
    auto chunk = ar.Borrow(n - got);
    if (chunk.empty()) break;
    std::memcpy(dst + got, chunk.data(), chunk.size());
    got += chunk.size();
  }
  return got;
}

// Where each field of the settings header of versions 200 and 201 lies,
// after the 8 bytes of the header version: one visit that the writer and the
// reader both follow. `records` is the record count.
template <class V, class Info>
void VisitCurrentHeader(V& v, Info& info, uint32_t& records) {
  auto& s = info.settings;
  v.U16(8, s.model);
  v.U8(16, s.lineCorrelation);
  v.U8(17, info.captureFlags);
  v.U8(18, s.variant);
  v.U8(19, s.protocol);
  v.U32(32, records);
  uint32_t samples = kLogicSampleCount;  // always this many; not needed to read
  v.U32(36, samples);
  v.U8(64, s.lineInterface);
  v.U8(65, s.operatingMode);
  v.U32(66, s.baudRate);
  v.U16(70, s.charFormat);
  v.U16(72, s.lineOptions);
  v.U8(74, s.ttlLevel);
  v.U16(75, s.spiOptions);
  v.U16(77, s.i2cOptions);
  v.U16(79, s.modbusOptions);
  v.U16(81, s.i2cAddress);
  v.U8(83, s.outputType);
  v.U8(84, s.simulationRole);
  v.U8(97, s.idleDisplay);
  v.U8(98, s.timeStampDisplay);
  // Version 200 headers did not carry the idle display kind.
  if (V::kReads && info.headerVersion <= 200) {
    if constexpr (V::kReads) s.idleDisplayKind = 0;
  } else {
    v.U8(99, s.idleDisplayKind);
  }
  v.U32(112, s.frameGapTime);
  for (size_t k = 0; k < 4; ++k) {
    v.U8(116 + 3 * k, s.frameCodes[k].present);
    v.U8(117 + 3 * k, s.frameCodes[k].code);
    v.U8(118 + 3 * k, s.frameCodes[k].spare);
  }
  auto& d = info.device;
  for (size_t k = 0; k < 4; ++k) {
    auto& t = d.timer.entries[k];
    const size_t o = 128 + 16 * k;
    v.U32(o, t.setValue);
    v.U32(o + 4, t.currentValue);
    // The word at bytes 18-19 of the timer entry: the high half of its third carried value.
    auto high = static_cast<uint16_t>(static_cast<uint32_t>(t.carried[2]) >> 16);
    v.U16(o + 8, high);
    if constexpr (V::kReads) {
      const uint32_t carried = static_cast<uint32_t>(t.carried[2]);
      t.carried[2] = static_cast<int32_t>((carried & 0xFFFFu) | uint32_t{high} << 16);
    }
  }
  for (size_t k = 0; k < 4; ++k) {
    v.U32(192 + 16 * k, d.counter.entries[k].setValue);
    v.U32(196 + 16 * k, d.counter.entries[k].currentValue);
  }
  v.U32(256, d.etc.received1);
  v.U32(260, d.etc.received2);
  v.U32(264, d.etc.peCount);
  v.U32(268, d.etc.feCount);
  v.U32(272, d.etc.pfCount);
  v.U32(276, d.etc.brCount);
  v.U32(280, d.etc.oeCount);
  for (size_t k = 0; k < 8; ++k) v.U16(288 + 2 * k, d.etc.triggerCounts[k]);
  for (size_t k = 0; k < 8; ++k) {
    v.U16(304 + 4 * k, d.voltage.entries[k].minimum);
    v.U16(306 + 4 * k, d.voltage.entries[k].maximum);
  }
  v.U8(336, s.laEnabled);
  v.U8(337, s.laSpare);
  v.U32(338, s.laSampleRate);
  v.U16(342, s.laRange);
  v.U16(344, s.laTriggerSource);
  v.U32(346, s.laTriggerCount);
  v.Bytes(350, s.laLineConditions);
}

// The settings header of versions 200 and 201; the 8 bytes of the header
// version are already in `h`. Returns the record count.
uint32_t ParseCurrentHeader(const Block& h, CaptureInfo& info) {
  uint32_t n = 0;
  VisitCurrentHeader(h, info, n);
  h.Need(0, kCaptureHeaderBytes);
  return n;
}

// Speed codes of the oldest header; codes not listed (17 among them) mean 9600.
int32_t BaudOfSpeedCode(uint16_t code) {
  static constexpr int32_t kBauds[28] = {0,     9600,  9600,   9600,   9600,   9600,   9600,
                                         9600,  9600,  9600,   110,    150,    300,    600,
                                         1200,  2400,  4800,   9600,   14400,  19200,  28800,
                                         38400, 57600, 115200, 230400, 460800, 921600, 1843200};
  return code < 28 ? kBauds[code] : 9600;
}

// The 248-byte header that the QM-10A wrote (header versions 2, 3, 4 and 110).
// Returns the record count.
uint32_t ParseOldHeader(const Block& h, CaptureInfo& info) {
  MeasurementSettings& s = info.settings;
  const int hv = info.headerVersion;
  auto w = [&](int k) { return static_cast<uint16_t>(h.Get(2 * static_cast<size_t>(k), 2)); };
  auto low = [](uint16_t v) { return static_cast<uint32_t>(v & 0xFF); };

  s.model = settings::kModel10A;
  s.variant = 1;
  s.protocol = settings::kAsync;
  info.captureFlags = 0;
  // What this instrument's files do not carry gets fixed values.
  s.ttlLevel = 33;
  s.idleDisplayKind = 0;
  s.spiOptions &= ~0x001Fu;
  s.i2cOptions &= ~0x0007u;
  s.modbusOptions &= ~0x0003u;
  s.i2cAddress = 0;
  info.device = CDevice{};
  s.laEnabled = 0;
  s.laSpare = 0;
  s.laSampleRate = 100000;
  s.laRange = 0;
  s.laTriggerSource = 0;
  s.laTriggerCount = 1;
  s.laLineConditions.fill(0);

  // Interface code: 2 RS232C simulation, 3 RS422 monitor, 4 RS422 simulation.
  const uint16_t iface = w(0);
  s.lineInterface = iface == 3 || iface == 4 ? 2 : 1;
  s.operatingMode = iface == 2 || iface == 4 ? 2 : 1;
  uint16_t dataBits = w(1), parity = w(2), stopBits = w(3);
  // Connection "straight": bits 9-10 = 1, bit 11 = 0.
  s.charFormat =
      static_cast<uint16_t>((s.charFormat & 0xF000u) | (dataBits & 0xFu) |
                            ((stopBits & 0x3u) << 4) | ((parity & 0x7u) << 6) | (1u << 9));
  s.lineOptions = static_cast<uint16_t>((s.lineOptions & ~0x3u) | (w(4) & 0x3u));
  if (hv == 2) {
    s.baudRate = BaudOfSpeedCode(w(5));
  } else {
    s.baudRate =
        static_cast<int32_t>((low(w(5)) << 24) | (low(w(6)) << 16) | (low(w(7)) << 8) | low(w(8)));
  }
  s.lineCorrelation = w(12) & 0xF;
  const bool framed = hv == 4 || hv == 110;
  if (framed) {
    s.idleDisplay = w(14) & 0xF;
    s.timeStampDisplay = w(15) & 0xF;
    s.frameGapTime = static_cast<int32_t>((uint32_t{w(20)} << 16) + w(21));
    for (int k = 0; k < 4; ++k) {
      uint16_t a = w(22 + 2 * k), b = w(23 + 2 * k);
      s.frameCodes[k].present = static_cast<uint8_t>(a & 0xFF);
      s.frameCodes[k].code = static_cast<uint8_t>(b >> 8);
      s.frameCodes[k].spare = static_cast<uint8_t>(b & 0xFF);
    }
  } else {
    s.idleDisplay = 1;
    s.timeStampDisplay = 1;
    s.frameCodes = {};
  }
  return h.Get(244, 4);
}

enum class HeaderKind { kCurrent, kOld, kUnknown };

HeaderKind KindOfHeader(int hv) {
  if (hv == 200 || hv == 201) return HeaderKind::kCurrent;
  if (hv == 2 || hv == 3 || hv == 4 || hv == 110) return HeaderKind::kOld;
  return HeaderKind::kUnknown;
}

// Reads the settings header; returns the record count (0 for a header of
// unknown version, of which nothing more is read).
int VersionOf(std::string_view text) {
  return static_cast<int>(std::min<int64_t>(platform::VersionNumber(text), INT_MAX));
}

uint32_t ReadSettingsHeader(ArchiveReader& ar, CaptureInfo& info) {
  uint8_t buf[kCaptureHeaderBytes] = {};
  if (!ar.Bytes(buf, 8)) throw Truncated{};
  char digits[4];
  for (int k = 0; k < 4; ++k) digits[k] = static_cast<char>(buf[2 * k]);
  info.headerVersion = VersionOf(std::string_view(digits, 4));
  switch (KindOfHeader(info.headerVersion)) {
    case HeaderKind::kCurrent: {
      size_t got = ReadUpTo(ar, buf + 8, kCaptureHeaderBytes - 8);
      return ParseCurrentHeader(Block({buf, 8 + got}), info);
    }
    case HeaderKind::kOld: {
      size_t got = ReadUpTo(ar, buf, kOldCaptureHeaderBytes);
      return ParseOldHeader(Block({buf, got}), info);
    }
    case HeaderKind::kUnknown:
      break;
  }
  return 0;
}

void ReadSamples(ArchiveReader& ar, CLogiAna& logic) {
  uint8_t buf[kLogicSampleCount * 8];
  const Block b({buf, ReadUpTo(ar, buf, sizeof buf)});
  for (size_t k = 0; k < kLogicSampleCount; ++k) {
    b.U32(8 * k, logic.samples[k].word0);
    b.U32(8 * k + 4, logic.samples[k].word1);
  }
}

// Widens little-endian record words to ring records with address 0. The ring
// is far larger than any cache, so on x86 the records are streamed past the
// cache: the stores then need no read of the old contents, which halves the
// memory traffic.
void ExpandWords(CaptureRecord* out, const uint8_t* in, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  if (n > 0 && (reinterpret_cast<uintptr_t>(out) & 15) != 0) {
    uint32_t w;
    std::memcpy(&w, in, 4);
    out[0] = CaptureRecord{w, 0};
    i = 1;
  }
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i));
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi32(w, zero));
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + i + 2), _mm_unpackhi_epi32(w, zero));
  }
  _mm_sfence();
#endif
  for (; i < n; ++i) {
    uint32_t w;
    std::memcpy(&w, in + 4 * i, 4);
    out[i] = CaptureRecord{LittleEndian(w), 0};
  }
}

// Places record words after `last` exactly as one Append per word would.
void AppendWords(CaptureInfo& info, const uint8_t* words, size_t n) {
  CaptureRecord* ring = info.ring.Records();
  while (n > 0) {
    int32_t next = info.last + 1;
    if (next >= kCaptureCapacity) next = 0;
    if (next == 0 && info.last != -1) info.wrapped = true;
    size_t run = std::min(n, static_cast<size_t>(kCaptureCapacity - next));
    ExpandWords(ring + next, words, run);
    info.last = next + static_cast<int32_t>(run) - 1;
    words += 4 * run;
    n -= run;
  }
}

// File versions 100 to 102 wrote stamps as a head and four continuations with
// another bit layout; this rewrites them to the head and three continuations
// of today, in place (the output never overtakes the input).
class OldStampConverter {
 public:
  size_t Apply(uint32_t* words, size_t n) {
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint32_t c = words[i];
      const uint32_t prevNibble = (previous_ >> 16) & 0xF;
      previous_ = c;
      switch (c >> 28) {
        case kKindStampHead:
          words[out++] = 0x71000000u + (((c >> 20) & 0xFF) << 16);
          continuations_ = 0;
          sawStamp = true;
          break;
        case kKindStampCont:
          ++continuations_;
          if (continuations_ <= 2) {
            words[out++] = 0x80000000u + (prevNibble << 24) + (((c >> 20) & 0xFF) << 16);
          } else if (continuations_ == 3) {
            words[out++] = 0x80000000u + (prevNibble << 24) + (((c >> 24) & 0xF) << 20);
          }
          break;
        case kKindIdleHead:
        case kKindIdleCont:
          words[out++] = c;
          sawIdle = true;
          break;
        default:
          words[out++] = c;
          break;
      }
    }
    return out;
  }

  void Finish(MeasurementSettings& s) const {
    if (!sawIdle) s.idleDisplay = 0;
    s.idleDisplayKind = 0;
    if (!sawStamp) s.timeStampDisplay = 0;
  }

  bool sawStamp = false;
  bool sawIdle = false;

 private:
  uint32_t previous_ = 0;
  int continuations_ = 0;
};

void ShowProgress(platform::Progress* progress, uint64_t done, uint64_t total, int& shown) {
  if (!progress || total == 0) return;
  int pct = static_cast<int>(done * 100 / total);
  if (pct != shown) progress->SetPosition(shown = pct);
}

// Reads up to `n` record words; stops (Truncated) where the data ends, with
// everything before it in the store. The words go from the archive's buffer
// straight into the ring.
void ReadRecords(ArchiveReader& ar, CaptureInfo& info, uint32_t n, OldStampConverter* convert,
                 CaptureReadResult& result, platform::Progress* progress) {
  if (n == 0) return;
  std::unique_ptr<uint32_t[]> converted;
  if (convert) converted.reset(new uint32_t[std::min<size_t>(n, kBlockWords)]);
  uint64_t left = n;
  int shown = -1;
  if (progress) progress->SetRange(0, 100);
  while (left > 0) {
    auto chunk = ar.Borrow(static_cast<size_t>(std::min<uint64_t>(left, kBlockWords)) * 4, 4);
    if (chunk.empty()) throw Truncated{};
    const size_t words = chunk.size() / 4;
    if (convert) {
      uint32_t* w = converted.get();
      for (size_t i = 0; i < words; ++i) {
        std::memcpy(&w[i], chunk.data() + 4 * i, 4);
        w[i] = LittleEndian(w[i]);
      }
      const size_t keep = convert->Apply(w, words);
      for (size_t i = 0; i < keep; ++i) w[i] = LittleEndian(w[i]);
      AppendWords(info, reinterpret_cast<const uint8_t*>(w), keep);
    } else {
      AppendWords(info, chunk.data(), words);
    }
    result.recordsRead += words;
    left -= words;
    ShowProgress(progress, n - left, n, shown);
  }
}

// The end marker as it stands in the file, its length byte first.
constexpr size_t kEndMarkerBytes = 18;
std::array<uint8_t, kEndMarkerBytes> EndMarkerBytes() {
  const std::string_view text = kCaptureEndMarker;
  std::array<uint8_t, kEndMarkerBytes> m{static_cast<uint8_t>(text.size())};
  std::memcpy(m.data() + 1, text.data(), text.size());
  return m;
}

// A header that counts more records than the file holds makes the reader
// take the end marker's first bytes for records. When the last k records and
// `after` (the bytes that followed them) spell the marker, at least 16 of its
// bytes, those k records are taken back. Never after the ring wrapped, where
// they took the place of the oldest records.
void TakeBackEndMarker(CaptureInfo& info, CaptureReadResult& result,
                       std::span<const uint8_t> after) {
  const auto marker = EndMarkerBytes();
  for (size_t k = 1; 4 * k < kEndMarkerBytes; ++k) {
    if (info.wrapped || static_cast<int64_t>(k) > int64_t{info.last} + 1) return;
    const size_t n = std::min(kEndMarkerBytes, 4 * k + after.size());
    if (n < kEndMarkerBytes - 2) continue;
    uint8_t seen[kEndMarkerBytes + 4 * 4];
    for (size_t i = 0; i < k; ++i) {
      const uint32_t w = LittleEndian(info.ring[info.last - static_cast<int32_t>(k - 1 - i)].code);
      std::memcpy(seen + 4 * i, &w, 4);
    }
    // A file can end right after the records: nothing follows them then.
    if (!after.empty()) {
      std::memcpy(seen + 4 * k, after.data(), std::min(after.size(), kEndMarkerBytes));
    }
    if (std::memcmp(seen, marker.data(), n) != 0) continue;
    info.last -= static_cast<int32_t>(k);
    result.recordsRead -= k;
    return;
  }
}

// The records end where the end marker begins: a file without its marker
// right after the records is cut short (bytes after the marker are not looked
// at). Returns None, or what makes the file cut short.
ArchiveError CheckEndMarker(ArchiveReader& ar, CaptureInfo& info, CaptureReadResult& result) {
  uint8_t tail[kEndMarkerBytes];
  const size_t got = ReadUpTo(ar, tail, kEndMarkerBytes);
  if (got == kEndMarkerBytes && std::memcmp(tail, EndMarkerBytes().data(), got) == 0)
    return ArchiveError::None;
  const uint64_t before = result.recordsRead;
  TakeBackEndMarker(info, result, {tail, got});
  if (result.recordsRead != before || got < kEndMarkerBytes)
    return ar.ok() || ar.error() == ArchiveError::EndedEarly ? ArchiveError::EndedEarly
                                                             : ar.error();
  // Something else where the marker belongs: the count does not fit the file.
  return ArchiveError::Malformed;
}

void ShowReadProblem(platform::Prompter& prompter, const std::string& text) {
  prompter.Message(text, platform::kCaptionConfirm, platform::Icon::Warning);
}

bool CurrentVersion(int v) { return v == 200 || v == 201; }
bool PlainVersion(int v) { return v == 4 || v == 110; }
bool OldStampVersion(int v) { return v == 100 || v == 101 || v == 102; }

// The start of a file: the start marker, the version text and, for a version
// this program reads, the settings header. kWrongFormat for a file that does
// not begin with the marker (an empty file too), kUnsupportedVersion for a
// version or header version this program cannot read, otherwise kOk. Throws
// Truncated when a file that began like a capture file ends inside these.
CaptureReadStatus ReadStart(ArchiveReader& ar, CaptureInfo& info, CaptureReadResult& result,
                            bool& headerRead) {
  // An empty file is no capture file; one cut inside its first text is.
  if (ar.AtEnd() && ar.ok()) return CaptureReadStatus::kWrongFormat;
  // The marker is compared byte by byte, its length prefix included: a file
  // that differs from it is refused, one that only stops inside it is cut.
  const std::string_view marker = kCaptureStartMarker;
  for (size_t i = 0; i <= marker.size(); ++i) {
    uint8_t byte = 0;
    if (!ar.Read(byte)) throw Truncated{};
    const auto expected = static_cast<uint8_t>(i == 0 ? marker.size() : marker[i - 1]);
    if (byte != expected) return CaptureReadStatus::kWrongFormat;
  }
  std::string text;
  if (!ar.Text(text)) throw Truncated{};
  const int v = result.fileVersion = VersionOf(text);
  if (!CurrentVersion(v) && !PlainVersion(v) && !OldStampVersion(v))
    return CaptureReadStatus::kUnsupportedVersion;
  headerRead = true;
  result.declaredRecords = ReadSettingsHeader(ar, info);
  const int hv = info.headerVersion;
  if (OldStampVersion(v) && hv != 2 && hv != 3 && hv != 4)
    return CaptureReadStatus::kUnsupportedVersion;
  return CaptureReadStatus::kOk;
}

CaptureReadResult ReadFrom(ArchiveReader& ar, const std::filesystem::path& name, CaptureInfo& info,
                           platform::Prompter& prompter, platform::Progress* progress) {
  Clear(info);
  CaptureReadResult result;
  bool headerRead = false;
  try {
    result.status = ReadStart(ar, info, result, headerRead);
    if (result.status == CaptureReadStatus::kWrongFormat) {
      ShowReadProblem(prompter, kMsgWrongFormat);
      return result;
    }
    const int v = result.fileVersion;
    const uint32_t n = result.declaredRecords;
    if (result.status == CaptureReadStatus::kUnsupportedVersion) {
      ShowReadProblem(prompter, kMsgWrongVersion);
    } else if (OldStampVersion(v)) {
      OldStampConverter conv;
      try {
        ReadRecords(ar, info, n, &conv, result, progress);
      } catch (...) {
        conv.Finish(info.settings);
        throw;
      }
      conv.Finish(info.settings);
    } else if (KindOfHeader(info.headerVersion) != HeaderKind::kUnknown) {
      if (CurrentVersion(v) && (info.captureFlags & 1)) ReadSamples(ar, info.logic);
      ReadRecords(ar, info, n, nullptr, result, progress);
    }
    if (result.status == CaptureReadStatus::kOk &&
        KindOfHeader(info.headerVersion) != HeaderKind::kUnknown) {
      if (const ArchiveError cut = CheckEndMarker(ar, info, result); cut != ArchiveError::None) {
        ShowReadProblem(prompter, platform::ArchiveErrorMessage(cut, ar.systemError(), name));
        result.status = CaptureReadStatus::kTruncated;
      }
    }
  } catch (const Truncated&) {
    // Records cut inside the end marker: its last two bytes are missing.
    TakeBackEndMarker(info, result, {});
    const ArchiveError why = ar.ok() ? ArchiveError::EndedEarly : ar.error();
    ShowReadProblem(prompter, platform::ArchiveErrorMessage(why, ar.systemError(), name));
    result.status = CaptureReadStatus::kTruncated;
  }
  FinishBatch(info);
  if (headerRead) info.wideRecords = UsesWideRecords(info.settings);
  return result;
}

// ---------------------------------------------------------------------------
// Writing

void EncodeHeader(const CaptureInfo& info, uint32_t n, uint8_t* h) {
  HeaderWriter w({h, kCaptureHeaderBytes});
  for (size_t k = 0; k < 4; ++k) w.U16(2 * k, 0xA000u + static_cast<uint8_t>(kCaptureFileVersion[k]));
  VisitCurrentHeader(w, info, n);
}

// Writes the prefix, `count` records from `from` going forward and the end marker.
void WriteBody(ArchiveWriter& out, std::span<const uint8_t> prefix, const CaptureRing& records,
               int32_t from, int64_t count, platform::Progress* progress) {
  out.Bytes(prefix.data(), prefix.size());
  const CaptureRecord* ring = records.Records();
  int32_t idx = from;
  int64_t left = count;
  int shown = -1;
  if (progress) progress->SetRange(0, 100);
  while (left > 0) {
    auto space = out.Space(4);
    if (space.empty()) return;
    const size_t run = static_cast<size_t>(
        std::min<int64_t>({left, static_cast<int64_t>(space.size() / 4), kCaptureCapacity - idx}));
    const CaptureRecord* in = ring + idx;
    uint8_t* p = space.data();
    for (size_t i = 0; i < run; ++i) {
      const uint32_t w = LittleEndian(in[i].code);
      std::memcpy(p + 4 * i, &w, 4);
    }
    out.Advance(run * 4);
    left -= static_cast<int64_t>(run);
    idx += static_cast<int32_t>(run);
    if (idx >= kCaptureCapacity) idx = 0;
    ShowProgress(progress, static_cast<uint64_t>(count - left), static_cast<uint64_t>(count),
                 shown);
  }
  out.Text(kCaptureEndMarker);
}

}  // namespace

CaptureReadResult ReadCaptureBytes(std::span<const uint8_t> bytes, const std::string& name,
                                   CaptureInfo& info, platform::Prompter& prompter,
                                   platform::Progress* progress) {
  ArchiveReader ar(bytes);
  return ReadFrom(ar, name, info, prompter, progress);
}

CaptureReadResult ReadCaptureFile(const std::filesystem::path& file, CaptureInfo& info,
                                  platform::Prompter& prompter, platform::Progress* progress) {
  // Large reads: the records go from this buffer straight into the ring.
  ArchiveReader ar(kBlockWords * 4);
  // Only a regular file opens: a folder, FIFO or device is refused at once.
  if (!ar.Open(file)) {
    Clear(info);
    ShowReadProblem(prompter, platform::ArchiveErrorMessage(ar.error(), ar.systemError(), file));
    CaptureReadResult r;
    r.status = CaptureReadStatus::kCannotOpen;
    return r;
  }
  return ReadFrom(ar, file, info, prompter, progress);
}

CaptureReadStatus ProbeCaptureFile(const std::filesystem::path& file) {
  ArchiveReader ar(kCaptureHeaderBytes * 4);
  if (!ar.Open(file)) return CaptureReadStatus::kCannotOpen;
  // The header goes into a capture of its own: the document's stays untouched.
  auto scratch = std::make_unique<CaptureInfo>();
  CaptureReadResult result;
  bool headerRead = false;
  try {
    return ReadStart(ar, *scratch, result, headerRead);
  } catch (const Truncated&) {
    return ar.ok() ? CaptureReadStatus::kTruncated : CaptureReadStatus::kCannotOpen;
  }
}

std::vector<uint8_t> EncodeCaptureFilePrefix(const CaptureInfo& info, uint32_t recordCount) {
  std::vector<uint8_t> out;
  ArchiveWriter w(out);
  w.Text(kCaptureStartMarker);
  w.Text(kCaptureFileVersion);
  uint8_t header[kCaptureHeaderBytes] = {};
  EncodeHeader(info, recordCount, header);
  w.Bytes(header, sizeof header);
  if (info.captureFlags & 1) {
    for (const LogicSample& sample : info.logic.samples) {
      w.Write(sample.word0);
      w.Write(sample.word1);
    }
  }
  w.Close();
  return out;
}

bool WriteCaptureRecords(const std::filesystem::path& file, std::span<const uint8_t> prefix,
                         const CaptureRing& ring, int32_t from, int64_t count, std::string& message,
                         platform::Progress* progress) {
  if (count < 0 || count > kCaptureCapacity ||
      (count > 0 && (from < 0 || from >= kCaptureCapacity))) {
    message = '"';
    message += file.string();
    message += "\" に保存する範囲が正しくありません。";
    return false;
  }
  ArchiveError error = ArchiveError::None;
  int systemError = 0;
  bool wrote = platform::WriteFileAtomically(file, [&](const std::filesystem::path& temp) {
    ArchiveWriter out(kBlockWords * 4);
    if (out.Create(temp)) WriteBody(out, prefix, ring, from, count, progress);
    if (out.Close()) return true;
    error = out.error();
    systemError = out.systemError();
    return false;
  });
  if (!wrote) message = platform::SaveErrorMessage(error, systemError, file);
  return wrote;
}

bool WriteCaptureFile(const std::filesystem::path& file, const CaptureInfo& info,
                      platform::Prompter& prompter, platform::Progress* progress) {
  int64_t n = RecordCount(info, info.saveFirst, info.saveLast);
  std::string message;
  if (!WriteCaptureRecords(file, EncodeCaptureFilePrefix(info, static_cast<uint32_t>(n)), info.ring,
                           info.saveFirst, n, message, progress)) {
    prompter.Message(message, platform::kCaptionConfirm, platform::Icon::Warning);
    return false;
  }
  return true;
}

}  // namespace lmr::capture
