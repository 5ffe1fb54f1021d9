// The instrument's settings memory commands: "SWE" stores one block, "SRE"
// returns one, as hexadecimal text (QM-10A) or as a length-prefixed frame.
#include "VirtualAnalyzer.h"
#include "link/Framing.h"
#include "link/SettingsImage.h"
#include "platform/HexDigits.h"

namespace lmr::sim {
namespace {

// Offset in the general block where the framed reply puts the configured backlight level.
constexpr size_t kBacklightByte = 77;

link::ImageVariant VariantOf(const VirtualAnalyzer& d) {
  return d.TextDialect() ? link::ImageVariant::Text : link::ImageVariant::Framed;
}

// The text dialect addresses blocks with four hex digits, the framed one with eight.
size_t AddressDigits(const VirtualAnalyzer& d) { return d.TextDialect() ? 4 : 8; }

// Upper-case hexadecimal digits, as the program sends them.
bool ParseAddress(std::string_view digits, uint32_t& address) {
  const auto value = platform::ParseHex(digits, {.letters = platform::HexLetters::kUpperCase});
  if (!value) return false;
  address = *value;
  return true;
}

void Nak(std::string& reply) { reply = VirtualAnalyzer::Terminated("NAK"); }

// Expects the address digits followed by exactly two upper-case hex digits per byte of that
// block's size. An address with no known block (size 0), a wrong length or a bad digit gives "NAK"
// and leaves memory untouched; otherwise the whole block is replaced. If the block at 0010 held 2
// bytes, "0010ABCD" would store 0xAB, 0xCD.
void WriteBlock(VirtualAnalyzer& d, std::string_view args, std::string& reply) {
  const size_t digits = AddressDigits(d);
  uint32_t address = 0;
  if (args.size() < digits || !ParseAddress(args.substr(0, digits), address)) return Nak(reply);
  const size_t size = link::ImageBlockSize(VariantOf(d), address);
  const std::string_view hex = args.substr(digits);
  if (size == 0 || hex.size() != 2 * size) return Nak(reply);
  std::vector<uint8_t> block(size);
  for (size_t i = 0; i < size; ++i) {
    const char* p = hex.data() + 2 * i;
    uint32_t value = 0;
    if (!ParseAddress(std::string_view(p, 2), value)) return Nak(reply);
    block[i] = static_cast<uint8_t>(value);
  }
  d.memory[address] = std::move(block);
  reply = VirtualAnalyzer::Terminated("ACK");
}

void ReadBlock(VirtualAnalyzer& d, std::string_view args, std::string& reply) {
  uint32_t address = 0;
  if (args.size() != AddressDigits(d) || !ParseAddress(args, address)) return Nak(reply);
  // Only a block already in memory is returned. The copy lets the backlight patch change the reply
  // without changing what is stored.
  auto it = d.memory.find(address);
  if (it == d.memory.end()) return Nak(reply);
  std::vector<uint8_t> block = it->second;
  if (d.TextDialect()) {
    // The text reply is "SRE", the byte count as the last four digits of its 32-bit hex form, then
    // the bytes as hex text, checksummed.
    const std::string count = link::FormatHex32(static_cast<uint32_t>(block.size())).substr(4);
    reply = VirtualAnalyzer::WithChecksum("SRE" + count + link::HexText(block));
    return;
  }
  // The instrument reports its own backlight level in the general block.
  if (address == link::kImageGeneral && block.size() > kBacklightByte)
    block[kBacklightByte] = static_cast<uint8_t>(d.Config().backlight);
  // The framed payload leads with the address as four big-endian bytes, followed by the block.
  std::vector<uint8_t> payload;
  for (int shift = 24; shift >= 0; shift -= 8) payload.push_back(static_cast<uint8_t>(address >> shift));
  payload.insert(payload.end(), block.begin(), block.end());
  reply = VirtualAnalyzer::Frame("SRE", payload);
}

}  // namespace

// Both commands need remote mode and a valid checksum, which HandleCommand strips before these
// handlers see their arguments.
void RegisterSettingsCommands(CommandTable& table) {
  table.Add("SWE", {.checksummed = true, .needsRemote = true, .handler = WriteBlock});
  table.Add("SRE", {.checksummed = true, .needsRemote = true, .handler = ReadBlock});
}

}  // namespace lmr::sim
