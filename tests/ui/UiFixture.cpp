// Generated capture files and the main-frame fixture.
#include "UiFixture.h"

#include <QTest>
#include <stdexcept>

#include "SimD2xx.h"
#include "capture/CaptureFile.h"
#include "link/ConnectSequence.h"
#include "platform/Clock.h"
#include "view/ui/CLumarestView.h"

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

QPoint CellCentre(const view::ViewLayout& l, int cell) {
  return QPoint(l.dataX + (cell % l.cellsPerRow) * l.cellWidth + l.cellWidth / 2,
                (cell / l.cellsPerRow) * l.rowHeight + 10);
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
  frame = std::make_unique<CMainFrame>(prompter, store, doc, link.get(), context);
  // No test may wait on a real file dialog: without a test's own choice the
  // user cancels it.
  frame->chooseOpenFile = [] { return QString(); };
  frame->chooseSaveFile = [](const QString&) { return QString(); };
  frame->resize(1280, 800);
  frame->show();
  // Tests fill the document directly; the program's own writers first stop
  // the view's readers (row count, record times, message pane), so do that.
  frame->View()->ReleaseRecords();
}

bool FrameFixture::Run(app::Cmd cmd, int ms) { return frame->Run(cmd) && WaitForLink(ms); }

bool FrameFixture::WaitForLink(int ms) {
  link::LinkWorker* worker = frame->Worker();
  return worker == nullptr || QTest::qWaitFor([worker] { return !worker->Busy(); }, ms);
}

bool FrameFixture::WaitForStop(int ms) {
  return QTest::qWaitFor(
      [this] { return !frame->Measuring() && !(frame->Monitor() && frame->Monitor()->Pending()); },
      ms);
}

FrameFixture::~FrameFixture() {
  // The frame's link worker ends first; then the instrument leaves remote mode.
  frame.reset();
  if (link) link::Disconnect(*link);
  link.reset();
}

}  // namespace lmr::ui::test
