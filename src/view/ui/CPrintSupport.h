// Printing the capture with Qt Print Support: the pages of the view's print
// core painted on a QPrinter, the print, print preview and printer set-up
// commands of the main window, and printing a capture file into a PDF.
#pragma once

#include <QObject>
#include <QPageSize>
#include <QPrinter>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "capture/Document.h"
#include "platform/Prompter.h"
#include "view/Printing.h"

class QWidget;

namespace lmr::ui {

class CLumarestView;

// The paper printing starts on, from the window and with --print-to-pdf.
inline constexpr QPageSize::PageSizeId kDefaultPrintPage = QPageSize::A4;
inline constexpr const char* kDefaultPrintPageName = "A4";

// Puts `printer` on that paper; the whole sheet is the printable area, as
// the printed pages keep their own margins.
void SetPrintPaper(QPrinter& printer, QPageSize::PageSizeId page, bool landscape);

// The print core's page for a printer: its printable area in hundredths of
// an inch.
view::PrintSetup PrintSetupFor(const QPrinter& printer, const view::ViewOptions& options,
                               const std::string& pathName);

// Called after each page with the pages done and the pages to print;
// returning false stops printing after that page.
using PageStep = std::function<bool(int done, int total)>;

struct PrintOutcome {
  int pagesPrinted = 0;
  bool stopped = false;  // the step asked to stop
  QString error;         // the printer could not be started
};

// Paints pages `from` to `to` (1-based, inclusive; 0 for the first or the
// last page) on `printer`. The hundredths of an inch of the pages, y growing
// upwards, become the painter's transformation.
PrintOutcome PrintPages(QPrinter& printer, view::CapturePrint& print, int from, int to,
                        const PageStep& step = {});

// The main window's printer with the print, preview and set-up commands.
// A long run shows its progress and can be stopped between pages.
class CPrintSupport : public QObject {
  Q_OBJECT
 public:
  CPrintSupport(const capture::CLumarestDoc& doc, CLumarestView& view, QWidget* window);
  ~CPrintSupport() override;

  void PageSetup();
  void Print();
  void Preview();

  QPrinter& Printer() { return *printer_; }
  // The pages of the current capture as the view shows it, on the printer.
  std::unique_ptr<view::CapturePrint> PlanPages() const;
  // Paints the pages the printer's range names, with progress.
  PrintOutcome Paint(QPrinter& printer);

 private:
  const capture::CLumarestDoc& doc_;
  CLumarestView& view_;
  QWidget* window_;
  std::unique_ptr<QPrinter> printer_;
};

// What `lumarest --print-to-pdf` asks for.
struct PdfRequest {
  QString output;
  QString capture;
  int displayMode = -1;  // -1: the capture's remembered display mode
  bool controlLines = false;
  bool hex = false;
  QPageSize::PageSizeId page = kDefaultPrintPage;
  bool landscape = false;
};

// Opens the capture file and prints all its pages into the PDF through the
// same page painting as the print command, with no window. The PDF is
// written beside the target and takes its name only when complete. Returns
// 0, or 1 after the reason went to standard error. `preload`, when given, is
// the start-up's reading of the same file, which the document takes over.
int PrintCaptureToPdf(const PdfRequest& request,
                      std::unique_ptr<capture::CapturePreload> preload = nullptr);

}  // namespace lmr::ui
