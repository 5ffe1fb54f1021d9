// Printing a capture: the printer layout of each page, how many pages the
// whole capture takes and where each page starts, the page headers and
// labels, and the rows drawn by the data view's renderer onto a Surface in
// hundredths of an inch with y growing upwards (printed y values are negative).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/CaptureStore.h"
#include "settings/MeasurementSettings.h"
#include "view/Renderer.h"
#include "view/Rows.h"
#include "view/Surface.h"
#include "view/ViewLayout.h"

namespace lmr::view {

// Header line 2 of page 1: the line type and the operating mode
// ("種類：RS232C    モード:モニタ"); empty for a line type the instrument
// does not have (a TTL level other than 5.0, 3.3, 2.5 and 1.8 V).
std::string PrintLineTypeText(const settings::MeasurementSettings& capture);
// Header line 3 of page 1: the communication parameters of ASYNC captures,
// the speed of MODBUS captures, nothing for the other protocols.
std::string PrintParametersText(const settings::MeasurementSettings& capture);

struct PrintSetup {
  // The data view's options: display mode, control-line display, hexadecimal
  // cells, chart style and display lines.
  ViewOptions options;
  // The printable page in hundredths of an inch.
  int pageWidth = 0;
  int pageHeight = 0;
  // The document's path name, UTF-8 (header line 1).
  std::string pathName;
};

// Header geometry and sizes of a printed page (hundredths of an inch).
inline constexpr int kPrintHeaderX = 300;
inline constexpr int kPrintHeaderHeight = 30;
inline constexpr int kPrintFileNameY = 150;
inline constexpr int kPrintLineTypeY = 190;
inline constexpr int kPrintParametersY = 230;
inline constexpr int kPrintLabelHeight = 38;
inline constexpr int kPrintChartLabelHeight = 20;

// The pages of one print run of a capture. The capture must not change while
// the object is used. In frame mode construction walks the whole capture
// once to count its rows under the printer's row width.
class CapturePrint {
 public:
  CapturePrint(const capture::CaptureInfo& info, const PrintSetup& setup);

  // Pages the whole capture takes (at least 1: an empty capture prints its
  // headers).
  int PageCount() const { return pageCount_; }
  // The printer layout of page `page` (1-based).
  ViewLayout PageLayout(int page) const;
  // Records (continuous mode) or rows (frame mode) on page 1 and on every
  // later page.
  int64_t UnitsOnFirstPage() const { return unitsFirst_; }
  int64_t UnitsOnLaterPages() const { return unitsLater_; }
  // The record the page starts with, or -1 for a page past the capture's end
  // (and for every page of an empty capture).
  int32_t PageStart(int page) const;
  // Headers, labels and rows of one page.
  void DrawPage(Surface& surface, int page);

  const RowIndex& rows() const { return rows_; }

 private:
  void DrawHeaders(Surface& surface, const ViewLayout& layout, int page) const;
  void DrawLabels(Surface& surface, const ViewLayout& layout) const;

  const capture::CaptureInfo& info_;
  PrintSetup setup_;
  std::vector<int> chartSlots_;
  int shownLines_ = 0;
  RowIndex rows_;
  std::unique_ptr<Renderer> renderer_;
  int64_t unitsFirst_ = 0;
  int64_t unitsLater_ = 0;
  int pageCount_ = 1;
};

}  // namespace lmr::view
