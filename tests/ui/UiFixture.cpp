// Generated capture files and the main-frame fixture.
#include "UiFixture.h"

#include <stdexcept>

#include "SimD2xx.h"
#include "capture/CaptureFile.h"
#include "link/ConnectSequence.h"
#include "platform/Clock.h"

namespace lmr::ui::test {

std::filesystem::path WriteCapture(const std::filesystem::path& folder, const std::string& name,
                                   const capture::GeneratorOptions& options) {
  lmr::test::ScriptedPrompter prompter;
  capture::CaptureInfo info;
  capture::GenerateCapture(info, options);
  info.saveFirst = info.first;
  info.saveLast = info.last;
  auto path = folder / name;
  if (!capture::WriteCaptureFile(path, info, prompter)) return {};
  return path;
}

FrameFixture::FrameFixture(bool withSimulator, const std::string& simConfig) {
  doc.OnNewDocument();
  if (withSimulator) {
    std::string error;
    auto config = sim::SimConfig::Parse(simConfig, error);
    if (!config) throw std::runtime_error("simulator configuration: " + error);
    sim::ResetBusDevice(*config);
    library = link::D2xxLibrary::FromTable(sim::SimulatedD2xxApi());
    link = std::make_unique<link::CAnalyzerLink>(library, prompter, platform::SystemClock());
  }
  frame = std::make_unique<CMainFrame>(prompter, store, doc, link.get());
  frame->resize(1280, 800);
  frame->show();
}

FrameFixture::~FrameFixture() {
  if (link) link::Disconnect(*link);
  frame.reset();
  link.reset();
}

}  // namespace lmr::ui::test
