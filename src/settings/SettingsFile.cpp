// Reading and writing the settings stream of .vks files and lmr2.ini.
#include "settings/SettingsFile.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/Paths.h"

namespace lmr::settings {

namespace {

using platform::ArchiveReader;
using platform::ArchiveWriter;

// Reads a value of the stream's type `Stored` into a field of another width.
// The field keeps its value when the stream ends first.
template <typename Stored, typename Field>
bool ReadAs(ArchiveReader& in, Field& field) {
  // Zero-initialised so a failed read assigns nothing. The cast narrows or widens. For example,
  // ttlLevel is stored as int32_t 33 and becomes uint8_t 33, while a stored 300 would become 44
  // (300 modulo 256).
  Stored v{};
  if (!in.Read(v)) return false;
  field = static_cast<Field>(v);
  return true;
}

template <typename T, size_t N>
bool ReadArray(ArchiveReader& in, std::array<T, N>& a) {
  // The size check proves the elements lie with no gaps, so one raw byte copy covers exactly the N
  // elements.
  static_assert(sizeof(T) * N == sizeof(a));
  return in.Bytes(a.data(), sizeof(a));
}

template <typename T, size_t N>
void WriteArray(ArchiveWriter& out, const std::array<T, N>& a) {
  static_assert(sizeof(T) * N == sizeof(a));
  out.Bytes(a.data(), sizeof(a));
}

// The structs below hold only bytes, so they are stored exactly as they lie in
// memory; the checks keep that true.
static_assert(sizeof(FrameCode) == 3 && sizeof(DataCell) == 2 && sizeof(PatternMask) == 2 &&
              sizeof(PatternRange) == 4);

// Timers and counters: only the values a user sets are stored.
void WriteTimersAndCounters(const MeasurementSettings& s, ArchiveWriter& out) {
  // Order: the four timers as setValue, unit, autoStart, then the four counters as setValue,
  // resetAtStart. ReadTimersAndCounters reads in the same order. currentValue and the reserved
  // fields are not stored and keep whatever values the record already held.
  for (const auto& t : s.timers) {
    out.Write(t.setValue);
    out.Write(t.unit);
    out.Write(t.autoStart);
  }
  for (const auto& c : s.counters) {
    out.Write(c.setValue);
    out.Write(c.resetAtStart);
  }
}

// Stops at the first failed read; values read before it stay in the record.
bool ReadTimersAndCounters(MeasurementSettings& s, ArchiveReader& in) {
  for (auto& t : s.timers) {
    if (!(in.Read(t.setValue) && in.Read(t.unit) && in.Read(t.autoStart))) return false;
  }
  for (auto& c : s.counters) {
    if (!(in.Read(c.setValue) && in.Read(c.resetAtStart))) return false;
  }
  return true;
}

// The tail every trigger layout shares after the pattern.
bool ReadTriggerTail(TriggerSetting& t, ArchiveReader& in, bool wideHistory) {
  // Masks take 8 bytes and ranges 16. When wideHistory is false, historyNumber is not read and
  // keeps its previous value.
  if (!(ReadArray(in, t.masks) && ReadArray(in, t.ranges) && in.Read(t.historyEnabled))) {
    return false;
  }
  if (wideHistory) {
    if (!in.Read(t.historyNumber)) return false;
  }
  return in.Read(t.historyExtra);
}

// The field order here must match ReadTrigger exactly, including the spare bytes, which are
// written as they are.
void WriteTrigger(const TriggerSetting& t, ArchiveWriter& out) {
  out.Write(t.enabled);
  out.Write(t.condition);
  WriteArray(out, t.spare1);
  WriteArray(out, t.lineConditions);
  WriteArray(out, t.spare2);
  out.Write(t.action);
  out.Write(t.errorMask);
  out.Write(t.conditionValue);
  out.Write(t.actionValue1);
  out.Write(t.actionValue2);
  out.Write(t.actionValue3);
  out.Write(t.txNumber);
  out.Write(t.matchLines);
  WriteArray(out, t.pattern);
  WriteArray(out, t.masks);
  WriteArray(out, t.ranges);
  out.Write(t.historyEnabled);
  out.Write(t.historyNumber);
  out.Write(t.historyExtra);
}

// Short-circuit evaluation stops at the first failed read, so the fields after it keep their
// previous values.
bool ReadTrigger(TriggerSetting& t, ArchiveReader& in) {
  return in.Read(t.enabled) && in.Read(t.condition) && ReadArray(in, t.spare1) &&
         ReadArray(in, t.lineConditions) && ReadArray(in, t.spare2) && in.Read(t.action) &&
         in.Read(t.errorMask) && in.Read(t.conditionValue) && in.Read(t.actionValue1) &&
         in.Read(t.actionValue2) && in.Read(t.actionValue3) && in.Read(t.txNumber) &&
         in.Read(t.matchLines) && ReadArray(in, t.pattern) && ReadTriggerTail(t, in, true);
}

// The QM-10A layouts carry no logic-analyzer data. These values match the member initialisers of
// MeasurementSettings.
void SetLogicAnalyzerDefaults(MeasurementSettings& s) {
  s.laEnabled = 0;
  s.laSpare = 0;
  s.laSampleRate = kDefaultLaSampleRate;
  s.laRange = 0;
  s.laTriggerSource = 0;
  s.laTriggerCount = 1;
  s.laLineConditions.fill(0);
}

// Versions 200 to 202.
bool ReadCurrentLayout(MeasurementSettings& s, ArchiveReader& in, int64_t version) {
  // The stream order differs from the struct order (variant before protocol) and must mirror
  // WriteSettingsStream. ttlLevel is stored as int32_t.
  if (!(in.Read(s.model) && in.Read(s.variant) && in.Read(s.protocol) && in.Read(s.lineInterface) &&
        in.Read(s.operatingMode) && in.Read(s.baudRate) && in.Read(s.charFormat) &&
        in.Read(s.lineOptions) && ReadAs<int32_t>(in, s.ttlLevel) && in.Read(s.spiOptions) &&
        in.Read(s.i2cOptions) && in.Read(s.modbusOptions) && in.Read(s.i2cAddress) &&
        in.Read(s.outputType) && in.Read(s.simulationRole) && in.Read(s.idleDisplay))) {
    return false;
  }
  // idleDisplayKind exists only from version 202; older files get 0.
  if (version >= 202) {
    if (!in.Read(s.idleDisplayKind)) return false;
  } else {
    s.idleDisplayKind = 0;
  }
  // lineCorrelation and lineDrawStyle are stored as int32_t and narrowed into their uint16_t
  // fields.
  if (!(in.Read(s.timeStampDisplay) && ReadAs<int32_t>(in, s.lineCorrelation) &&
        ReadAs<int32_t>(in, s.lineDrawStyle) && in.Read(s.displayMode) && in.Read(s.keyMode) &&
        ReadArray(in, s.colorCodes) && in.Read(s.charSize) && in.Read(s.backlightOff) &&
        in.Read(s.backlightDim) && in.Read(s.signalNameStyle) && in.Read(s.touchBuzzer) &&
        in.Read(s.frameGapTime) && ReadArray(in, s.frameCodes) && in.Read(s.displayLines) &&
        ReadTimersAndCounters(s, in))) {
    return false;
  }
  for (auto& t : s.triggers) {
    if (!ReadTrigger(t, in)) return false;
  }
  for (auto& e : s.txEntries) {
    if (!(in.Read(e.start) && in.Read(e.count) && ReadArray(in, e.options))) return false;
    // The CRC range exists only from version 201; older entries get 0..0.
    if (version >= 201) {
      if (!(in.Read(e.crcStart) && in.Read(e.crcEnd))) return false;
    } else {
      e.crcStart = 0;
      e.crcEnd = 0;
    }
  }
  return ReadArray(in, s.txCells) && in.Read(s.laEnabled) && in.Read(s.laSpare) &&
         in.Read(s.laSampleRate) && in.Read(s.laRange) && in.Read(s.laTriggerSource) &&
         in.Read(s.laTriggerCount) && ReadArray(in, s.laLineConditions);
}

// Versions 100 and 110, written for the QM-10A.
bool ReadQm10ALayout(MeasurementSettings& s, ArchiveReader& in, int64_t version) {
  // Version 100 lacks display mode, key mode, character size, backlight, frame codes, timers and
  // counters; version 110 carries them.
  const bool v110 = version == 110;
  s.model = kModel10A;
  s.variant = 1;
  s.protocol = kAsync;
  s.simulationRole = 0;
  s.outputType = 0;
  // In slot terms, RS..CI get code 1 and SD, RD and EX1..EX4 get code 0.
  s.displayLines = 0x00005550;

  int16_t lineCode = 0;
  int32_t baud = 0;
  int16_t dataBits = 0;
  int16_t stopBits = 0;
  int32_t parity = 0;
  int32_t lineOptions = 0;
  if (!in.Read(lineCode)) return false;
  // lineCode 1 gives RS-232C monitor, 2 RS-232C simulation, 3 RS-422 monitor and 4 RS-422
  // simulation. Any other value falls back to RS-232C monitor.
  s.lineInterface = (lineCode == 3 || lineCode == 4) ? kRs422 : kRs232c;
  s.operatingMode = (lineCode == 2 || lineCode == 4) ? 2 : 1;
  if (!in.Read(baud)) return false;
  s.baudRate = baud;
  // Each stored piece is masked into its bit field of the existing format. For example, from
  // 0x0218 with data 7, stop 1 and parity 2, the steps give 0x0217, then 0x0217, then 0x0297.
  uint16_t cf = s.charFormat;
  if (!in.Read(dataBits)) return false;
  cf = static_cast<uint16_t>((cf & ~0x000Fu) | (static_cast<unsigned>(dataBits) & 0xFu));
  s.charFormat = cf;
  if (!in.Read(stopBits)) return false;
  cf = static_cast<uint16_t>((cf & ~0x0030u) | ((static_cast<unsigned>(stopBits) & 0x3u) << 4));
  s.charFormat = cf;
  if (!in.Read(parity)) return false;
  cf = static_cast<uint16_t>((cf & ~0x01C0u) | ((static_cast<unsigned>(parity) & 0x7u) << 6));
  s.charFormat = cf;
  if (!in.Read(lineOptions)) return false;
  s.lineOptions = static_cast<uint16_t>(lineOptions);

  // What the QM-10A does not have gets fixed values: a straight, normal line.
  s.ttlLevel = 33;
  // Sets bit 9 and clears bits 10 and 11, so ConnectionOf gives 1 and PolarityOf gives 0, as in
  // the default 0x0218.
  s.charFormat = static_cast<uint16_t>((s.charFormat | 0x0200u) & ~0x0C00u);
  // Only the low option bits are cleared; any higher bits keep their values.
  s.spiOptions = static_cast<uint16_t>(s.spiOptions & ~0x001Fu);
  s.i2cOptions = static_cast<uint16_t>(s.i2cOptions & ~0x0007u);
  s.modbusOptions = static_cast<uint16_t>(s.modbusOptions & ~0x0003u);
  s.i2cAddress = 0;

  if (!in.Read(s.idleDisplay)) return false;
  s.idleDisplayKind = 0;
  if (!(in.Read(s.timeStampDisplay) && ReadAs<int32_t>(in, s.lineCorrelation) &&
        ReadAs<int32_t>(in, s.lineDrawStyle))) {
    return false;
  }
  if (v110) {
    if (!(in.Read(s.displayMode) && in.Read(s.keyMode))) return false;
  } else {
    s.displayMode = 0;
    s.keyMode = 0;
  }
  if (!ReadArray(in, s.colorCodes)) return false;
  if (v110) {
    if (!(in.Read(s.charSize) && in.Read(s.backlightOff) && in.Read(s.frameGapTime) &&
          ReadArray(in, s.frameCodes))) {
      return false;
    }
  } else {
    s.charSize = 0;
    s.backlightOff = 0;
    s.frameGapTime = 10;
    s.frameCodes = {};
  }
  // These fields are absent from both QM-10A layouts and get fixed values. backlightLevel is set
  // to 6 here, unlike ResetToDefaults, which keeps it.
  s.backlightDim = 1;
  s.backlightLevel = 6;
  s.signalNameStyle = 0;
  s.touchBuzzer = 0;
  // Version 100 files have no timer or counter block, so those records keep their current
  // contents.
  if (v110 && !ReadTimersAndCounters(s, in)) return false;

  // A QM-10A trigger stores edge masks instead of line conditions; SetEdgeLineConditions turns
  // them into lineConditions 0..5.
  for (auto& t : s.triggers) {
    EdgeMasks masks;
    if (!(in.Read(t.enabled) && in.Read(t.condition) && in.Read(masks.rising) &&
          in.Read(masks.falling) && in.Read(t.action))) {
      return false;
    }
    SetEdgeLineConditions(t, masks);
    t.actionValue3 = 100;
    uint8_t patternLength = 0;
    // The byte after the action is errorMask in version 110 and the pattern length in version 100.
    // In version 100, errorMask keeps its previous value.
    if (!(v110 ? in.Read(t.errorMask) : in.Read(patternLength))) return false;
    if (!(in.Read(t.conditionValue) && in.Read(t.actionValue1) && in.Read(t.actionValue2) &&
          in.Read(t.txNumber) && in.Read(t.matchLines))) {
      return false;
    }
    if (v110) {
      if (!(ReadArray(in, t.pattern) && ReadTriggerTail(t, in, true))) return false;
    } else {
      // The oldest files hold the pattern as plain bytes and its length.
      std::array<uint8_t, kPatternCells> bytes{};
      if (!ReadArray(in, bytes)) return false;
      for (int j = 0; j < kPatternCells; ++j) {
        // The first patternLength cells get code 1 and the rest code 0, with each byte as the
        // operand. For example, a length of 3 marks cells 0..2.
        t.pattern[j] = DataCell{static_cast<uint8_t>(j < patternLength ? 1 : 0), bytes[j]};
      }
    }
  }

  // Entries are packed again as they are read: each starts where the counts
  // of the entries before it end. Cells never land outside the pool, whatever
  // counts a damaged file claims.
  constexpr int kOldEntryCells = 128;
  // For example, counts 5 and 3 give starts 0, 5 and 8. Each record always holds 128 cells. A
  // count above 128 keeps only 128 cells but still advances by the full count. A negative count
  // copies nothing and moves next back.
  int32_t next = 0;
  for (auto& e : s.txEntries) {
    int16_t count = 0;
    if (!in.Read(count)) return false;
    std::array<DataCell, kOldEntryCells> cells{};
    if (!ReadArray(in, cells)) return false;
    e.start = static_cast<int16_t>(next);
    e.count = count;
    e.crcStart = 0;
    e.crcEnd = 0;
    const int stored = std::clamp<int>(count, 0, kOldEntryCells);
    for (int i = 0; i < stored; ++i) {
      const int32_t at = next + i;
      if (at >= 0 && at < kTxCellCount) s.txCells[at] = cells[i];
    }
    next += count;
  }
  // The rest of the record keeps whatever it held before; only the logic-analyzer fields are
  // reset.
  SetLogicAnalyzerDefaults(s);
  return true;
}

// A reader error overrides the status with Damaged, even when the layout reader returned true, and
// copies the error codes into the report.
SettingsReadReport Finish(SettingsReadReport report, const ArchiveReader& in) {
  if (!in.ok()) {
    report.status = SettingsReadStatus::Damaged;
    report.archiveError = in.error();
    report.systemError = in.systemError();
  }
  return report;
}

void ShowWarning(platform::Prompter& prompter, const std::string& text) {
  prompter.Message(text, platform::kCaptionConfirm, platform::Icon::Warning, platform::Buttons::Ok);
}

}  // namespace

// This always writes the current layout, the one read for versions 200..202, between the start and
// end markers, with kSettingsFileVersion as version text.
void WriteSettingsStream(const MeasurementSettings& s, ArchiveWriter& out) {
  out.Text(kSettingsStartMarker);
  out.Text(platform::VersionText(kSettingsFileVersion));
  out.Write(s.model);
  out.Write(s.variant);
  out.Write(s.protocol);
  out.Write(s.lineInterface);
  out.Write(s.operatingMode);
  out.Write(s.baudRate);
  out.Write(s.charFormat);
  out.Write(s.lineOptions);
  out.Write(static_cast<int32_t>(s.ttlLevel));
  out.Write(s.spiOptions);
  out.Write(s.i2cOptions);
  out.Write(s.modbusOptions);
  out.Write(s.i2cAddress);
  out.Write(s.outputType);
  out.Write(s.simulationRole);
  out.Write(s.idleDisplay);
  out.Write(s.idleDisplayKind);
  out.Write(s.timeStampDisplay);
  out.Write(static_cast<int32_t>(s.lineCorrelation));
  out.Write(static_cast<int32_t>(s.lineDrawStyle));
  out.Write(s.displayMode);
  out.Write(s.keyMode);
  WriteArray(out, s.colorCodes);
  out.Write(s.charSize);
  out.Write(s.backlightOff);
  out.Write(s.backlightDim);
  out.Write(s.signalNameStyle);
  out.Write(s.touchBuzzer);
  out.Write(s.frameGapTime);
  WriteArray(out, s.frameCodes);
  out.Write(s.displayLines);
  WriteTimersAndCounters(s, out);
  for (const auto& t : s.triggers) WriteTrigger(t, out);
  for (const auto& e : s.txEntries) {
    out.Write(e.start);
    out.Write(e.count);
    WriteArray(out, e.options);
    out.Write(e.crcStart);
    out.Write(e.crcEnd);
  }
  WriteArray(out, s.txCells);
  out.Write(s.laEnabled);
  out.Write(s.laSpare);
  out.Write(s.laSampleRate);
  out.Write(s.laRange);
  out.Write(s.laTriggerSource);
  out.Write(s.laTriggerCount);
  WriteArray(out, s.laLineConditions);
  out.Text(kSettingsEndMarker);
}

// On WrongFormat or UnsupportedVersion, `s` is untouched. On Damaged, the fields read before the
// failure stay changed. On NewerReset, `s` holds QM-12A defaults and nothing more is read.
SettingsReadReport ReadSettingsStream(MeasurementSettings& s, ArchiveReader& in) {
  SettingsReadReport report;
  std::string marker;
  if (!in.Text(marker) || marker != kSettingsStartMarker) {
    // Too short to hold a marker is as foreign as a wrong one; a failing
    // disk is not.
    if (in.error() == platform::ArchiveError::ReadFailed) return Finish(report, in);
    report.status = SettingsReadStatus::WrongFormat;
    return report;
  }
  std::string versionText;
  if (!in.Text(versionText)) return Finish(report, in);
  report.version = platform::VersionNumber(versionText);
  const int64_t v = report.version;
  // A newer file is not parsed at all: its layout is unknown. The settings are reset, and the
  // report carries the file's version.
  if (v > kSettingsFileVersion) {
    s.ResetToDefaults(kModel12A);
    report.status = SettingsReadStatus::NewerReset;
    return report;
  }
  bool complete = false;
  if (v == 200 || v == 201 || v == 202) {
    complete = ReadCurrentLayout(s, in, v);
  } else if (v == 100 || v == 110) {
    complete = ReadQm10ALayout(s, in, v);
  } else {
    report.status = SettingsReadStatus::UnsupportedVersion;
    return report;
  }
  // The end marker is never read, so a stream that is complete up to the logic-analyzer block
  // counts as Loaded.
  report.status = complete ? SettingsReadStatus::Loaded : SettingsReadStatus::Damaged;
  return Finish(report, in);
}

bool SaveSettingsFile(const MeasurementSettings& settings, const std::filesystem::path& path,
                      platform::Prompter& prompter) {
  platform::ArchiveError error = platform::ArchiveError::None;
  int systemError = 0;
  // The lambda writes to a temporary path and copies the writer's error codes out for the message
  // below. If Create fails, those codes say why and ok() is false.
  const bool saved = platform::WriteFileAtomically(path, [&](const std::filesystem::path& temp) {
    ArchiveWriter out;
    if (out.Create(temp)) {
      WriteSettingsStream(settings, out);
      // The file replaces the previous one only once it is on disk.
      out.Close(true);
    }
    error = out.error();
    systemError = out.systemError();
    return out.ok();
  });
  if (saved) return true;
  ShowWarning(prompter, platform::SaveErrorMessage(error, systemError, path));
  return false;
}

// Returns true for Loaded and NewerReset. Every other status shows one warning. `report` may be
// null. When the file cannot be opened, `settings` is not touched.
bool LoadSettingsFile(MeasurementSettings& settings, const std::filesystem::path& path,
                      platform::Prompter& prompter, SettingsReadReport* report) {
  SettingsReadReport result;
  ArchiveReader in;
  if (!in.Open(path)) {
    result.status = SettingsReadStatus::NotFound;
    result.archiveError = in.error();
    result.systemError = in.systemError();
  } else {
    result = ReadSettingsStream(settings, in);
  }
  switch (result.status) {
    case SettingsReadStatus::NotFound:
      // A folder, FIFO or device at the path is there, only not a file.
      if (result.archiveError == platform::ArchiveError::NotAFile || result.systemError == EISDIR)
        ShowWarning(prompter,
                    platform::ArchiveErrorMessage(result.archiveError, result.systemError, path));
      else
        ShowWarning(prompter, kMsgSettingsNotFound);
      break;
    case SettingsReadStatus::WrongFormat:
      ShowWarning(prompter, kMsgSettingsWrongFormat);
      break;
    case SettingsReadStatus::UnsupportedVersion:
      ShowWarning(prompter, kMsgSettingsVersion);
      break;
    case SettingsReadStatus::Damaged:
      ShowWarning(prompter,
                  platform::ArchiveErrorMessage(result.archiveError, result.systemError, path));
      break;
    case SettingsReadStatus::Loaded:
    case SettingsReadStatus::NewerReset:
      break;
  }
  // The report is filled in whether or not the load succeeded.
  if (report != nullptr) *report = result;
  return result.status == SettingsReadStatus::Loaded ||
         result.status == SettingsReadStatus::NewerReset;
}

std::filesystem::path RememberedSettingsPath(const std::filesystem::path& documents) {
  return platform::DataFolder(documents) / kRememberedSettingsName;
}

// Starting from QM-12A defaults means a missing folder or file leaves defaults. The true result
// means the file existed and a load was attempted, whatever LoadSettingsFile returned. The
// error_code overloads keep file-system errors from throwing.
bool LoadRememberedSettings(const std::filesystem::path& documents, MeasurementSettings& settings,
                            platform::Prompter& prompter) {
  settings.ResetToDefaults(kModel12A);
  const auto folder = platform::DataFolder(documents);
  const auto file = folder / kRememberedSettingsName;
  std::error_code ec;
  bool read = false;
  if (!std::filesystem::is_directory(folder, ec)) {
    // Nothing to read yet; the folder is made ready for the save at the end.
    std::filesystem::create_directories(folder, ec);
  } else if (std::filesystem::exists(file, ec)) {
    LoadSettingsFile(settings, file, prompter);
    // Runs even after a failed or partial load, so whatever was read is repaired too.
    settings.Normalize();
    read = true;
  }
  // The line tables are derived data and are not in the stream, so they are rebuilt from the
  // loaded protocol, interface and style every time.
  settings.BuildLineTable(settings.signalNameStyle);
  settings.BuildLineAvailability();
  return read;
}

bool SaveRememberedSettings(const std::filesystem::path& documents,
                            const MeasurementSettings& settings, platform::Prompter& prompter) {
  const auto folder = platform::DataFolder(documents);
  std::error_code ec;
  // A failure to create the folder is ignored here; the save that follows reports its own error in
  // a warning box.
  std::filesystem::create_directories(folder, ec);
  return SaveSettingsFile(settings, folder / kRememberedSettingsName, prompter);
}

}  // namespace lmr::settings
