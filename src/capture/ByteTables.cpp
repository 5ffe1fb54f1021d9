// The byte-to-text tables and the cell-code rule.
#include "capture/ByteTables.h"

#include <array>

#include "platform/Cp932.h"

namespace lmr::capture {
namespace {

// Indexed by byte value 0 to 31.
constexpr const char* kControlNames[32] = {
    "NU", "SH", "SX", "EX", "ET", "EQ", "AK", "BL", "BS", "HT", "LF", "VT", "FF", "CR", "SO", "SI",
    "DL", "D1", "D2", "D3", "D4", "NK", "SY", "EB", "CN", "EM", "SB", "EC", "FS", "GS", "RS", "US"};

// Full-width forms of the half-width katakana A1..DF, in code order; the last
// two are the spacing sound marks.
constexpr const char* kFullKatakana[63] = {
    "。", "「", "」", "、", "・", "ヲ", "ァ", "ィ", "ゥ", "ェ", "ォ", "ャ", "ュ", "ョ", "ッ", "ー",
    "ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "ケ", "コ", "サ", "シ", "ス", "セ", "ソ", "タ",
    "チ", "ツ", "テ", "ト", "ナ", "ニ", "ヌ", "ネ", "ノ", "ハ", "ヒ", "フ", "ヘ", "ホ", "マ", "ミ",
    "ム", "メ", "モ", "ヤ", "ユ", "ヨ", "ラ", "リ", "ル", "レ", "ロ", "ワ", "ン", "゛", "゜"};

// Encodes only code points below 0x10000, which covers every value passed here; e.g. 0xFF61 gives
// the three bytes EF BD A1.
std::string Utf8Of(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// Upper-case two-digit hex, e.g. 0x9F gives "9F".
std::string HexText(unsigned b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[b >> 4], kDigits[b & 0xF]};
}

// Printable ASCII and the bytes 0xA1 to 0xDF.
bool IsCharacter(unsigned b) { return (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF); }

// The single character of a printable byte, as UTF-8.
std::string HalfWidthChar(unsigned b) {
  // For example, 0xA1 gives U+FF61 and 0xDF gives U+FF9F.
  if (b < 0x80) return std::string(1, static_cast<char>(b));
  return Utf8Of(0xFF61 + (b - 0xA1));  // half-width katakana block
}

std::string FullWidthChar(unsigned b) {
  switch (b) {
    case 0x20:
      return Utf8Of(0x3000);  // ideographic space
    case 0x22:
      return Utf8Of(0x201D);
    case 0x27:
      return Utf8Of(0x2019);
    case 0x2D:
      return Utf8Of(0x2015);
    case 0x60:
      return Utf8Of(0x2018);
    default:
      break;
  }
  // The remaining printable ASCII bytes map onto the full-width forms in order, e.g. 0x41 to
  // U+FF21; bytes 0xA1 to 0xDF index the 63-entry table as 0 to 62.
  if (b < 0x80) return Utf8Of(0xFF01 + (b - 0x21));
  return kFullKatakana[b - 0xA1];
}

// Control bytes and 0x7F get their short names and non-printable bytes their hex digits whatever
// the table; only printable bytes differ between the three tables.
std::string Utf8Entry(ByteTable table, unsigned b) {
  if (b < 0x20) return kControlNames[b];
  if (b == 0x7F) return "DT";
  if (!IsCharacter(b)) return HexText(b);
  switch (table) {
    // The padded form puts a space before the single character.
    case ByteTable::Padded: {
      std::string padded = " ";
      padded += HalfWidthChar(b);
      return padded;
    }
    case ByteTable::Single:
      return HalfWidthChar(b);
    case ByteTable::Full:
      return FullWidthChar(b);
  }
  return {};
}

// Both arrays are indexed by ByteTable value and then by byte; each CP932 entry is the conversion
// of the UTF-8 entry at the same place.
struct Tables {
  std::array<std::array<std::string, 256>, 3> utf8;
  std::array<std::array<std::string, 256>, 3> cp932;

  Tables() {
    for (int t = 0; t < 3; ++t) {
      for (unsigned b = 0; b < 256; ++b) {
        utf8[t][b] = Utf8Entry(static_cast<ByteTable>(t), b);
        cp932[t][b] = platform::ToCp932(utf8[t][b]);
      }
    }
  }
};

// Built once, on first use; C++ makes that first construction thread-safe, and the references
// ByteText and ByteTextUtf8 hand out stay valid until the program ends.
const Tables& TheTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

const std::string& ByteText(ByteTable table, uint8_t b) {
  return TheTables().cp932[static_cast<int>(table)][b];
}

const std::string& ByteTextUtf8(ByteTable table, uint8_t b) {
  return TheTables().utf8[static_cast<int>(table)][b];
}

// Maps a byte to a 16-bit code by adding an offset chosen by style and byte range; e.g. kCellChar
// with byte 0x41 gives 0x88A0 + 0x41 = 0x88E1. An unknown style gives 0.
uint16_t CellCode(int style, uint8_t byte) {
  const unsigned b = byte;
  unsigned code = 0;
  switch (style) {
    case kCellChar:
      if (b <= 0x4F)
        code = 0x88A0 + b;
      else if (b <= 0x7F)
        code = 0x8930 + b;
      else if (b <= 0x9F)
        code = 0x8BD0 + b;
      else if (b == 0xA0)
        code = 0x8C80;
      else if (b <= 0xBF)
        code = 0x8930 + b;
      else if (b <= 0xDF)
        code = 0x89C0 + b;
      else
        code = 0x8BE0 + b;
      break;
    case kCellHex:
      if (b <= 0x6F)
        code = 0x8B80 + b;
      else if (b <= 0x9F)
        code = 0x8BD0 + b;
      else
        code = 0x8BE0 + b;
      break;
    case kCellIdleDigits:
      // Below 0x70 the byte is raised by 0x80, so 0x10 gives 0x8D90; from 0x70 on it is lowered by
      // 0x30, so 0x70 gives 0x8E40.
      code = b <= 0x6F ? 0x8D00 + (b + 0x80) : 0x8E00 + (b - 0x30);
      break;
    case kCellMark:
      code = 0x8EA0 + b;
      break;
    case kCellNumber:
      // The addition wraps within a byte, so 0x90 gives 0x8F10 and 0x10 gives 0x8F90.
      code = 0x8F00 + ((b + 0x80) & 0xFF);
      break;
    default:
      break;
  }
  // The largest sum any branch can make, 0x8FFF, fits in 16 bits, so the cast loses nothing.
  return static_cast<uint16_t>(code);
}

}  // namespace lmr::capture
