// The steps every request shares (open, flush, send, wait, repeat, report)
// and the operations that are the same in both dialects.
#include "link/CommandSet.h"

#include "link/CAnalyzerLink.h"
#include "platform/HexDigits.h"

namespace lmr::link {
namespace {

using platform::Icon;
using platform::kCaptionConfirm;

// A field of decimal digits in which the instrument pads with spaces or full
// stops ("0102.5" is 10205). Anything else makes the reply malformed.
bool ParseDecimalField(const uint8_t* p, size_t n, int32_t& value) {
  // The digits accumulate in 64 bits and `value` is written only when every character passes. A
  // malformed field therefore leaves the caller's variable as it was. The 4- and 6-digit fields
  // read below stay within 999999, so the narrowing cast keeps them exact.
  int64_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = static_cast<char>(p[i]);
    if (c == ' ' || c == '.') c = '0';
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = static_cast<int32_t>(v);
  return true;
}

}  // namespace

CommandSet::CommandSet(CAnalyzerLink& link, Dialect dialect) : link_(link), dialect_(dialect) {}

// Stored() is compared only for change, so any arrival restarts the quiet window. For example,
// bytes still arriving up to 30 ms and then stopping end the wait near 80 ms. A line that never
// falls quiet is cut off at kDefaultReplyTimeoutMs.
void DrainLateReplies(CAnalyzerLink& link) {
  platform::Clock& clock = link.Clock();
  uint32_t start = clock.NowMs();
  uint32_t quietSince = start;
  uint64_t seen = link.Ring().Stored();
  while (ElapsedSince(quietSince, clock.NowMs()) < kLateReplyQuietMs &&
         ElapsedSince(start, clock.NowMs()) < kDefaultReplyTimeoutMs) {
    clock.SleepMs(5);
    const uint64_t stored = link.Ring().Stored();
    if (stored != seen) seen = stored, quietSince = clock.NowMs();
  }
  link.DrainInput();
  link.ResetFrame();
}

// An overrun of the frame outranks everything else. Only a pending reply can time out, so a
// complete reply that arrives late keeps its own code.
ReplyCode CommandSet::FinishPoll(ReplyCode code) {
  if (link_.framePosition > kReplyBufferSize) return kReplyUnusable;
  if (code == kReplyPending && ElapsedSince(replyStart, link_.Clock().NowMs()) > replyTimeout)
    return kReplyTimeout;
  return code;
}

// Open is tried only on a closed link. The open-failure message needs a window owner,
// reportToOwner and no cancel; every other failure returns false silently.
bool CommandSet::EnsureOpen(Owner owner, bool reportToOwner) {
  if (link_.IsOpen() || link_.Open()) return true;
  if (owner == Owner::Window && reportToOwner && !link_.Cancelled()) link_.ReportOpenFailure();
  return false;
}

void CommandSet::ReportFailure() {
  // A cancelled conversation did not fail: the user ended it.
  if (link_.Cancelled()) return;
  // A missing library or permission is the whole story: it has been told once.
  const OpenFailure why = link_.LastOpenFailure();
  // This holds only while the link stayed closed; a link that opened and then failed still shows
  // the message.
  if (!link_.IsOpen() && (why == OpenFailure::kNoLibrary || why == OpenFailure::kNoPermission))
    return;
  link_.Prompter().Message(kMsgCommFailed, kCaptionConfirm, Icon::Warning);
}

bool CommandSet::Attempt(const Request& request) {
  platform::Prompter& prompter = link_.Prompter();
  platform::Clock& clock = link_.Clock();
  // Stale bytes are moved out of the ring here and dropped by the reset
  // below. A length-prefixed reply stops at its announced length, so what a
  // damaged frame left behind is discarded as well.
  PollReply();
  link_.EmptyRing();
  link_.framePosition = 0;
  // For the framed dialect this clears the header, so a length announced by an earlier reply
  // cannot bound the new one.
  ResetReply();
  link_.WriteText(request.bytes);
  // The clock starts after the write, so the time-out counts from sending; FinishPoll compares
  // against these two fields.
  replyStart = clock.NowMs();
  replyTimeout = request.timeoutMs;
  for (;;) {
    if (request.pump) prompter.Pump();
    // A cancel is seen before each poll, even with a reply already buffered.
    if (link_.Cancelled()) return false;
    const ReplyCode code = PollReply();
    if (code == kReplyPending) {
      clock.SleepMs(1);
      continue;
    }
    if (code == request.expected ||
        (request.alsoAccepted != kReplyPending && code == request.alsoAccepted)) {
      // Without an accept callback an expected code is enough. A false from accept fails only this
      // attempt, and Exchange sends again.
      return !request.accept || request.accept(link_.Frame(), link_.framePosition, code);
    }
    // These end the attempt at once rather than waiting out the time-out.
    if (code == kReplyNak || code == kReplyUnusable || code == kReplyTimeout) return false;
    // A complete reply of another kind is not for this command: the wait
    // goes on and ends by the time-out.
    if (ElapsedSince(replyStart, clock.NowMs()) > replyTimeout) return false;
    clock.SleepMs(1);
  }
}

bool CommandSet::Exchange(const Request& request) {
  // Each attempt resends the command: the default repeats of 3 allows four sends. A cancel stops
  // further sends.
  for (int attempt = 0; attempt <= request.repeats && !link_.Cancelled(); ++attempt) {
    if (request.pump) link_.Prompter().Pump();
    if (Attempt(request)) return true;
  }
  return false;
}

bool CommandSet::SetRemote(Owner owner, bool on) {
  platform::BusyScope busy(link_.Prompter());
  Request r;
  r.bytes = ChecksummedCommand(on ? "ENW01" : "ENW00");
  const bool ok = EnsureOpen(owner) && Exchange(r);
  if (ok) {
    link_.remoteMode = on ? 1 : 0;
    link_.monitorState = on ? kMonitorIdle : kMonitorDisconnected;
    if (!on) link_.Close();
    return true;
  }
  // Any failure, whether entering or leaving, leaves the link counted as out of remote mode.
  link_.remoteMode = 0;
  link_.monitorState = kMonitorDisconnected;
  if (owner == Owner::Window) ReportFailure();
  return false;
}

bool CommandSet::ReadVersion(int32_t& version, int32_t& model) {
  // A failed open is not reported: the attempts then fail on the closed link.
  EnsureOpen(Owner::None, false);
  Request r;
  r.bytes = PlainCommand("VER");
  int32_t v = 0;
  int32_t m = 0;
  r.accept = [&](const uint8_t* reply, uint32_t length, ReplyCode) {
    // "ACK", six version characters, then the terminator (QM-10A) or four
    // model characters.
    if (length < 13 || !ParseDecimalField(reply + 3, 6, v)) return false;
    // The QM-10A reply has no model field: the terminator follows the six version digits at offset
    // 9.
    if (reply[9] == kTerminator[0]) {
      m = settings::kModel10A;
      return true;
    }
    return length >= 17 && ParseDecimalField(reply + 9, 4, m);
  };
  // The outputs are written only after an accepted reply, so a failure leaves them untouched.
  if (!Exchange(r)) return false;
  version = v;
  model = m;
  return true;
}

bool CommandSet::ReadFormatVersion(std::string& text) {
  EnsureOpen(Owner::None, false);
  Request r;
  r.bytes = PlainCommand("VEF");
  std::string got;
  r.accept = [&](const uint8_t* reply, uint32_t length, ReplyCode) {
    if (length < 11) return false;
    // The four characters after "ACK" are kept as text; padding is turned into '0' but the digits
    // are not checked.
    got.assign(reinterpret_cast<const char*>(reply + 3), 4);
    for (char& c : got)
      if (c == ' ' || c == '.') c = '0';
    return true;
  };
  if (!Exchange(r)) return false;
  text = got;
  return true;
}

bool CommandSet::ReadScreenState(Owner owner) {
  platform::BusyScope busy(link_.Prompter());
  Request r;
  r.bytes = PlainCommand("PGR");
  r.expected = kReplyPgr;
  int value = 0;
  r.accept = [&](const uint8_t* reply, uint32_t length, ReplyCode) {
    // The reply must be at least 11 bytes and pass its text checksum before the two hex digits at
    // offset 3 are read.
    if (length < 11 || !VerifyTextChecksum(reply, length)) return false;
    const auto byte = platform::ReadHexByte(reply + 3);
    if (!byte) return false;
    value = *byte;
    return true;
  };
  if (!(EnsureOpen(owner) && Exchange(r))) {
    ReportFailure();
    return false;
  }
  // Only 10 and 15 are kept as read; any other valid value is stored as 20. For example, "0F"
  // gives 15.
  link_.screenState = value == 10 || value == 15 ? value : 20;
  return true;
}

bool CommandSet::SetRunState(Owner owner, int code) {
  platform::BusyScope busy(link_.Prompter());
  Request r;
  // The code is narrowed to one byte before formatting, so only its low 8 bits reach the
  // instrument.
  r.bytes = ChecksummedCommand("PSW" + FormatHex8(static_cast<uint8_t>(code)));
  if (!(EnsureOpen(owner) && Exchange(r))) {
    ReportFailure();
    return false;
  }
  return true;
}

int32_t CommandSet::ReadBlockCount(Owner owner) {
  platform::BusyScope busy(link_.Prompter());
  Request r;
  r.bytes = PlainCommand("BC");
  r.expected = kReplyBc;
  int32_t count = -1;
  r.accept = [&](const uint8_t* reply, uint32_t length, ReplyCode) {
    // The four digits follow the two-character "BC" code at offset 2.
    return length >= 10 && ParseDecimalField(reply + 2, 4, count);
  };
  if (!(EnsureOpen(owner) && Exchange(r))) {
    ReportFailure();
    return -1;
  }
  return count;
}

int CommandSet::PagePercent(uint32_t address) const {
  if (address < kImageTransmit) return 10;
  // Integer division gives every address within one block step the same value. For example,
  // kImageTransmit + 3 * kImageBlockStep yields 3 * 4 + 10 = 22.
  return static_cast<int>((address - kImageTransmit) / kImageBlockStep * 4 + 10);
}

bool CommandSet::ReadSettings(Owner owner, int32_t /*model*/,
                              settings::MeasurementSettings& settings,
                              platform::Progress* progress, bool show) {
  platform::BusyScope busy(link_.Prompter());
  // Progress is shown only when both `show` and a progress object are given.
  platform::Progress* shown = show ? progress : nullptr;
  if (shown != nullptr) {
    shown->SetRange(0, 100);
    shown->SetText(kProgressLabelWriting);
    shown->SetPosition(5);
  }
  if (!EnsureOpen(owner)) {
    ReportFailure();
    return false;
  }
  for (uint32_t address : ReadPages()) {
    if (shown != nullptr) shown->SetPosition(PagePercent(address));
    Request r;
    r.bytes = ChecksummedCommand("SRE" + PageAddress(address));
    r.expected = kReplySre;
    // The lambda captures the loop's `address` by reference, which stays valid because Exchange
    // finishes within this iteration.
    r.accept = [&](const uint8_t* reply, uint32_t length, ReplyCode) {
      return TakeSettingsPage(reply, length, address, settings);
    };
    if (!Exchange(r)) {
      // The pages already decoded stay in the record; the caller does not
      // apply them to the capture.
      ReportFailure();
      return false;
    }
  }
  // The line tables are rebuilt only after every page has been decoded.
  settings.BuildLineTable(settings.signalNameStyle);
  settings.BuildLineAvailability();
  return true;
}

bool CommandSet::WriteSettings(Owner owner, int32_t /*model*/,
                               const settings::MeasurementSettings& settings,
                               platform::Progress* progress) {
  platform::BusyScope busy(link_.Prompter());
  if (progress != nullptr) {
    progress->SetRange(0, 100);
    progress->SetText(kProgressLabelWriting);
    progress->SetPosition(5);
  }
  if (!EnsureOpen(owner)) {
    ReportFailure();
    return false;
  }
  for (uint32_t address : WritePages()) {
    if (progress != nullptr) progress->SetPosition(PagePercent(address));
    Request r;
    r.bytes = ChecksummedCommand(BuildImageBlock(Variant(), address, settings));
    // Each page gets up to seven sends. A page that still fails stops the remaining pages, and
    // pages sent before it are not undone here.
    r.repeats = 6;
    if (!Exchange(r)) {
      ReportFailure();
      return false;
    }
  }
  if (progress != nullptr) progress->SetPosition(100);
  return true;
}

int64_t CommandSet::ResetCounter(Owner owner, int index) {
  platform::BusyScope busy(link_.Prompter());
  Request r;
  // The counter index is narrowed to one byte and followed by eight zero digits.
  r.bytes = ChecksummedCommand("SWC" + FormatHex8(static_cast<uint8_t>(index)) + "00000000");
  r.expected = kReplySwc;
  r.repeats = 6;
  // The value is int64 so that an 8-digit hexadecimal reading cannot coincide with the -1 failure
  // result.
  int64_t value = -1;
  r.accept = [&](const uint8_t* reply, uint32_t length, ReplyCode) {
    if (length < 16) return false;
    const auto v = platform::ReadHex(reply + 4, 8);
    if (!v) return false;
    value = *v;
    return true;
  };
  if (!(EnsureOpen(owner) && Exchange(r))) {
    ReportFailure();
    return -1;
  }
  return value;
}

void CommandSet::SetOutputLines(const capture::LineState& lines) {
  std::string body = "GL000000";
  // ER is sent before RS; "on" is sent as '1' and any other state as '2'. The command is written
  // without waiting for a reply.
  body += lines[capture::kLineStateEr] == capture::kLineOn ? '1' : '2';
  body += lines[capture::kLineStateRs] == capture::kLineOn ? '1' : '2';
  link_.WriteText(ChecksummedCommand(body));
}

void CommandSet::SelectTransmitEntry(int index) {
  // Only the text after the first four characters of FormatHex32's output is sent.
  link_.WriteText(
      ChecksummedCommand("GT" + FormatHex32(static_cast<uint32_t>(index)).substr(4)));
}

}  // namespace lmr::link
