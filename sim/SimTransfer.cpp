// The instrument's side of the online transfer ("BA", "BB", "BR"), of a live
// measurement ("BS", "BN", "BB" with stop and trigger reports and buffer
// overflow) and of the status block "BL".
#include <algorithm>
#include <array>

#include "SimDataBlock.h"
#include "SimExtra.h"
#include "VirtualAnalyzer.h"
#include "capture/CaptureStore.h"
#include "link/DataBlock.h"
#include "link/Framing.h"
#include "settings/MeasurementSettings.h"

namespace lmr::sim {
namespace {

constexpr std::size_t kMaxReply = 300000;

struct BlockPlan {
  int64_t first = 0;
  int64_t count = 0;
};

// The largest number of records one reply carries.
int64_t DefaultBlock(bool text, bool wide, bool modbus) {
  if (text) return wide ? 0x7FFF : 0xFFFF;  // four hex digits of 2-byte units
  int64_t items = static_cast<int64_t>((kMaxReply - 12) / (wide ? 4 : 2));
  return modbus ? items * 8 / 9 - 1 : items;  // room for the mark items
}

// A "BD" block of records [first, first + count) of the capture with `seed`.
std::string DataBlock(VirtualAnalyzer& d, uint64_t seed, const BlockPlan& plan) {
  const bool text = d.TextDialect();
  const bool wide = MemoryWide(d);
  const int protocol = MemoryProtocol(d);
  const bool marks = !text && protocol == settings::kModbus;
  std::vector<uint8_t> items;
  items.reserve(static_cast<std::size_t>(plan.count) * (wide ? 5 : 2));
  for (int64_t k = plan.first; k < plan.first + plan.count; ++k) {
    uint32_t code = MemoryRecord(seed, protocol, wide, k);
    items.push_back(static_cast<uint8_t>(code >> 24));
    items.push_back(static_cast<uint8_t>(code >> 16));
    if (wide) {
      items.push_back(static_cast<uint8_t>(code >> 8));
      items.push_back(static_cast<uint8_t>(code));
    }
    // MODBUS: every eighth record ends a frame of its direction.
    if (marks && k % 8 == 7) {
      uint8_t f = (code >> 28) == 1 ? 0 : 16;
      if (k % 64 == 63) f += 1;
      items.insert(items.end(), {0x90, f, 0, 0});
    }
  }
  const uint32_t address =
      static_cast<uint32_t>(plan.first % link::InstrumentCapacity(d.Config().model, wide));
  return text ? TextDataBlock(address, items) : FramedDataBlock(address, items);
}

int64_t BlockLimit(VirtualAnalyzer& d, int configured) {
  int64_t limit = DefaultBlock(d.TextDialect(), MemoryWide(d),
                               !d.TextDialect() && MemoryProtocol(d) == settings::kModbus);
  return configured > 0 ? std::min<int64_t>(configured, limit) : limit;
}

// The next block of the capture memory, or the end of the data.
void SendOnline(VirtualAnalyzer& d, std::string& reply) {
  SimExtraState& x = Extra(d);
  const int64_t total = MemoryRecords(d);
  if (x.next >= total) {
    reply = VirtualAnalyzer::WithChecksum("PSR" + link::FormatHex8(11));
    x.lastBlock = reply;
    return;
  }
  BlockPlan plan{x.next, std::min(total - x.next, BlockLimit(d, d.Config().extra.block))};
  x.blockStart = x.next;
  x.next += plan.count;
  reply = DataBlock(d, d.Config().seed, plan);
  x.lastBlock = reply;
}

void PutBe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Adds the records of a sent block to the status block's counts: SD and RD
// records received, then errors by code (PE, FE, PF, BR, OE).
void CountSent(VirtualAnalyzer& d, uint64_t seed, const BlockPlan& plan,
               std::array<uint32_t, 7>& counts) {
  const bool wide = MemoryWide(d);
  const int protocol = MemoryProtocol(d);
  for (int64_t k = plan.first; k < plan.first + plan.count; ++k) {
    const uint32_t code = MemoryRecord(seed, protocol, wide, k);
    const uint32_t kind = code >> 28;
    if (kind == capture::kKindSdData || kind == capture::kKindSdError) ++counts[0];
    if (kind == capture::kKindRdData || kind == capture::kKindRdError) ++counts[1];
    const uint32_t error = (code >> 16) & 0xFF;
    if ((kind == capture::kKindSdError || kind == capture::kKindRdError) && error < 5)
      ++counts[2 + error];
  }
}

std::string StatusBlock(VirtualAnalyzer& d) {
  SimExtraState& x = Extra(d);
  const uint32_t idle = static_cast<uint32_t>(x.liveNext % 1000);
  uint32_t values[4 + 4 + 7];
  for (int i = 0; i < 4; ++i) values[i] = 1000u + static_cast<uint32_t>(i);
  for (int i = 0; i < 4; ++i) values[4 + i] = 2000u + static_cast<uint32_t>(i);
  // Received counts and error counts of what this measurement has sent.
  for (int i = 0; i < 7; ++i) values[8 + i] = x.liveCounts[static_cast<std::size_t>(i)];
  const char* lines = "122112211221";  // SD, RD, CI, CD, DR, CS, ER, RS, EXT1..EXT4
  if (d.TextDialect()) {
    std::string body = "BL" + std::string(lines, 8) + link::FormatHex32(idle);
    for (uint32_t v : values) body += link::FormatHex32(v);
    for (int i = 0; i < 8; ++i) body += link::FormatHex32(static_cast<uint32_t>(i)).substr(4);
    return VirtualAnalyzer::WithChecksum(body);
  }
  std::vector<uint8_t> payload(lines, lines + 12);
  PutBe(payload, idle, 4);
  for (uint32_t v : values) PutBe(payload, v, 4);
  for (int i = 0; i < 8; ++i) PutBe(payload, static_cast<uint32_t>(i), 2);
  for (int i = 0; i < 8; ++i) {
    PutBe(payload, static_cast<uint16_t>(-3300 - i), 2);
    PutBe(payload, static_cast<uint32_t>(3300 + i), 2);
  }
  return VirtualAnalyzer::Frame("BL", payload);
}

// The next reply of a running measurement.
void SendLive(VirtualAnalyzer& d, std::string& reply) {
  SimExtraState& x = Extra(d);
  const auto& c = d.Config().extra;
  const bool wide = MemoryWide(d);
  const uint32_t capacity = link::InstrumentCapacity(d.Config().model, wide);
  if (c.overflow >= 0 && x.liveNext >= c.overflow && !x.overflowSent) {
    x.overflowSent = true;
    reply = VirtualAnalyzer::Terminated("BO");
  } else if (c.trigger >= 0 && x.liveNext >= c.trigger && !x.triggerSent) {
    x.triggerSent = true;
    const int64_t start = std::max<int64_t>(0, c.trigger - 20), end = c.trigger + 20;
    reply = VirtualAnalyzer::WithChecksum(
        "PTR00" + link::FormatHex32(static_cast<uint32_t>(start % capacity)) +
        link::FormatHex32(static_cast<uint32_t>(end % capacity)));
  } else if (c.liveTotal > 0 && x.liveNext >= c.liveTotal) {
    if (!x.stopReported) {
      x.stopReported = true;
      reply = VirtualAnalyzer::WithChecksum("PSS" + link::FormatHex8(11));
    } else {
      reply = StatusBlock(d);
    }
  } else {
    int64_t n = BlockLimit(d, c.live);
    if (c.liveTotal > 0) n = std::min(n, c.liveTotal - x.liveNext);
    for (int64_t limit : {c.trigger, c.overflow})
      if (limit > x.liveNext) n = std::min(n, limit - x.liveNext);
    reply = DataBlock(d, d.Config().seed + 1, {x.liveNext, n});
    CountSent(d, d.Config().seed + 1, {x.liveNext, n}, x.liveCounts);
    x.liveNext += n;
  }
  x.lastLive = reply;
}

bool Measuring(VirtualAnalyzer& d) {
  SimExtraState& x = Extra(d);
  if (d.runState != 10) x.measuring = false;
  return d.runState == 10;
}

void Nak(std::string& reply) { reply = VirtualAnalyzer::Terminated("NAK"); }

void BeginOnline(VirtualAnalyzer& d, std::string_view args, std::string& reply) {
  if (!args.empty()) return Nak(reply);
  Extra(d).next = 0;
  SendOnline(d, reply);
}

void NextBlock(VirtualAnalyzer& d, std::string_view args, std::string& reply) {
  if (!args.empty()) return Nak(reply);
  SimExtraState& x = Extra(d);
  if (!Measuring(d)) return SendOnline(d, reply);
  // While measuring "BB" asks for a data block again: the last one unless the
  // last reply was a report or a status, which the program had in hand.
  if (!x.lastLive.starts_with("BD")) return SendLive(d, reply);
  reply = x.lastLive;
}

void RepeatBlock(VirtualAnalyzer& d, std::string_view args, std::string& reply) {
  if (!args.empty() || Extra(d).lastBlock.empty()) return Nak(reply);
  reply = Extra(d).lastBlock;
}

void StartPolling(VirtualAnalyzer& d, std::string_view args, std::string& reply) {
  if (!args.empty() || !Measuring(d)) return Nak(reply);
  SimExtraState& x = Extra(d);
  if (!x.measuring) {
    x.measuring = true;
    x.liveNext = 0;
    x.stopReported = x.triggerSent = x.overflowSent = false;
    x.lastLive.clear();
    x.liveCounts = {};
  }
  SendLive(d, reply);
}

void NextLive(VirtualAnalyzer& d, std::string_view args, std::string& reply) {
  if (!args.empty() || !Measuring(d) || !Extra(d).measuring) return Nak(reply);
  SendLive(d, reply);
}

void Status(VirtualAnalyzer& d, std::string_view args, std::string& reply) {
  if (!args.empty()) return Nak(reply);
  Measuring(d);
  reply = StatusBlock(d);
}

}  // namespace

void RegisterTransferCommands(CommandTable& table) {
  table.Add("BA", {.checksummed = false, .needsRemote = true, .handler = BeginOnline});
  table.Add("BB", {.checksummed = false, .needsRemote = true, .handler = NextBlock});
  table.Add("BR", {.checksummed = false, .needsRemote = true, .handler = RepeatBlock});
  table.Add("BS", {.checksummed = false, .needsRemote = true, .handler = StartPolling});
  table.Add("BN", {.checksummed = false, .needsRemote = true, .handler = NextLive});
  table.Add("BL", {.checksummed = false, .needsRemote = true, .handler = Status});
}

}  // namespace lmr::sim
