// Choosing a decoder for a capture and running it over all its records.
#include "decode/Decoder.h"

#include "decode/CharacterTime.h"
#include "decode/StreamDecoder.h"

namespace lmr::decode {

// An explicit `protocol` wins over the capture's own; a capture protocol outside the four listed
// yields no settings.
std::optional<DecodeSettings> SettingsOf(const capture::CaptureInfo& info,
                                         std::optional<Protocol> protocol) {
  const settings::MeasurementSettings& s = info.settings;
  DecodeSettings d;
  if (protocol) {
    d.protocol = *protocol;
  } else {
    switch (s.protocol) {
      case settings::kAsync:
        d.protocol = Protocol::kAsync;
        break;
      case settings::kSpi:
        d.protocol = Protocol::kSpi;
        break;
      case settings::kI2c:
        d.protocol = Protocol::kI2c;
        break;
      case settings::kModbus:
        // Only the value 1 in the low two bits of modbusOptions means RTU; 0, 2 and 3 all decode
        // as ASCII.
        d.protocol = (s.modbusOptions & 3u) == 1u ? Protocol::kModbusRtu : Protocol::kModbusAscii;
        break;
      default:
        return std::nullopt;
    }
  }
  d.startsMidStream = info.wrapped;
  // A copy whose protocol and RTU bits match the chosen protocol, so the silence is computed as
  // for a MODBUS capture of that form even when `protocol` overrode another capture protocol.
  settings::MeasurementSettings timing = s;
  if (d.protocol == Protocol::kModbusRtu || d.protocol == Protocol::kModbusAscii) {
    timing.protocol = settings::kModbus;
    timing.modbusOptions = static_cast<uint16_t>((timing.modbusOptions & ~3u) |
                                                 (d.protocol == Protocol::kModbusRtu ? 1u : 0u));
  }
  d.modbusSilenceNs = ModbusSilenceNs(timing);
  // Uses the unaltered settings, so the frame gap follows the capture's model and setting whatever
  // protocol was chosen.
  d.frameGapNs = FrameGapNs(s);
  d.frameCodes = s.frameCodes;
  return d;
}

std::optional<Protocol> ProtocolFromName(const std::string& name) {
  if (name == "async") return Protocol::kAsync;
  if (name == "spi") return Protocol::kSpi;
  if (name == "i2c") return Protocol::kI2c;
  if (name == "modbus-rtu" || name == "rtu") return Protocol::kModbusRtu;
  if (name == "modbus-ascii" || name == "ascii") return Protocol::kModbusAscii;
  return std::nullopt;
}

const char* ProtocolName(Protocol p) {
  switch (p) {
    case Protocol::kAsync:
      return "ASYNC";
    case Protocol::kSpi:
      return "SPI";
    case Protocol::kI2c:
      return "I2C";
    case Protocol::kModbusRtu:
      return "MODBUS RTU";
    case Protocol::kModbusAscii:
      return "MODBUS ASCII";
  }
  return "?";
}

// Any protocol value not matched in the switch also gets the ASYNC decoder.
std::unique_ptr<Decoder> MakeDecoder(const DecodeSettings& settings) {
  switch (settings.protocol) {
    case Protocol::kModbusRtu:
    case Protocol::kModbusAscii:
      return MakeModbusDecoder(settings);
    case Protocol::kI2c:
      return MakeI2cDecoder(settings);
    case Protocol::kSpi:
      return MakeSpiDecoder(settings);
    case Protocol::kAsync:
      break;
  }
  return MakeAsyncDecoder(settings);
}

bool DecodeCapture(const capture::CaptureInfo& info, const DecodeSettings& settings,
                   const std::function<void(std::span<const Message>)>& batch,
                   const std::atomic<bool>* cancel, platform::Progress* progress) {
  // 1 << 20 = 1,048,576 records per Feed; cancellation and progress are checked only between
  // chunks.
  constexpr int64_t kChunk = 1 << 20;
  std::unique_ptr<Decoder> decoder = MakeDecoder(settings);
  std::vector<Message> out;
  // Room for a chunk of short messages, so that the batch rarely moves.
  out.reserve(kChunk / 8);
  // An empty capture has 0 records: the loop is skipped, but Finish still runs.
  const int64_t total = info.Empty() ? 0 : capture::RecordCount(info, info.first, info.last);
  if (progress) {
    progress->SetRange(0, 100);
    progress->SetPosition(0);
  }
  int32_t at = info.first;
  for (int64_t done = 0; done < total;) {
    // Returning here skips Finish, so a message still open is never handed over.
    if (cancel && cancel->load(std::memory_order_relaxed)) return false;
    const int64_t n = std::min(kChunk, total - done);
    decoder->Feed(info, at, n, out);
    done += n;
    // The start index wraps around the ring: for capacity C, a chunk ending at C leaves `at` at 0.
    at = static_cast<int32_t>((at + n) % capture::kCaptureCapacity);
    // The batch sees only this chunk's messages, and clearing lets the next chunk reuse the
    // reserved room.
    if (!out.empty()) {
      batch(out);
      out.clear();
    }
    // total is at least 1 inside the loop, so the division is safe; done never exceeds total, so
    // the position stays within 0..100.
    if (progress) progress->SetPosition(static_cast<int>(done * 100 / total));
  }
  decoder->Finish(out);
  if (!out.empty()) batch(out);
  return true;
}

// With no cancel flag DecodeCapture cannot return false, so its result is not checked.
std::vector<Message> DecodeAll(const capture::CaptureInfo& info, const DecodeSettings& settings) {
  std::vector<Message> all;
  DecodeCapture(info, settings,
                [&](std::span<const Message> m) { all.insert(all.end(), m.begin(), m.end()); });
  return all;
}

}  // namespace lmr::decode
