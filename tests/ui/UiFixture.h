// Shared pieces of the desktop tests: a private profile and documents folder,
// a scripted prompter, generated capture files and a main frame around them.
#pragma once

#include <QApplication>
#include <QObject>
#include <QString>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/ui/CMainFrame.h"
#include "capture/CaptureGenerator.h"
#include "capture/Document.h"
#include "link/CAnalyzerLink.h"
#include "platform/OptionsStore.h"
#include "support/Doubles.h"

namespace lmr::ui::test {

// Writes a generated capture file and returns its path.
std::filesystem::path WriteCapture(const std::filesystem::path& folder, const std::string& name,
                                   const capture::GeneratorOptions& options);

// A document, an optional simulated link and a main frame.
struct FrameFixture {
  // With a simulator: the simulated instrument configured by `simConfig`
  // ("model=220;liveTotal=5000;…") behind an in-process link.
  explicit FrameFixture(bool withSimulator = false, const std::string& simConfig = "");
  ~FrameFixture();

  // Runs a command as the menu would and lets the window's event loop run
  // until the link worker has finished what the command gave it (connect,
  // disconnect and the other exchanges run there). False when the command
  // was not enabled or the worker did not finish within `ms`.
  bool Run(app::Cmd cmd, int ms = 30000);
  // Until the link worker has nothing left to do.
  bool WaitForLink(int ms = 30000);
  // Until the measurement has ended and the stop has been carried out to
  // its end (the logic-analyzer samples read, the commands enabled again).
  bool WaitForStop(int ms);

  lmr::test::ScriptedPrompter prompter;
  platform::MemoryOptionsStore store;
  capture::CLumarestDoc doc{prompter};
  std::shared_ptr<link::D2xxLibrary> library;
  std::unique_ptr<link::CAnalyzerLink> link;
  // This test's options, display flags and copy buffer (the frame reads the
  // options from `store` into it).
  UiContext context;
  std::unique_ptr<CMainFrame> frame;
  lmr::test::TempDir temp;
};

// Runs `act` on the modal dialog of type T once it is shown.
template <typename T>
void WhenShown(std::function<void(T*)> act) {
  QTimer::singleShot(0, [act] {
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    QVERIFY(dialog != nullptr);
    act(dialog);
  });
}

}  // namespace lmr::ui::test
