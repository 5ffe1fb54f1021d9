// The instrument's side of data transfer, live measurement, stored files,
// screen capture and the firmware loader: their configuration keys and the
// state those conversations keep between commands.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lmr::sim {

class VirtualAnalyzer;

// The firmware loader's replies a fault can be aimed at: its "POW" line, the
// answers to "XWPD", a line, a block and "XEND", its report line after the
// write, the two replies to "MPW" and the answer to "INI".
enum class LoaderStep { Pow, Xwpd, Line, Block, Xend, Report, Mpw00, Mpw02, Ini };
// What the fault does to the reply: "NAK" or another reply instead of it, no
// reply at all (the loader did not take what it was sent), or unexpected
// replies ahead of it (one per hit, as long as the fault keeps hitting).
enum class LoaderFaultKind { Nak, Wrong, Silent, Extra };

// Hits the next `count` replies of `step`, then each further one with
// probability `rate` (QMSIM loaderFault=STEP:KIND:COUNT and
// loaderFaultrate=STEP:KIND:RATE; each given several times or as a comma list).
struct LoaderFault {
  LoaderStep step = LoaderStep::Xwpd;
  LoaderFaultKind kind = LoaderFaultKind::Nak;
  int count = 0;
  double rate = 0.0;
};

// Configuration keys of these features (QMSIM).
struct SimExtraConfig {
  int64_t records = -1;    // records in the capture memory; -1: the fill share of the capacity
  int protocol = -1;       // the settings memory's protocol (0..4); -1 the defaults
  int correlation = -1;    // the settings memory's line correlation (wide ASYNC records)
  int block = 0;           // records per data block; 0 as many as a reply holds
  int live = 1000;         // records per data block while measuring
  int64_t liveTotal = 0;   // a measurement ends by itself after this many records (0 never)
  int64_t trigger = -1;    // a trigger report once this many records were measured
  int64_t overflow = -1;   // one buffer overflow once this many records were measured
  int files = 3;           // stored files
  int fileRecords = 1000;  // records per stored file
  int fileVersion = -1;    // the stored files' image version; -1: 4 (QM-10A), else 201
  std::string fileName;    // the listed name of the first stored file, when given
  bool loader = false;     // the instrument starts into its firmware loader
  int loaderPower = -1;    // the number on the loader's "POW" line; -1 by firmware generation
  bool writeFail = false;  // the loader reports a failed write
  std::vector<LoaderFault> loaderFaults;  // faults aimed at the loader's replies
};

// Parses one key of these features; false for a key that is not theirs.
bool ApplyExtraKey(SimExtraConfig& c, std::string_view key, std::string_view value, bool& ok);

// What the instrument is doing in a conversation that spans several commands.
enum class Conversation { None, Listing, File, Screen };

struct SimExtraState {
  // Online transfer: the next record to send and the block sent last.
  int64_t next = 0;
  int64_t blockStart = 0;
  std::string lastBlock;
  // Live measurement.
  bool measuring = false;
  int64_t liveNext = 0;
  bool stopReported = false;
  bool triggerSent = false;
  bool overflowSent = false;
  std::string lastLive;
  // What the status block reports of the measurement: SD and RD records sent,
  // then the PE, FE, PF, BR and OE errors among them.
  std::array<uint32_t, 7> liveCounts{};
  // Stored files and screen lines.
  Conversation conversation = Conversation::None;
  int listed = 0;
  std::vector<std::string> fileBlocks;
  std::size_t fileBlock = 0;
  int screenLine = 0;
  bool screenEnded = false;
  int screenAcks = 0;
  // Firmware loader.
  bool loaderPending = false;  // restarts into the loader at the next opening
  bool inLoader = false;
  bool wstop = false;
  bool loaderWriting = false;  // "XEND" acknowledged: the report line follows
  bool loaderDone = false;
  std::string loaderInput;
  std::vector<std::string> loaderLines;  // every line and block line received, in order
  int blocks = 0;
  int reportAnswers = 0;
  bool powPending = false;  // the "POW" line is owed once the program reads
  int readsSinceOpen = 0;
  bool announced = false;      // the loader has sent its "POW" line
  int readsSinceAnnounce = 0;  // the program's reads since then
  // The faults of the running loader, taken from the configuration when it
  // starts, and what it was sent, one entry each: "xwpd", "line", "block",
  // "xend", "ack" and "nak" (answers to the report line), "mpw", "ini".
  std::vector<LoaderFault> loaderFaults;
  std::vector<std::string> loaderLog;
  // Replies the loader held back (silent faults); readable while it runs.
  std::atomic<int> loaderSilenced{0};
};

// The state of `d`'s conversations, created on first use.
SimExtraState& Extra(VirtualAnalyzer& d);

// The capture memory: total records, their width and the wire bytes of a record.
int64_t MemoryRecords(VirtualAnalyzer& d);
bool MemoryWide(VirtualAnalyzer& d);
int MemoryProtocol(VirtualAnalyzer& d);
// The record code at position k of a capture (deterministic per seed).
uint32_t MemoryRecord(uint64_t seed, int32_t protocol, bool wide, int64_t k);

// A stored file's image words as the instrument keeps it.
std::vector<uint16_t> StoredFileImage(VirtualAnalyzer& d, int file);
// The name of stored file `file` as listed (8 or 12 characters).
std::string StoredFileName(VirtualAnalyzer& d, int file);

}  // namespace lmr::sim

namespace lmr::sim {
// The 16-bit value of screen pixel (x, y); the scrolled screen differs.
uint16_t ScreenPixel(bool scroll, int x, int y);
// Sets the settings memory's protocol and line correlation from the configuration.
void ApplyMemoryConfig(VirtualAnalyzer& d);
}  // namespace lmr::sim
