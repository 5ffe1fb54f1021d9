// A capture in the store with its settings, exported into a temporary folder
// and read back as UTF-8 lines.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "export/ExportCapture.h"
#include "platform/Cp932.h"
#include "search/RecordFixture.h"
#include "support/Doubles.h"

namespace lmr::exporter::test {

// What the export tests build captures from and read files back as.
using namespace lmr::test::rec;
using lmr::test::Records;
using Lines = std::vector<std::string>;

struct CaptureSetup {
  int32_t model = settings::kModel12A;
  int32_t protocol = settings::kAsync;
  int32_t lineInterface = settings::kRs232c;
  int32_t nameStyle = 0;  // 0 three-letter names, 1 two-letter
  int32_t idleDisplay = 0;
  int32_t timeStampDisplay = 0;
  uint16_t lineCorrelation = 0;
  int32_t displayMode = 0;
  uint32_t displayLines = 0x00AA5555;
};

class ExportFixture {
 public:
  explicit ExportFixture(const CaptureSetup& setup = {}) { Configure(setup); }

  void Configure(const CaptureSetup& setup) {
    auto& s = store.info.settings;
    s.model = setup.model;
    s.protocol = setup.protocol;
    s.lineInterface = setup.lineInterface;
    s.idleDisplay = setup.idleDisplay;
    s.timeStampDisplay = setup.timeStampDisplay;
    s.lineCorrelation = setup.lineCorrelation;
    s.BuildLineTable(setup.nameStyle);
    s.BuildLineAvailability();
    live = s;
    live.displayMode = setup.displayMode;
    live.displayLines = setup.displayLines;
  }

  void Load(const lmr::test::Records& r) { store.Load(r); }
  void Load(const std::vector<uint32_t>& codes) { store.Load(codes); }

  // Exports with `options` (file name and type filled in) and returns the result.
  ExportResult Run(ExportOptions options, bool csv = false) {
    options.fileType = csv ? kFileCsv : kFileText;
    options.fileName = dir / (csv ? "out.csv" : "out.txt");
    return ExportCapture("capture.VKD", store.info, live, options);
  }

  // The file's raw bytes.
  std::string Bytes(bool csv = false) const {
    std::ifstream in(dir / (csv ? "out.csv" : "out.txt"), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // The file's lines as UTF-8, split at CR LF; a bare LF or CR fails the test.
  std::vector<std::string> Lines(bool csv = false) const {
    std::string bytes = Bytes(csv);
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < bytes.size()) {
      size_t end = bytes.find("\r\n", begin);
      EXPECT_NE(end, std::string::npos) << "last line without CR LF";
      if (end == std::string::npos) end = bytes.size();
      std::string line = bytes.substr(begin, end - begin);
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "bare line end in: " << line;
      lines.push_back(platform::FromCp932(line));
      begin = end + 2;
    }
    return lines;
  }

  // Exports and returns the lines after the file-name line and the empty line.
  std::vector<std::string> Body(ExportOptions options = {}, bool csv = false) {
    ExportResult r = Run(options, csv);
    EXPECT_EQ(r.status, ExportStatus::kWritten) << r.message;
    std::vector<std::string> lines = Lines(csv);
    if (lines.size() < 2) {
      ADD_FAILURE() << "no file frame";
      return {};
    }
    EXPECT_EQ(lines[0], csv ? "FileName,capture.VKD" : "FileName:capture.VKD");
    EXPECT_EQ(lines[1], "");
    return {lines.begin() + 2, lines.end()};
  }

  lmr::test::StoreFixture store;
  settings::MeasurementSettings live;
  lmr::test::TempDir dir;
};

}  // namespace lmr::exporter::test
