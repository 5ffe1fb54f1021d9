// Parsing the simulated instrument's configuration.
#include "SimConfig.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace lmr::sim {
namespace {

// Strips only spaces and tabs from both ends, so a newline or carriage return stays part of the
// key or value and makes it fail validation.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

template <typename T>
bool ParseNumber(std::string_view v, T& out) {
  // Succeeds only when from_chars consumes the whole view: "12x", an empty value, a leading '+'
  // and a value that overflows T all fail.
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  return ec == std::errc() && p == v.data() + v.size();
}

bool ParseRate(std::string_view v, double& out) {
  // The copy gives strtod a terminated buffer. Only a fully consumed value in [0, 1] passes:
  // "0.25" passes, "1.5", "" and "0.5 %" fail.
  std::string s(v);
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return !s.empty() && end == s.c_str() + s.size() && out >= 0.0 && out <= 1.0;
}

// Returns whether the key belongs to this fault and reports its validity separately in ok. With
// name "drop", "drop" sets the count and "droprate" the probability; "dropx" matches neither and
// returns false.
bool ApplyFault(std::string_view key, std::string_view value, std::string_view name,
                FaultSpec& spec, bool& ok) {
  if (key == name) {
    ok = ParseNumber(value, spec.count) && spec.count >= 0;
    return true;
  }
  if (key.size() == name.size() + 4 && key.substr(0, name.size()) == name &&
      key.substr(name.size()) == "rate") {
    ok = ParseRate(value, spec.rate);
    return true;
  }
  return false;
}

// Values are stored before they are checked, so a rejected value can already sit in c; Parse then
// discards c.
bool ApplyKey(SimConfig& c, std::string_view key, std::string_view value) {
  bool ok = true;
  if (key == "model") {
    ok = ParseNumber(value, c.model) &&
         (c.model == 100 || c.model == 120 || c.model == 220 || c.model == 320);
  } else if (key == "screen") {
    ok = ParseNumber(value, c.screen) && c.screen >= 0 && c.screen <= 255;
  } else if (key == "version") {
    c.version = std::string(value);
    ok = c.version.size() == 6;
  } else if (key == "format") {
    c.formatVersion = std::string(value);
    ok = c.formatVersion.size() == 4;
  } else if (key == "fill") {
    ok = ParseNumber(value, c.fill) && c.fill >= 0 && c.fill <= 100;
  } else if (key == "seed") {
    ok = ParseNumber(value, c.seed);
  } else if (key == "backlight") {
    ok = ParseNumber(value, c.backlight) && c.backlight >= 0 && c.backlight <= 255;
  } else if (key == "logic") {
    ok = value == "0" || value == "1";
    c.logic = value == "1";
  } else if (key == "stall") {
    ok = value == "0" || value == "1";
    c.stall = value == "1";
  } else if (key == "lag") {
    ok = ParseNumber(value, c.lagMs) && c.lagMs >= 0 && c.lagMs <= 60000;
  } else if (key == "description") {
    c.description = std::string(value);
    ok = !c.description.empty() && c.description.size() < 64;
  } else if (ApplyFault(key, value, "drop", c.drop, ok) ||
             ApplyFault(key, value, "corrupt", c.corrupt, ok) ||
             ApplyFault(key, value, "nak", c.nak, ok) ||
             ApplyFault(key, value, "silent", c.silent, ok) ||
             ApplyFault(key, value, "unplug", c.unplug, ok) ||
             ApplyExtraKey(c.extra, key, value, ok)) {
  } else {
    // Reached only when no built-in, fault or extra key matched. The matching fault and extra keys
    // end in the empty branch above because their helpers have already set ok.
    return false;
  }
  return ok;
}

}  // namespace

std::optional<SimConfig> SimConfig::Parse(std::string_view text, std::string& error) {
  SimConfig c;
  // Items are split on ';' and empty items are skipped, so "model=220;;fill=50" and a trailing ';'
  // both parse. The first '=' splits key from value, so a value may itself contain '='. Parsing
  // stops at the first bad item.
  while (!text.empty()) {
    const size_t semi = text.find(';');
    std::string_view item = Trim(text.substr(0, semi));
    text = semi == std::string_view::npos ? std::string_view{} : text.substr(semi + 1);
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      error = "QMSIM: '" + std::string(item) + "' is not key=value";
      return std::nullopt;
    }
    const std::string_view key = Trim(item.substr(0, eq));
    const std::string_view value = Trim(item.substr(eq + 1));
    if (!ApplyKey(c, key, value)) {
      error = "QMSIM: bad setting '" + std::string(item) + "'";
      return std::nullopt;
    }
  }
  // Applied after every key is read, so model=100 turns off logic samples whatever order "logic=1"
  // appeared in.
  if (c.model == 100) c.logic = false;
  return c;
}

// An unset QMSIM gives the defaults silently. A parse error is printed and the defaults are used
// as a whole, so no setting from a partly valid string survives.
SimConfig SimConfig::FromEnvironment() {
  const char* env = std::getenv("QMSIM");
  if (env == nullptr) return {};
  std::string error;
  if (auto c = Parse(env, error)) return *c;
  std::fprintf(stderr, "%s; using the defaults\n", error.c_str());
  return {};
}

}  // namespace lmr::sim
