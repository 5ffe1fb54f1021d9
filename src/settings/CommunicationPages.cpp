// The protocol and communication pages: choices, loading, validation and storing.
#include "settings/CommunicationPages.h"

#include <fmt/format.h>

#include <algorithm>

namespace lmr::settings {

namespace {

// Turns each speed into a choice whose text is its decimal digits and whose code is the speed
// itself, so a stored baud rate can be found among them by its code.
Choices Numbered(const std::vector<int32_t>& values) {
  Choices out;
  for (int32_t v : values) out.push_back({std::to_string(v), v});
  return out;
}

// Replaces the width-bit field at shift and keeps every other bit; value is masked, so its excess
// high bits are dropped. Example: WithBits(0xFFFF, 4, 2, 1) builds mask 0x30, clears it and ORs in
// 0x10, giving 0xFFDF. width must stay below 32 for the shift to be defined.
uint16_t WithBits(uint16_t field, int shift, unsigned width, unsigned value) {
  uint16_t mask = static_cast<uint16_t>(((1u << width) - 1u) << shift);
  return static_cast<uint16_t>((field & ~mask) | ((value << shift) & mask));
}

// Reads back the field WithBits writes: Bits(0x0034, 4, 2) shifts to 0x3 and masks with 3, giving
// 3.
unsigned Bits(unsigned field, int shift, unsigned width) {
  return (field >> shift) & ((1u << width) - 1u);
}

}  // namespace

// These names double as the protocol page's item texts, and ProtocolPage::Load finds the record's
// protocol by this text.
std::string ProtocolName(int32_t protocol) {
  switch (protocol) {
    case kAsync:
      return "ASYNC";
    case kSync:
      return "SYNC";
    case kSpi:
      return "SPI";
    case kI2c:
      return "I2C";
    case kModbus:
      return "MODBUS";
    default:
      return "";
  }
}

// ASYNC and MODBUS share one descending list cut at the model's maxListedAsyncSpeed; SPI and I2C
// get fixed lists headed by 1000000 only where spiI2cOneMegabit is set; any other protocol yields
// an empty list, which leaves ComPage::Load no entry to match, so it turns arbitrary speed on.
std::vector<int32_t> SpeedList(int32_t model, int32_t protocol) {
  const ModelTraits& traits = TraitsOf(model);
  std::vector<int32_t> out;
  switch (protocol) {
    case kAsync:
    case kModbus:
      for (int32_t v : {921600, 460800, 230400, 115200, 57600, 38400, 28800, 19200, 14400, 9600,
                        4800, 2400, 1200, 600})
        if (v <= traits.maxListedAsyncSpeed) out.push_back(v);
      break;
    case kSpi:
      if (traits.spiI2cOneMegabit) out.push_back(1000000);
      out.insert(out.end(), {512000, 256000, 128000, 100000, 50000, 25000, 10000});
      break;
    case kI2c:
      if (traits.spiI2cOneMegabit) out.push_back(1000000);
      out.insert(out.end(), {417000, 400000, 384000, 200000, 100000, 50000});
      break;
    default:
      break;
  }
  return out;
}

int32_t RoundArbitrarySpeed(int32_t speed) {
  // Thresholds are tested from the top, so each speed gets only the coarsest step for its range,
  // always truncating: 1234567 gives 1234000, 123456 gives 123400, 12345 gives 12340, and 9999
  // stays.
  if (speed >= 1000000) return speed / 1000 * 1000;
  if (speed >= 100000) return speed / 100 * 100;
  if (speed >= 10000) return speed / 10 * 10;
  return speed;
}

int32_t Qm10ActualSpeed(int32_t requested) {
  // Zero or negative requests return 0 before any division by the request.
  if (requested <= 0) return 0;
  int64_t clock = 589824000;
  int64_t p = 1;
  int64_t q = 32;
  // The request picks the clock and the p and q divisors; requests from 7180 up keep the initial
  // clock with p 1 and q 32.
  if (requested < 57) {
    clock = 294912000;
    p = 64;
    q = 64;
  } else if (requested < 224) {
    p = 64;
    q = 64;
  } else if (requested < 894) {
    p = 16;
    q = 64;
  } else if (requested < 3573) {
    p = 4;
    q = 64;
  } else if (requested < 7180) {
    p = 1;
    q = 64;
  }
  // c and f both carry one extra decimal digit: d rounds c/10 half up and is clamped to 0..255,
  // and the result rounds f/10 half up. Example 9600: c = 589824000/307200 - 10 = 1910, d = 191, f
  // = 18432000/192 = 96000, result 9600. Example 50: clock 294912000, p = q = 64, c = 1430, d =
  // 143, f = 500, result 50.
  int64_t c = clock / (q * p * requested) - 10;
  int64_t d = c / 10 + (c % 10 >= 5 ? 1 : 0);
  d = std::clamp<int64_t>(d, 0, 255);
  int64_t f = clock / p / q / (d + 1);
  return static_cast<int32_t>(f / 10 + (f % 10 >= 5 ? 1 : 0));
}

std::string ActualSpeedText(int32_t requested) {
  int32_t actual = Qm10ActualSpeed(requested);
  // The error is the signed percentage of actual against requested; a zero request reports 0
  // instead of dividing. Example 10000: c = 1833, d = 183, f = 100173, actual 10017, error 0.170%.
  double error = requested == 0 ? 0.0 : (actual - requested) * 100.0 / requested;
  return fmt::format("実際の通信速度：{:6d}　誤差：{:7.3f}%", actual, error);
}

// Items follow the model's protocol list in its order; the record's protocol is matched by name,
// the last match wins, and with no match the first item stays selected.
void ProtocolPage::Load(const MeasurementSettings& s) {
  items.clear();
  for (int32_t p : TraitsOf(s.model).protocols) items.push_back({ProtocolName(p), p});
  selected = 0;
  std::string name = ProtocolName(s.protocol);
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].text == name) selected = static_cast<int>(i);
}

void ProtocolPage::Store(MeasurementSettings& s) const {
  // With no items there is nothing to select, so the record keeps its protocol.
  if (!items.empty()) s.protocol = Selected();
}

void ComPage::Load(const MeasurementSettings& s) {
  // Validate, Collect, Visibility and SpeedNote all decide on these loaded values, not on what the
  // combos currently show.
  model_ = s.model;
  protocol_ = s.protocol;
  interface_ = s.lineInterface;
  const ModelTraits& traits = TraitsOf(s.model);

  modeItems = {{"モニタ", 1}};
  // Simulation is offered only on models with simulation, and on a TTL interface only when the
  // model also allows simulation on TTL.
  if (traits.simulation && (traits.simulationOnTtl || s.lineInterface != kTtl))
    modeItems.push_back({"シミュレーション", 2});
  interfaceItems.clear();
  for (int32_t i : traits.lineInterfaces) {
    // Interface codes index this table directly, so code 1 shows RS232C, 2 RS422/485 and 3 TTL.
    static const char* kNames[] = {"", "RS232C", "RS422/485", "TTL"};
    interfaceItems.push_back({kNames[i], i});
  }
  ttlItems = {{"5.0V", 50}, {"3.3V", 33}, {"2.5V", 25}, {"1.8V", 18}};
  polarityItems = {{"ノーマル", 0}, {"反転", 1}};
  connectionItems = {{"ストレート", 1}, {"クロス", 2}};
  speedItems = Numbered(SpeedList(s.model, s.protocol));
  dataBitItems = {{"7 bit", 7}, {"8 bit", 8}};
  parityItems = {{"NONE", 0}, {"EVEN", 2}, {"ODD", 3}};
  // MP parity (code 4) is listed only outside MODBUS and only where the model's parities include
  // it.
  if (s.protocol != kModbus && std::ranges::find(traits.parities, 4) != traits.parities.end())
    parityItems.push_back({"MP", 4});
  stopBitItems = {{"1 bit", 1}, {"2 bit", 2}};
  sendOutputItems = {{"送信時有効", 0}, {"常時有効", 1}};
  terminationItems = {{"無し", 0}, {"１００Ω", 1}, {"１２０Ω", 2}};
  simulationRoleItems = {{"マスター", 0}, {"スレーブ", 1}};
  outputTypeItems = {{"CMOS", 0}, {"OD P-up有", 1}, {"OD P-up無", 2}};
  bitItems = {{"0", 0}, {"1", 1}};
  selectLevelItems = {{"LOW有効", 0}, {"HIGH有効", 1}};
  bitOrderItems = {{"MSBﾌｧｰｽﾄ", 0}, {"LSBﾌｧｰｽﾄ", 1}};
  addressLengthItems = {{"7 bit", 0}, {"10 bit", 1}};
  modbusKindItems = {{"ASCII", 0}, {"RTU", 1}};

  mode = IndexOfCode(modeItems, s.operatingMode);
  lineInterface = IndexOfCode(interfaceItems, s.lineInterface);
  ttlLevel = IndexOfCode(ttlItems, s.ttlLevel);
  polarity = IndexOfCode(polarityItems, static_cast<int32_t>(PolarityOf(s.charFormat)));
  connection = IndexOfCode(connectionItems, static_cast<int32_t>(ConnectionOf(s.charFormat)));
  dataBits = IndexOfCode(dataBitItems, static_cast<int32_t>(DataBitsOf(s.charFormat)));
  // Under MODBUS the parity comes from bits 2–4 of modbusOptions, elsewhere from charFormat;
  // Collect writes it back to the same place.
  unsigned parityCode =
      s.protocol == kModbus ? Bits(s.modbusOptions, 2, 3) : ParityOf(s.charFormat);
  parity = IndexOfCode(parityItems, static_cast<int32_t>(parityCode));
  stopBits = IndexOfCode(stopBitItems, static_cast<int32_t>(StopBitsOf(s.charFormat)));
  sendOutput = IndexOfCode(sendOutputItems, static_cast<int32_t>(Bits(s.lineOptions, 0, 2)));
  sdTermination = IndexOfCode(terminationItems, static_cast<int32_t>(Bits(s.lineOptions, 2, 2)));
  rdTermination = IndexOfCode(terminationItems, static_cast<int32_t>(Bits(s.lineOptions, 4, 2)));
  simulationRole = IndexOfCode(simulationRoleItems, s.simulationRole);
  outputType = IndexOfCode(outputTypeItems, s.outputType);
  // The SPI bits serve directly as combo indexes, which works because their choice lists hold
  // codes 0 and 1 in that order.
  cpol = static_cast<int>(Bits(s.spiOptions, 1, 1));
  cpha = static_cast<int>(Bits(s.spiOptions, 2, 1));
  selectLevel = static_cast<int>(Bits(s.spiOptions, 3, 1));
  bitOrder = static_cast<int>(Bits(s.spiOptions, 4, 1));
  addressLength = IndexOfCode(addressLengthItems, static_cast<int32_t>(Bits(s.i2cOptions, 1, 2)));
  modbusKind = IndexOfCode(modbusKindItems, static_cast<int32_t>(Bits(s.modbusOptions, 0, 2)));
  // The I2C address is shown as three uppercase hex digits, so 0x50 appears as 050.
  address = fmt::format("{:03X}", s.i2cAddress);

  // A stored rate missing from the list turns arbitrary speed on and leaves the list on its first
  // entry; arbitrarySpeed always receives the stored rate, so switching to arbitrary shows the
  // current value.
  int found = FindCode(speedItems, s.baudRate);
  arbitrary = found < 0;
  speed = std::max(found, 0);
  arbitrarySpeed = std::to_string(s.baudRate);
}

int32_t ComPage::MaxArbitrarySpeed() const { return TraitsOf(model_).maxArbitrarySpeed; }

bool ComPage::Validate(platform::Prompter& prompter) const {
  // The arbitrary speed is checked only while arbitrary is on, against the model's
  // minArbitrarySpeed..maxArbitrarySpeed.
  if (arbitrary &&
      !ReadNumber(arbitrarySpeed,
                  {TraitsOf(model_).minArbitrarySpeed, MaxArbitrarySpeed(), kMsgSpeedEmpty,
                   kMsgSpeedRange},
                  prompter))
    return false;
  // The address is checked only under I2C, within 0..1023; the rule's extra 16 is the same base
  // Collect parses the address with.
  if (protocol_ == kI2c &&
      !ReadNumber(address, {0, 1023, kMsgAddressEmpty, kMsgAddressRange, 16}, prompter))
    return false;
  return true;
}

bool ComPage::Collect(MeasurementSettings& s, platform::Prompter& prompter) const {
  // Validation runs first, so a rejected value returns before any field of the record is written.
  if (!Validate(prompter)) return false;
  s.operatingMode = CodeAt(modeItems, mode);
  s.lineInterface = CodeAt(interfaceItems, lineInterface);
  // An out-of-range TTL index stores 33 instead of reading past ttlItems.
  s.ttlLevel = static_cast<uint8_t>(
      ttlLevel >= 0 && ttlLevel < static_cast<int>(ttlItems.size()) ? CodeAt(ttlItems, ttlLevel)
                                                                    : 33);
  // Each field is written with WithBits onto the record's current word, so bits no control owns
  // keep their values: polarity bit 11, connection bits 9–10, data bits 0–3, stop bits 4–5 and,
  // outside MODBUS, parity bits 6–8.
  uint16_t cf = s.charFormat;
  cf = WithBits(cf, 11, 1, static_cast<unsigned>(CodeAt(polarityItems, polarity)));
  cf = WithBits(cf, 9, 2, static_cast<unsigned>(CodeAt(connectionItems, connection)));
  cf = WithBits(cf, 0, 4, static_cast<unsigned>(CodeAt(dataBitItems, dataBits)));
  cf = WithBits(cf, 4, 2, static_cast<unsigned>(CodeAt(stopBitItems, stopBits)));
  unsigned parityCode = static_cast<unsigned>(CodeAt(parityItems, parity));
  if (protocol_ == kModbus)
    s.modbusOptions = WithBits(s.modbusOptions, 2, 3, parityCode);
  else
    cf = WithBits(cf, 6, 3, parityCode);
  s.charFormat = cf;
  s.modbusOptions =
      WithBits(s.modbusOptions, 0, 2, static_cast<unsigned>(CodeAt(modbusKindItems, modbusKind)));
  uint16_t lo = s.lineOptions;
  lo = WithBits(lo, 0, 2, static_cast<unsigned>(CodeAt(sendOutputItems, sendOutput)));
  lo = WithBits(lo, 2, 2, static_cast<unsigned>(CodeAt(terminationItems, sdTermination)));
  lo = WithBits(lo, 4, 2, static_cast<unsigned>(CodeAt(terminationItems, rdTermination)));
  s.lineOptions = lo;
  s.simulationRole = CodeAt(simulationRoleItems, simulationRole);
  s.outputType = CodeAt(outputTypeItems, outputType);
  uint16_t spi = s.spiOptions;
  spi = WithBits(spi, 1, 1, static_cast<unsigned>(cpol));
  spi = WithBits(spi, 2, 1, static_cast<unsigned>(cpha));
  spi = WithBits(spi, 3, 1, static_cast<unsigned>(selectLevel));
  spi = WithBits(spi, 4, 1, static_cast<unsigned>(bitOrder));
  s.spiOptions = spi;
  s.i2cOptions = WithBits(s.i2cOptions, 1, 2,
                          static_cast<unsigned>(CodeAt(addressLengthItems, addressLength)));
  if (protocol_ == kI2c) s.i2cAddress = static_cast<uint16_t>(ParseUnsigned(address, 16));
  // An arbitrary speed is stored rounded, e.g. 123456 as 123400; with arbitrary off and an empty
  // list, baudRate is left as it was.
  if (arbitrary)
    s.baudRate = RoundArbitrarySpeed(static_cast<int32_t>(ParseUnsigned(arbitrarySpeed)));
  else if (!speedItems.empty())
    s.baudRate = CodeAt(speedItems, speed);
  return true;
}

ComVisibility ComPage::Visibility() const {
  ComVisibility v;
  // Every flag comes from the protocol, interface and model captured by Load.
  bool serialProtocol = protocol_ == kAsync || protocol_ == kModbus;
  v.ttl = interface_ == kTtl;
  v.rs422 = interface_ == kRs422;
  v.serial = serialProtocol;
  v.spi = protocol_ == kSpi;
  v.i2c = protocol_ == kI2c;
  v.modbus = protocol_ == kModbus;
  v.actualSpeed = model_ == kModel10A;
  return v;
}

std::string ComPage::SpeedNote() const {
  // The note appears only for kModel10A with arbitrary speed on; a blank or out-of-range entry
  // gives no note.
  if (model_ != kModel10A || !arbitrary) return "";
  int64_t v = ParseUnsigned(arbitrarySpeed);
  if (Trimmed(arbitrarySpeed).empty() || v < TraitsOf(model_).minArbitrarySpeed ||
      v > MaxArbitrarySpeed())
    return "";
  // Rounding first makes the note describe the speed Collect would store.
  return ActualSpeedText(RoundArbitrarySpeed(static_cast<int32_t>(v)));
}

}  // namespace lmr::settings
