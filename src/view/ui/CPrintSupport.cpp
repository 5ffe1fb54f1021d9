// Printed pages on a QPrinter, the print commands and printing into a PDF.
#include "view/ui/CPrintSupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QProgressDialog>
#include <QTransform>
#include <algorithm>
#include <cstdio>

#include "platform/Paths.h"
#include "ui/QtSurface.h"
#include "view/ui/CLumarestView.h"

namespace lmr::ui {

// Zero margins plus setFullPage(true) make the paint rect the whole sheet, so PrintSetupFor
// reports the full paper size as the printable area.
void SetPrintPaper(QPrinter& printer, QPageSize::PageSizeId page, bool landscape) {
  printer.setPageLayout(QPageLayout(
      QPageSize(page), landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
  printer.setFullPage(true);
}

view::PrintSetup PrintSetupFor(const QPrinter& printer, const view::ViewOptions& options,
                               const std::string& pathName) {
  view::PrintSetup setup;
  setup.options = options;
  // The paint rect in inches, times 100 and truncated, gives the page in hundredths of an inch; A4
  // portrait (about 8.27 × 11.69 in) becomes 826 × 1169.
  const QRectF area = printer.pageLayout().paintRect(QPageLayout::Inch);
  setup.pageWidth = static_cast<int>(area.width() * 100);
  setup.pageHeight = static_cast<int>(area.height() * 100);
  setup.pathName = pathName;
  return setup;
}

PrintOutcome PrintPages(QPrinter& printer, view::CapturePrint& print, int from, int to,
                        const PageStep& step) {
  PrintOutcome outcome;
  const int count = print.PageCount();
  // Zero or negative means the first or the last page; larger values are cut to the page count.
  // For example, from 0 and to 9 with 5 pages print 1 to 5. With no pages at all, `to` is 0 and
  // the loop never runs.
  from = from <= 0 ? 1 : std::min(from, count);
  to = to <= 0 ? count : std::min(to, count);
  QPainter painter;
  // If the painter cannot start on the printer, nothing is drawn and pagesPrinted stays 0.
  if (!painter.begin(&printer)) {
    outcome.error = "印刷を開始できません";
    return outcome;
  }
  // A hundredth of an inch per unit, y growing upwards from the top of the
  // printable area: the page's rows lie at negative y.
  const double scale = printer.resolution() / 100.0;
  // x is scaled and y is scaled and negated. At 1200 dpi the scale is 12, so the unit point (100,
  // -50) lands on device (1200, 600).
  const QTransform units(scale, 0, 0, -scale, 0, 0);
  // One glyph cache serves every page of this run, so a cell drawn on several pages is rendered
  // only once.
  GlyphCache glyphs;
  const int total = to - from + 1;
  for (int page = from; page <= to; ++page) {
    // A new page is started only between pages, so the output never opens with an empty sheet.
    if (page > from) printer.newPage();
    painter.setWorldTransform(units);
    {
      // The surface exists only while one page is drawn and is gone before newPage or painter.end.
      QtSurface surface(painter, glyphs);
      print.DrawPage(surface, page);
    }
    ++outcome.pagesPrinted;
    // The step runs after each page with pages done and pages asked for. A false answer after the
    // last page does not count as stopped, since nothing is left to skip.
    if (step && !step(outcome.pagesPrinted, total) && page < to) {
      outcome.stopped = true;
      break;
    }
  }
  painter.end();
  return outcome;
}

CPrintSupport::CPrintSupport(const capture::CLumarestDoc& doc, CLumarestView& view,
                             QWidget* window)
    : QObject(window),
      doc_(doc),
      view_(view),
      window_(window),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  // The printer is created at high resolution, so the unit scale in PrintPages is fine-grained.
  setObjectName("PrintSupport");
  // The same paper as --print-to-pdf, whatever the system would pick, so
  // both give the same pages until the user chooses another.
  SetPrintPaper(*printer_, kDefaultPrintPage, false);
}

CPrintSupport::~CPrintSupport() = default;

std::unique_ptr<view::CapturePrint> CPrintSupport::PlanPages() const {
  // The plan uses the window's printer and the view's current options. Print uses it only to bound
  // the page range in the dialog.
  return std::make_unique<view::CapturePrint>(
      doc_.captureInfo,
      PrintSetupFor(*printer_, view_.Core().options(), doc_.PathName().string()));
}

PrintOutcome CPrintSupport::Paint(QPrinter& printer) {
  // The pages are laid out for the printer passed in, which may be the preview dialog's printer
  // rather than printer_.
  view::CapturePrint print(
      doc_.captureInfo, PrintSetupFor(printer, view_.Core().options(), doc_.PathName().string()));
  int from = 0;
  int to = 0;
  // Unless the user picked a page range, from and to stay 0, which PrintPages reads as all pages.
  if (printer.printRange() == QPrinter::PageRange) {
    from = printer.fromPage();
    to = printer.toPage();
  }
  QProgressDialog progress("印刷中です…", "キャンセル", 0, 100, window_);
  progress.setWindowTitle("印刷");
  progress.setWindowModality(Qt::WindowModal);
  // The dialog appears only if printing takes longer than half a second.
  progress.setMinimumDuration(500);
  // The window stays painted between pages; the progress dialog's cancel
  // stops after the page being drawn.
  return PrintPages(printer, print, from, to, [&progress](int done, int total) {
    // Widened to 64 bits before multiplying; 3 of 8 pages gives 37.
    progress.setValue(static_cast<int>(int64_t{done} * 100 / total));
    QApplication::processEvents();
    return !progress.wasCanceled();
  });
}

void CPrintSupport::PageSetup() {
  QPageSetupDialog dialog(printer_.get(), window_);
  dialog.exec();
}

void CPrintSupport::Print() {
  QPrintDialog dialog(printer_.get(), window_);
  dialog.setWindowTitle("印刷");
  const std::unique_ptr<view::CapturePrint> plan = PlanPages();
  dialog.setMinMax(1, plan->PageCount());
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  // A rejected dialog prints nothing; an accepted one prints into printer_ with the range chosen
  // there.
  if (dialog.exec() != QDialog::Accepted) return;
  Paint(*printer_);
}

void CPrintSupport::Preview() {
  QPrintPreviewDialog dialog(printer_.get(), window_);
  dialog.setWindowTitle("印刷プレビュー");
  // The preview asks for painting whenever it needs its pages, and each request lays the pages out
  // again and shows progress.
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
          [this](QPrinter* printer) { Paint(*printer); });
  dialog.resize(900, 1000);
  dialog.exec();
}

namespace {

// Without a window, every message goes to standard error.
class StderrMessages final : public platform::Prompter {
 public:
  // The title and icon are ignored. The answer is Ok only when Ok is the sole button; any other
  // button set gets Cancel.
  platform::Answer Message(const std::string& text, const std::string&, platform::Icon,
                           platform::Buttons buttons) override {
    std::fprintf(stderr, "lumarest: %s\n", text.c_str());
    return buttons == platform::Buttons::Ok ? platform::Answer::Ok : platform::Answer::Cancel;
  }
  void Busy(bool) override {}
  void Pump() override {}
};

// Prints the reason and returns 1, the failing exit status of PrintCaptureToPdf.
int Fail(const QString& why) {
  std::fprintf(stderr, "lumarest: %s\n", why.toLocal8Bit().constData());
  return 1;
}

}  // namespace

int PrintCaptureToPdf(const PdfRequest& request,
                      std::unique_ptr<capture::CapturePreload> preload) {
  StderrMessages messages;
  capture::CLumarestDoc doc(messages);
  if (preload) doc.ExpectPreload(std::move(preload));
  const capture::CaptureReadResult read = doc.OpenCapture(request.capture.toStdString());
  // A wrong-format read fails even when it was accepted.
  if (!read.Accepted() || read.status == capture::CaptureReadStatus::kWrongFormat)
    return Fail(request.capture + " を読めません");

  view::ViewOptions options;
  // A negative display mode falls back to the one stored in the document's settings.
  options.displayMode = request.displayMode >= 0 ? request.displayMode : doc.settings.displayMode;
  options.hexView = request.hex;
  options.lineDisplay = request.controlLines;
  options.lineDrawStyle = doc.settings.lineDrawStyle;
  options.displayLines = doc.settings.displayLines;

  const std::filesystem::path target = request.output.toStdString();
  const std::filesystem::path temp = platform::TemporaryPathFor(target);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(temp.string()));
  printer.setDocName(QFileInfo(request.capture).fileName());
  SetPrintPaper(printer, request.page, request.landscape);

  view::CapturePrint print(doc.captureInfo,
                           PrintSetupFor(printer, options, doc.PathName().string()));
  // 0 and 0 ask for all pages. With no step the run cannot be stopped, so only the error needs
  // checking.
  const PrintOutcome outcome = PrintPages(printer, print, 0, 0);
  if (!outcome.error.isEmpty()) {
    std::error_code ec;
    // The partial temporary file is removed, and failure to remove it is ignored. The target is
    // never touched on this path.
    std::filesystem::remove(temp, ec);
    return Fail(QString("%1 に書き込めません").arg(request.output));
  }
  if (!platform::CommitTemporary(temp, target))
    return Fail(QString("%1 に書き込めません").arg(request.output));
  return 0;
}

}  // namespace lmr::ui
