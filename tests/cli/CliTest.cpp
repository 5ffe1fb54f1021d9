// lumarest-cli's capture commands as scripts use them: generate, info, dump
// and convert, their exit codes and their messages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/Doubles.h"
#include "support/Process.h"

namespace {

using nlohmann::json;

using lmr::test::ReadWhole;
using Result = lmr::test::ProcessResult;

class CliTest : public ::testing::Test {
 protected:
  Result Run(const std::vector<std::string>& args) {
    return lmr::test::RunProcess(LMR_CLI_PATH, args);
  }

  json Info(const std::filesystem::path& file) {
    Result r = Run({"info", file.string()});
    EXPECT_EQ(r.code, 0) << r.err;
    return json::parse(r.out);
  }

  std::vector<std::string> DumpLines(const std::vector<std::string>& args) {
    Result r = Run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream s(r.out);
    for (std::string l; std::getline(s, l);) lines.push_back(l);
    return lines;
  }

  lmr::test::TempDir dir;
};

TEST_F(CliTest, GenerateThenInfoDescribesTheCapture) {
  struct Case {
    std::vector<std::string> args;
    const char* protocol;
    int model;
    bool wide;
    bool logic;
  };
  const Case cases[] = {
      {{}, "ASYNC", 120, false, false},
      {{"--protocol", "modbus", "--line-states", "--logic"}, "MODBUS", 320, true, true},
      {{"--protocol", "spi", "--model", "320"}, "SPI", 320, true, false},
      {{"--model", "100", "--line-states"}, "ASYNC", 100, true, false},
  };
  for (const auto& c : cases) {
    auto file = dir / "g.VKD";
    std::vector<std::string> args{"generate", file.string(), "--records", "3000"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result g = Run(args);
    ASSERT_EQ(g.code, 0) << g.err;
    json j = Info(file);
    SCOPED_TRACE(j.dump());
    EXPECT_EQ(j["fileVersion"], 201);
    EXPECT_EQ(j["headerVersion"], 201);
    EXPECT_EQ(j["complete"], true);
    EXPECT_EQ(j["records"], 3000);
    EXPECT_EQ(j["protocol"], c.protocol);
    EXPECT_EQ(j["model"], c.model);
    EXPECT_EQ(j["wideRecords"], c.wide);
    EXPECT_EQ(j["logicSamples"], c.logic);
    EXPECT_EQ(j["settings"]["model"], c.model);
    EXPECT_FALSE(j["settings"].contains("triggers")) << "not part of a capture's settings";
    int64_t sum = 0;
    for (auto& [k, v] : j["kinds"].items()) sum += v.get<int64_t>();
    EXPECT_EQ(sum, 3000);
    EXPECT_GT(j["kinds"]["stampHead"], 0);
    EXPECT_EQ(j["kinds"]["sdData"], j["device"]["received1"]);
    EXPECT_EQ(j["device"]["timers"].size(), 4u);
    EXPECT_EQ(j["device"]["voltages"].size(), 8u);
  }
}

TEST_F(CliTest, GenerateIsDeterministicForASeed) {
  auto a = dir / "a.VKD", b = dir / "b.VKD", c = dir / "c.VKD";
  for (const auto& [file, seed] : {std::pair{a, "5"}, std::pair{b, "5"}, std::pair{c, "6"}})
    ASSERT_EQ(Run({"generate", file.string(), "--records", "2000", "--seed", seed, "--protocol",
                   "i2c", "--line-states"})
                  .code,
              0);
  EXPECT_EQ(ReadWhole(a), ReadWhole(b));
  EXPECT_NE(ReadWhole(a), ReadWhole(c));
}

TEST_F(CliTest, DumpShowsTheRequestedRange) {
  auto file = dir / "d.VKD";
  ASSERT_EQ(Run({"generate", file.string(), "--records", "500"}).code, 0);
  auto all = DumpLines({"dump", file.string()});
  ASSERT_EQ(all.size(), 500u);
  // The generator opens with a stamp of format 1 and an idle item.
  EXPECT_EQ(all[0].rfind("0\tSTAMP\tformat 1 ", 0), 0u) << all[0];
  EXPECT_EQ(all[1].rfind("1\tSTAMP+\t", 0), 0u) << all[1];
  EXPECT_EQ(all[4].rfind("4\tIDLE\t", 0), 0u) << all[4];
  EXPECT_NE(all[4].find(" s (unit 1 ms, value "), std::string::npos) << all[4];

  auto part = DumpLines({"dump", file.string(), "--from", "100", "--count", "20"});
  ASSERT_EQ(part.size(), 20u);
  EXPECT_EQ(part.front(), all[100]);
  EXPECT_EQ(part.back(), all[119]);
  EXPECT_EQ(DumpLines({"dump", file.string(), "--from", "490", "--count", "20"}).size(), 10u);
  EXPECT_TRUE(DumpLines({"dump", file.string(), "--from", "500"}).empty());
}

// A capture file of the QM-10A's older layout: file and header version 110,
// the 248-byte header, three narrow records.
std::string OldFile() {
  std::string s;
  auto text = [&](const std::string& t) { s += char(t.size()) + t; };
  auto u16 = [&](uint16_t v) { s += char(v & 0xFF), s += char(v >> 8); };
  text("<<## TOP Start ##>>");
  text("0110");
  for (char c : std::string("0110")) u16(uint16_t(0xA000 + c));
  std::string header(248, '\0');
  header[2 * 1] = 8;     // data bits
  header[2 * 7] = 0x25;  // speed 9600, big-endian over the low bytes of w5..w8
  header[2 * 8] = char(0x80);
  header[244] = 3;  // N
  s += header;
  for (uint32_t code : {0x10410000u, 0x20420000u, 0x30010000u})
    for (int k = 0; k < 4; ++k) s += char((code >> (8 * k)) & 0xFF);
  text("<<## TOP End ##>>");
  return s;
}

TEST_F(CliTest, ConvertWritesTheCurrentVersion) {
  auto old = dir / "old.VKD", converted = dir / "new.VKD";
  std::ofstream(old, std::ios::binary) << OldFile();
  Result r = Run({"convert", old.string(), converted.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  json j = Info(converted);
  EXPECT_EQ(j["fileVersion"], 201);
  EXPECT_EQ(j["model"], 100);
  EXPECT_EQ(j["records"], 3);
  EXPECT_EQ(j["settings"]["baudRate"], 9600);
  auto lines = DumpLines({"dump", converted.string()});
  EXPECT_EQ(lines, (std::vector<std::string>{"0\tSD\t41 'A'", "1\tRD\t42 'B'", "2\tSD-ERR\tFE"}));

  // The current version converts to the same bytes.
  auto again = dir / "again.VKD";
  ASSERT_EQ(Run({"convert", converted.string(), again.string()}).code, 0);
  EXPECT_EQ(ReadWhole(again), ReadWhole(converted));
}

TEST_F(CliTest, OldFilesHaveTheTimesOfTheirSpeed) {
  // 9600 bit/s, 8 data bits, the stop bits missing (taken as 1), no idle
  // recording in the older header: every gap after a character is unknown.
  auto old = dir / "old.VKD";
  std::ofstream(old, std::ios::binary) << OldFile();
  EXPECT_EQ(DumpLines({"dump", old.string(), "--time"}),
            (std::vector<std::string>{"0\tSD\t41 'A'\t+0.0000", "1\tRD\t42 'B'\t>=+0.0010",
                                      "2\tSD-ERR\tFE\t>=+0.0021"}));
  EXPECT_EQ(Info(old)["time"]["duration"], "0.0021");
}

// A copy of a current capture file whose header gives `records` as its count.
void CopyWithRecordCount(const std::filesystem::path& from, const std::filesystem::path& to,
                         uint32_t records) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  std::fstream f(to, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(20 + 5 + 32);  // the two texts, then offset 32 of the header
  for (int k = 0; k < 4; ++k) f.put(static_cast<char>(records >> (8 * k)));
}

TEST_F(CliTest, BadInputIsRefusedWithAMessage) {
  auto good = dir / "good.VKD";
  ASSERT_EQ(Run({"generate", good.string(), "--records", "1000"}).code, 0);
  auto cut = dir / "cut.VKD";
  std::filesystem::copy_file(good, cut);
  std::filesystem::resize_file(cut, std::filesystem::file_size(good) - 500);
  auto notCapture = dir / "text.VKD";
  std::ofstream(notCapture) << std::string(300, 'x');
  auto out = dir / "out.VKD";
  auto folderTxt = dir / "folder.txt";
  std::filesystem::create_directory(folderTxt);

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string message;  // part of standard error
  };
  const Case cases[] = {
      {"missing file", {"info", (dir / "none.VKD").string()}, 1, "none.VKD"},
      {"not a capture", {"info", notCapture.string()}, 1, "ファイル形式が違います。"},
      {"truncated convert", {"convert", cut.string(), out.string()}, 1, "cut.VKD"},
      {"model lacks protocol",
       {"generate", out.string(), "--records", "5", "--protocol", "modbus", "--model", "220"},
       2,
       "QM-22A"},
      {"no logic on QM-10A",
       {"generate", out.string(), "--records", "5", "--model", "100", "--logic"},
       2,
       "QM-10A"},
      {"unknown protocol",
       {"generate", out.string(), "--records", "5", "--protocol", "sync"},
       2,
       ""},
      {"records required", {"generate", out.string()}, 2, ""},
      {"negative from", {"dump", good.string(), "--from", "-1"}, 2, ""},
      {"unwritable target",
       {"generate", (dir / "no" / "x.VKD").string(), "--records", "5"},
       1,
       "x.VKD"},
      {"folder as target", {"convert", good.string(), dir.path().string()}, 1, "フォルダー"},
      {"folder as export target", {"export", good.string(), folderTxt.string()}, 1, "フォルダー"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(out)) << "nothing is written for refused input";

  // With --partial a truncated file shows what it holds, and says so.
  Result info = Run({"info", cut.string(), "--partial"});
  EXPECT_EQ(info.code, 0) << info.err;
  EXPECT_NE(info.err.find("cut.VKD"), std::string::npos) << info.err;
  json j = json::parse(info.out);
  EXPECT_EQ(j["complete"], false);
  EXPECT_LT(j["records"].get<int64_t>(), 1000);
  EXPECT_GT(j["records"].get<int64_t>(), 800);

  // A header that counts more records than the file holds: the end marker's
  // bytes are never shown as records.
  for (uint32_t extra : {1u, 4u, 7u}) {
    SCOPED_TRACE(extra);
    auto over = dir / "over.VKD";
    CopyWithRecordCount(good, over, 1000 + extra);
    Result refused = Run({"info", over.string()});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("--partial"), std::string::npos) << refused.err;
    json o = json::parse(Run({"info", over.string(), "--partial"}).out);
    EXPECT_EQ(o["complete"], false);
    EXPECT_EQ(o["records"], 1000);
    auto tail = DumpLines({"dump", over.string(), "--from", "998", "--partial"});
    EXPECT_EQ(tail, DumpLines({"dump", good.string(), "--from", "998"}));
  }
}

// Every command that reads a capture follows one rule: a file that is not a
// capture (an empty one too), holds an unknown protocol code or is no file at
// all (a FIFO, a folder) is refused; a file cut short (its records end early
// or run into the end marker) is refused unless --partial is given, which
// uses what it holds after the warning; bytes after the end marker are no
// matter.
TEST_F(CliTest, EveryCommandReadsCapturesByOneRule) {
  auto good = dir / "good.VKD";
  ASSERT_EQ(Run({"generate", good.string(), "--records", "1000"}).code, 0);
  auto cut = dir / "cut.VKD";
  std::filesystem::copy_file(good, cut);
  std::filesystem::resize_file(cut, std::filesystem::file_size(good) - 500);
  auto empty = dir / "empty.VKD";
  std::ofstream(empty).flush();
  // Byte 19 of the header (after the two texts) is the protocol code.
  auto unknown = dir / "protocol7.VKD";
  std::filesystem::copy_file(good, unknown);
  {
    std::fstream f(unknown, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(20 + 5 + 19);
    f.put(7);
  }
  // The header counts two records more than the file holds.
  auto over = dir / "over.VKD";
  CopyWithRecordCount(good, over, 1002);
  // Bytes after a complete capture and its end marker.
  auto trailing = dir / "trailing.VKD";
  std::filesystem::copy_file(good, trailing);
  std::ofstream(trailing, std::ios::app | std::ios::binary) << "bytes after the end";
  // Inputs that are no file: a FIFO (whose open would wait for a writer) and a folder.
  auto fifo = dir / "fifo.VKD";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto folder = dir / "folder.VKD";
  std::filesystem::create_directory(folder);
  const auto out = [&](const char* name) { return (dir / name).string(); };
  using Args = std::vector<std::string>;
  const std::pair<const char*, std::function<Args(const std::string&)>> commands[] = {
      {"info",
       [](const std::string& in) {
         return Args{"info", in};
       }},
      {"dump",
       [](const std::string& in) {
         return Args{"dump", in, "--count", "3"};
       }},
      {"convert",
       [&](const std::string& in) {
         return Args{"convert", in, out("c.VKD")};
       }},
      {"export",
       [&](const std::string& in) {
         return Args{"export", in, out("e.txt")};
       }},
      {"search",
       [](const std::string& in) {
         return Args{"search", in, "--bytes", "??"};
       }},
      {"render",
       [](const std::string& in) {
         return Args{"render", in};
       }},
  };
  struct Case {
    std::filesystem::path file;
    bool partial;
    int code;
    const char* message;  // part of standard error
  };
  const Case cases[] = {
      {good, false, 0, ""},
      {cut, false, 1, "--partial"},
      {cut, true, 0, "cut.VKD"},
      {empty, false, 1, "キャプチャファイルではありません"},
      {empty, true, 1, "キャプチャファイルではありません"},
      {unknown, false, 1, "プロトコル番号 7"},
      {over, false, 1, "--partial"},
      {over, true, 0, "over.VKD"},
      {trailing, false, 0, ""},
      {fifo, false, 1, "通常のファイルではありません"},
      {fifo, true, 1, "通常のファイルではありません"},
      {folder, false, 1, "folder.VKD"},
  };
  for (const auto& [name, args] : commands) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(name) + " " + c.file.filename().string() +
                   (c.partial ? " --partial" : ""));
      Args a = args(c.file.string());
      if (c.partial) a.push_back("--partial");
      Result r = Run(a);
      EXPECT_EQ(r.code, c.code) << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
  }
}

}  // namespace
