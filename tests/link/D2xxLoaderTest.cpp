// Which D2XX library is loaded: the order of the places it may come from, and
// a link that follows a new choice at its next opening with one message when
// nothing loads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "LinkFixture.h"
#include "link/ConnectSequence.h"

namespace lmr::test {
namespace {

using namespace lmr::link;
namespace fs = std::filesystem;

// A folder of stand-in libraries, each a link to the simulator's library.
class LibraryFolder {
public:
  LibraryFolder() : dir_(fs::temp_directory_path() / ("lmr_loader_" + std::to_string(getpid()))) {
    fs::create_directories(dir_);
  }
  ~LibraryFolder() { fs::remove_all(dir_); }
  std::string Present(const std::string& name) const {
    const fs::path p = dir_ / name;
    if (!fs::exists(fs::symlink_status(p))) fs::create_symlink(QMSIM_LIBRARY, p);
    return p.string();
  }
  std::string Missing(const std::string& name) const { return (dir_ / ("no-" + name)).string(); }

private:
  fs::path dir_;
};

TEST(D2xxLoader, TakesTheFirstLibraryThatLoadsInItsOrder) {
  struct Row {
    const char* present;  // which of env, chosen, vendor, bundled exist
    const char* used;     // the one loaded, empty for none
  };
  const Row rows[] = {
      {"env chosen vendor bundled", "env"},
      {"chosen vendor bundled", "chosen"},
      {"vendor bundled", "vendor"},
      {"bundled", "bundled"},
      {"env bundled", "env"},
      {"chosen bundled", "chosen"},
      {"env vendor", "env"},
      {"chosen vendor", "chosen"},
      {"vendor", "vendor"},
      {"", ""},
  };
  LibraryFolder folder;
  for (const Row& row : rows) {
    const std::string present = std::string(" ") + row.present + " ";
    auto place = [&](const std::string& name) {
      return present.find(" " + name + " ") != std::string::npos ? folder.Present(name + ".so")
                                                                 : folder.Missing(name + ".so");
    };
    D2xxSources sources{place("env"), place("chosen"), place("vendor"), place("bundled")};
    ScriptedPrompter prompter;
    auto lib = D2xxLibrary::LoadFirst(D2xxCandidates(sources), prompter);
    if (*row.used == '\0') {
      EXPECT_FALSE(lib->Loaded()) << row.present;
      EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"Error: Can't Load libftd2xx.so"});
    } else {
      EXPECT_EQ(lib->Path(), folder.Present(std::string(row.used) + ".so")) << row.present;
      EXPECT_TRUE(prompter.messages.empty()) << row.present;
    }
  }
}

TEST(D2xxLoader, CandidatesSkipWhatIsUnsetAndTheEnvironmentIsRead) {
  EXPECT_EQ(D2xxCandidates({"", "", "libftd2xx.so", ""}),
            std::vector<std::string>{"libftd2xx.so"});
  EXPECT_EQ(D2xxCandidates({"/e.so", "/e.so", "libftd2xx.so", "/b.so"}),
            (std::vector<std::string>{"/e.so", "libftd2xx.so", "/b.so"}));
  setenv(kD2xxEnvVariable, "/from/env.so", 1);
  const D2xxSources sources = DefaultD2xxSources("/chosen.so");
  unsetenv(kD2xxEnvVariable);
  EXPECT_EQ(sources.environment, "/from/env.so");
  EXPECT_EQ(sources.configured, "/chosen.so");
  EXPECT_EQ(sources.vendor, kD2xxSystemLibrary);
  EXPECT_EQ(DefaultD2xxSources("").environment, "");
}

// The environment settings' choice is asked for at each opening: a change is
// used at the next connect, and a choice that loads nothing gives one message.
TEST(D2xxLoader, ALinkFollowsANewChoiceAtTheNextOpening) {
  LibraryFolder folder;
  std::vector<std::string> choice{folder.Present("first.so")};
  ScriptedPrompter prompter;
  RxRing ring;
  CAnalyzerLink link([&] { return choice; }, prompter, platform::SystemClock(), ring);
  EXPECT_FALSE(link.Library()->Loaded()) << "nothing is loaded before the first connect";
  ASSERT_TRUE(link.Open());
  EXPECT_EQ(link.Library()->Path(), folder.Present("first.so"));
  ASSERT_TRUE(link.Open());
  EXPECT_EQ(link.Library()->Path(), folder.Present("first.so"));
  choice = {folder.Present("second.so")};
  ASSERT_TRUE(link.Open());
  EXPECT_EQ(link.Library()->Path(), folder.Present("second.so"));
  link.Close();
  EXPECT_TRUE(prompter.messages.empty());

  choice = {folder.Missing("gone.so")};
  capture::CLumarestDoc doc(prompter);
  EXPECT_FALSE(Connect(doc, link).connected);
  EXPECT_EQ(link.LastOpenFailure(), OpenFailure::kNoLibrary);
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"Error: Can't Load libftd2xx.so"});
  EXPECT_FALSE(link.IsDeviceAttached());
  EXPECT_EQ(prompter.Texts().size(), 2u) << "each attempt says it once";
  choice = {folder.Present("first.so")};
  EXPECT_TRUE(link.Open()) << "a library that appears is taken at the next opening";
  link.Close();
}

}  // namespace
}  // namespace lmr::test
