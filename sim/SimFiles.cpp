// The instrument's stored files ("DR" listing, "FR" transfer) and its screen
// lines ("CP", "CQ"), each a conversation continued by "ACK".
#include <fmt/format.h>

#include "SimExtra.h"
#include "VirtualAnalyzer.h"
#include "link/ScreenPicture.h"

namespace lmr::sim {
namespace {

constexpr std::size_t kWordsPerBlock = 4096;

// Only the last of two or more files is renumbered; with a single file, file 0 keeps number 0.
// With 3 files the numbers are 0, 1 and 9999.
int FileNumber(VirtualAnalyzer& d, int file) {
  // The last file carries the number 9999, which the program lists first.
  return file == d.Config().extra.files - 1 && file > 0 ? 9999 : file;
}

// One "DR" listing entry: "DD", the four-digit number, the listed name, a four-digit size, then a
// fixed field with a two-digit value cycling from 1 to 28 by file index. The size is the image's
// bytes divided by 65536, plus one: 1000 words (2000 bytes) give 0 + 1 = 1, and 40000 words (80000
// bytes) give 1 + 1 = 2.
std::string Entry(VirtualAnalyzer& d, int file) {
  const auto image = StoredFileImage(d, file);
  const int size = static_cast<int>(image.size() * 2 / 65536 + 1);
  return VirtualAnalyzer::Terminated(fmt::format("DD{:04d}{}{:04d}2401{:02d}1230",
                                                 FileNumber(d, file), StoredFileName(d, file), size,
                                                 file % 28 + 1));
}

// Splits the image into blocks of kWordsPerBlock words, each word high byte first, and ends the
// list with a terminated "FE". An empty image yields only "FE", and 5000 words give blocks of 4096
// and 904 words, then "FE".
std::vector<std::string> FileBlocks(VirtualAnalyzer& d, int file) {
  const auto image = StoredFileImage(d, file);
  std::vector<std::string> blocks;
  for (std::size_t at = 0; at < image.size(); at += kWordsPerBlock) {
    std::vector<uint8_t> data;
    for (std::size_t i = at; i < std::min(image.size(), at + kWordsPerBlock); ++i) {
      data.push_back(static_cast<uint8_t>(image[i] >> 8));
      data.push_back(static_cast<uint8_t>(image[i]));
    }
    // The text dialect sends the raw bytes after "FD", then the one's complement of their byte sum
    // modulo 256, and terminates the block. The framed dialect wraps the bytes in an "FG" frame
    // with its own length and checksum.
    if (d.TextDialect()) {
      std::string block = "FD";
      uint8_t sum = 0;
      for (uint8_t b : data) sum = static_cast<uint8_t>(sum + b);
      block.append(data.begin(), data.end());
      block += static_cast<char>(~sum);
      blocks.push_back(VirtualAnalyzer::Terminated(block));
    } else {
      blocks.push_back(VirtualAnalyzer::Frame("FG", data));
    }
  }
  blocks.push_back(VirtualAnalyzer::Terminated("FE"));
  return blocks;
}

// Writes "CP", then each pixel across the width as four upper-case hex digits, and ends the line
// with a line feed rather than the terminator.
std::string ScreenLine(bool scroll, int y) {
  std::string line = "CP";
  for (int x = 0; x < link::kScreenWidth; ++x)
    line += fmt::format("{:04X}", ScreenPixel(scroll, x, y));
  return line + "\n";
}

void List(VirtualAnalyzer& d, std::string_view args, std::string& reply) {
  // "DR" takes no arguments; with any, it answers "NAK" and leaves the conversation as it was.
  if (!args.empty()) {
    reply = VirtualAnalyzer::Terminated("NAK");
    return;
  }
  SimExtraState& x = Extra(d);
  x.conversation = Conversation::Listing;
  x.listed = -1;  // first the entry of the online data, which the program skips
  // The online entry's name field is 8 characters wide in the text dialect and 12 in the framed
  // one, the same widths StoredFileName lists.
  reply = VirtualAnalyzer::Terminated(
      fmt::format("DD0000{}00002401011200", d.TextDialect() ? "ONLINE  " : "ONLINE      "));
}

void Fetch(VirtualAnalyzer& d, std::string_view args, std::string& reply) {
  // The text dialect names a file by its four-digit listed number, so the last file is fetched as
  // "9999". The framed dialect uses a 12-character field. There is no break, so if several files
  // match, the last one is taken.
  int file = -1;
  for (int f = 0; f < d.Config().extra.files; ++f) {
    if (d.TextDialect()) {
      if (args == fmt::format("{:04d}", FileNumber(d, f))) file = f;
    } else {
      std::string name = StoredFileName(d, f);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      std::string field = name;
      // The field holds the name without trailing spaces, one NUL when shorter than 12, then
      // spaces: "DATA" becomes "DATA", a NUL and seven spaces.
      if (field.size() < 12) field += '\0';
      field.resize(12, ' ');
      if (args == field) file = f;
    }
  }
  if (file < 0) {
    reply = VirtualAnalyzer::Terminated("NAK");
    return;
  }
  SimExtraState& x = Extra(d);
  x.conversation = Conversation::File;
  // All blocks are built now, and later "ACK"s only step through this list. FileBlocks always
  // returns at least "FE", so index 0 exists.
  x.fileBlocks = FileBlocks(d, file);
  x.fileBlock = 0;
  reply = x.fileBlocks[0];
}

void Capture(VirtualAnalyzer& d, bool scroll, std::string& reply) {
  SimExtraState& x = Extra(d);
  x.conversation = Conversation::Screen;
  x.screenLine = 0;
  x.screenEnded = false;
  x.screenAcks = scroll ? 1 : 0;  // remembers which screen is being sent
  reply = ScreenLine(scroll, 0);
}

}  // namespace

// Each "ACK" advances `listed` from -1 through the entries 0 to files-1, then sends "DE". One more
// "ACK" ends the conversation with an empty reply, which nothing delivers.
void ContinueListing(VirtualAnalyzer& d, std::string& reply) {
  SimExtraState& x = Extra(d);
  if (++x.listed < d.Config().extra.files) {
    reply = Entry(d, x.listed);
  } else if (x.listed == d.Config().extra.files) {
    reply = VirtualAnalyzer::Terminated("DE");
  } else {
    x.conversation = Conversation::None;
  }
}

// With `again` the current block is sent once more without advancing. An "ACK" after the final
// "FE" ends the conversation and gives no reply.
void ContinueFileTransfer(VirtualAnalyzer& d, bool again, std::string& reply) {
  SimExtraState& x = Extra(d);
  if (!again) ++x.fileBlock;
  if (x.fileBlock < x.fileBlocks.size()) {
    reply = x.fileBlocks[x.fileBlock];
  } else {
    x.conversation = Conversation::None;
  }
}

void ContinueScreen(VirtualAnalyzer& d, std::string& reply) {
  SimExtraState& x = Extra(d);
  if (x.screenEnded) {
    x.conversation = Conversation::None;
    return;
  }
  if (++x.screenLine < link::kScreenHeight) {
    reply = ScreenLine(x.screenAcks == 1, x.screenLine);
  } else {
    x.screenEnded = true;
    reply = "CE\n";
  }
}

// "DR" and "FR" need remote mode, the screen commands "CP" and "CQ" answer without it, and none of
// the four carries a checksum.
void RegisterFileCommands(CommandTable& table) {
  table.Add("DR", {.checksummed = false, .needsRemote = true, .handler = List});
  table.Add("FR", {.checksummed = false, .needsRemote = true, .handler = Fetch});
  table.Add("CP", {.checksummed = false,
                   .needsRemote = false,
                   .handler = [](VirtualAnalyzer& d, std::string_view, std::string& reply) {
                     Capture(d, false, reply);
                   }});
  table.Add("CQ", {.checksummed = false,
                   .needsRemote = false,
                   .handler = [](VirtualAnalyzer& d, std::string_view, std::string& reply) {
                     Capture(d, true, reply);
                   }});
}

}  // namespace lmr::sim
