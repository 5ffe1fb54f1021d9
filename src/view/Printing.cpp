// Printed pages of a capture: page plan, headers, labels and rows.
#include "view/Printing.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>

#include "view/DataView.h"

namespace lmr::view {

using capture::CaptureInfo;
using namespace settings;

std::string PrintLineTypeText(const MeasurementSettings& s) {
  // operatingMode 2 selects the simulation text; every other value selects the monitor text.
  const char* mode = s.operatingMode == 2 ? "モード:シミュレーション" : "モード:モニタ";
  switch (s.lineInterface) {
    case kRs232c:
      return std::string("種類：RS232C    ") + mode;
    case kRs422:
      return std::string("種類：RS422/485 ") + mode;
    case kTtl:
      // ttlLevel holds tenths of a volt, so 50 prints as 5.0 V; other levels and other line
      // interfaces give an empty string, and DrawHeaders then skips the line.
      switch (s.ttlLevel) {
        case 50:
          return std::string("種類：TTL 5.0V ") + mode;
        case 33:
          return std::string("種類：TTL 3.3V ") + mode;
        case 25:
          return std::string("種類：TTL 2.5V ") + mode;
        case 18:
          return std::string("種類：TTL 1.8V ") + mode;
        default:
          return {};
      }
    default:
      return {};
  }
}

std::string PrintParametersText(const MeasurementSettings& s) {
  // MODBUS prints only the speed; protocols other than ASYNC and MODBUS give an empty string.
  if (s.protocol == kModbus) return fmt::format("速度：{}  ", s.baudRate);
  if (s.protocol != kAsync) return {};
  std::string text = fmt::format("速度：{}  ", s.baudRate);
  // Each field adds its text only for the values listed; any other data length, parity or stop
  // length adds nothing.
  switch (DataBitsOf(s.charFormat)) {
    case 7:
      text += "データ長：7  ";
      break;
    case 8:
      text += "データ長：8  ";
      break;
    default:
      break;
  }
  switch (ParityOf(s.charFormat)) {
    case 0:
      text += "パリティ：NONE(無し)  ";
      break;
    case 2:
      text += "パリティ：EVEN(偶数)  ";
      break;
    case 3:
      text += "パリティ：ODD(奇数)  ";
      break;
    case 4:
      text += "パリティ：マルチプロセッサ";
      break;
    default:
      break;
  }
  switch (StopBitsOf(s.charFormat)) {
    case 1:
      text += "ストップ長：1  ";
      break;
    case 2:
      text += "ストップ長：2  ";
      break;
    default:
      break;
  }
  // Only RS422/485 lines add the transmitter output, taken from the low two bits of lineOptions: 0
  // is enabled while sending, 1 always enabled, and 2 or 3 add nothing.
  if (s.lineInterface == kRs422) {
    switch (s.lineOptions & 0x3u) {
      case 0:
        text += "RS422/485送信出力：送信時有効";
        break;
      case 1:
        text += "RS422/485送信出力：常時有効";
        break;
      default:
        break;
    }
  }
  return text;
}

namespace {

bool FrameMode(const PrintSetup& setup) { return setup.options.displayMode == kFrameMode; }

// Pages for `units` records or rows: page 1 holds `first`, every later page
// `later`. A remainder that fills a later page exactly takes no blank page
// after it.
int PagesFor(int64_t units, int64_t first, int64_t later) {
  // A page size of zero or less would divide by zero, so it gives one page, the same as a capture
  // that fits on page 1.
  if (units <= first || first <= 0 || later <= 0) return 1;
  // 250 units with 100 on page 1 and 50 on later pages give 1 + (150 + 49) / 50 = 4 pages; the
  // count is clamped to INT_MAX.
  const int64_t pages = 1 + (units - first + later - 1) / later;
  return static_cast<int>(std::min<int64_t>(pages, INT_MAX));
}

}  // namespace

CapturePrint::CapturePrint(const CaptureInfo& info, const PrintSetup& setup)
    : info_(info), setup_(setup) {
  // Without line correlation the control-line display is forced off before the chart rows and
  // layouts are worked out, so that they see the changed option.
  if (info_.settings.lineCorrelation == 0) setup_.options.lineDisplay = false;
  // shownLines_ must be set before the PageLayout calls below, because each layout is computed
  // from the number of shown lines.
  ChartRows chart = ChartRowsFor(info_, setup_.options);
  chartSlots_ = std::move(chart.slots);
  shownLines_ = chart.shown;
  renderer_ = Renderer::ForProtocol(info_.settings.protocol);
  const ViewLayout first = PageLayout(1);
  const ViewLayout later = PageLayout(2);
  // Rows are indexed with page 1's row width, and the frame-mode row count and row starts depend
  // on it.
  rows_.Reset(setup_.options.displayMode, RuleForCapture(info_), FrameCodesOf(info_),
              first.cellsPerRow);
  // Without a renderer (SYNC) no row is drawn: the headers fit one page.
  if (!renderer_ || first.cellsPerRow <= 0) return;
  // Frame mode pages by rows, using page 1's and page 2's rows per screen; continuous mode pages
  // by stored records and takes both cell counts from page 1's layout.
  if (FrameMode(setup_)) {
    rows_.CountRows(info_);
    unitsFirst_ = first.rowsPerScreen;
    unitsLater_ = later.rowsPerScreen;
    pageCount_ = PagesFor(rows_.totalRows(), unitsFirst_, unitsLater_);
  } else {
    unitsFirst_ = first.cellsFirstPage;
    unitsLater_ = first.cellsLaterPages;
    pageCount_ = PagesFor(StoredCount(info_), unitsFirst_, unitsLater_);
  }
}

// The page number goes into the layout, so page 1 and later pages can differ in size while sharing
// every other parameter.
ViewLayout CapturePrint::PageLayout(int page) const {
  LayoutParams p;
  p.displayMode = setup_.options.displayMode;
  p.forPrinter = true;
  p.lineDisplay = setup_.options.lineDisplay;
  p.shownLineCount = shownLines_;
  p.protocol = info_.settings.protocol;
  p.idleDisplay = info_.settings.idleDisplay;
  p.timeStampDisplay = info_.settings.timeStampDisplay;
  p.width = setup_.pageWidth;
  p.height = setup_.pageHeight;
  p.page = page;
  return ComputeLayout(p);
}

int32_t CapturePrint::PageStart(int page) const {
  if (info_.Empty() || page < 1) return -1;
  if (page == 1) return info_.first;
  // before counts the units on earlier pages: page 3 with 100 and 50 gives 150, which frame mode
  // turns into that row's first record and continuous mode into a ring index, or -1 once it
  // reaches the stored count.
  const int64_t before = unitsFirst_ + (page - 2) * unitsLater_;
  if (FrameMode(setup_)) return rows_.RowStartIndex(info_, before);
  return before < StoredCount(info_) ? IndexAt(info_, before) : -1;
}

void CapturePrint::DrawHeaders(Surface& surface, const ViewLayout& layout, int page) const {
  surface.Text(kPrintHeaderX, -kPrintFileNameY, "FileName:" + setup_.pathName, kPrintHeaderHeight,
               colors::kBlack, colors::kWhite);
  // The page number sits the same distance from the right edge as the file name sits from the left
  // edge.
  surface.Text(layout.surfaceWidth - kPrintHeaderX, -kPrintFileNameY, fmt::format("{} page", page),
               kPrintHeaderHeight, colors::kBlack, colors::kWhite);
  // The line type and the parameters appear only on page 1, each only when its text is not empty.
  if (page != 1) return;
  const std::string lineType = PrintLineTypeText(info_.settings);
  if (!lineType.empty())
    surface.Text(kPrintHeaderX, -kPrintLineTypeY, lineType, kPrintHeaderHeight, colors::kBlack,
                 colors::kWhite);
  const std::string parameters = PrintParametersText(info_.settings);
  if (!parameters.empty())
    surface.Text(kPrintHeaderX, -kPrintParametersY, parameters, kPrintHeaderHeight,
                 colors::kBlack, colors::kWhite);
}

void CapturePrint::DrawLabels(Surface& surface, const ViewLayout& l) const {
  const int protocol = info_.settings.protocol;
  const bool spiOrI2c = protocol == kSpi || protocol == kI2c;
  const bool frame = FrameMode(setup_);
  // SPI and I2C rows keep both data lines in frame mode too, and their
  // labels stay at the start of every row as in continuous mode.
  const bool twoLines = !frame || spiOrI2c;
  // signalNameStyle 1 asks DataLabel for two-letter names.
  const bool twoLetter = info_.settings.signalNameStyle == 1;
  for (int k = 0; k < l.rowsPerScreen; ++k) {
    // Rows are spaced rowHeight apart from the top margin, rowsPerScreen of them, whether or not
    // records fill them.
    const int rowY = l.topMargin + k * l.rowHeight;
    if (!frame) {
      // Continuous mode draws a rule 10 units above each row, ending 380 units short of the
      // surface width measured from labelX.
      surface.Line(l.labelX, -(rowY - 10), l.labelX + l.surfaceWidth - 380, -(rowY - 10),
                   colors::kBlack);
    }
    if (twoLines) {
      surface.Text(l.labelX, -rowY, DataLabel(info_, kSlotSd, twoLetter), kPrintLabelHeight,
                   colors::kBlack, colors::kWhite);
      // I2C has one direction: its second line carries no label.
      if (protocol != kI2c)
        surface.Text(l.labelX, -(rowY + l.secondLineOffset), DataLabel(info_, kSlotRd, twoLetter),
                     kPrintLabelHeight, colors::kBlack, colors::kWhite);
    }
    // Chart labels start below the data lines, one or two line offsets down.
    const int chartTop = rowY + (twoLines ? 2 : 1) * l.secondLineOffset;
    for (size_t c = 0; c < chartSlots_.size(); ++c) {
      const int slot = chartSlots_[c];
      // SPI and I2C skip the slots before kSlotEx1, but each skipped slot keeps its place, because
      // the offset counts c and not the labels drawn.
      if (spiOrI2c && slot < kSlotEx1) continue;
      surface.Text(l.labelX, -(chartTop + static_cast<int>(c) * l.chartRowHeight),
                   ChartLabel(info_, slot), kPrintChartLabelHeight, colors::kBlack,
                   colors::kWhite);
    }
  }
}

// Headers and labels are drawn on every page; rows are drawn only with a renderer, a page start
// inside the capture and some visible cells.
void CapturePrint::DrawPage(Surface& surface, int page) {
  const ViewLayout layout = PageLayout(page);
  DrawHeaders(surface, layout, page);
  DrawLabels(surface, layout);
  const int32_t start = PageStart(page);
  if (!renderer_ || start < 0 || layout.visibleCells <= 0) return;
  // The state is built afresh for each page from that page's layout, and it points at this
  // object's info_ and rows_.
  ViewState state;
  state.info = &info_;
  state.layout = layout;
  state.options = setup_.options;
  state.rows = &rows_;
  state.chartSlots = chartSlots_;
  DrawRowsArgs args;
  args.printer = true;
  args.start = start;
  // At most one page's visible cells are drawn, and the printer flag is passed down to the
  // renderer's cell drawing.
  args.maxCount = layout.visibleCells;
  args.page = page;
  renderer_->DrawRows(state, surface, args);
}

}  // namespace lmr::view
