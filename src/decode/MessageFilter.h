// Narrowing a message list: by address, function, direction, bad status and
// a text found in the row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "decode/Message.h"
#include "decode/MessageText.h"

namespace lmr::decode {

struct MessageFilter {
  std::optional<uint16_t> address;
  std::optional<uint8_t> function;  // MODBUS function code; its exception matches too
  std::optional<Direction> direction;
  bool badOnly = false;
  std::string text;  // found in the address, summary or data column

  bool Empty() const { return !address && !function && !direction && !badOnly && text.empty(); }
  // Whether the row has to be described before Matches can decide.
  bool NeedsRow() const { return !text.empty(); }
  // `row` is needed only when NeedsRow.
  bool Matches(const Message& m, Protocol protocol, const MessageRow* row) const;
};

// Parses space-separated terms: "addr=17" (decimal or 0x hex), "fn=3",
// "dir=sd" or "dir=rd", "bad", "text=WORD"; any other bare word is a text.
// The reason when a term cannot be read.
std::optional<std::string> ParseFilter(const std::string& expr, MessageFilter& filter);

}  // namespace lmr::decode
