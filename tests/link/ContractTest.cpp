// One D2XX contract, run against every backend: the simulated instrument's
// in-process table, libqmsim.so loaded through dlopen as the program loads
// the vendor library, and the libftdi1 backend over a fake FTDI bus with the
// simulated instrument on it. Whatever stands in the library's place must
// behave like this.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FakeFtdiBus.h"
#include "LinkFixture.h"
#include "link/ConnectSequence.h"

namespace lmr::test {
namespace {

using namespace lmr::link;

// A backend: its library and a way to put a fresh instrument on its bus.
class Backend {
public:
  virtual ~Backend() = default;
  // The D2XX function table, through which the code under test drives this backend.
  virtual std::shared_ptr<D2xxLibrary> Library() = 0;
  // Replaces the instrument with a new one set up from a text such as "model=220".
  virtual void Fresh(const std::string& config) = 0;
};

class InProcessBackend final : public Backend {
public:
  // Uninstalls the global device, so no later test reaches the device this backend owned.
  ~InProcessBackend() override { sim::InstallDevice(nullptr); }
  std::shared_ptr<D2xxLibrary> Library() override {
    return D2xxLibrary::FromTable(sim::SimulatedD2xxApi());
  }
  void Fresh(const std::string& config) override {
    std::string error;
    device_ = std::make_unique<sim::VirtualAnalyzer>(*sim::SimConfig::Parse(config, error));
    sim::InstallDevice(device_.get());
  }

private:
  std::unique_ptr<sim::VirtualAnalyzer> device_;
};

class SharedLibraryBackend final : public Backend {
public:
  // Held open for the backend's life, so the configured instrument stays.
  SharedLibraryBackend() : handle_(dlopen(QMSIM_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
  ~SharedLibraryBackend() override {
    if (handle_ != nullptr) dlclose(handle_);
  }
  std::shared_ptr<D2xxLibrary> Library() override {
    // A second, independent load through the program's own loader. It must raise no message.
    auto lib = D2xxLibrary::LoadFile(QMSIM_LIBRARY, prompter_);
    EXPECT_TRUE(prompter_.messages.empty());
    return lib;
  }
  void Fresh(const std::string& config) override {
    // The library's own control entry point, next to the FT_* ones.
    ASSERT_NE(handle_, nullptr) << dlerror();
    // The library's configuration entry point returns 0 when it accepts the text.
    auto configure = reinterpret_cast<int (*)(const char*)>(dlsym(handle_, "qmsim_configure"));
    ASSERT_NE(configure, nullptr);
    EXPECT_EQ(configure(config.c_str()), 0);
  }

private:
  void* handle_;
  ScriptedPrompter prompter_;
};

class LibftdiBackend final : public Backend {
public:
  std::shared_ptr<D2xxLibrary> Library() override {
    return D2xxLibrary::FromTable(usb::FtdiD2xxApi());
  }
  void Fresh(const std::string& config) override {
    std::string error;
    // Bridges are cleared first, so the bus lists exactly one device, as the listing test expects.
    bus_.bridges.clear();
    device_ = std::make_unique<sim::VirtualAnalyzer>(*sim::SimConfig::Parse(config, error));
    // The bridge carries the description the program opens by, and it is tied to the device this
    // backend owns.
    bus_.Add(kDeviceDescription, "QM220001").analyzer = device_.get();
  }

private:
  std::unique_ptr<sim::VirtualAnalyzer> device_;
  FakeFtdiBus bus_;
};

class D2xxContract : public ::testing::TestWithParam<std::string> {
protected:
  void SetUp() override {
    // Any name other than the two checked selects the shared library.
    if (GetParam() == "in_process")
      backend = std::make_unique<InProcessBackend>();
    else if (GetParam() == "libftdi")
      backend = std::make_unique<LibftdiBackend>();
    else
      backend = std::make_unique<SharedLibraryBackend>();
    backend->Fresh("model=220");
    // The instrument is configured before the library is taken.
    lib = backend->Library();
    api = lib->Api();
  }
  void TearDown() override {
    // The library is released before the backend, so it is gone before the backend's device or
    // handle is.
    lib.reset();
    backend.reset();
  }
  FtHandle OpenDevice() {
    FtHandle h = nullptr;
    std::string description = kDeviceDescription;
    EXPECT_EQ(api.openEx(description.data(), kFtOpenByDescription, &h), kFtOk);
    // Short 5 ms time-outs keep the polling loops quick.
    EXPECT_EQ(api.setTimeouts(h, 5, 5), kFtOk);
    return h;
  }
  // Reads until the terminator or a second has passed.
  std::string ReadReply(FtHandle h) {
    std::string got;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (got.find(kTerm) == std::string::npos && std::chrono::steady_clock::now() < limit) {
      FtDword queued = 0;
      EXPECT_EQ(api.getQueueStatus(h, &queued), kFtOk);
      char buffer[256];
      FtDword n = 0;
      // With nothing queued, one byte is requested so the read waits out its time-out instead of
      // spinning. With 300 bytes queued, 256 are read.
      EXPECT_EQ(api.read(h, buffer, std::min<FtDword>(queued ? queued : 1, sizeof buffer), &n), kFtOk);
      got.append(buffer, n);
    }
    return got;
  }
  void Send(FtHandle h, const std::string& bytes) {
    FtDword written = 0;
    EXPECT_EQ(api.write(h, const_cast<char*>(bytes.data()), static_cast<FtDword>(bytes.size()),
                        &written),
              kFtOk);
    // A short write counts as a contract failure.
    EXPECT_EQ(written, bytes.size());
  }

  std::unique_ptr<Backend> backend;
  std::shared_ptr<D2xxLibrary> lib;
  D2xxApi api;
};

TEST_P(D2xxContract, EveryEntryPointIsThere) {
  // Every entry point the program uses must be present, whatever the backend.
  for (const void* entry :
       {reinterpret_cast<const void*>(api.write), reinterpret_cast<const void*>(api.read),
        reinterpret_cast<const void*>(api.open), reinterpret_cast<const void*>(api.openEx),
        reinterpret_cast<const void*>(api.listDevices), reinterpret_cast<const void*>(api.close),
        reinterpret_cast<const void*>(api.resetDevice), reinterpret_cast<const void*>(api.purge),
        reinterpret_cast<const void*>(api.setTimeouts),
        reinterpret_cast<const void*>(api.getQueueStatus),
        reinterpret_cast<const void*>(api.setLatencyTimer),
        reinterpret_cast<const void*>(api.setBaudRate),
        reinterpret_cast<const void*>(api.setUsbParameters),
        reinterpret_cast<const void*>(api.setBitMode)})
    EXPECT_NE(entry, nullptr);
}

TEST_P(D2xxContract, OpensExclusivelyByDescription) {
  FtHandle h = nullptr;
  std::string wrong = "Vornak USB Device 232";
  EXPECT_NE(api.openEx(wrong.data(), kFtOpenByDescription, &h), kFtOk);
  h = OpenDevice();
  ASSERT_NE(h, nullptr);
  FtHandle second = nullptr;
  std::string description = kDeviceDescription;
  // A second open of a device that is already open must fail.
  EXPECT_NE(api.openEx(description.data(), kFtOpenByDescription, &second), kFtOk);
  EXPECT_EQ(api.resetDevice(h), kFtOk);
  EXPECT_EQ(api.close(h), kFtOk);
  EXPECT_NE(api.close(h), kFtOk) << "a closed handle is no longer valid";
  h = OpenDevice();
  EXPECT_EQ(api.close(h), kFtOk);
}

TEST_P(D2xxContract, ListsTheDeviceByDescription) {
  FtDword count = 0;
  ASSERT_EQ(api.listDevices(&count, nullptr, kFtListNumberOnly), kFtOk);
  ASSERT_EQ(count, 1u);
  char name[64] = {};
  char* list[2] = {name, nullptr};
  ASSERT_EQ(api.listDevices(list, &count, kFtListAll | kFtOpenByDescription), kFtOk);
  EXPECT_STREQ(name, kDeviceDescription);
}

TEST_P(D2xxContract, AnswersAndHonoursTheReadTimeOut) {
  FtHandle h = OpenDevice();
  Send(h, PlainCommand("VER"));
  // VER gets a single terminated reply.
  EXPECT_EQ(ReadReply(h), "ACK0102.50220" + kTerm);
  // Nothing queued: a read returns within about its time-out with nothing.
  char buffer[16];
  FtDword got = 99;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(api.read(h, buffer, sizeof buffer, &got), kFtOk);
  EXPECT_EQ(got, 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  // Purging the receive side drops an unread reply.
  Send(h, PlainCommand("VER"));
  FtDword queued = 0;
  // Polls up to 100 times until the second reply arrives, so the purge has something to drop.
  for (int i = 0; i < 100 && queued == 0; ++i) api.getQueueStatus(h, &queued);
  EXPECT_GT(queued, 0u);
  EXPECT_EQ(api.purge(h, kFtPurgeRx), kFtOk);
  EXPECT_EQ(api.getQueueStatus(h, &queued), kFtOk);
  EXPECT_EQ(queued, 0u);
  EXPECT_EQ(api.close(h), kFtOk);
}

TEST_P(D2xxContract, RefusesAnInvalidHandle) {
  int other = 0;
  FtDword n = 0;
  char buffer[4];
  // The address of an int is not a handle, and each call must refuse it.
  EXPECT_NE(api.read(&other, buffer, sizeof buffer, &n), kFtOk);
  EXPECT_NE(api.write(&other, buffer, sizeof buffer, &n), kFtOk);
  EXPECT_NE(api.close(nullptr), kFtOk);
}

// The link's connect sequence and a settings round trip through the backend.
TEST_P(D2xxContract, ConnectsAndExchangesSettings) {
  // One model of each dialect goes through every backend.
  for (const char* config : {"model=100", "model=320"}) {
    backend->Fresh(config);
    ScriptedPrompter prompter;
    CAnalyzerLink link(lib, prompter, platform::SystemClock());
    capture::CLumarestDoc doc(prompter);
    const ConnectResult result = Connect(doc, link);
    ASSERT_TRUE(result.connected && result.settingsRead) << config;
    EXPECT_TRUE(prompter.messages.empty());
    doc.settings.baudRate = 38400;
    doc.settings.timers[3].setValue = 4242;
    // The settings exchange runs in queued read mode.
    link.SetReadMode(kReadQueued);
    ASSERT_TRUE(link.CommandsFor(link.modelCode)
                    .WriteSettings(Owner::Window, link.modelCode, doc.settings, nullptr));
    settings::MeasurementSettings back;
    back.ResetToDefaults(link.modelCode);
    ASSERT_TRUE(link.CommandsFor(link.modelCode)
                    .ReadSettings(Owner::Window, link.modelCode, back, nullptr, false));
    EXPECT_EQ(back.baudRate, 38400);
    EXPECT_EQ(back.timers[3].setValue, 4242);
    EXPECT_EQ(Disconnect(link), DisconnectResult::Disconnected);
    EXPECT_FALSE(link.IsOpen());
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, D2xxContract,
                         ::testing::Values("in_process", "shared_library", "libftdi"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

// The loader's first candidate is the library named in LUMAREST_D2XX.
TEST(D2xxLoader, EnvironmentVariableSelectsTheSimulator) {
  // The variable is set only around Load, so it cannot affect other tests.
  setenv(kD2xxEnvVariable, QMSIM_LIBRARY, 1);
  ScriptedPrompter prompter;
  // The named path does not exist, so a success shows that the variable's library came first.
  auto lib = D2xxLibrary::Load("/nonexistent/chosen.so", prompter);
  unsetenv(kD2xxEnvVariable);
  EXPECT_TRUE(prompter.messages.empty());
  EXPECT_EQ(lib->Path(), QMSIM_LIBRARY);
  EXPECT_NE(lib->Api().setBitMode, nullptr);
}

}  // namespace
}  // namespace lmr::test
