// Stored files: listing rows, the file image and its capture file.
#include "link/StoredFiles.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "link/Reception.h"
#include "platform/Archive.h"
#include "platform/Paths.h"
#include "settings/MeasurementSettings.h"

namespace lmr::link {

namespace {
// rfind with a start position of 0 can only match at the front, so this is a prefix test that
// never searches the rest of the string.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// An empty string counts as all digits. The callers pass only fixed-width fields: a 4-character
// number, a 4-character size and a 10-character date.
bool AllDigits(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The instrument names its files in printable ASCII; any other byte in a name
// is damage on the line (the name would not be the instrument's).
bool PrintableAscii(const std::string& s) {
  // High bytes fail this test whether char is signed or unsigned. If signed, they are negative and
  // below 0x20; if unsigned, they are above 0x7E.
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}
}  // namespace

// The field offsets follow from the name length. In the text dialect the name is 8 bytes, the size
// starts at 14, the date at 18 and the entry ends at 28, so `n` must be 32. In the framed dialect
// the name is 12 bytes, the size starts at 18, the date at 22 and the entry ends at 32, so `n`
// must be 36.
DirectoryEntry DecodeDirectoryEntry(const uint8_t* reply, std::size_t n, bool textDialect) {
  const std::size_t nameLength = textDialect ? 8 : 12;
  const std::size_t sizeAt = 6 + nameLength, dateAt = sizeAt + 4, end = dateAt + 10;
  DirectoryEntry entry;
  // The entry and its terminator, nothing more or less: a byte lost or added
  // on the line shifts every field after it.
  if (n != end + 4) return entry;
  // Copies exactly `len` raw bytes, so the fields need no terminating zero.
  auto field = [&](std::size_t at, std::size_t len) {
    return std::string(reinterpret_cast<const char*>(reply) + at, len);
  };
  StoredFileRow& row = entry.row;
  row.number = field(2, 4);
  row.name = field(6, nameLength);
  // This test comes before the digit and ASCII checks. An "ONLINE" or "NO_DAT" entry is therefore
  // Ignored, and acknowledged, even when its other fields would have made it Damaged.
  if (StartsWith(row.name, "ONLINE") || StartsWith(row.name, "NO_DAT")) {
    entry.kind = DirectoryEntry::Kind::Ignored;
    return entry;
  }
  row.size = field(sizeAt, 4);
  const std::string d = field(dateAt, 10);  // YYMMDDHHMM
  if (!AllDigits(row.number) || !AllDigits(row.size) || !AllDigits(d) || !PrintableAscii(row.name))
    return entry;
  // The two-digit year gets "20" in front. The remaining digit pairs are split as month, day, hour
  // and minute with "/", " " and ":".
  row.created = "20" + d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4, 2) + " " +
                d.substr(6, 2) + ":" + d.substr(8, 2);
  entry.kind = DirectoryEntry::Kind::Listed;
  return entry;
}

// Non-digit characters of the number are skipped rather than refused. Rows reach here already
// checked by DecodeDirectoryEntry.
void StoredFileList::Insert(const StoredFileRow& row) {
  int number = 0;
  for (char c : row.number)
    number = std::isdigit(static_cast<unsigned char>(c)) ? number * 10 + (c - '0') : number;
  // Like a list control: a position past the end appends.
  std::size_t at = number == 9999 ? 0 : std::min<std::size_t>(number + 1, rows_.size());
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), row);
}

// A function-local static, so it is allocated once, on the first call, and shared by every fetch.
// Words a fetch does not write keep whatever an earlier fetch or the allocation left there.
uint16_t* FileImage() {
  // Default-initialised: the pages are only backed once written.
  static std::unique_ptr<uint16_t[]> image(new uint16_t[kFileImageWords]);
  return image.get();
}

// Each of the four words gives its low nibble as one decimal digit. Low nibbles 0, 2, 0, 1 give
// 201. A nibble above 9 still multiplies through, so 0xA in word 0 adds 10000.
int ImageVersion(const uint16_t* image, std::size_t words) {
  if (words < 4) return -1;
  return (image[0] & 0xF) * 1000 + (image[1] & 0xF) * 100 + (image[2] & 0xF) * 10 +
         (image[3] & 0xF);
}

// Only these five values pass: 2, 3, 4, 200 and 201.
bool ImageVersionSupported(int version) {
  return version == 2 || version == 3 || version == 4 || version == 200 || version == 201;
}

// For the QM-10A, bit 0 of word 16 chooses wide records, which start after 128 words. For other
// models, the high byte of word 9 is the protocol. Protocols 0, 1 and 4 take wide from bit 0 of
// word 8; every other protocol is wide. Bit 8 of word 8 adds the 16384-word logic table. Example:
// logic set, wide, 20000 words gives recordStart 16896 and (20000 − 16896) / 2 = 1552 records.
std::optional<ImageLayout> ImageRecordLayout(const uint16_t* image, std::size_t words,
                                             int32_t model) {
  ImageLayout l;
  if (model == settings::kModel10A) {
    if (words < kImageHeaderWords10A) return std::nullopt;
    l.wide = image[16] & 1;
    l.recordStart = kImageHeaderWords10A;
  } else {
    if (words < kImageHeaderWords) return std::nullopt;
    int protocol = image[9] >> 8;
    l.wide = (protocol == 0 || protocol == 1 || protocol == 4) ? (image[8] & 1) != 0 : true;
    l.logic = ((image[8] >> 8) & 1) != 0;
    l.recordStart = kImageHeaderWords + (l.logic ? kImageLogicWords : 0);
    if (words < l.recordStart) return std::nullopt;
  }
  // In wide mode an odd last word is dropped by the integer division.
  std::size_t recordWords = words - l.recordStart;
  l.recordCount = static_cast<uint32_t>(l.wide ? recordWords / 2 : recordWords);
  return l;
}

// The writer runs inside WriteFileAtomically's callback on a temporary path. Its error codes are
// captured by reference so that SaveErrorMessage can describe the failure after the callback
// returns.
std::string WriteImageCaptureFile(const uint16_t* image, std::size_t words, int32_t model,
                                  const std::filesystem::path& path) {
  auto layout = ImageRecordLayout(image, words, model);
  if (!layout) return "受信したファイルの内容に誤りがあります";
  platform::ArchiveError error = platform::ArchiveError::None;
  int systemError = 0;
  bool ok = platform::WriteFileAtomically(path, [&](const std::filesystem::path& temp) {
    platform::ArchiveWriter out(4096);
    if (!out.Create(temp)) {
      error = out.error(), systemError = out.systemError();
      return false;
    }
    // The file is laid out as: start marker, the text "0201", the header words, the 32-bit record
    // count (QM-10A only), one 32-bit value per record, then the end marker.
    out.Text("<<## TOP Start ##>>");
    out.Text("0201");
    // The QM-10A writes 126 of its 128 header words. Other models write everything before the
    // records, including the logic table when there is one.
    std::size_t headerWords =
        model == settings::kModel10A ? kImageHeaderWordsWritten10A : layout->recordStart;
    for (std::size_t i = 0; i < headerWords; ++i) out.Write(image[i]);
    if (model == settings::kModel10A) out.Write(layout->recordCount);
    const uint16_t* r = image + layout->recordStart;
    for (uint32_t i = 0; i < layout->recordCount; ++i) {
      // A wide record joins its two words, high word first. A narrow word is put in the upper half
      // with a zero lower half, so 0x1234 is written as 0x12340000.
      if (layout->wide)
        out.Write(static_cast<uint32_t>(r[2 * i]) << 16 | r[2 * i + 1]);
      else
        out.Write(static_cast<uint32_t>(r[i]) << 16);
    }
    out.Text("<<## TOP End ##>>");
    bool closed = out.Close();
    if (!closed) error = out.error(), systemError = out.systemError();
    return closed;
  });
  // An empty string is the success result, as the header declares.
  if (ok) return {};
  return platform::SaveErrorMessage(error, systemError, path);
}

// Only trailing white space is removed, so leading spaces stay in the file name. A padded "DATA01
// " becomes "DATA01", and "DATA01.VKD" for the QM-10A.
std::optional<std::filesystem::path> StoredFileTarget(const std::filesystem::path& folder,
                                                      const std::string& listedName,
                                                      int32_t model) {
  std::string name = listedName;
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
  if (name.empty() || name == "." || name == ".." || !PrintableAscii(name) ||
      name.find_first_of("/\\") != std::string::npos)
    return std::nullopt;
  if (model == settings::kModel10A) name += ".VKD";
  return folder / name;
}

namespace {
constexpr const char* kMsgTooLarge = "ファイルが受信バッファーより大きいため受信を中断しました";
// The same text that WriteImageCaptureFile returns when the layout is refused.
constexpr const char* kMsgBadImage = "受信したファイルの内容に誤りがあります";

// Non-digit characters are skipped and an empty string gives 0. The row fields passed in are at
// most four digits, so the value stays within 9999.
int Decimal(const std::string& s) {
  int v = 0;
  for (char c : s)
    if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
  return v;
}

// Trims the same way StoredFileTarget does, so the name shown and asked about matches the file
// name's stem.
std::string Trimmed(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

}  // namespace

// In the text dialect data start at byte 2, followed by a sum byte and four more tail bytes. In
// the framed dialect data start at byte 6 with two tail bytes. A block with no data passes the
// length test. Example: text data 01 02 03 04 sum to 0x0A, so the sum byte must be 0xF5.
bool FileBlockOk(const uint8_t* reply, uint32_t n, bool textDialect) {
  const uint32_t from = textDialect ? 2 : 6, tail = textDialect ? 5 : 2;
  if (n < from + tail) return false;
  // The data are 16-bit words: an odd count is a byte lost (or added) on the
  // line, which the text dialect's 8-bit sum misses when the byte was zero.
  if ((n - tail - from) % 2 != 0) return false;
  if (!textDialect) return VerifyFrameChecksum(reply, n);
  // The byte before the terminator is the complement of the 8-bit sum of the data.
  uint8_t sum = 0;
  for (uint32_t i = from; i < n - tail; ++i) sum = static_cast<uint8_t>(sum + reply[i]);
  return reply[n - tail] == static_cast<uint8_t>(~sum);
}

// The model code is read once here; the commands and dialect used later follow this copy.
CStoredFiles::CStoredFiles(CAnalyzerLink& link, StoredFilesView& view, platform::Progress& progress)
    : link_(link), view_(view), progress_(progress), model_(link_.modelCode) {}

// Begin reports only whether remote mode could be reached. A failed listing still returns true,
// and its result is left in lastListing_.
bool CStoredFiles::Begin() {
  if (link_.remoteMode != 1) {
    if (!link_.CommandsFor(model_).SetRemote(Owner::None, true)) {
      link_.Prompter().Message(kMsgNoAnalyzer, platform::kCaptionConfirm, platform::Icon::Warning);
      return false;
    }
    enteredRemote_ = true;
  }
  list_.Clear();
  ListStoredFiles();
  return true;
}

void CStoredFiles::End() {
  if (!enteredRemote_) return;
  enteredRemote_ = false;
  link_.CommandsFor(model_).SetRemote(Owner::None, false);
}

// A pending code means a reply is still being assembled, so its partial frame is kept.
void CStoredFiles::DropUnexpected(ReplyCode code) {
  // A whole reply the step does not wait for (a late one of the conversation
  // before, say) is dropped so the next one can be assembled; left in the
  // frame it would be seen again at every poll and the wait would never end.
  // The reply time-out keeps counting.
  if (code != kReplyPending) link_.ResetFrame();
}

void CStoredFiles::Answer(const char* body) { SendPlain(link_, link_.CommandsFor(model_), body); }

// Pumping first lets a "キャンセル" click set the flag before it is read. Clearing the flag makes one
// request stop one step only.
bool CStoredFiles::Cancelled() {
  link_.Prompter().Pump();
  if (!cancelRequested_) return false;
  cancelRequested_ = false;
  Escape();
  return true;
}

void CStoredFiles::Escape() {
  Answer("ESC");
  // The instrument may already have sent its next entry or block before it
  // saw the "ESC": a stray block would end up in the next file's image.
  DrainLateReplies(link_);
}

// Every result other than done sends "ESC" and shows a warning. Damaged maps to the communication
// message; timeout and anything else map to the time-out message.
int CStoredFiles::EndListing(int result) {
  auto& p = link_.Prompter();
  if (result != kStoredDone) {
    Escape();
    view_.SetStatus(kMsgCancelled);
    const char* message = result == kStoredCancelled ? kMsgCancelled
                          : result == kStoredDamaged ? kMsgCommFailed
                                                     : kMsgTimeout;
    p.Message(message, platform::kCaptionConfirm, platform::Icon::Warning);
  }
  busy_ = false;
  lastListing_ = result;
  return result;
}

// This loop tests cancelRequested_ itself rather than calling Cancelled(), so the single "ESC" is
// the one EndListing sends.
int CStoredFiles::ListStoredFiles() {
  busy_ = true;
  CommandSet& set = link_.CommandsFor(model_);
  set.PollReply();
  SendPlain(link_, set, "DR");
  int attempts = 0;
  // The instrument lists from the start again: so does the list.
  auto listAgain = [&] {
    // The count is never reset by a good entry. Damaged entries and time-outs together allow three
    // restarts per listing, and the fourth failure ends it.
    if (++attempts > 3) return false;
    list_.Clear();
    SendPlain(link_, set, "DR");
    return true;
  };
  for (;;) {
    link_.Prompter().Pump();
    if (cancelRequested_) {
      cancelRequested_ = false;
      return EndListing(kStoredCancelled);
    }
    const ReplyCode code = set.PollReply();
    switch (code) {
      case kReplyDd: {
        const DirectoryEntry entry =
            DecodeDirectoryEntry(link_.Frame(), link_.framePosition, model_ == settings::kModel10A);
        if (entry.kind != DirectoryEntry::Kind::Damaged) {
          if (entry.kind == DirectoryEntry::Kind::Listed) list_.Insert(entry.row);
          Answer("ACK");
          break;
        }
        // Unanswered, the instrument waits; it sends a damaged entry again
        // only with the whole list.
        if (!listAgain()) return EndListing(kStoredDamaged);
        break;
      }
      case kReplyDe:
        Answer("ACK");
        return EndListing(kStoredDone);
      case kReplyUnusable:
      case kReplyTimeout:
        if (!listAgain()) return EndListing(kStoredTimeout);
        break;
      // An "ACK" from the instrument while listing ends the listing with the time-out result.
      case kReplyAck:
        return EndListing(kStoredTimeout);
      default:
        DropUnexpected(code);
        break;
    }
  }
}

// The progress range is size × 16. After each block the position becomes words / 2048 (text) or
// words / 8192 (framed), plus 1, so 4096 text words give 3.
int CStoredFiles::FetchStoredFile(int number, int size, const std::string& name,
                                  const std::filesystem::path& path) {
  busy_ = true;
  view_.SetReceiveEnabled(false);
  view_.SetStatus("受信中");
  auto finish = [&](int result) {
    busy_ = false;
    view_.SetReceiveEnabled(true);
    return result;
  };
  CommandSet& set = link_.CommandsFor(model_);
  const bool text = model_ == settings::kModel10A;
  set.PollReply();
  progress_.SetRange(0, size * 16);
  progress_.SetPosition(0);
  words_ = 0;
  std::string request;
  if (text) {
    // Number 7 gives "FR0007".
    request = fmt::format("FR{:04d}", number);
  } else {
    // A framed name shorter than 12 bytes gets one NUL and then spaces up to 12: "ABC" becomes
    // "ABC", NUL and eight spaces.
    std::string field = name.substr(0, 12);
    if (field.size() < 12) field += '\0';
    field.resize(12, ' ');
    request = "FR" + field;
  }
  SendPlain(link_, set, request);
  uint16_t* image = FileImage();
  int attempts = 0;
  for (bool ended = false; !ended;) {
    if (Cancelled()) return finish(kStoredCancelled);
    const ReplyCode code = set.PollReply();
    switch (code) {
      case kReplyFd: {
        const uint8_t* r = link_.Frame();
        uint32_t p = link_.framePosition;
        // A block that fails the check is refused with "NAK" without counting against `attempts`.
        if (!FileBlockOk(r, p, text)) {
          Answer("NAK");
          break;
        }
        uint32_t from = text ? 2 : 6, to = text ? p - 5 : p - 2;  // data end, exclusive
        std::size_t blockWords = (to - from) / 2;
        // Comparing against the remaining room rather than adding avoids overflow and keeps words_
        // at most kFileImageWords.
        if (blockWords > kFileImageWords - words_) {
          // Never past the buffer: the rest of this file cannot be kept.
          Escape();
          return finish(kStoredTooLarge);
        }
        for (std::size_t i = 0; i < blockWords; ++i) image[words_ + i] = ReadBe16(r + from + 2 * i);
        words_ += blockWords;
        progress_.SetPosition(static_cast<int>(words_ / (text ? 2048 : 8192)) + 1);
        Answer("ACK");
        break;
      }
      case kReplyFe:
        Answer("ACK");
        ended = true;
        break;
      case kReplyUnusable:
      case kReplyTimeout:
        // Only unusable replies and time-outs count. Three are tolerated per file, and the fourth
        // gives up with "ESC".
        Answer("NAK");
        if (++attempts > 3) {
          Escape();
          return finish(kStoredTimeout);
        }
        break;
      default:
        DropUnexpected(code);
        break;
    }
  }
  // The version is checked before the layout, so a short image of an unknown version reports the
  // version.
  if (!ImageVersionSupported(ImageVersion(image, words_))) return finish(kStoredBadVersion);
  if (!ImageRecordLayout(image, words_, model_)) return finish(kStoredBadImage);
  std::string error = WriteImageCaptureFile(image, words_, model_, path);
  // A failed write is shown and counted, but the fetch still returns done, so the receive loop
  // goes on to the next file.
  if (!error.empty()) {
    ++notWritten_;
    link_.Prompter().Message(error, platform::kCaptionConfirm, platform::Icon::Warning);
  }
  progress_.SetPosition(size * 16);
  return finish(kStoredDone);
}

int CStoredFiles::ReceiveSelectedFiles(const std::vector<std::size_t>& selected,
                                       const std::filesystem::path& folder) {
  auto& prompter = link_.Prompter();
  enum class Remembered { None, OverwriteAll, SkipAll } remembered = Remembered::None;
  int result = kStoredDone;
  notWritten_ = 0;
  // A copy of the list, so the indexes and rows stay fixed for the whole loop.
  const std::vector<StoredFileRow> rows = list_.rows();
  for (std::size_t index : selected) {
    if (index >= rows.size()) continue;
    const StoredFileRow& row = rows[index];
    std::string name = Trimmed(row.name);
    auto target = StoredFileTarget(folder, row.name, model_);
    if (!target) {
      ++notWritten_;
      prompter.Message(
          "保存先フォルダーの外を指すか、ファイル名に使えない文字を含む名前のため保存しません：" +
              name,
          platform::kCaptionConfirm, platform::Icon::Warning);
      continue;
    }
    std::error_code ec;
    // An error while testing existence counts as "does not exist", and the file is fetched without
    // asking.
    if (std::filesystem::exists(*target, ec)) {
      if (remembered == Remembered::SkipAll) continue;
      if (remembered == Remembered::None) {
        OverwriteAnswer a = view_.AskOverwrite(name);
        if (a == OverwriteAnswer::OverwriteAll) remembered = Remembered::OverwriteAll;
        if (a == OverwriteAnswer::SkipAll) remembered = Remembered::SkipAll;
        // Skip and Cancel both pass over this file only. SkipAll also passes over every later
        // existing file, and OverwriteAll stops the questions.
        if (a != OverwriteAnswer::Overwrite && a != OverwriteAnswer::OverwriteAll) continue;
      }
    }
    view_.SetStatus(name + " 読込み中");
    result = FetchStoredFile(Decimal(row.number), Decimal(row.size), name, *target);
    // The first result other than done stops the loop. When every file is skipped or refused, the
    // result stays done.
    if (result != kStoredDone) break;
  }
  const char* message = nullptr;
  switch (result) {
    case kStoredDone:
      view_.SetStatus(kMsgDone);
      message = kMsgDone;
      break;
    case kStoredCancelled:
      message = kMsgCancelled;
      break;
    case kStoredTimeout:
      message = kMsgTimeout;
      break;
    case kStoredBadVersion:
      message = kMsgBadFileVersion;
      break;
    case kStoredTooLarge:
      message = kMsgTooLarge;
      break;
    // kStoredBadImage and any other code get the bad-image message.
    default:
      message = kMsgBadImage;
      break;
  }
  if (result != kStoredDone) view_.SetStatus(kMsgCancelled);
  // Success is told with the information icon, the failures with the warning.
  prompter.Message(message, platform::kCaptionConfirm,
                   result == kStoredDone ? platform::Icon::Information : platform::Icon::Warning);
  return result;
}

}  // namespace lmr::link
