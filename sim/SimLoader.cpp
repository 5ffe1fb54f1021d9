// The instrument's firmware loader: restart by "WSTOP" (first generation) or
// by a pulse on the bridge's CBUS line (second generation), the "POW" line,
// acknowledged lines and blocks, "XEND", the report line, "MPW" and "INI".
// Everything it receives is kept so a test can compare it with the file.
#include <fmt/format.h>

#include <random>
#include <utility>

#include "SimExtra.h"
#include "VirtualAnalyzer.h"

namespace lmr::sim {
namespace {

constexpr std::string_view kTerm{"\xFF\x00\xFF\x00", 4};
// Unexpected replies one reply can be preceded by when a fault hits every time.
constexpr int kMaxExtraReplies = 100;
// The program's reads (or queue queries) between two announcements of a
// loader that nobody has answered yet.
constexpr int kAnnounceEvery = 500;

int FirmwareVersion(const VirtualAnalyzer& d) {
  int v = 0;
  for (char c : d.Config().version) v = v * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
  return v;
}

bool SecondGeneration(const VirtualAnalyzer& d) { return FirmwareVersion(d) >= 20000; }

std::string PowLine(const VirtualAnalyzer& d) {
  int power = d.Config().extra.loaderPower;
  if (power < 0) power = SecondGeneration(d) ? 210 : 150;
  return fmt::format("POWLOADER{:04d}\n", power);
}

bool Hits(VirtualAnalyzer& d, LoaderFault& f) {
  if (f.count > 0) {
    --f.count;
    return true;
  }
  return f.rate > 0.0 && std::uniform_real_distribution<double>(0.0, 1.0)(d.Random()) < f.rate;
}

// Gives the loader's reply `real` to what it was sent at `step`, or what the
// faults aimed at that step put in its place. False when the real reply was
// not given: the loader did not take what it was sent.
bool Answer(VirtualAnalyzer& d, LoaderStep step, std::string real,
            std::vector<std::string>& replies) {
  SimExtraState& x = Extra(d);
  const bool terminated =
      step == LoaderStep::Mpw00 || step == LoaderStep::Mpw02 || step == LoaderStep::Ini;
  auto other = [&](std::string_view body) {
    return terminated ? VirtualAnalyzer::Terminated(body) : std::string(body) + "\n";
  };
  for (LoaderFault& f : x.loaderFaults) {
    if (f.step != step) continue;
    if (f.kind == LoaderFaultKind::Extra) {
      for (int n = 0; n < kMaxExtraReplies && Hits(d, f); ++n) replies.push_back(other("ERR"));
      continue;
    }
    if (!Hits(d, f)) continue;
    if (f.kind == LoaderFaultKind::Silent)
      ++x.loaderSilenced;
    else
      replies.push_back(other(f.kind == LoaderFaultKind::Nak ? "NAK" : "ERR"));
    return false;
  }
  replies.push_back(std::move(real));
  return true;
}

void ReportLine(VirtualAnalyzer& d, std::vector<std::string>& replies) {
  Answer(d, LoaderStep::Report, d.Config().extra.writeFail ? "W_E\n" : "UP_OK\n", replies);
}

// One line (ended by a line feed) of the loader conversation. A line or block
// is kept only when the loader acknowledges it.
void LoaderLine(VirtualAnalyzer& d, const std::string& line, std::vector<std::string>& replies) {
  SimExtraState& x = Extra(d);
  if (x.loaderWriting) {
    // The program answers the report line: "NAK" asks for it again.
    if (line == "NAK") {
      x.loaderLog.push_back("nak");
      ReportLine(d, replies);
    } else if (line == "ACK") {
      x.loaderLog.push_back("ack");
      ++x.reportAnswers;
    }
    return;
  }
  if (line == "XWPD") {
    x.loaderLog.push_back("xwpd");
    Answer(d, LoaderStep::Xwpd, "ACK\n", replies);
  } else if (line == "XEND") {
    x.loaderLog.push_back("xend");
    if (Answer(d, LoaderStep::Xend, "ACK\n", replies)) {
      x.loaderWriting = true;
      ReportLine(d, replies);
    }
  } else if (line.find('\x0B') != std::string::npos) {
    x.loaderLog.push_back("block");
    if (!Answer(d, LoaderStep::Block, "ACK\n", replies)) return;
    std::size_t start = 0;
    for (std::size_t end; (end = line.find('\x0B', start)) != std::string::npos; start = end + 1)
      x.loaderLines.push_back(line.substr(start, end - start));
    ++x.blocks;
  } else {
    x.loaderLog.push_back("line");
    if (Answer(d, LoaderStep::Line, "ACK\n", replies)) x.loaderLines.push_back(line);
  }
}

// A terminated command to the loader ("MPW", "INI").
void LoaderCommand(VirtualAnalyzer& d, const std::string& command,
                   std::vector<std::string>& replies) {
  SimExtraState& x = Extra(d);
  if (command == "MPW") {
    x.loaderLog.push_back("mpw");
    // The write starts with "MPW00" and ends with "MPW02".
    if (Answer(d, LoaderStep::Mpw00, VirtualAnalyzer::Terminated("MPW00"), replies))
      Answer(d, LoaderStep::Mpw02, VirtualAnalyzer::Terminated("MPW02"), replies);
  } else if (command == "INI") {
    x.loaderLog.push_back("ini");
    if (Answer(d, LoaderStep::Ini, VirtualAnalyzer::Terminated("ACK"), replies)) {
      x.inLoader = false;
      x.loaderDone = true;
    }
  } else {
    replies.push_back(VirtualAnalyzer::Terminated("NAK"));
  }
}

bool LoaderInput(VirtualAnalyzer& d, std::string& input, std::vector<std::string>& replies) {
  SimExtraState& x = Extra(d);
  if (!x.inLoader) return false;
  for (;;) {
    const std::size_t lf = input.find('\n');
    const std::size_t term = input.find(kTerm, 1);
    if (lf == std::string::npos && term == std::string::npos) break;
    if (term != std::string::npos && (lf == std::string::npos || term < lf)) {
      std::string command = input.substr(0, term);
      input.erase(0, term + kTerm.size());
      LoaderCommand(d, command, replies);
    } else {
      std::string line = input.substr(0, lf);
      input.erase(0, lf + 1);
      LoaderLine(d, line, replies);
    }
    if (!x.inLoader) break;
  }
  return true;
}

void EnterLoader(VirtualAnalyzer& d) {
  SimExtraState& x = Extra(d);
  x.inLoader = true;
  x.loaderWriting = false;
  x.loaderLines.clear();
  x.loaderLog.clear();
  x.blocks = 0;
  x.loaderFaults = d.Config().extra.loaderFaults;
  x.announced = false;
}

// The loader's announcement, preceded or replaced as its faults say.
void Announce(VirtualAnalyzer& d, std::vector<std::string>& replies) {
  SimExtraState& x = Extra(d);
  x.announced = true;
  x.readsSinceAnnounce = 0;
  Answer(d, LoaderStep::Pow, PowLine(d), replies);
}

void Stop(VirtualAnalyzer& d, std::string_view args, std::string& reply) {
  if (!args.empty() || SecondGeneration(d)) {
    reply = VirtualAnalyzer::Terminated("NAK");
    return;
  }
  EnterLoader(d);
  std::vector<std::string> replies;
  Announce(d, replies);
  for (const auto& r : replies) reply += r;
}

}  // namespace

void RegisterLoaderCommands(CommandTable& table) {
  table.Add("WST", {.checksummed = false,
                    .needsRemote = false,
                    .handler = [](VirtualAnalyzer& d, std::string_view args, std::string& reply) {
                      if (args != "OP") {
                        reply = VirtualAnalyzer::Terminated("NAK");
                        return;
                      }
                      Stop(d, {}, reply);
                    }});
}

void InstallExtraHooks(VirtualAnalyzer& d) {
  ApplyMemoryConfig(d);
  d.inputHook = LoaderInput;
  d.bitModeHook = [](VirtualAnalyzer& dev, uint8_t mask, uint8_t mode) {
    // CBUS line 1 driven high: the second generation restarts into its loader
    // and comes back on the bus at the next opening.
    if (mode == 0x20 && (mask & 0x22) == 0x22 && SecondGeneration(dev))
      Extra(dev).loaderPending = true;
  };
  d.openHook = [](VirtualAnalyzer& dev, std::vector<std::string>&) {
    SimExtraState& x = Extra(dev);
    x.readsSinceOpen = 0;
    const bool boot = dev.Config().extra.loader && !x.loaderDone && !x.inLoader;
    if (x.loaderPending || boot) {
      x.loaderPending = false;
      EnterLoader(dev);
      x.powPending = true;
    } else if (x.inLoader && !x.loaderWriting && x.loaderLines.empty()) {
      x.powPending = true;  // a loader waiting for the program announces itself again
    }
  };
  d.readHook = [](VirtualAnalyzer& dev, std::vector<std::string>& replies) {
    SimExtraState& x = Extra(dev);
    // The first read after opening is the program draining the driver; the
    // loader's line comes a moment later.
    if (++x.readsSinceOpen >= 2 && x.powPending) {
      x.powPending = false;
      Announce(dev, replies);
    } else if (x.inLoader && x.announced && x.loaderLog.empty() &&
               ++x.readsSinceAnnounce >= kAnnounceEvery) {
      // Until the program answers, the loader announces itself again now and
      // then: a program that discarded the line with other input still gets it.
      Announce(dev, replies);
    }
  };
}

}  // namespace lmr::sim
