// Message rows: the message's records read again and put into words.
#include "decode/MessageText.h"

#include <fmt/format.h>

#include <vector>

#include "platform/Cp932.h"

namespace lmr::decode {
namespace {

using capture::HiOf;
using capture::KindOf;
using capture::LoOf;

// One character of a message: a byte, or the line error that replaced it.
struct Cell {
  uint8_t byte = 0;
  int error = -1;      // error code of an error record, else -1
  uint8_t second = 0;  // SPI: the byte shifted in on the same clocks
  bool nack = false;   // I2C: not acknowledged
};

std::string Hex(const std::vector<Cell>& cells, size_t from = 0, bool pairs = false) {
  std::string out;
  for (size_t i = from; i < cells.size(); ++i) {
    const Cell& c = cells[i];
    if (!out.empty()) out += ' ';
    if (c.error >= 0) {
      const char* name = capture::ErrorName(static_cast<uint32_t>(c.error));
      out += fmt::format("!{}", name ? name : "??");
      continue;
    }
    out += fmt::format("{:02X}", c.byte);
    if (pairs) out += fmt::format("/{:02X}", c.second);
    if (c.nack) out += "(NACK)";
  }
  return out;
}

// Printable ASCII as it is, control characters and other bytes escaped.
std::string Text(const std::vector<Cell>& cells) {
  // Errors show as <name>; \r, \n, \t, quote and backslash are escaped so the text stays on one
  // line and unambiguous; other bytes outside printable ASCII and 0xA1-0xDF become \xNN, so byte
  // 0x01 gives \x01.
  std::string out = "\"";
  for (const Cell& c : cells) {
    if (c.error >= 0) {
      const char* name = capture::ErrorName(static_cast<uint32_t>(c.error));
      out += fmt::format("<{}>", name ? name : "??");
    } else if (c.byte == '\r') {
      out += "\\r";
    } else if (c.byte == '\n') {
      out += "\\n";
    } else if (c.byte == '\t') {
      out += "\\t";
    } else if (c.byte == '"' || c.byte == '\\') {
      out += '\\';
      out += static_cast<char>(c.byte);
    } else if (c.byte >= 0x20 && c.byte < 0x7F) {
      out += static_cast<char>(c.byte);
    } else if (c.byte >= 0xA1 && c.byte <= 0xDF) {
      // Half-width katakana, one byte each in the instrument's code page.
      out += platform::FromCp932(std::string(1, static_cast<char>(c.byte)));
    } else {
      out += fmt::format("\\x{:02X}", c.byte);
    }
  }
  return out + "\"";
}

// The characters of the message's direction (SPI: every pair; I2C: every byte).
std::vector<Cell> Cells(const capture::CaptureInfo& info, Protocol p, const Message& m) {
  std::vector<Cell> cells;
  const uint32_t dir = m.Dir();
  // Walks the ring from m.first through m.last inclusive with NextIndex, so a message that wraps
  // past the ring's end is read in order; m.last must be reachable from m.first for the loop to
  // end.
  for (int32_t i = m.first;; i = capture::NextIndex(i)) {
    const uint32_t code = info.ring[i].code;
    const uint32_t kind = KindOf(code);
    const bool data = kind == capture::kKindSdData || kind == capture::kKindRdData;
    const bool error = kind == capture::kKindSdError || kind == capture::kKindRdError;
    // Keeps the records of the message's direction by comparing the low bit of kind-1 with that of
    // Dir(); I2C takes records of either side.
    const bool mine = p == Protocol::kI2c || ((kind - 1) & 1u) == (dir & 1u);
    // For SPI only odd kind values pass as well, so a cell is made from records of that kind
    // alone.
    if ((data || error) && mine && (p != Protocol::kSpi || kind % 2 == 1)) {
      Cell c;
      // An error record's code is the low eight bits of its hi part; `byte` is still filled, but
      // Hex and Text test `error` first.
      if (error) c.error = static_cast<int>(HiOf(code) & 0xFF);
      c.byte = static_cast<uint8_t>(HiOf(code));
      // `second` is bits 8-15 of the lo part; bit 8 of lo (0x100) is read as the NACK for I2C
      // only.
      c.second = static_cast<uint8_t>(LoOf(code) >> 8);
      c.nack = p == Protocol::kI2c && (LoOf(code) & 0x100u);
      cells.push_back(c);
    }
    if (i == m.last) break;
  }
  return cells;
}

// The frame's bytes: RTU as received; ASCII decoded from its hex pairs.
std::vector<uint8_t> FrameBytes(Protocol p, const std::vector<Cell>& cells) {
  std::vector<uint8_t> bytes;
  // RTU keeps one byte per cell, 0 in place of a lost character, so every byte keeps its position
  // in the frame and the address stays at index 0.
  if (p == Protocol::kModbusRtu) {
    for (const Cell& c : cells) bytes.push_back(c.error >= 0 ? 0 : c.byte);
    return bytes;
  }
  // ASCII skips every cell that is not a hex digit (colon, CR, LF, line errors) and joins digits
  // in pairs, high nibble first; an odd digit left at the end is dropped. Example: cells ':' '0'
  // '1' '0' '3' give bytes 01 03.
  int nibble = -1;
  for (const Cell& c : cells) {
    int v = -1;
    if (c.error < 0 && c.byte >= '0' && c.byte <= '9') v = c.byte - '0';
    if (c.error < 0 && c.byte >= 'A' && c.byte <= 'F') v = c.byte - 'A' + 10;
    if (c.error < 0 && c.byte >= 'a' && c.byte <= 'f') v = c.byte - 'a' + 10;
    if (v < 0) continue;
    if (nibble < 0) {
      nibble = v;
    } else {
      bytes.push_back(static_cast<uint8_t>(nibble << 4 | v));
      nibble = -1;
    }
  }
  return bytes;
}

unsigned Word(const std::vector<uint8_t>& b, size_t at) {
  // Big-endian 16-bit value at `at`, 0 when fewer than two bytes remain; {0x00, 0x0A} at 0 gives
  // 10.
  return at + 1 < b.size() ? (static_cast<unsigned>(b[at]) << 8) | b[at + 1] : 0u;
}

std::string Words(const std::vector<uint8_t>& b, size_t from, size_t end) {
  std::string out;
  // Stops before a lone last byte: from 0 to end 5 prints two words and leaves the fifth byte out.
  for (size_t i = from; i + 1 < end; i += 2) out += fmt::format(" {:04X}", Word(b, i));
  return out;
}

std::string Bytes(const std::vector<uint8_t>& b, size_t from, size_t end) {
  std::string out;
  for (size_t i = from; i < end; ++i) out += fmt::format(" {:02X}", b[i]);
  return out;
}

// Whether a frame of this function and payload length has the request's
// shape (used when no pairing tells which side asked).
bool LooksLikeRequest(uint8_t fn, size_t payload) {
  // Compares the payload length with each function's request shape. Example: function 3 with
  // payload 5 (byte count 4 and two registers) is not 4, so it reads as a response. Codes not
  // listed count as requests.
  switch (fn) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
      return payload == 4;
    case 7:
    case 11:
    case 12:
    case 17:
      return payload == 0;
    case 15:
    case 16:
      return payload >= 5;
    case 22:
      return payload == 6;
    case 23:
      return payload >= 9;
    default:
      return true;
  }
}

// The fields of a frame's payload (the bytes between function code and check).
std::string ModbusFields(uint8_t fn, bool response, const std::vector<uint8_t>& b, size_t from,
                         size_t end) {
  // n counts the payload bytes between `from` and `end`; each case formats only when n covers its
  // fixed fields, and otherwise falls to the plain dump at the end.
  const size_t n = end - from;
  // Reads the byte-count field as stored, 0 past the end; it is only shown and does not bound the
  // values printed after it.
  auto bytesField = [&](size_t at) {
    const unsigned count = at < end ? b[at] : 0u;
    return fmt::format("byte count {}", count);
  };
  switch (fn) {
    case 1:
    case 2:
    case 3:
    case 4:
      if (!response && n >= 4)
        return fmt::format("start {}, quantity {}", Word(b, from), Word(b, from + 2));
      // Functions 1 and 2 answer with packed bits, shown as bytes; 3 and 4 with registers, shown
      // as words. Example: payload 04 00 0A 00 01 gives "byte count 4, values 000A 0001".
      if (response && n >= 1)
        return bytesField(from) + ", values" +
               (fn <= 2 ? Bytes(b, from + 1, end) : Words(b, from + 1, end));
      break;
    case 5:
    case 6:
      // Functions 5 and 6 have one shape for request and answer, so `response` is not consulted.
      if (n >= 4) return fmt::format("address {}, value {:04X}", Word(b, from), Word(b, from + 2));
      break;
    case 15:
    case 16:
      if (!response && n >= 5)
        return fmt::format("start {}, quantity {}, ", Word(b, from), Word(b, from + 2)) +
               bytesField(from + 4) + ", values" +
               (fn == 15 ? Bytes(b, from + 5, end) : Words(b, from + 5, end));
      // The answer to 15 or 16 carries start and quantity only.
      if (response && n >= 4)
        return fmt::format("start {}, quantity {}", Word(b, from), Word(b, from + 2));
      break;
    case 22:
      if (n >= 6)
        return fmt::format("address {}, AND mask {:04X}, OR mask {:04X}", Word(b, from),
                           Word(b, from + 2), Word(b, from + 4));
      break;
    case 23:
      if (!response && n >= 9)
        return fmt::format("read start {}, read quantity {}, write start {}, write quantity {}, ",
                           Word(b, from), Word(b, from + 2), Word(b, from + 4), Word(b, from + 6)) +
               bytesField(from + 8) + ", values" + Words(b, from + 9, end);
      if (response && n >= 1) return bytesField(from) + ", values" + Words(b, from + 1, end);
      break;
    case 8:
      if (n >= 2)
        return fmt::format("sub-function {}, data", Word(b, from)) + Bytes(b, from + 2, end);
      break;
    case 17:
      if (response && n >= 1) return bytesField(from) + ", data" + Bytes(b, from + 1, end);
      break;
    default:
      break;
  }
  // Unlisted functions and payloads too short for their fields show as raw bytes; an empty payload
  // gives an empty string, which the summary then leaves out.
  return n ? "data" + Bytes(b, from, end) : std::string();
}

std::string ModbusSummary(const DecodeSettings& s, const Message& m,
                          const std::vector<uint8_t>& b) {
  const bool rtu = s.protocol == Protocol::kModbusRtu;
  // RTU frames end in a two-byte CRC, ASCII frames in one LRC byte, since FrameBytes has already
  // turned its hex pair into a byte.
  const size_t checkBytes = rtu ? 2 : 1;
  // Address and function code must be at indices 0 and 1.
  if (b.size() < 2) return "(short frame)";
  const uint8_t fn = b[1];
  // Bit 7 marks an exception answer; the name is looked up from the code without it.
  const uint8_t base = fn & 0x7F;
  const char* name = ModbusFunctionName(base);
  const std::string fnText = name ? name : fmt::format("Function {}", base);
  // The payload ends before the check bytes, but a frame too short to hold them is taken whole.
  // Example: an 8-byte RTU request gives end 6 and a 4-byte payload from index 2.
  const size_t end = b.size() >= 2 + checkBytes ? b.size() - checkBytes : b.size();
  std::string out;
  if (fn & 0x80) {
    // The exception code is the first payload byte; the text falls back to its number, and to "?"
    // when the frame has none.
    const char* ex = end > 2 ? ModbusExceptionName(b[2]) : nullptr;
    out = fmt::format("Exception of {}: ", fnText) + (ex        ? std::string(ex)
                                                      : end > 2 ? fmt::format("code {}", b[2])
                                                                : "?");
  } else {
    // A paired message is an answer; without a pairing the payload length decides through
    // LooksLikeRequest.
    const bool response = m.partner >= 0 || !LooksLikeRequest(fn, end - 2);
    const std::string fields = ModbusFields(fn, response, b, 2, end);
    out =
        fnText + (response ? " (response)" : " (request)") + (fields.empty() ? "" : ": " + fields);
  }
  if (m.partner >= 0) out += fmt::format("; reply to #{}", m.partner);
  const char* check = rtu ? "CRC" : "LRC";
  // The check result is the decoder's own recomputation (kFlagBadCheck); the instrument's verdict
  // is added only when it marked the frame.
  out += fmt::format("; {} {}", check, (m.flags & kFlagBadCheck) ? "NG" : "OK");
  if (m.Mark() != kMarkNone)
    out += fmt::format(" (instrument {})", m.Mark() == kMarkGood ? "OK" : "NG");
  return out;
}

std::string I2cAddress(const Message& m) {
  // A 10-bit address prints three hex digits, a 7-bit one two.
  return (m.function & kI2cTenBit) ? fmt::format("0x{:03X}", m.address)
                                   : fmt::format("0x{:02X}", m.address);
}

std::string I2cSummary(const Message& m, size_t cells) {
  std::string out = (m.function & kI2cRead) ? "read" : "write";
  // The address byte (and the 10-bit form's second byte) are not data.
  size_t head = (m.function & kI2cNoAddress)                            ? 0
                : (m.function & kI2cTenBit) && !(m.function & kI2cRead) ? 2
                                                                        : 1;
  // Replaces "read" or "write" rather than adding to it.
  if (m.function & kI2cNoAddress) out = "data without start";
  // Clamped at 0 so a message cut inside its address bytes shows 0 bytes instead of a wrapped
  // size_t; a 7-bit write with 3 cells shows 2 bytes.
  const size_t data = cells > head ? cells - head : 0;
  out += fmt::format(", {} byte{}", data, data == 1 ? "" : "s");
  if (m.function & kI2cTenBit) out += ", 10-bit address";
  if (m.function & kI2cNack) out += ", NACK";
  if (m.function & kI2cRepeatedStart) out += ", repeated start";
  return out;
}

}  // namespace

// A Status outside the five listed values leaves the switch and gives an empty string.
const char* StatusText(Status s) {
  switch (s) {
    case Status::kGood:
      return "正常";
    case Status::kBadCheck:
      return "チェックコード不一致";
    case Status::kErrorInside:
      return "エラーあり";
    case Status::kCutAtStart:
      return "先頭欠け";
    case Status::kCutAtEnd:
      return "末尾欠け";
  }
  return "";
}

// Keyed by the plain function code; ModbusSummary and FunctionKey mask the exception bit off with
// 0x7F first and print "Function N" on nullptr.
const char* ModbusFunctionName(uint8_t function) {
  switch (function) {
    case 1:
      return "Read Coils";
    case 2:
      return "Read Discrete Inputs";
    case 3:
      return "Read Holding Registers";
    case 4:
      return "Read Input Registers";
    case 5:
      return "Write Single Coil";
    case 6:
      return "Write Single Register";
    case 7:
      return "Read Exception Status";
    case 8:
      return "Diagnostics";
    case 11:
      return "Get Comm Event Counter";
    case 12:
      return "Get Comm Event Log";
    case 15:
      return "Write Multiple Coils";
    case 16:
      return "Write Multiple Registers";
    case 17:
      return "Report Slave ID";
    case 20:
      return "Read File Record";
    case 21:
      return "Write File Record";
    case 22:
      return "Mask Write Register";
    case 23:
      return "Read/Write Multiple Registers";
    case 24:
      return "Read FIFO Queue";
    case 43:
      return "Encapsulated Interface Transport";
    default:
      return nullptr;
  }
}

// Codes 7, 9 and anything above 11 give nullptr, so the summary shows "code N" instead.
const char* ModbusExceptionName(uint8_t code) {
  switch (code) {
    case 1:
      return "Illegal Function";
    case 2:
      return "Illegal Data Address";
    case 3:
      return "Illegal Data Value";
    case 4:
      return "Slave Device Failure";
    case 5:
      return "Acknowledge";
    case 6:
      return "Slave Device Busy";
    case 8:
      return "Memory Parity Error";
    case 10:
      return "Gateway Path Unavailable";
    case 11:
      return "Gateway Target Device Failed to Respond";
    default:
      return nullptr;
  }
}

// Builds the row from the message's records, read again through Cells, plus the given times; each
// protocol fills summary and data, and only MODBUS and I2C fill address.
MessageRow DescribeMessage(const capture::CaptureInfo& info, const DecodeSettings& settings,
                           const Message& m, int64_t number, const MessageTime& time) {
  MessageRow row;
  row.number = number;
  row.first = m.first;
  row.last = m.last;
  row.time = StartText(time);
  row.responseTime = ResponseText(time);
  // Any direction other than SD or RD is shown as both.
  row.direction = m.Dir() == kDirSd ? "SD" : m.Dir() == kDirRd ? "RD" : "SD/RD";
  row.status = StatusText(m.StatusOf());
  row.bad = m.Bad();
  const std::vector<Cell> cells = Cells(info, settings.protocol, m);
  switch (settings.protocol) {
    case Protocol::kModbusRtu:
    case Protocol::kModbusAscii: {
      const std::vector<uint8_t> bytes = FrameBytes(settings.protocol, cells);
      // A frame whose first character was lost has no address to show.
      if (!bytes.empty() && !(settings.protocol == Protocol::kModbusRtu && cells[0].error >= 0))
        row.address = fmt::format("{}", bytes[0]);
      row.summary = ModbusSummary(settings, m, bytes);
      // RTU shows each received byte with errors in place; ASCII shows the decoded bytes rather
      // than the characters, and substr(1) drops the space Bytes puts before the first one.
      row.data = settings.protocol == Protocol::kModbusRtu
                     ? Hex(cells)
                     : Bytes(bytes, 0, bytes.size()).substr(bytes.empty() ? 0 : 1);
      break;
    }
    case Protocol::kI2c:
      if (!(m.function & kI2cNoAddress)) row.address = I2cAddress(m);
      row.summary = I2cSummary(m, cells.size());
      row.data = Hex(cells);
      break;
    case Protocol::kSpi:
      row.summary =
          fmt::format("{} byte pair{} (MOSI/MISO)", cells.size(), cells.size() == 1 ? "" : "s");
      // Hex's pairs mode appends `second`, so each SPI cell shows as MOSI/MISO.
      row.data = Hex(cells, 0, true);
      break;
    case Protocol::kAsync:
      row.summary =
          fmt::format("{} byte{} {}", cells.size(), cells.size() == 1 ? "" : "s", Text(cells));
      row.data = Hex(cells);
      break;
  }
  return row;
}

std::string FunctionKey(const DecodeSettings& settings, const Message& m) {
  switch (settings.protocol) {
    case Protocol::kModbusRtu:
    case Protocol::kModbusAscii: {
      // Groups MODBUS messages by the decoder's address and function; exceptions get a key of
      // their own, so "1 Read Coils" and "1 Read Coils (exception)" are counted apart.
      const char* name = ModbusFunctionName(m.function & 0x7F);
      return fmt::format("{} {}{}", m.address,
                         name ? name : fmt::format("Function {}", m.function & 0x7F),
                         (m.function & 0x80) ? " (exception)" : "");
    }
    case Protocol::kI2c:
      if (m.function & kI2cNoAddress) return "(no address)";
      return I2cAddress(m) + ((m.function & kI2cRead) ? " read" : " write");
    case Protocol::kSpi:
      // SPI has no address or direction to split by, so every message shares one key.
      return "SD/RD";
    case Protocol::kAsync:
      break;
  }
  // Async splits by direction only.
  return m.Dir() == kDirSd ? "SD" : "RD";
}

std::string CsvField(const std::string& text) {
  // Quotes only when needed; inner quotes are doubled, so a"b becomes "a""b", and CR or LF stay
  // inside the quotes.
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

const char* CsvHeader() {
  // The column order matches the fields CsvLine writes.
  return "number,first_record,last_record,time,direction,address,summary,data,status,"
         "response_time\r\n";
}

std::string CsvLine(const MessageRow& r) {
  // Every field that may hold a comma, quote or line end goes through
  // CsvField; the others never do.
  return fmt::format("{},{},{},{},{},{},{},{},{},{}\r\n", r.number, r.first, r.last, r.time,
                     r.direction, CsvField(r.address), CsvField(r.summary), CsvField(r.data),
                     r.status, r.responseTime);
}

}  // namespace lmr::decode
