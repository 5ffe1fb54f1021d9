// The few libftdi1 calls the USB backend makes, behind an interface so that a
// fake FTDI bus can stand in for the real one in tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lmr::usb {

// Results of the calls below follow libftdi: a count or 0 on success, a
// negative number on failure.

// One FTDI bridge found on the bus. The strings come from the device itself,
// or from the kernel's record of it when the device may not be opened.
struct FtdiDevice {
  std::string description;  // the USB product string
  std::string serial;       // the USB serial number string, empty when it has none
  bool accessible = true;   // false: present, but this user may not open it
};

// Why an opening failed.
enum class FtdiOpenError { kNone, kGone, kAccessDenied, kBusy, kOther };

// One opened bridge (an ftdi_context with its device open). Destroying it
// releases the device and gives it back to the kernel's serial driver.
class FtdiChannel {
public:
  virtual ~FtdiChannel() = default;
  // ftdi_read_data: the bytes that are there (possibly none) after at most one
  // latency period, or a negative number when the device is gone.
  virtual int ReadData(uint8_t* buffer, int size) = 0;
  // ftdi_write_data: how many bytes the device took (possibly fewer than asked).
  virtual int WriteData(const uint8_t* data, int size) = 0;
  virtual int SetChunkSizes(unsigned readSize, unsigned writeSize) = 0;
  virtual int SetLatencyTimer(uint8_t ms) = 0;
  virtual int SetBaudRate(int baud) = 0;
  virtual int SetBitMode(uint8_t mask, uint8_t mode) = 0;
  virtual int PurgeRx() = 0;
  virtual int PurgeTx() = 0;
  virtual int Reset() = 0;
};

// The bus: the FTDI bridges attached now, and opening one of them.
class FtdiBus {
public:
  virtual ~FtdiBus() = default;
  // The attached bridges in a stable order; a negative result when the bus
  // cannot be searched at all.
  virtual int FindAll(std::vector<FtdiDevice>& found) = 0;
  // Opens the `index`th bridge of the last FindAll.
  virtual std::unique_ptr<FtdiChannel> Open(size_t index, FtdiOpenError& error) = 0;
};

// The real bus through libftdi1 (and libusb for the access check).
FtdiBus& SystemFtdiBus();

}  // namespace lmr::usb
