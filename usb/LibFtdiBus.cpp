// The system's FTDI bus through libftdi1, with libusb for what libftdi does not
// tell: whether a device may be opened, and its strings when it may not.
#include <ftdi.h>
#include <libusb.h>

#include <array>
#include <fstream>
#include <mutex>

#include "LibFtdi.h"

namespace lmr::usb {
namespace {

// libusb's own time-outs: generous guards only, since a bridge answers an
// empty read after its latency period and the D2XX time-outs are kept above.
constexpr int kUsbReadTimeoutMs = 100;
constexpr int kUsbWriteTimeoutMs = 500;
// libftdi's "device not found" and "unable to claim device" results.
constexpr int kFtdiNotFound = -3;
constexpr int kFtdiCannotClaim = -5;

// What the kernel records of a device, readable by every user.
std::string SysfsString(libusb_device* dev, const char* name) {
  std::array<uint8_t, 8> ports{};
  const int depth = libusb_get_port_numbers(dev, ports.data(), static_cast<int>(ports.size()));
  if (depth <= 0) return {};
  std::string path = "/sys/bus/usb/devices/" + std::to_string(libusb_get_bus_number(dev)) + "-";
  for (int i = 0; i < depth; ++i) path += (i ? "." : "") + std::to_string(ports[i]);
  std::ifstream in(path + "/" + name);
  std::string value;
  std::getline(in, value);
  return value;
}

std::string DescriptorString(libusb_device_handle* h, uint8_t index) {
  if (index == 0) return {};
  std::array<unsigned char, 256> text{};
  const int n = libusb_get_string_descriptor_ascii(h, index, text.data(), text.size());
  return n > 0 ? std::string(reinterpret_cast<const char*>(text.data()), n) : std::string();
}

class LibFtdiChannel final : public FtdiChannel {
public:
  explicit LibFtdiChannel(ftdi_context* ctx) : ctx_(ctx) {}
  ~LibFtdiChannel() override {
    ftdi_usb_close(ctx_);
    ftdi_free(ctx_);
  }
  int ReadData(uint8_t* buffer, int size) override { return ftdi_read_data(ctx_, buffer, size); }
  int WriteData(const uint8_t* data, int size) override {
    return ftdi_write_data(ctx_, data, size);
  }
  int SetChunkSizes(unsigned readSize, unsigned writeSize) override {
    const int r = ftdi_read_data_set_chunksize(ctx_, readSize);
    return r < 0 ? r : ftdi_write_data_set_chunksize(ctx_, writeSize);
  }
  int SetLatencyTimer(uint8_t ms) override { return ftdi_set_latency_timer(ctx_, ms); }
  int SetBaudRate(int baud) override { return ftdi_set_baudrate(ctx_, baud); }
  int SetBitMode(uint8_t mask, uint8_t mode) override {
    return ftdi_set_bitmode(ctx_, mask, mode);
  }
  int PurgeRx() override { return ftdi_tciflush(ctx_); }
  int PurgeTx() override { return ftdi_tcoflush(ctx_); }
  int Reset() override { return ftdi_usb_reset(ctx_); }

private:
  ftdi_context* ctx_;
};

class LibFtdiBus final : public FtdiBus {
public:
  ~LibFtdiBus() override {
    Forget();
    if (ctx_ != nullptr) ftdi_free(ctx_);
  }

  int FindAll(std::vector<FtdiDevice>& found) override {
    found.clear();
    Forget();
    // Without a USB subsystem (libusb cannot start) no bridge is attached.
    if (ctx_ == nullptr && (ctx_ = ftdi_new()) == nullptr) return 0;
    ftdi_device_list* list = nullptr;
    // Vendor and product 0: every product id FTDI's bridges come with.
    const int n = ftdi_usb_find_all(ctx_, &list, 0, 0);
    if (n < 0) return n;
    for (ftdi_device_list* d = list; d != nullptr; d = d->next) {
      devices_.push_back(libusb_ref_device(d->dev));
      found.push_back(Describe(d->dev));
    }
    ftdi_list_free(&list);
    return static_cast<int>(found.size());
  }

  std::unique_ptr<FtdiChannel> Open(size_t index, FtdiOpenError& error) override {
    error = FtdiOpenError::kGone;
    if (index >= devices_.size()) return nullptr;
    libusb_device* dev = devices_[index];
    // libftdi reports every refused opening alike; libusb tells a missing
    // permission apart.
    libusb_device_handle* probe = nullptr;
    const int access = libusb_open(dev, &probe);
    if (access != 0) {
      error = access == LIBUSB_ERROR_ACCESS      ? FtdiOpenError::kAccessDenied
              : access == LIBUSB_ERROR_NO_DEVICE ? FtdiOpenError::kGone
                                                 : FtdiOpenError::kOther;
      return nullptr;
    }
    libusb_close(probe);
    ftdi_context* ctx = ftdi_new();
    if (ctx == nullptr) {
      error = FtdiOpenError::kOther;
      return nullptr;
    }
    // The kernel's serial driver lets go of the bridge while it is held here
    // and takes it back when it is released.
    ctx->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    const int r = ftdi_usb_open_bus_addr(ctx, libusb_get_bus_number(dev),
                                         libusb_get_device_address(dev));
    if (r < 0) {
      error = r == kFtdiNotFound      ? FtdiOpenError::kGone
              : r == kFtdiCannotClaim ? FtdiOpenError::kBusy
                                      : FtdiOpenError::kOther;
      ftdi_free(ctx);
      return nullptr;
    }
    ctx->usb_read_timeout = kUsbReadTimeoutMs;
    ctx->usb_write_timeout = kUsbWriteTimeoutMs;
    error = FtdiOpenError::kNone;
    return std::make_unique<LibFtdiChannel>(ctx);
  }

private:
  static FtdiDevice Describe(libusb_device* dev) {
    FtdiDevice out;
    libusb_device_descriptor descriptor{};
    libusb_get_device_descriptor(dev, &descriptor);
    libusb_device_handle* h = nullptr;
    const int r = libusb_open(dev, &h);
    if (r == 0) {
      out.description = DescriptorString(h, descriptor.iProduct);
      out.serial = DescriptorString(h, descriptor.iSerialNumber);
      libusb_close(h);
    } else {
      out.accessible = r != LIBUSB_ERROR_ACCESS;
      out.description = SysfsString(dev, "product");
      out.serial = SysfsString(dev, "serial");
    }
    return out;
  }

  void Forget() {
    for (libusb_device* d : devices_) libusb_unref_device(d);
    devices_.clear();
  }

  ftdi_context* ctx_ = nullptr;
  std::vector<libusb_device*> devices_;
};

}  // namespace

FtdiBus& SystemFtdiBus() {
  static LibFtdiBus bus;
  return bus;
}

}  // namespace lmr::usb
