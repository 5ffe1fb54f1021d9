// Start-up and exit of the desktop program.
#include "app/ui/CLumarestApp.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

#include "app/Startup.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/DialogShots.h"
#include "platform/Clock.h"
#include "settings/SettingsFile.h"
#include "logic/ui/CLogiAnaView.h"
#include "view/ui/CLumarestView.h"

namespace lmr::ui {

StartRequest ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription("Lumarest: the QM analyzers' desktop program");
  QCommandLineOption simulate("simulate", "Use the simulated instrument for this run.");
  QCommandLineOption documents("documents", "Use DIR as the documents folder.", "DIR");
  QCommandLineOption size("size", "Window size WIDTHxHEIGHT.", "WxH");
  QCommandLineOption displayMode("display-mode", "continuous or frame, for this run.", "MODE");
  QCommandLineOption controlLines("control-lines", "Show the control-line charts.");
  QCommandLineOption hex("hex", "Show the cells in hexadecimal.");
  QCommandLineOption screenshot("screenshot", "Write a PNG of the window to FILE and end.", "FILE");
  QCommandLineOption view("view", "Show the logic-analyzer view: logic or logic:markers.", "VIEW");
  QCommandLineOption dialog("dialog",
                            "Open dialog NAME on tab TAB (from 0) over the window: " +
                                DialogShotNames().join(", ") + ".",
                            "NAME[:TAB]");
  QCommandLineOption transmitPane("transmit-pane",
                                  "Show the transmit pane with example messages.");
  QCommandLineOption printToPdf("print-to-pdf", "Print the capture into the PDF FILE and end.",
                                "FILE");
  QCommandLineOption page("page", "Paper of --print-to-pdf: A4 or Letter.", "SIZE", "A4");
  QCommandLineOption landscape("landscape", "Paper of --print-to-pdf turned to landscape.");
  for (const auto* option : {&simulate, &documents, &size, &displayMode, &controlLines, &hex,
                             &screenshot, &view, &dialog, &transmitPane, &printToPdf, &page,
                             &landscape})
    parser.addOption(*option);
  parser.addPositionalArgument("file", "A capture file (.VKD) to open.", "[file]");
  StartRequest request;
  if (!parser.parse(arguments)) {
    request.error = parser.errorText();
    return request;
  }
  request.simulate = parser.isSet(simulate);
  request.documentsOverride = parser.value(documents);
  request.controlLines = parser.isSet(controlLines);
  request.hex = parser.isSet(hex);
  request.screenshot = parser.value(screenshot);
  if (parser.isSet(dialog) &&
      !ParseDialogShot(parser.value(dialog), request.dialog, request.dialogTab)) {
    request.error = "--dialog needs NAME[:TAB], NAME one of " + DialogShotNames().join(", ");
    return request;
  }
  request.transmitPane = parser.isSet(transmitPane);
  request.printToPdf = parser.value(printToPdf);
  request.page = parser.value(page);
  request.landscape = parser.isSet(landscape);
  if (request.page != "A4" && request.page != "Letter") {
    request.error = "--page is A4 or Letter";
    return request;
  }
  if (parser.isSet(size)) {
    const QStringList wh = parser.value(size).split('x');
    const int w = wh.value(0).toInt(), h = wh.value(1).toInt();
    if (wh.size() != 2 || w < 200 || h < 150) {
      request.error = "--size needs WIDTHxHEIGHT, e.g. 1280x800";
      return request;
    }
    request.size = QSize(w, h);
  }
  if (parser.isSet(displayMode)) {
    const QString mode = parser.value(displayMode);
    if (mode == "continuous") {
      request.displayMode = 0;
    } else if (mode == "frame") {
      request.displayMode = 1;
    } else {
      request.error = "--display-mode is continuous or frame";
      return request;
    }
  }
  if (parser.isSet(view)) {
    const QString which = parser.value(view);
    if (which != "logic" && which != "logic:markers") {
      request.error = "--view is logic or logic:markers";
      return request;
    }
    request.logicView = true;
    request.logicMarkers = which == "logic:markers";
  }
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) {
    request.error = "only one capture file can be opened";
    return request;
  }
  if (!files.isEmpty()) request.file = files.first();
  if (!request.printToPdf.isEmpty() && request.file.isEmpty())
    request.error = "--print-to-pdf needs a capture file";
  return request;
}

std::unique_ptr<capture::CapturePreload> PreloadCommandLineFile(int argc, char** argv) {
  QStringList arguments;
  for (int k = 0; k < argc; ++k) arguments.append(QString::fromLocal8Bit(argv[k]));
  const StartRequest request = ParseCommandLine(arguments);
  if (!request.error.isEmpty() || request.file.isEmpty()) return nullptr;
  return std::make_unique<capture::CapturePreload>(request.file.toStdString());
}

QString SimulatorLibraryPath() {
  const QDir here(QCoreApplication::applicationDirPath());
  // Installed beside the program's libraries, or in the build tree.
  for (const char* relative : {"../lib/lumarest/libqmsim.so", "../lib64/lumarest/libqmsim.so",
                               "../../../sim/libqmsim.so", "libqmsim.so"}) {
    const QFileInfo candidate(here.filePath(relative));
    if (candidate.isFile()) return candidate.canonicalFilePath();
  }
  return QString();
}

bool InstallQtJapanese(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

QString VersionText(const QString& productVersion, const QString& specialBuild) {
  if (productVersion.isEmpty()) return "バージョン " + specialBuild;
  if (specialBuild.isEmpty()) return "バージョン " + productVersion;
  return "バージョン " + productVersion + "-" + specialBuild;
}

CLumarestApp::CLumarestApp() = default;

CLumarestApp::~CLumarestApp() { ExitInstance(); }

std::string CLumarestApp::ConfiguredLibraryPath() const {
  const app::ProgramOptions& o = app::Options();
  if (simulate_ || o.deviceLibrary == app::DeviceLibrary::kSimulated)
    return SimulatorLibraryPath().toStdString();
  if (o.deviceLibrary == app::DeviceLibrary::kFile) return o.deviceLibraryPath;
  if (o.deviceLibrary == app::DeviceLibrary::kLibftdi) return link::BundledBackendPath();
  return std::string();
}

bool CLumarestApp::InitInstance(const StartRequest& request,
                                std::unique_ptr<capture::CapturePreload> preload) {
  simulate_ = request.simulate;
  documents_ =
      request.documentsOverride.isEmpty()
          ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString()
          : request.documentsOverride.toStdString();
  doc_ = std::make_unique<capture::CLumarestDoc>(prompter_);
  app::PrepareDataFolder(documents_);
  settings::LoadRememberedSettings(documents_, doc_->settings, prompter_);
  doc_->OnNewDocument();
  // Only the command line's file may take over the preload.
  if (preload && !request.file.isEmpty()) doc_->ExpectPreload(std::move(preload));
  preload.reset();

  if (request.displayMode >= 0) doc_->settings.displayMode = request.displayMode;

  frame_ = std::make_unique<CMainFrame>(prompter_, store_, *doc_, nullptr);
  prompter_.SetParent(frame_.get());
  if (request.hex) Display().hexView = true;
  // A screenshot run talks to no device (nobody could answer its messages),
  // only to the simulated one when asked to.
  if (request.screenshot.isEmpty() || request.simulate) {
    // The library is loaded at the first connect, and again after the
    // environment settings choose another one.
    link_ = std::make_unique<link::CAnalyzerLink>(
        [this] { return link::D2xxCandidates(link::DefaultD2xxSources(ConfiguredLibraryPath())); },
        prompter_, platform::SystemClock());
    frame_->SetLink(link_.get());
  }

  frame_->resize(request.size.isValid() ? request.size : QSize(1280, 800));
  frame_->show();
  if (!request.file.isEmpty()) frame_->OpenFile(request.file);
  if (request.controlLines) frame_->Run(app::Cmd::kControlLines);
  if (request.logicView) {
    frame_->Run(app::Cmd::kLogicView);
    if (request.logicMarkers) {
      frame_->LogicView()->M2Button()->click();
      frame_->LogicView()->M1Button()->click();
    }
  }
  if (request.transmitPane) ShowTransmitPaneShot(*frame_);
  frame_->View()->StartTimer();
  if (!request.dialog.isEmpty()) {
    const DialogShot* open = FindDialogShot(request.dialog);
    const int tab = request.dialogTab;
    QTimer::singleShot(100, frame_.get(), [this, open, tab] {
      shownDialog_ = (*open)(*frame_, tab);
      shownDialog_->show();
    });
  }
  if (!request.screenshot.isEmpty()) {
    const QString target = request.screenshot;
    QTimer::singleShot(800, frame_.get(), [this, target] {
      const bool saved = WindowPicture().save(target, "PNG");
      if (!saved) std::fprintf(stderr, "lumarest: cannot write %s\n", qPrintable(target));
      QCoreApplication::exit(saved ? 0 : 1);
    });
  }
  return true;
}

QPixmap CLumarestApp::WindowPicture() const {
  QPixmap picture = frame_->grab();
  if (shownDialog_ == nullptr || !shownDialog_->isVisible()) return picture;
  // The dialog drawn where it stands on the screen over the window; a dialog
  // that reaches past the window widens the picture.
  const QRect window = frame_->geometry();
  const QRect dialog = shownDialog_->geometry();
  // The virtual display has no window manager: the dialog gets a plain
  // title bar with its caption here.
  constexpr int kTitleHeight = 24;
  const QRect titled = dialog.adjusted(0, -kTitleHeight, 0, 0);
  const QRect both = window.united(titled);
  QPixmap screen(both.size());
  screen.fill(Qt::darkGray);
  QPainter painter(&screen);
  painter.drawPixmap(window.topLeft() - both.topLeft(), picture);
  const QRect bar(titled.topLeft() - both.topLeft(), QSize(titled.width(), kTitleHeight));
  painter.fillRect(bar, QColor(0x3C, 0x5A, 0x8C));
  painter.setPen(Qt::white);
  painter.drawText(bar.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   shownDialog_->windowTitle());
  painter.drawPixmap(dialog.topLeft() - both.topLeft(), shownDialog_->grab());
  painter.setPen(QColor(0x3C, 0x5A, 0x8C));
  painter.drawRect(QRect(titled.topLeft() - both.topLeft(), titled.size()).adjusted(0, 0, -1, -1));
  return screen;
}

void CLumarestApp::ExitInstance() {
  if (exited_ || !doc_) return;
  exited_ = true;
  // The frame writes the options; then the document its settings; then the
  // link closes the device and the library is released.
  frame_.reset();
  settings::SaveRememberedSettings(documents_, doc_->settings, prompter_);
  link_.reset();
}

}  // namespace lmr::ui
