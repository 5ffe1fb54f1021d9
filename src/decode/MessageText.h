// The texts of a decoded message as the message table and the command line
// show them: direction, address, a summary of what it says, its bytes in
// hexadecimal and its status.
#pragma once

#include <cstdint>
#include <string>

#include "capture/CaptureStore.h"
#include "decode/Decoder.h"
#include "decode/Message.h"
#include "decode/MessageTime.h"

namespace lmr::decode {

struct MessageRow {
  int64_t number = 0;
  int32_t first = 0;
  int32_t last = 0;
  std::string time;          // StartText: when the message began, "-" without time
  std::string responseTime;  // ResponseText: a MODBUS answer's delay after its request
  std::string direction;     // "SD", "RD" or "SD/RD"
  std::string address;  // MODBUS slave address in decimal, I2C address "0x50"; empty for others
  std::string summary;  // function and fields, or the text of the message
  std::string data;     // the bytes in hexadecimal
  std::string status;   // StatusText
  bool bad = false;
};

// "正常", "チェックコード不一致", "エラーあり", "先頭欠け", "末尾欠け".
const char* StatusText(Status s);
// "Read Holding Registers" …; nullptr for a code without a name.
const char* ModbusFunctionName(uint8_t function);
// "Illegal Data Address" …; nullptr for a code without a name.
const char* ModbusExceptionName(uint8_t code);

// Reads the message's records again and writes its row, with the times a
// MessageClock found for it.
MessageRow DescribeMessage(const capture::CaptureInfo& info, const DecodeSettings& settings,
                           const Message& m, int64_t number, const MessageTime& time = {});

// The address and function columns that `--summary` groups by.
std::string FunctionKey(const DecodeSettings& settings, const Message& m);

// One CSV field (RFC 4180): quoted when it holds a comma, quote or line end.
std::string CsvField(const std::string& text);
// The header line and one message's line of the message table as CSV (UTF-8,
// RFC 4180, CRLF line ends), as `frames --csv` prints and the pane saves.
const char* CsvHeader();
std::string CsvLine(const MessageRow& row);

}  // namespace lmr::decode
