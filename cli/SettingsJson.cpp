// JSON form of the measurement settings record, fields in record order.
#include "SettingsJson.h"

namespace lmr::cli {

namespace {

using Json = nlohmann::ordered_json;
using namespace settings;

// Each element is widened to int64_t before it is stored, so spare, option and line-condition
// arrays of any integer element type print as plain JSON number lists in array order; for example
// {3, 0, 255} becomes [3,0,255].
template <typename T, size_t N>
Json Numbers(const std::array<T, N>& a) {
  Json out = Json::array();
  for (const auto& v : a) out.push_back(static_cast<int64_t>(v));
  return out;
}

template <size_t N>
Json Cells(const std::array<DataCell, N>& cells) {
  Json out = Json::array();
  // Each cell becomes a two-element array [code, operand], and cells keep their array order, so
  // index k of the JSON array is cell k of the record.
  for (const auto& c : cells) out.push_back(Json::array({c.code, c.operand}));
  return out;
}

// The transmit pool as one hexadecimal text, four digits per cell (code, then
// operand): 13,824 cells as pairs would bury everything else in the output.
template <size_t N>
std::string HexCells(const std::array<DataCell, N>& cells) {
  // This is the lookup for one hexadecimal digit per four bits, using upper-case letters; a byte
  // of 0x1F becomes "1F".
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // The reserve is the exact final length, since each cell has two bytes and each byte gives two
  // digits: the 13,824-cell pool comes to 55,296 characters.
  out.reserve(4 * N);
  for (const auto& c : cells) {
    // The code byte comes before the operand byte, and within each byte the high digit comes
    // first, so code 0x1F with operand 0x0A reads "1F0A". Cell k then starts at character 4k.
    for (uint8_t b : {c.code, c.operand}) {
      out.push_back(kDigits[b >> 4]);
      out.push_back(kDigits[b & 0xF]);
    }
  }
  return out;
}

// Builds one trigger's object. The masks and ranges become arrays of small named objects, one per
// element in element order, while the fixed-size number and cell arrays go through Numbers and
// Cells.
Json Trigger(const TriggerSetting& t) {
  Json masks = Json::array();
  for (const auto& m : t.masks)
    masks.push_back({{"mustBeOne", m.mustBeOne}, {"mustBeZero", m.mustBeZero}});
  Json ranges = Json::array();
  for (const auto& r : t.ranges) {
    ranges.push_back({{"lowOn", r.lowOn}, {"low", r.low}, {"highOn", r.highOn}, {"high", r.high}});
  }
  // ordered_json keeps keys in insertion order, so this list sets the printed order. It follows
  // the record's field order, spare fields included, so every field appears under its own name.
  return {{"enabled", t.enabled},
          {"condition", t.condition},
          {"spare1", Numbers(t.spare1)},
          {"lineConditions", Numbers(t.lineConditions)},
          {"spare2", Numbers(t.spare2)},
          {"action", t.action},
          {"errorMask", t.errorMask},
          {"conditionValue", t.conditionValue},
          {"actionValue1", t.actionValue1},
          {"actionValue2", t.actionValue2},
          {"actionValue3", t.actionValue3},
          {"txNumber", t.txNumber},
          {"matchLines", t.matchLines},
          {"pattern", Cells(t.pattern)},
          {"masks", masks},
          {"ranges", ranges},
          {"historyEnabled", t.historyEnabled},
          {"spare3", Numbers(t.spare3)},
          {"historyNumber", t.historyNumber},
          {"historyExtra", t.historyExtra},
          {"spare4", Numbers(t.spare4)}};
}

}  // namespace

// The nested arrays (frame codes, line table, triggers, timers, counters, transmit entries) are
// built first. The top-level object then places each of them under its key among the scalar
// fields.
Json SettingsToJson(const MeasurementSettings& s) {
  Json frameCodes = Json::array();
  for (const auto& f : s.frameCodes) {
    frameCodes.push_back({{"present", f.present}, {"code", f.code}, {"spare", f.spare}});
  }
  Json lineTable = Json::array();
  for (const auto& l : s.lineTable)
    lineTable.push_back({{"twoLetter", l.twoLetter}, {"name", l.name}});
  Json triggers = Json::array();
  // Each trigger's object comes from Trigger, one per element in record order.
  for (const auto& t : s.triggers) triggers.push_back(Trigger(t));
  Json timers = Json::array();
  for (const auto& t : s.timers) {
    // A timer's reserved and spare fields are written as well, so the output lists every field of
    // each timer.
    timers.push_back({{"setValue", t.setValue},
                      {"currentValue", t.currentValue},
                      {"spare1", Numbers(t.spare1)},
                      {"reserved12", t.reserved12},
                      {"spare2", Numbers(t.spare2)},
                      {"autoStart", t.autoStart},
                      {"unit", t.unit},
                      {"reserved20", t.reserved20},
                      {"reserved22", t.reserved22}});
  }
  Json counters = Json::array();
  for (const auto& c : s.counters) {
    counters.push_back({{"setValue", c.setValue},
                        {"currentValue", c.currentValue},
                        {"resetAtStart", c.resetAtStart},
                        {"spare", Numbers(c.spare)}});
  }
  Json txEntries = Json::array();
  for (const auto& e : s.txEntries) {
    // The options array goes through Numbers. The start and count of each entry are printed as
    // stored, not resolved against the pool.
    txEntries.push_back({{"start", e.start},
                         {"count", e.count},
                         {"options", Numbers(e.options)},
                         {"crcStart", e.crcStart},
                         {"crcEnd", e.crcEnd}});
  }
  // Keys follow the record's field order. The transmit pool comes last as a single hex string from
  // HexCells, so the readable fields above it are not buried under the pool.
  return {{"model", s.model},
          {"protocol", s.protocol},
          {"variant", s.variant},
          {"lineInterface", s.lineInterface},
          {"operatingMode", s.operatingMode},
          {"simulationRole", s.simulationRole},
          {"outputType", s.outputType},
          {"baudRate", s.baudRate},
          {"charFormat", s.charFormat},
          {"lineOptions", s.lineOptions},
          {"ttlLevel", s.ttlLevel},
          {"spiOptions", s.spiOptions},
          {"i2cOptions", s.i2cOptions},
          {"modbusOptions", s.modbusOptions},
          {"i2cAddress", s.i2cAddress},
          {"idleDisplay", s.idleDisplay},
          {"idleDisplayKind", s.idleDisplayKind},
          {"timeStampDisplay", s.timeStampDisplay},
          {"frameGapTime", s.frameGapTime},
          {"frameCodes", frameCodes},
          {"laEnabled", s.laEnabled},
          {"laSpare", s.laSpare},
          {"laSampleRate", s.laSampleRate},
          {"laRange", s.laRange},
          {"laTriggerSource", s.laTriggerSource},
          {"laTriggerCount", s.laTriggerCount},
          {"laLineConditions", Numbers(s.laLineConditions)},
          {"lineCorrelation", s.lineCorrelation},
          {"lineTable", lineTable},
          {"signalNameStyle", s.signalNameStyle},
          {"lineAvailability", s.lineAvailability},
          {"lineDrawStyle", s.lineDrawStyle},
          {"displayLines", s.displayLines},
          {"displayMode", s.displayMode},
          {"keyMode", s.keyMode},
          {"charSize", s.charSize},
          {"backlightDim", s.backlightDim},
          {"backlightOff", s.backlightOff},
          {"backlightLevel", s.backlightLevel},
          {"colorCodes", Numbers(s.colorCodes)},
          {"touchBuzzer", s.touchBuzzer},
          {"triggers", triggers},
          {"timers", timers},
          {"counters", counters},
          {"txEntries", txEntries},
          {"txCells", HexCells(s.txCells)}};
}

}  // namespace lmr::cli
