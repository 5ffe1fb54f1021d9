// The protocol and communication pages of the settings dialog as models: the
// choices each combo box offers for the model, protocol and interface, the
// values loaded from a record, their validation and how they are stored back;
// with the speed lists, the rounding of an arbitrary speed and the QM-10A's
// baud generator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Prompter.h"
#include "settings/MeasurementSettings.h"
#include "settings/PageInput.h"

namespace lmr::settings {

inline constexpr const char* kMsgSpeedEmpty = "速度を入力してください。";
inline constexpr const char* kMsgSpeedRange = "速度値が範囲外です。";
inline constexpr const char* kMsgAddressEmpty = "アドレスを入力してください。";
inline constexpr const char* kMsgAddressRange = "アドレスが範囲外です。";

// "ASYNC", "SYNC", "SPI", "I2C", "MODBUS"; empty for another code.
std::string ProtocolName(int32_t protocol);
// The speeds listed for a model and protocol, fastest first (SYNC: none).
std::vector<int32_t> SpeedList(int32_t model, int32_t protocol);
// An accepted arbitrary speed as it is stored: from 1000000 down to a multiple
// of 1000, from 100000 to a multiple of 100, from 10000 to a multiple of 10.
int32_t RoundArbitrarySpeed(int32_t speed);
// The speed the QM-10A's baud generator really produces for `requested`.
int32_t Qm10ActualSpeed(int32_t requested);
// "実際の通信速度：%6d　誤差：%7.3f%%" for a requested (stored) speed.
std::string ActualSpeedText(int32_t requested);

// Protocol page: the model's protocols, selected by name.
struct ProtocolPage {
  Choices items;
  int selected = 0;
  void Load(const MeasurementSettings& s);
  int32_t Selected() const { return CodeAt(items, selected); }
  void Store(MeasurementSettings& s) const;
};

// Which groups of controls the communication page shows.
struct ComVisibility {
  bool ttl = false;        // voltage, output type, simulation role
  bool rs422 = false;      // termination and send-side output
  bool serial = false;     // data bits, parity, stop bits, polarity, connection
  bool spi = false;        // clock polarity and phase, select level, bit order
  bool i2c = false;        // address length and own address
  bool modbus = false;     // ASCII or RTU
  bool actualSpeed = false;  // the QM-10A's actual speed and error
};

// Communication page.
class ComPage {
public:
  // Builds the choices for the record's model, protocol and interface and
  // selects the record's values; a speed not in the list switches to
  // arbitrary speed.
  void Load(const MeasurementSettings& s);
  // Validates the arbitrary speed and (with I2C) the address, then stores
  // every field the page edits. A rejected value stores nothing.
  bool Collect(MeasurementSettings& s, platform::Prompter& prompter) const;
  // Only the validation, with its messages.
  bool Validate(platform::Prompter& prompter) const;
  ComVisibility Visibility() const;
  // The static text under the arbitrary speed: the actual speed and error on
  // the QM-10A while arbitrary speed is on and the typed speed is in range.
  std::string SpeedNote() const;
  int32_t MaxArbitrarySpeed() const;
  int32_t Protocol() const { return protocol_; }
  int32_t Model() const { return model_; }

  Choices modeItems, interfaceItems, ttlItems, polarityItems, connectionItems, speedItems,
      dataBitItems, parityItems, stopBitItems, sendOutputItems, terminationItems,
      simulationRoleItems, outputTypeItems, bitItems, selectLevelItems, bitOrderItems,
      addressLengthItems, modbusKindItems;

  int mode = 0, lineInterface = 0, ttlLevel = 0, polarity = 0, connection = 0, speed = 0,
      dataBits = 0, parity = 0, stopBits = 0, sendOutput = 0, sdTermination = 0,
      rdTermination = 0, simulationRole = 0, outputType = 0, cpol = 0, cpha = 0,
      selectLevel = 0, bitOrder = 0, addressLength = 0, modbusKind = 0;
  bool arbitrary = false;
  std::string arbitrarySpeed;
  std::string address;

private:
  int32_t model_ = kModel12A;
  int32_t protocol_ = kAsync;
  int32_t interface_ = kRs232c;
};

}  // namespace lmr::settings
