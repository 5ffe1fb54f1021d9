// Decoding a hand-made capture and reading back its messages and rows.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "capture/CaptureGenerator.h"
#include "decode/Decoder.h"
#include "decode/MessageText.h"
#include "support/CaptureScript.h"

namespace lmr::test {

// Direction indices for the script calls: SD is 0, RD is 1.
inline constexpr int kSd = 0;
inline constexpr int kRd = 1;

class DecodeFixture : public ::testing::Test {
 protected:
  // The script writes its records into this fixture's `info`.
  CaptureScript Script(int32_t protocol) { return CaptureScript(info, protocol); }

  decode::DecodeSettings Settings(std::optional<decode::Protocol> p = std::nullopt) {
    // An optional protocol overrides the one in the capture's settings. On failure the test is
    // marked failed but keeps running, with default settings.
    auto s = decode::SettingsOf(info, p);
    EXPECT_TRUE(s.has_value());
    return s.value_or(decode::DecodeSettings{});
  }

  // A generated capture of `records` records of `protocol`.
  void Generate(int32_t protocol, int64_t records, bool lineStates = false) {
    capture::GeneratorOptions o;
    o.protocol = protocol;
    o.records = records;
    o.lineStates = lineStates;
    capture::GenerateCapture(info, o);
  }

  // Decodes the whole capture and describes every message.
  void Decode(std::optional<decode::Protocol> p = std::nullopt) {
    // Each call replaces settings, messages and rows together, and rows[i] always describes
    // messages[i].
    settings = Settings(p);
    messages = decode::DecodeAll(info, settings);
    rows.clear();
    for (size_t i = 0; i < messages.size(); ++i)
      rows.push_back(decode::DescribeMessage(info, settings, messages[i], static_cast<int64_t>(i)));
  }

  // `info` aliases this heap object, so `owned` must be declared before it.
  std::unique_ptr<capture::CaptureInfo> owned = std::make_unique<capture::CaptureInfo>();
  capture::CaptureInfo& info = *owned;
  decode::DecodeSettings settings;
  std::vector<decode::Message> messages;
  std::vector<decode::MessageRow> rows;
};

}  // namespace lmr::test
