// The application object: start-up (options, data folder, remembered settings,
// device library, main frame, command-line file), the version box and exit.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/ProgramOptions.h"
#include "app/ui/QtPlatform.h"
#include "capture/Document.h"
#include "link/CAnalyzerLink.h"
#include "link/D2xxApi.h"
#include "ui/UiContext.h"
#include "view/ui/CPrintSupport.h"

namespace lmr::ui {

class CMainFrame;

// What the command line asks for.
struct StartRequest {
  bool simulate = false;      // use the simulated instrument for this run
  QString file;               // a capture file to open
  QString documentsOverride;  // --documents: another documents folder
  QSize size;                 // --size WxH: the window's size
  int displayMode = -1;       // --display-mode continuous|frame for this run
  bool controlLines = false;  // --control-lines: control-line display on
  bool hex = false;           // --hex: hexadecimal display on
  QString screenshot;         // --screenshot FILE: write a PNG of the window and end
  bool logicView = false;     // --view logic: the logic-analyzer view shown
  bool logicMarkers = false;  // --view logic:markers: with both markers placed
  QString dialog;             // --dialog NAME[:TAB]: open that dialog over the window
  int dialogTab = 0;
  bool transmitPane = false;  // --transmit-pane: the transmit pane with example messages
  QString printToPdf;         // --print-to-pdf FILE: print the capture into a PDF, no window
  QString page = kDefaultPrintPageName;  // --page A4|Letter: the PDF's paper
  bool landscape = false;     // --landscape: the PDF's paper turned
  bool help = false;          // --help: the options are listed and the program ends
  bool version = false;       // --version: the version is shown and the program ends
  QString error;              // a usage problem, shown and the program ends
};
StartRequest ParseCommandLine(const QStringList& arguments);
// What --help prints: the usage line and every option with its meaning.
// Needs the application object (for the program's name).
QString CommandLineHelp();

// At the very start of the program, before Qt starts: when the command line
// names a capture file, starts reading it into the record store on a worker
// (the document takes it over when it opens that file). Null otherwise, and
// for a command line that Qt's own options make unreadable here.
std::unique_ptr<capture::CapturePreload> PreloadCommandLineFile(int argc, char** argv);

// The simulated instrument's D2XX library beside the program (installed or in
// the build tree); empty when it is not found.
QString SimulatorLibraryPath();

// Qt's own texts (file, print and colour dialogs, standard buttons) in
// Japanese, from Qt's translations installed on the system and, for the few
// words they leave in English, the program's own; false when they are not
// installed (the texts stay English). Dates and file types follow the
// Japanese locale, and the file dialogs' columns fit their texts.
bool InstallQtJapanese(QCoreApplication& app);

// Version text of the about box: "バージョン " + version [+ "-" + special build].
QString VersionText(const QString& productVersion, const QString& specialBuild);

class CLumarestApp {
 public:
  CLumarestApp();
  ~CLumarestApp();

  // Builds everything and shows the main window; false ends the program.
  // `preload`, when given, is handed to the document before it opens the
  // command line's file.
  bool InitInstance(const StartRequest& request,
                    std::unique_ptr<capture::CapturePreload> preload = nullptr);
  // Writes lmr2.ini and releases the link (device closed, library released).
  void ExitInstance();

  CMainFrame* Frame() const { return frame_.get(); }
  capture::CLumarestDoc& Document() { return *doc_; }
  QtPrompter& Prompter() { return prompter_; }
  UiContext& Context() { return context_; }
  const std::filesystem::path& DocumentsFolder() const { return documents_; }
  // The D2XX library path the options and the command line choose.
  std::string ConfiguredLibraryPath() const;
  // The window as a picture, with the dialogs open over it drawn where they stand.
  QPixmap WindowPicture() const;

 private:
  QtPrompter prompter_;
  QSettingsOptionsStore store_;
  // The options, display flags, copy buffer and glyphs of every window.
  UiContext context_;
  std::unique_ptr<capture::CLumarestDoc> doc_;
  std::unique_ptr<link::CAnalyzerLink> link_;
  std::unique_ptr<CMainFrame> frame_;
  std::filesystem::path documents_;
  bool simulate_ = false;
  bool exited_ = false;
};

}  // namespace lmr::ui
