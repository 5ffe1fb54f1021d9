// The instrument's firmware loader: restart by "WSTOP" (first generation) or
// by a pulse on the bridge's CBUS line (second generation), the "POW" line,
// acknowledged lines and blocks, "XEND", the report line, "MPW" and "INI".
// Everything it receives is kept so a test can compare it with the file.
#include <fmt/format.h>

#include "SimExtra.h"
#include "VirtualAnalyzer.h"

namespace lmr::sim {
namespace {

constexpr std::string_view kTerm{"\xFF\x00\xFF\x00", 4};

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

void ReportLine(VirtualAnalyzer& d, std::vector<std::string>& replies) {
  replies.push_back(d.Config().extra.writeFail ? "W_E\n" : "UP_OK\n");
}

// One line (ended by a line feed) of the loader conversation.
void LoaderLine(VirtualAnalyzer& d, const std::string& line, std::vector<std::string>& replies) {
  SimExtraState& x = Extra(d);
  if (x.loaderWriting) {
    // The program answers the report line: "NAK" asks for it again.
    if (line == "NAK") ReportLine(d, replies);
    if (line == "ACK") ++x.reportAnswers;
    return;
  }
  if (line == "XWPD") {
    replies.push_back("ACK\n");
  } else if (line == "XEND") {
    replies.push_back("ACK\n");
    x.loaderWriting = true;
    ReportLine(d, replies);
  } else if (line.find('\x0B') != std::string::npos) {
    std::size_t start = 0;
    for (std::size_t end; (end = line.find('\x0B', start)) != std::string::npos; start = end + 1)
      x.loaderLines.push_back(line.substr(start, end - start));
    ++x.blocks;
    replies.push_back("ACK\n");
  } else {
    x.loaderLines.push_back(line);
    replies.push_back("ACK\n");
  }
}

// A terminated command to the loader ("MPW", "INI").
void LoaderCommand(VirtualAnalyzer& d, const std::string& command,
                   std::vector<std::string>& replies) {
  SimExtraState& x = Extra(d);
  if (command == "MPW") {
    replies.push_back(VirtualAnalyzer::Terminated("MPW00"));
    replies.push_back(VirtualAnalyzer::Terminated("MPW02"));
  } else if (command == "INI") {
    replies.push_back(VirtualAnalyzer::Terminated("ACK"));
    x.inLoader = false;
    x.loaderDone = true;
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

void EnterLoader(SimExtraState& x) {
  x.inLoader = true;
  x.loaderWriting = false;
  x.loaderLines.clear();
  x.blocks = 0;
}

void Stop(VirtualAnalyzer& d, std::string_view args, std::string& reply) {
  if (!args.empty() || SecondGeneration(d)) {
    reply = VirtualAnalyzer::Terminated("NAK");
    return;
  }
  EnterLoader(Extra(d));
  reply = PowLine(d);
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
      EnterLoader(x);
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
      replies.push_back(PowLine(dev));
    }
  };
}

}  // namespace lmr::sim
