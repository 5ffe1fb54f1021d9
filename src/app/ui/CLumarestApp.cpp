// Start-up and exit of the desktop program.
#include "app/ui/CLumarestApp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/Startup.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/DialogShots.h"
#include "logic/ui/CLogiAnaView.h"
#include "platform/Clock.h"
#include "settings/SettingsFile.h"
#include "view/ui/CLumarestView.h"
#include "view/ui/CPrintSupport.h"

namespace lmr::ui {

namespace {

// The program's options, added to a parser in the order --help lists them.
struct CommandLine {
  // Members are initialised in declaration order, so parser must stay declared before help and
  // version, whose initialisers add options to it; the remaining options are added here in the
  // order of this list.
  CommandLine() {
    parser.setApplicationDescription(
        QString("Lumarest: the QM analyzers' desktop program. Printing, from the window and "
                "with --print-to-pdf, starts on %1 paper.")
            .arg(kDefaultPrintPageName));
    parser.addPositionalArgument("file", "A capture file (.VKD) to open.", "[file]");
    for (const auto* option :
         {&simulate, &documents, &size, &displayMode, &controlLines, &hex, &screenshot, &view,
          &dialog, &transmitPane, &printToPdf, &page, &landscape})
      parser.addOption(*option);
  }
  QCommandLineParser parser;
  QCommandLineOption help = parser.addHelpOption();
  QCommandLineOption version = parser.addVersionOption();
  QCommandLineOption simulate{"simulate", "Use the simulated instrument for this run."};
  QCommandLineOption documents{"documents", "Use DIR as the documents folder.", "DIR"};
  QCommandLineOption size{"size", "Window size WIDTHxHEIGHT.", "WxH"};
  QCommandLineOption displayMode{"display-mode", "continuous or frame, for this run.", "MODE"};
  QCommandLineOption controlLines{"control-lines", "Show the control-line charts."};
  QCommandLineOption hex{"hex", "Show the cells in hexadecimal."};
  QCommandLineOption screenshot{"screenshot", "Write a PNG of the window to FILE and end.", "FILE"};
  QCommandLineOption view{"view", "Show the logic-analyzer view: logic or logic:markers.", "VIEW"};
  QCommandLineOption dialog{
      "dialog",
      "Open dialog NAME on tab TAB (from 0) over the window: " + DialogShotNames().join(", ") + ".",
      "NAME[:TAB]"};
  QCommandLineOption transmitPane{"transmit-pane", "Show the transmit pane with example messages."};
  QCommandLineOption printToPdf{"print-to-pdf", "Print the capture into the PDF FILE and end.",
                                "FILE"};
  // With a default value, request.page is never empty, even when --page is absent.
  QCommandLineOption page{"page",
                          QString("Paper of --print-to-pdf: A4 or Letter (default %1, as when "
                                  "printing from the window).")
                              .arg(kDefaultPrintPageName),
                          "SIZE", kDefaultPrintPageName};
  QCommandLineOption landscape{"landscape", "Paper of --print-to-pdf turned to landscape."};
};

}  // namespace

// A fresh parser is built only to format its help; nothing is parsed.
QString CommandLineHelp() { return CommandLine().parser.helpText(); }

// Checks run in a fixed order and the first failure returns at once with error set, leaving every
// later field at its default.
StartRequest ParseCommandLine(const QStringList& arguments) {
  CommandLine options;
  QCommandLineParser& parser = options.parser;
  StartRequest request;
  // QCommandLineParser treats the first argument as the program name; unknown options and missing
  // option values fail here.
  if (!parser.parse(arguments)) {
    request.error = parser.errorText();
    return request;
  }
  // Asked for help or the version, the program answers and does nothing else.
  request.help = parser.isSet(options.help) || parser.isSet("help-all");
  request.version = parser.isSet(options.version);
  if (request.help || request.version) return request;
  request.simulate = parser.isSet(options.simulate);
  request.documentsOverride = parser.value(options.documents);
  request.controlLines = parser.isSet(options.controlLines);
  request.hex = parser.isSet(options.hex);
  request.screenshot = parser.value(options.screenshot);
  // ParseDialogShot fills dialog and dialogTab; a false result turns into the error listing the
  // known names.
  if (parser.isSet(options.dialog) &&
      !ParseDialogShot(parser.value(options.dialog), request.dialog, request.dialogTab)) {
    request.error = "--dialog needs NAME[:TAB], NAME one of " + DialogShotNames().join(", ");
    return request;
  }
  request.transmitPane = parser.isSet(options.transmitPane);
  request.printToPdf = parser.value(options.printToPdf);
  request.page = parser.value(options.page);
  request.landscape = parser.isSet(options.landscape);
  // This check runs whether or not --print-to-pdf is given, and the comparison is case-sensitive,
  // so --page a4 is an error.
  if (request.page != "A4" && request.page != "Letter") {
    request.error = "--page is A4 or Letter";
    return request;
  }
  if (parser.isSet(options.size)) {
    // For example 1280x800 splits into two parts and passes; 1280 alone gives an empty second
    // part, which toInt turns into 0 and fails; 1280x800x2 fails on the part count; anything under
    // 200x150 fails.
    const QStringList wh = parser.value(options.size).split('x');
    const int w = wh.value(0).toInt(), h = wh.value(1).toInt();
    if (wh.size() != 2 || w < 200 || h < 150) {
      request.error = "--size needs WIDTHxHEIGHT, e.g. 1280x800";
      return request;
    }
    request.size = QSize(w, h);
  }
  // Without the option displayMode keeps the StartRequest default; InitInstance applies only
  // values of 0 or more.
  if (parser.isSet(options.displayMode)) {
    const QString mode = parser.value(options.displayMode);
    if (mode == "continuous") {
      request.displayMode = 0;
    } else if (mode == "frame") {
      request.displayMode = 1;
    } else {
      request.error = "--display-mode is continuous or frame";
      return request;
    }
  }
  if (parser.isSet(options.view)) {
    const QString which = parser.value(options.view);
    if (which != "logic" && which != "logic:markers") {
      request.error = "--view is logic or logic:markers";
      return request;
    }
    // logic:markers also turns on the logic view, then asks for the markers on top.
    request.logicView = true;
    request.logicMarkers = which == "logic:markers";
  }
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) {
    request.error = "only one capture file can be opened";
    return request;
  }
  if (!files.isEmpty()) request.file = files.first();
  // The error is set but the request comes back otherwise filled, so callers check error before
  // using any field.
  if (!request.printToPdf.isEmpty() && request.file.isEmpty())
    request.error = "--print-to-pdf needs a capture file";
  return request;
}

// Runs the same parser on raw argv, decoded in the local 8-bit encoding; any error, help, version
// or a missing file yields nullptr, since help and version return before file is set.
std::unique_ptr<capture::CapturePreload> PreloadCommandLineFile(int argc, char** argv) {
  QStringList arguments;
  for (int k = 0; k < argc; ++k) arguments.append(QString::fromLocal8Bit(argv[k]));
  const StartRequest request = ParseCommandLine(arguments);
  if (!request.error.isEmpty() || request.file.isEmpty()) return nullptr;
  return std::make_unique<capture::CapturePreload>(request.file.toStdString());
}

QString SimulatorLibraryPath() {
  // Candidates are relative to the executable's folder and tried in this order; the first regular
  // file wins and is returned with symbolic links resolved. An empty string means none was found.
  const QDir here(QCoreApplication::applicationDirPath());
  // Installed beside the program's libraries, or in the build tree.
  for (const char* relative : {"../lib/lumarest/libqmsim.so", "../lib64/lumarest/libqmsim.so",
                               "../../../sim/libqmsim.so", "libqmsim.so"}) {
    const QFileInfo candidate(here.filePath(relative));
    if (candidate.isFile()) return candidate.canonicalFilePath();
  }
  return QString();
}

namespace {

// Qt texts the file dialogs show that Qt's Japanese translation leaves in
// English (the file-type column's words).
class QtJapaneseSupplement final : public QTranslator {
 public:
  using QTranslator::QTranslator;
  // Nothing is ever loaded into this translator, so it reports itself non-empty; all its answers
  // come from kTexts.
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override {
    Q_UNUSED(disambiguation);
    Q_UNUSED(n);
    static const struct {
      const char* context;
      const char* source;
      const char* text;
    } kTexts[] = {
        {"QAbstractFileIconProvider", "Folder", "フォルダ"},
        {"QAbstractFileIconProvider", "File Folder", "ファイルフォルダ"},
        {"QAbstractFileIconProvider", "Drive", "ドライブ"},
        {"QAbstractFileIconProvider", "File", "ファイル"},
        {"QAbstractFileIconProvider", "Shortcut", "ショートカット"},
        {"QAbstractFileIconProvider", "Unknown", "不明"},
    };
    // Context and source must both match exactly; the disambiguation and plural count are ignored.
    // A null string means no match, so the lookup moves on to the other installed translators.
    for (const auto& t : kTexts)
      if (qstrcmp(context, t.context) == 0 && qstrcmp(sourceText, t.source) == 0)
        return QString::fromUtf8(t.text);
    return QString();
  }
};

// Sizes the date, type and size columns of every file dialog to their
// texts, so that no modification time is cut short.
class FileDialogColumns final : public QObject {
 public:
  using QObject::QObject;
  // Installed on the application, this sees every object's events; on a file dialog's Show it
  // resizes each column after the first, while the name column keeps its mode. A dialog without a
  // child named treeView is left alone, and returning false lets the event go on as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* dialog = qobject_cast<QFileDialog*>(watched))
        if (auto* tree = dialog->findChild<QTreeView*>("treeView"))
          for (int column = 1; column < tree->header()->count(); ++column)
            tree->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    return false;
  }
};

}  // namespace

// The locale and the column filter are set even when loading fails; then the translator is
// deleted, the supplement is not installed and false is returned.
bool InstallQtJapanese(QCoreApplication& app) {
  // Dates, numbers and file types (their descriptions) in Japanese.
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  app.installEventFilter(new FileDialogColumns(&app));
  auto* translator = new QTranslator(&app);
  if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  // Looked up first, then Qt's own translation.
  return QCoreApplication::installTranslator(translator) &&
         QCoreApplication::installTranslator(new QtJapaneseSupplement(&app));
}

// For example ("1.2", "abc") gives バージョン 1.2-abc; with one part empty only the other follows the
// word, and with both empty just the word and a space remain.
QString VersionText(const QString& productVersion, const QString& specialBuild) {
  if (productVersion.isEmpty()) return "バージョン " + specialBuild;
  if (specialBuild.isEmpty()) return "バージョン " + productVersion;
  return "バージョン " + productVersion + "-" + specialBuild;
}

CLumarestApp::CLumarestApp() = default;

// ExitInstance sets exited_, so if it was already called this call does nothing.
CLumarestApp::~CLumarestApp() { ExitInstance(); }

// --simulate overrides the stored choice. kSystem, or any value not handled here, gives an empty
// string, which DefaultD2xxSources receives as is.
std::string CLumarestApp::ConfiguredLibraryPath() const {
  const app::ProgramOptions& o = context_.options;
  if (simulate_ || o.deviceLibrary == app::DeviceLibrary::kSimulated)
    return SimulatorLibraryPath().toStdString();
  if (o.deviceLibrary == app::DeviceLibrary::kFile) return o.deviceLibraryPath;
  if (o.deviceLibrary == app::DeviceLibrary::kLibftdi) return link::BundledBackendPath();
  return std::string();
}

// documents_ is the user's documents folder unless --documents names another; the data folder and
// remembered settings are handled before the new document starts.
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
  // A preload not handed over is destroyed here rather than kept to the end of start-up.
  preload.reset();

  // Applied after the remembered settings are loaded, so the command line wins over them.
  if (request.displayMode >= 0) doc_->settings.displayMode = request.displayMode;

  frame_ = std::make_unique<CMainFrame>(prompter_, store_, *doc_, nullptr, context_);
  // The prompter gets the frame as parent only now, after the document and the settings loading
  // have already used it.
  prompter_.SetParent(frame_.get());
  if (request.hex) context_.options.hexView = true;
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

  // Without --size the window opens at 1280x800; a file on the command line is opened only after
  // the window is shown.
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
    // Delayed 100 ms, so the dialog opens after the event loop has started; with frame_ as context
    // the call is dropped if the frame is gone first.
    QTimer::singleShot(100, frame_.get(), [this, open, tab] {
      // The frame owns it.
      if (QDialog* dialog = (*open)(*frame_, tab)) dialog->show();
    });
  }
  if (!request.screenshot.isEmpty()) {
    const QString target = request.screenshot;
    // A dialog at work may bring up a message box of its own: the picture is
    // taken once the open dialogs have stayed the same for half a second
    // (at most five seconds after the first look).
    auto* settle = new QTimer(frame_.get());
    settle->setInterval(100);
    // seen holds the dialog count of the last tick and how many ticks in a row it has not changed;
    // ticks counts every tick up to the 50 that make five seconds.
    auto seen = std::make_shared<std::pair<int, int>>(-1, 0);  // dialogs, ticks unchanged
    auto ticks = std::make_shared<int>(0);
    QObject::connect(settle, &QTimer::timeout, frame_.get(), [this, target, settle, seen, ticks] {
      int open = 0;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QDialog*>(w) != nullptr) ++open;
      // With one dialog open throughout: tick 1 changes -1 to 1 and resets the run to 0, ticks 2
      // to 6 raise it to 5, and the picture is taken at tick 6, about 1.4 s after start-up (800 ms
      // wait plus 600 ms).
      seen->second = open == seen->first ? seen->second + 1 : 0;
      seen->first = open;
      if (seen->second < 5 && ++*ticks < 50) return;
      settle->stop();
      const bool saved = WindowPicture().save(target, "PNG");
      if (!saved) std::fprintf(stderr, "lumarest: cannot write %s\n", qPrintable(target));
      // Exits the event loop with 0 on success and 1 when the PNG could not be written.
      QCoreApplication::exit(saved ? 0 : 1);
    });
    // The settle timer starts 800 ms after start-up, giving the --dialog timer time to open its
    // dialog first.
    QTimer::singleShot(800, settle, qOverload<>(&QTimer::start));
  }
  return true;
}

QPixmap CLumarestApp::WindowPicture() const {
  QPixmap picture = frame_->grab();
  // The dialogs open over the window (the --dialog one and any message box
  // it brought up), each drawn over the one it belongs to.
  std::vector<QWidget*> dialogs;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && qobject_cast<QDialog*>(w) != nullptr) dialogs.push_back(w);
  // Depth is the number of parents; the stable sort draws parents before their own dialogs and
  // keeps the top-level list's order among equal depths, so a message box lands over the dialog
  // that owns it.
  const auto depth = [](const QWidget* w) {
    int n = 0;
    for (; w->parentWidget() != nullptr; w = w->parentWidget()) ++n;
    return n;
  };
  std::stable_sort(dialogs.begin(), dialogs.end(),
                   [&](QWidget* a, QWidget* b) { return depth(a) < depth(b); });
  // With no dialog the window's own grab is returned unchanged.
  if (dialogs.empty()) return picture;
  // The virtual display has no window manager: each dialog gets a plain
  // title bar with its caption here; a dialog that reaches past the window
  // widens the picture.
  constexpr int kTitleHeight = 24;
  const QRect window = frame_->geometry();
  QRect both = window;
  // Each dialog's rect grows 24 pixels upward for its title bar. For example a window at (0,0) of
  // 1280x800 and a 300x200 dialog at (1200,100) give a titled rect from y 76, and the union
  // becomes 1500x800.
  for (QWidget* d : dialogs) both = both.united(d->geometry().adjusted(0, -kTitleHeight, 0, 0));
  QPixmap screen(both.size());
  screen.fill(Qt::darkGray);
  QPainter painter(&screen);
  // Everything is offset by both.topLeft(), because the union can begin left of or above the
  // window.
  painter.drawPixmap(window.topLeft() - both.topLeft(), picture);
  for (QWidget* d : dialogs) {
    const QRect dialog = d->geometry();
    const QRect titled = dialog.adjusted(0, -kTitleHeight, 0, 0);
    // The bar is the top 24 pixels of the titled rect, just above the dialog's own geometry.
    const QRect bar(titled.topLeft() - both.topLeft(), QSize(titled.width(), kTitleHeight));
    painter.fillRect(bar, QColor(0x3C, 0x5A, 0x8C));
    painter.setPen(Qt::white);
    painter.drawText(bar.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, d->windowTitle());
    painter.drawPixmap(dialog.topLeft() - both.topLeft(), d->grab());
    painter.setPen(QColor(0x3C, 0x5A, 0x8C));
    // Shrunk by one pixel at right and bottom so a one-pixel pen outline stays inside the titled
    // rect.
    painter.drawRect(
        QRect(titled.topLeft() - both.topLeft(), titled.size()).adjusted(0, 0, -1, -1));
  }
  return screen;
}

void CLumarestApp::ExitInstance() {
  // Nothing is done twice, nor when InitInstance never created the document; exited_ is set before
  // the teardown so the destructor's call returns at once.
  if (exited_ || !doc_) return;
  exited_ = true;
  // The frame writes the options; then the document its settings; then the
  // link closes the device and the library is released.
  frame_.reset();
  settings::SaveRememberedSettings(documents_, doc_->settings, prompter_);
  link_.reset();
}

}  // namespace lmr::ui
