// Message filter terms and matching.
#include "decode/MessageFilter.h"

#include <fmt/format.h>

#include <charconv>
#include <sstream>

namespace lmr::decode {
namespace {

// "0x" or "0X" followed by at least one character switches to hex; the whole rest must parse and
// be at most `max`: "0x1F" gives 31, while "0x" alone is parsed as decimal, stops after the 0 and
// is refused, as are "", "17a" and values too big for unsigned.
std::optional<unsigned> Number(const std::string& text, unsigned max) {
  std::string_view v = text;
  int base = 10;
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    v.remove_prefix(2);
    base = 16;
  }
  unsigned out = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out, base);
  if (ec != std::errc() || end != v.data() + v.size() || v.empty() || out > max)
    return std::nullopt;
  return out;
}

}  // namespace

// Every term that is set must hold; an empty filter matches every message.
bool MessageFilter::Matches(const Message& m, Protocol protocol, const MessageRow* row) const {
  const bool modbus = protocol == Protocol::kModbusRtu || protocol == Protocol::kModbusAscii;
  // ASYNC and SPI messages never have an address, so an address term rejects them all.
  const bool hasAddress = modbus || (protocol == Protocol::kI2c && !(m.function & kI2cNoAddress));
  if (badOnly && !m.Bad()) return false;
  if (direction && m.Dir() != *direction) return false;
  if (address && (!hasAddress || m.address != *address)) return false;
  // The high bit is masked, so an exception reply with function 0x83 matches fn=3.
  if (function && (!modbus || (m.function & 0x7F) != *function)) return false;
  if (!text.empty()) {
    // Without the described row a text term cannot match.
    if (!row) return false;
    if (row->summary.find(text) == std::string::npos && row->data.find(text) == std::string::npos &&
        row->address.find(text) == std::string::npos)
      return false;
  }
  return true;
}

// Terms are split on whitespace; a later term of the same key overwrites an earlier one, and `f`
// keeps the terms already read when an error is returned.
std::optional<std::string> ParseFilter(const std::string& expr, MessageFilter& f) {
  std::istringstream in(expr);
  for (std::string term; in >> term;) {
    const size_t eq = term.find('=');
    const std::string key = eq == std::string::npos ? term : term.substr(0, eq);
    // The split is at the first '=', so "text=a=b" searches for "a=b".
    const std::string value = eq == std::string::npos ? "" : term.substr(eq + 1);
    if (eq == std::string::npos) {
      if (term == "bad")
        f.badOnly = true;
      else
        f.text = term;
    } else if (key == "addr") {
      // Up to 0x3FF, the largest 10-bit I2C address.
      auto n = Number(value, 0x3FF);
      if (!n) return fmt::format("not an address: {}", value);
      f.address = static_cast<uint16_t>(*n);
    } else if (key == "fn") {
      auto n = Number(value, 0x7F);
      if (!n) return fmt::format("not a function code: {}", value);
      f.function = static_cast<uint8_t>(*n);
    } else if (key == "dir") {
      if (value == "sd" || value == "SD")
        f.direction = kDirSd;
      else if (value == "rd" || value == "RD")
        f.direction = kDirRd;
      else
        return fmt::format("not a direction (sd or rd): {}", value);
    } else if (key == "text") {
      f.text = value;
    } else {
      return fmt::format("unknown filter term: {}", term);
    }
  }
  return std::nullopt;
}

}  // namespace lmr::decode
