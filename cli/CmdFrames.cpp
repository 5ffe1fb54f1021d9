// lumarest-cli frames: the capture's decoded messages, one per line or as
// CSV, or counted per address and function and status.
#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "CaptureInput.h"
#include "Commands.h"
#include "capture/Document.h"
#include "capture/TimeIndex.h"
#include "decode/Decoder.h"
#include "decode/MessageFilter.h"
#include "decode/MessageText.h"
#include "decode/MessageTime.h"

namespace lmr::cli {
namespace {

// A count of -1 means no limit. RunFrames rejects a negative from, or a count below -1, as a usage
// error.
struct FramesArgs {
  std::string in;
  bool partial = false;
  bool csv = false;
  bool summary = false;
  std::string protocol;
  std::string filter;
  int64_t from = 0;
  int64_t count = -1;
};

// CSV rows end in CR LF and pass address, summary and data through CsvField. The text form pads
// columns to fixed widths, shows - for an empty address and adds the response time only when there
// is one.
void PrintRow(const decode::MessageRow& r, bool csv) {
  if (csv) {
    using decode::CsvField;
    std::printf("%lld,%d,%d,%s,%s,%s,%s,%s,%s,%s\r\n", static_cast<long long>(r.number), r.first,
                r.last, r.time.c_str(), r.direction.c_str(), CsvField(r.address).c_str(),
                CsvField(r.summary).c_str(), CsvField(r.data).c_str(), r.status.c_str(),
                r.responseTime.c_str());
    return;
  }
  std::string line = fmt::format("{:>8} {:>8}-{:<8} {:<14} {:<5} {:<5} {} | {} | {}", r.number,
                                 r.first, r.last, r.time, r.direction,
                                 r.address.empty() ? "-" : r.address, r.status, r.summary, r.data);
  if (!r.responseTime.empty()) line += fmt::format(" | response {} s", r.responseTime);
  line += '\n';
  std::fputs(line.c_str(), stdout);
}

// The last message of each direction that may be a request still waiting for
// its answer: the decoder pairs an answer with the latest one from the other
// side.
class Requests {
 public:
  // Returns the request this message answers. That happens only when the message has a partner,
  // its direction has a slot, and the other direction's slot holds message number partner; XOR
  // with 1 picks the other of the two slots.
  const decode::Message* Of(const decode::Message& m) const {
    if (m.partner < 0 || m.Dir() > decode::kDirRd) return nullptr;
    const Entry& e = last_[m.Dir() ^ 1];
    return e.number == m.partner ? &e.message : nullptr;
  }
  void Pass(const decode::Message& m, int64_t number) {
    // Keeps only messages with no partner and a non-zero address; each one replaces the previous
    // message of its direction.
    if (m.partner < 0 && m.address != 0 && m.Dir() <= decode::kDirRd) last_[m.Dir()] = {number, m};
  }

 private:
  struct Entry {
    int64_t number = -1;
    decode::Message message;
  };
  // One slot for each direction up to kDirRd, with number -1 until a message is stored.
  std::array<Entry, 2> last_;
};

int RunFrames(const FramesArgs& a) {
  std::optional<decode::Protocol> protocol;
  if (!a.protocol.empty()) {
    protocol = decode::ProtocolFromName(a.protocol);
    if (!protocol) {
      Complain(fmt::format(
          "--protocol は async、spi、i2c、modbus-rtu、modbus-ascii のどれかです: {}", a.protocol));
      return kExitUsage;
    }
  }
  decode::MessageFilter filter;
  if (auto e = decode::ParseFilter(a.filter, filter)) {
    Complain(*e);
    return kExitUsage;
  }
  // Checked before the capture is opened, so bad numbers never read the file.
  if (a.from < 0 || a.count < -1) {
    Complain("--from と --count は 0 以上です");
    return kExitUsage;
  }
  CommandCapture input;
  if (!input.Open(a.in, a.partial)) return kExitFailed;
  const capture::CaptureInfo& info = input.Info();
  // Empty when neither the given protocol nor the capture's own lets the capture be split into
  // messages.
  const std::optional<decode::DecodeSettings> settings = decode::SettingsOf(info, protocol);
  if (!settings) {
    Complain(
        "SYNC のキャプチャはメッセージに分けられません。--protocol で読み方を選んでください。");
    return kExitFailed;
  }

  // The time column: one walk builds the time checkpoints, then each
  // message's time is found from the one before it.
  capture::TimeIndex times;
  std::optional<decode::MessageClock> clock;
  // Summary mode prints no times, so the index walk is skipped there. The clock then stays empty
  // and each message gets an empty MessageTime.
  if (!a.summary) {
    times.Build(info);
    clock.emplace(info, times);
    // A capture without time is still listed; the warning only says the time column will be -.
    if (!clock->HasTime())
      Complain(
          "このキャプチャには時刻がありません（線のクロックが記録されず、アイドル項目も時刻スタンプ"
          "も"
          "ありません）。時刻の列は - です。");
  }
  if (a.csv && !a.summary)
    std::printf(
        "number,first_record,last_record,time,direction,address,summary,data,status,"
        "response_time\r\n");
  Requests requests;
  // Counts per "address function" and status, in a stable order.
  std::map<std::string, std::map<std::string, int64_t>> counts;
  // Set once enough messages have been printed or counted; it is also handed to DecodeCapture.
  std::atomic<bool> enough{false};
  int64_t number = 0, printed = 0;
  decode::DecodeCapture(
      info, *settings,
      [&](std::span<const decode::Message> batch) {
        for (const decode::Message& m : batch) {
          // Every message is numbered and offered to requests before the from/enough skip. Numbers
          // therefore follow the capture's full message order, and an answer just after --from
          // still finds its request.
          const int64_t n = number++;
          const decode::Message* request = requests.Of(m);
          requests.Pass(m, n);
          if (n < a.from || enough) continue;
          std::optional<decode::MessageRow> row;
          // The row is described only when the filter needs it or the row will be printed. A
          // summary with a row-free filter skips this work and passes a null row to Matches.
          if (filter.NeedsRow() || !a.summary)
            row = decode::DescribeMessage(info, *settings, m, n,
                                          clock ? clock->Of(m, request) : decode::MessageTime{});
          if (!filter.Matches(m, settings->protocol, row ? &*row : nullptr)) continue;
          if (a.summary)
            ++counts[decode::FunctionKey(*settings, m)][decode::StatusText(m.StatusOf())];
          else
            PrintRow(*row, a.csv);
          // With --count 2, the second match sets enough; later messages are still numbered and
          // tracked but no longer printed or counted.
          if (a.count >= 0 && ++printed >= a.count) enough = true;
        }
      },
      &enough);
  // Both map levels are sorted, so the output order is stable. Totals are per status across all
  // keys: if two keys each count 2 of one status, that status's total line shows 4.
  if (a.summary) {
    std::map<std::string, int64_t> total;
    if (a.csv) std::printf("key,status,count\r\n");
    for (const auto& [key, byStatus] : counts)
      for (const auto& [status, n] : byStatus) {
        total[status] += n;
        if (a.csv)
          std::printf("%s,%s,%lld\r\n", decode::CsvField(key).c_str(), status.c_str(),
                      static_cast<long long>(n));
        else
          std::printf("%s\t%s\t%lld\n", key.c_str(), status.c_str(), static_cast<long long>(n));
      }
    for (const auto& [status, n] : total)
      std::printf(a.csv ? "(total),%s,%lld\r\n" : "(total)\t%s\t%lld\n", status.c_str(),
                  static_cast<long long>(n));
  }
  // A failed flush of standard output turns into a failure exit code, even after every row was
  // formatted.
  return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
}

const Registrar kRegistrar([](CLI::App& app, Registry& registry) {
  auto a = std::make_shared<FramesArgs>();
  auto* cmd = app.add_subcommand(
      "frames", "Decoded messages (MODBUS frames, I2C and SPI transfers, ASYNC messages)");
  cmd->add_option("IN", a->in, "Capture file (.VKD)")->required();
  cmd->add_flag("--csv", a->csv, "CSV (UTF-8, RFC 4180) instead of one line per message");
  cmd->add_flag("--summary", a->summary, "Count messages per address/function and status");
  cmd->add_option("--protocol", a->protocol,
                  "Decode as async, spi, i2c, modbus-rtu or modbus-ascii (default: the capture's)");
  cmd->add_option("--filter", a->filter,
                  "Terms: addr=N fn=N dir=sd|rd bad text=WORD (all must hold)");
  cmd->add_option("--from", a->from, "First message number (from 0)");
  cmd->add_option("--count", a->count, "At most this many messages");
  AddPartialFlag(cmd, a->partial);
  registry.Bind(cmd, [a] { return RunFrames(*a); });
});

}  // namespace
}  // namespace lmr::cli
