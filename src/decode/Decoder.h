// The decoders that split a capture's records into messages, one per
// protocol behind one interface, and the pass that runs one over a capture.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/CaptureStore.h"
#include "decode/Message.h"
#include "platform/Progress.h"
#include "settings/MeasurementSettings.h"

namespace lmr::decode {

// What a decoder needs to know of the capture.
struct DecodeSettings {
  Protocol protocol = Protocol::kAsync;
  // The ring has overwritten the capture's beginning: the first message may
  // have lost its head.
  bool startsMidStream = false;
  int64_t modbusSilenceNs = 0;                      // RTU: the silence that ends a frame
  int64_t frameGapNs = 0;                           // ASYNC: the idle gap that ends a message
  std::array<settings::FrameCode, 4> frameCodes{};  // SD start, SD end, RD start, RD end
  // Every record through the decoders' general path, none through their fast
  // runs: slower, the same messages; the reference the fast runs are checked
  // against.
  bool recordByRecord = false;
};

// The decode settings of a capture: its protocol (MODBUS as RTU or ASCII by
// `modbusOptions`) unless `protocol` names another one. Nothing for SYNC,
// which has no messages to decode.
std::optional<DecodeSettings> SettingsOf(const capture::CaptureInfo& info,
                                         std::optional<Protocol> protocol = std::nullopt);

// "async", "spi", "i2c", "modbus-rtu" ("rtu") or "modbus-ascii" ("ascii").
std::optional<Protocol> ProtocolFromName(const std::string& name);
const char* ProtocolName(Protocol p);

// A decoder reads records in capture order, chunk by chunk, and appends each
// message to `out` once it is complete; numbers count from 0 in that order.
// Feeding may stop between any two chunks and go on later (live capture).
class Decoder {
 public:
  virtual ~Decoder() = default;
  // Reads `count` records from ring index `from` on (wrapping at the capacity).
  virtual void Feed(const capture::CaptureInfo& info, int32_t from, int64_t count,
                    std::vector<Message>& out) = 0;
  // The capture ends here: a message still open is appended, cut off.
  virtual void Finish(std::vector<Message>& out) = 0;
  // Messages appended so far.
  virtual int64_t Emitted() const = 0;
};

std::unique_ptr<Decoder> MakeDecoder(const DecodeSettings& settings);

// Decodes the whole capture on the caller's thread, handing the messages over
// in batches as they come (`batch` is called at least once per million
// records that produced any), showing the share of records read on
// `progress`. False when `cancel` was set: the batches already handed over
// stay valid, the rest is not decoded.
bool DecodeCapture(const capture::CaptureInfo& info, const DecodeSettings& settings,
                   const std::function<void(std::span<const Message>)>& batch,
                   const std::atomic<bool>* cancel = nullptr,
                   platform::Progress* progress = nullptr);

// Every message of the capture in one index.
std::vector<Message> DecodeAll(const capture::CaptureInfo& info, const DecodeSettings& settings);

}  // namespace lmr::decode
