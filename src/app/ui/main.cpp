// The desktop program's entry point.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "app/ui/CLumarestApp.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/QtPlatform.h"
#include "view/ui/CLumarestView.h"
#include "view/ui/CPrintSupport.h"

namespace {

// For the start-up benchmark (LUMAREST_QUIT_AFTER_FIRST_PAINT set): once the
// data view has painted the capture opened from the command line, the program
// writes "first paint" and the display mode on standard output and ends.
class FirstPaintWatch final : public QObject {
 public:
  FirstPaintWatch(lmr::ui::CLumarestView& view, const lmr::capture::CLumarestDoc& doc)
      : view_(view), doc_(doc) {
    view_.viewport()->installEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Paint || !doc_.holdsData || seen_) return false;
    seen_ = true;
    // Posted: it runs once this paint has finished.
    QTimer::singleShot(0, this, [this] {
      std::printf("first paint, display mode %d\n", view_.Core().options().displayMode);
      std::fflush(stdout);
      QCoreApplication::exit(0);
    });
    return false;
  }

 private:
  lmr::ui::CLumarestView& view_;
  const lmr::capture::CLumarestDoc& doc_;
  bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  // --help and --version are answered as every desktop program answers them,
  // also where no display is reachable.
  {
    QStringList arguments;
    for (int k = 0; k < argc; ++k) arguments.append(QString::fromLocal8Bit(argv[k]));
    const lmr::ui::StartRequest asked = lmr::ui::ParseCommandLine(arguments);
    if (asked.help || asked.version) {
      QCoreApplication core(argc, argv);
      QCoreApplication::setApplicationName(lmr::ui::kApplication);
      QCoreApplication::setApplicationVersion(LMR_VERSION);
      const QString text =
          asked.help ? lmr::ui::CommandLineHelp() : QString("lumarest %1\n").arg(LMR_VERSION);
      std::fputs(text.toLocal8Bit().constData(), stdout);
      return 0;
    }
  }
  // Printing into a PDF shows no window and needs no display.
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--print-to-pdf") == 0 && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // The capture file is read while Qt and the main window start.
  std::unique_ptr<lmr::capture::CapturePreload> preload =
      lmr::ui::PreloadCommandLineFile(argc, argv);
  QApplication app(argc, argv);
  QApplication::setOrganizationName(lmr::ui::kOrganisation);
  QApplication::setApplicationName(lmr::ui::kApplication);
  QApplication::setApplicationVersion(LMR_VERSION);
  QApplication::setDesktopFileName("lumarest");
  lmr::ui::InstallQtJapanese(app);
  const lmr::ui::StartRequest request = lmr::ui::ParseCommandLine(QApplication::arguments());
  if (!request.error.isEmpty()) {
    std::fprintf(stderr, "lumarest: %s\n", request.error.toLocal8Bit().constData());
    return 2;
  }
  if (!request.printToPdf.isEmpty()) {
    lmr::ui::PdfRequest pdf;
    pdf.output = request.printToPdf;
    pdf.capture = request.file;
    pdf.displayMode = request.displayMode;
    pdf.controlLines = request.controlLines;
    pdf.hex = request.hex;
    pdf.page = request.page == "Letter" ? QPageSize::Letter : lmr::ui::kDefaultPrintPage;
    pdf.landscape = request.landscape;
    return lmr::ui::PrintCaptureToPdf(pdf, std::move(preload));
  }
  lmr::ui::CLumarestApp lumarest;
  if (!lumarest.InitInstance(request, std::move(preload))) return 1;
  std::unique_ptr<FirstPaintWatch> watch;
  if (qEnvironmentVariableIsSet("LUMAREST_QUIT_AFTER_FIRST_PAINT"))
    watch = std::make_unique<FirstPaintWatch>(*lumarest.Frame()->View(), lumarest.Document());
  const int rc = QApplication::exec();
  watch.reset();
  lumarest.ExitInstance();
  return rc;
}
