// The instrument's requests as step machines: each operation opens the link
// when needed, sends its command, waits for the expected reply with repeats,
// and reports failures through the prompter. Two dialects share the steps:
// CTextCommandSet for the QM-10A, CFramedCommandSet for every other model.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "capture/CaptureStore.h"
#include "capture/LineState.h"
#include "link/Framing.h"
#include "link/SettingsImage.h"
#include "platform/Progress.h"
#include "settings/MeasurementSettings.h"

namespace lmr::link {

class CAnalyzerLink;

// Whether the caller passed an owner window: open failures are only reported
// to an owner, and a failed remote switch only shows its message to one.
enum class Owner { None, Window };

inline constexpr const char* kMsgNoAnalyzer =
    "アナライザーが接続されていないか、電源が入っていません";
inline constexpr const char* kMsgCommFailed = "アナライザーとの通信に失敗しました";
inline constexpr const char* kProgressLabelWriting = "書込中";

// How one request is exchanged.
struct Request {
  std::string bytes;  // the whole command on the wire
  ReplyCode expected = kReplyAck;
  ReplyCode alsoAccepted = kReplyPending;  // a second success code, if any
  int repeats = 3;                         // attempts after the first
  bool pump = false;                       // dispatch window events between steps
  uint32_t timeoutMs = kDefaultReplyTimeoutMs;
  // Checks and takes the data of a reply with an expected code; false counts
  // as a failed attempt (bad checksum, malformed data).
  std::function<bool(const uint8_t* reply, uint32_t length, ReplyCode code)> accept;
};

class CommandSet {
public:
  CommandSet(CAnalyzerLink& link, Dialect dialect);
  virtual ~CommandSet() = default;
  CommandSet(const CommandSet&) = delete;
  CommandSet& operator=(const CommandSet&) = delete;

  Dialect GetDialect() const { return dialect_; }
  ImageVariant Variant() const {
    return dialect_ == Dialect::Text ? ImageVariant::Text : ImageVariant::Framed;
  }

  // One step of reply assembly and classification; never blocks.
  virtual ReplyCode PollReply() = 0;
  // Clears the reply state that goes with a fresh command.
  virtual void ResetReply() {}

  // Enters (on) or leaves (off) remote mode; leaving closes the link.
  bool SetRemote(Owner owner, bool on);
  // Firmware version and model code ("VER").
  bool ReadVersion(int32_t& version, int32_t& model);
  // The data format version text ("VEF").
  bool ReadFormatVersion(std::string& text);
  // The instrument's current screen ("PGR"): 10, 15 or 20 into the link.
  bool ReadScreenState(Owner owner);
  // 10 starts a measurement, 11 ends it ("PSW").
  bool SetRunState(Owner owner, int code);
  // Captured data blocks the instrument holds ("BC"), or -1 on failure.
  int32_t ReadBlockCount(Owner owner);
  // Reads every settings page into `settings`.
  bool ReadSettings(Owner owner, int32_t model, settings::MeasurementSettings& settings,
                    platform::Progress* progress, bool show);
  // Writes every settings page.
  bool WriteSettings(Owner owner, int32_t model, const settings::MeasurementSettings& settings,
                     platform::Progress* progress);
  // Resets counter `index` (0..3) and returns the value the instrument reports, or -1.
  int64_t ResetCounter(Owner owner, int index);
  // Sends the RS and ER output states of the line-state record; no reply.
  void SetOutputLines(const capture::LineState& lines);
  // Tells the instrument which transmit entry is selected; no reply.
  void SelectTransmitEntry(int index);

  // The settings pages this dialect reads and writes, in order.
  virtual std::vector<uint32_t> ReadPages() const = 0;
  virtual std::vector<uint32_t> WritePages() const = 0;
  // The page address as the dialect writes it.
  virtual std::string PageAddress(uint32_t address) const = 0;

  // The building blocks, for operations defined elsewhere (data transfer,
  // monitoring, stored files, screen capture, firmware update).
  // Opens the link when it is closed; reports a failure to an owner.
  bool EnsureOpen(Owner owner, bool reportToOwner = true);
  // Flush, send and wait, repeated; no message.
  bool Exchange(const Request& request);
  // Shows the communication failure message.
  void ReportFailure();

  // Reply state of the command in flight.
  uint32_t replyStart = 0;
  uint32_t replyTimeout = kDefaultReplyTimeoutMs;

protected:
  // Takes one settings page out of a complete reply and applies it.
  virtual bool TakeSettingsPage(const uint8_t* reply, uint32_t length, uint32_t address,
                                settings::MeasurementSettings& settings) = 0;
  // One attempt: flush, send, wait. True on success.
  bool Attempt(const Request& request);
  // Finishes a poll: the limit and time-out rules common to both dialects.
  ReplyCode FinishPoll(ReplyCode code);
  int PagePercent(uint32_t address) const;

  CAnalyzerLink& link_;
  Dialect dialect_;
};

// The QM-10A: every reply is text ending in the terminator.
class CTextCommandSet final : public CommandSet {
public:
  explicit CTextCommandSet(CAnalyzerLink& link) : CommandSet(link, Dialect::Text) {}
  ReplyCode PollReply() override;
  std::vector<uint32_t> ReadPages() const override;
  std::vector<uint32_t> WritePages() const override;
  std::string PageAddress(uint32_t address) const override;

protected:
  bool TakeSettingsPage(const uint8_t* reply, uint32_t length, uint32_t address,
                        settings::MeasurementSettings& settings) override;
};

// How long the line must stay quiet before a conversation that ended early
// counts as over.
inline constexpr uint32_t kLateReplyQuietMs = 50;

// After a conversation ended early (a cancel, a time-out, a failed transfer)
// the instrument may already be sending its next line or block. Everything
// that still arrives is discarded until the line has been quiet for
// kLateReplyQuietMs (at most the reply time-out), then the unread bytes and the
// reply frame are dropped, so the next exchange never takes a late reply of
// this one for its own.
void DrainLateReplies(CAnalyzerLink& link);

// The QM-12A, QM-22A and QM-32A: bulk replies come as length-prefixed frames.
class CFramedCommandSet final : public CommandSet {
public:
  explicit CFramedCommandSet(CAnalyzerLink& link) : CommandSet(link, Dialect::Framed) {}
  ReplyCode PollReply() override;
  void ResetReply() override { header = {}; }
  std::vector<uint32_t> ReadPages() const override;
  std::vector<uint32_t> WritePages() const override;
  std::string PageAddress(uint32_t address) const override;

  // The logic-analyzer samples ("BE"); a "BF" reply (none) also succeeds.
  bool ReadLogicSamples(Owner owner, capture::CLogiAna& table);

  FrameHeader header;

protected:
  bool TakeSettingsPage(const uint8_t* reply, uint32_t length, uint32_t address,
                        settings::MeasurementSettings& settings) override;
};

}  // namespace lmr::link
