// The instrument's small commands: remote mode, versions, screen and run
// state, block count, counter reset, logic-analyzer samples, and the output
// line and transmit entry selections that expect no reply.
#include <cstdio>
#include <optional>

#include "VirtualAnalyzer.h"
#include "link/Framing.h"
#include "platform/HexDigits.h"

namespace lmr::sim {
namespace {

// Upper-case hexadecimal digits, as the program sends them.
std::optional<uint32_t> HexValue(std::string_view s) {
  return platform::ParseHex(s, {.letters = platform::HexLetters::kUpperCase});
}

// "ENW01" enters, "ENW00" leaves remote mode.
void RemoteMode(VirtualAnalyzer& d, std::string_view args, std::string& reply) {
  if (args != "01" && args != "00") {
    reply = VirtualAnalyzer::Terminated("NAK");
    return;
  }
  d.remote = args == "01";
  reply = VirtualAnalyzer::Terminated("ACK");
}

// "ACK", six characters of firmware version, then four of model code except
// on the QM-10A, whose reply ends right after the version.
void Version(VirtualAnalyzer& d, std::string_view args, std::string& reply) {
  if (!args.empty()) {
    reply = VirtualAnalyzer::Terminated("NAK");
    return;
  }
  std::string body = "ACK" + d.Config().version;
  if (!d.TextDialect()) {
    char model[8];
    std::snprintf(model, sizeof model, "%04d", static_cast<int>(d.Config().model % 10000));
    body += model;
  }
  reply = VirtualAnalyzer::Terminated(body);
}

void FormatVersion(VirtualAnalyzer& d, std::string_view args, std::string& reply) {
  reply = VirtualAnalyzer::Terminated(args.empty() ? "ACK" + d.Config().formatVersion : "NAK");
}

// The current screen as two hexadecimal digits.
void Screen(VirtualAnalyzer& d, std::string_view args, std::string& reply) {
  if (!args.empty()) {
    reply = VirtualAnalyzer::Terminated("NAK");
    return;
  }
  reply = VirtualAnalyzer::WithChecksum("PGR" +
                                        link::FormatHex8(static_cast<uint8_t>(d.Config().screen)));
}

// "PSW0A" starts a measurement, "PSW0B" ends it.
void RunState(VirtualAnalyzer& d, std::string_view args, std::string& reply) {
  if (args != "0A" && args != "0B") {
    reply = VirtualAnalyzer::Terminated("NAK");
    return;
  }
  d.runState = args == "0A" ? 10 : 11;
  reply = VirtualAnalyzer::Terminated("ACK");
}

// Blocks of captured data held, four decimal digits.
void BlockCount(VirtualAnalyzer& d, std::string_view args, std::string& reply) {
  if (!args.empty()) {
    reply = VirtualAnalyzer::Terminated("NAK");
    return;
  }
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04d", d.Config().fill * kFullBlockCount / 100);
  reply = VirtualAnalyzer::WithChecksum(std::string("BC") + digits);
}

// "SWC", the counter index as two digits, eight zeros. The reply carries the
// index digit and the counter's new value as eight hexadecimal digits.
void ResetCounter(VirtualAnalyzer& d, std::string_view args, std::string& reply) {
  const auto index = args.size() == 10 ? HexValue(args.substr(0, 2)) : std::nullopt;
  if (!index || args.substr(2) != "00000000" || *index > 3) {
    reply = VirtualAnalyzer::Terminated("NAK");
    return;
  }
  const uint32_t value = d.counterResetValues[*index];
  reply = VirtualAnalyzer::WithChecksum(
      "SWC" + link::FormatHex8(static_cast<uint8_t>(*index)).substr(1) + link::FormatHex32(value));
}

// The logic-analyzer samples as a frame, or "BF" when there are none.
void LogicSamples(VirtualAnalyzer& d, std::string_view args, std::string& reply) {
  if (!args.empty() || d.TextDialect()) {
    reply = VirtualAnalyzer::Terminated("NAK");
    return;
  }
  if (!d.Config().logic) {
    reply = VirtualAnalyzer::Terminated("BF");
    return;
  }
  reply = VirtualAnalyzer::Frame("BE", d.logicSamples);
}

// "GL000000", then ER and RS: 1 on, 2 off. No reply.
void OutputLines(VirtualAnalyzer& d, std::string_view args, std::string&) {
  if (args.size() == 8 && args.substr(0, 6) == "000000") d.outputLines = std::string(args.substr(6));
}

// The selected transmit entry, four hexadecimal digits. No reply.
void TransmitEntry(VirtualAnalyzer& d, std::string_view args, std::string&) {
  if (args.size() != 4) return;
  if (const auto entry = HexValue(args)) d.selectedEntry = static_cast<int>(*entry);
}

}  // namespace

void RegisterBasicCommands(CommandTable& table) {
  table.Add("ENW", {.checksummed = true, .needsRemote = false, .handler = RemoteMode});
  table.Add("VER", {.checksummed = false, .needsRemote = false, .handler = Version});
  table.Add("VEF", {.checksummed = false, .needsRemote = false, .handler = FormatVersion});
  table.Add("PGR", {.checksummed = false, .needsRemote = true, .handler = Screen});
  table.Add("PSW", {.checksummed = true, .needsRemote = true, .handler = RunState});
  table.Add("BC", {.checksummed = false, .needsRemote = true, .handler = BlockCount});
  table.Add("SWC", {.checksummed = true, .needsRemote = true, .handler = ResetCounter});
  table.Add("BE", {.checksummed = false, .needsRemote = true, .handler = LogicSamples});
  table.Add("GL", {.checksummed = true, .needsRemote = true, .handler = OutputLines});
  table.Add("GT", {.checksummed = true, .needsRemote = true, .handler = TransmitEntry});
}

}  // namespace lmr::sim
