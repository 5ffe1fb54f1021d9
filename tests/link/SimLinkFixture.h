// A link to the in-process simulated instrument, with a document, a recording
// prompter and the steady clock (the reader thread delivers in real time).
// The clock tells the test whenever the link sleeps in a waiting loop, so a
// test can act at that point of the link's own thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "SimConfig.h"
#include "SimD2xx.h"
#include "VirtualAnalyzer.h"
#include "capture/Document.h"
#include "link/CAnalyzerLink.h"
#include "link/ConnectSequence.h"
#include "support/Doubles.h"

namespace lmr::test {

inline sim::SimConfig ParseSim(const std::string& text) {
  std::string error;
  auto c = sim::SimConfig::Parse(text, error);
  if (!c) throw std::runtime_error(error);
  return *c;
}

class SleepWatchClock final : public platform::Clock {
public:
  uint32_t NowMs() override { return platform::SystemClock().NowMs(); }
  void SleepMs(uint32_t ms) override {
    if (onSleep) onSleep();
    platform::SystemClock().SleepMs(ms);
  }
  std::function<void()> onSleep;
};

struct SimLink {
  explicit SimLink(const std::string& config)
      : device(ParseSim(config)),
        installed((sim::InstallDevice(&device), true)),
        link(link::D2xxLibrary::FromTable(sim::SimulatedD2xxApi()), prompter, clock),
        doc(prompter) {}
  ~SimLink() {
    link.Close();
    sim::InstallDevice(nullptr);
  }

  // The connect sequence; the model code follows the instrument.
  bool Connect() { return link::Connect(doc, link).connected; }

  sim::VirtualAnalyzer device;
  bool installed;
  ScriptedPrompter prompter;
  SleepWatchClock clock;
  link::CAnalyzerLink link;
  capture::CLumarestDoc doc;
};

}  // namespace lmr::test
